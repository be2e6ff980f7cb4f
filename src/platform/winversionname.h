// The marketing name of a Windows version ("Windows 10", "Windows Server 2016"), from the numbers
// the kernel reports. Plain C++ without OS calls, so that its rules are tested on every system.
#pragma once

#include <string>

namespace platform {

// `server` is true for every product type other than a workstation. Windows 11 and Server 2019 and
// later still report 10.0 and differ only in the build number. Unknown numbers give "Windows".
std::string windowsProductName(int major, int minor, int build, bool server);

} // namespace platform
