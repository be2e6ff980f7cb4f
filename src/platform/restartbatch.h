// The batch file with which the Windows build restarts itself: the command interpreter runs it
// hidden while this instance ends, waits a second and starts the program again.
#pragma once

#include <string>

namespace platform {

// The name of the batch file, written into the program's data folder.
inline constexpr char RestartBatchName[] = "start.bat";

// The bytes of the batch file that restarts `programPath` (already in the system's ANSI code
// page): "@ECHO OFF", two ECHO lines saying what the file is, "timeout 1" when `osMajorVersion` is
// above 5 (older systems lack the command), and the full path between double quotes. Every line,
// the last one included, ends with CR LF.
std::string restartBatchFile(const std::string &programPath, int osMajorVersion);

} // namespace platform
