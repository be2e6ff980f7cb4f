// The text of "start.bat", the batch file with which the Windows build starts itself again after a
// language change: the command interpreter runs it hidden while this instance ends. Plain C++ without
// OS calls, so that its format is tested on every system.
#pragma once

#include <string>

namespace platform {

// The name of the batch file, written into the program's data folder.
inline constexpr char RestartBatchName[] = "start.bat";

// The batch file's lines, each ending in CR LF: "@ECHO OFF", two lines that tell the reader what the
// file is, "timeout 1" when `withTimeout` (systems before Vista have no "timeout"), and the program's
// path in double quotes. `ansiPath` is already in the system's ANSI code page; a "%" in it is doubled
// so that the command interpreter starts that very file instead of expanding a variable.
std::string restartBatchText(const std::string &ansiPath, bool withTimeout);

// The batch file for a system whose major version is `osMajorVersion`: the "timeout 1" line only
// above major version 5.
std::string restartBatchFile(const std::string &ansiPath, int osMajorVersion);

} // namespace platform
