// The text of "start.bat", the batch file that starts the program again after a language change.
// Plain C++ without OS calls, so that its format is tested on every system.
#pragma once

#include <string>

namespace platform {

// The batch file's lines, each ending in CR LF: "@ECHO OFF", two lines that tell the reader what the
// file is, "timeout 1" when `withTimeout` (systems before Vista have no "timeout"), and the program's
// path in double quotes. `ansiPath` is already in the system's ANSI code page; a "%" in it is doubled
// so that the command interpreter starts that very file instead of expanding a variable.
std::string restartBatchText(const std::string &ansiPath, bool withTimeout);

} // namespace platform
