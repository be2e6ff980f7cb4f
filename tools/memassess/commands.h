// The commands: `mem`, the figure the window shows, `report`, the fuller memory report, and
// `stream`, STREAM's four figures alone.
#pragma once

#include "options.h"

namespace memassess {

// Each prints their result on stdout and return the exit status; a failure ends the program through
// fail().
int assessMemory(const Options &options);
int report(const Options &options);
int stream(const Options &options);

} // namespace memassess
