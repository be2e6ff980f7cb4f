// The two commands: `mem`, the figure the window shows, and `report`, the fuller memory report.
#pragma once

#include "options.h"

namespace memassess {

// Both print their result on stdout and return the exit status; a failure ends the program through
// fail().
int assessMemory(const Options &options);
int report(const Options &options);

} // namespace memassess
