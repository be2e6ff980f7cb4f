// The user's home folder on Linux, for the folders the program keeps its files in.
#pragma once

#include <string>

namespace platform {

#ifndef _WIN32
// HOME when it is set and not empty, otherwise the home the password file gives for this user
// ("/" when it gives none). The data folder and the settings file are both found under it, so that
// they never part when HOME is missing.
std::string homeFolder();
#endif

} // namespace platform
