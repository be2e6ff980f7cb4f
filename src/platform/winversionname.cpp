/*
 * Maps version numbers to a product name by major version, then by minor version or build.
 * Combinations that match no case fall through to the plain name at the end.
 */
#include "platform/winversionname.h"

namespace platform {

std::string windowsProductName(int major, int minor, int build, bool server)
{
    if (major == 10 && minor == 0) {
        if (!server)
            return build >= 22000 ? "Windows 11" : "Windows 10";
        // Thresholds run from the newest down, and the first one reached decides: build 20348
        // misses 26100 and gives Server 2022, while 17762 misses all three and gives Server 2016.
        if (build >= 26100)
            return "Windows Server 2025";
        if (build >= 20348)
            return "Windows Server 2022";
        if (build >= 17763)
            return "Windows Server 2019";
        return "Windows Server 2016";
    }
    if (major == 6) {
        switch (minor) {
        case 3:
            return server ? "Windows Server 2012 R2" : "Windows 8.1";
        case 2:
            return server ? "Windows Server 2012" : "Windows 8";
        case 1:
            return server ? "Windows Server 2008 R2" : "Windows 7";
        case 0:
            return server ? "Windows Server 2008" : "Windows Vista";
        default:
            break;
        }
    }
    if (major == 5) {
        switch (minor) {
        case 2:
            return server ? "Windows Server 2003" : "Windows XP";
        case 1:
            return "Windows XP";
        case 0:
            return "Windows 2000";
        default:
            break;
        }
    }
    return "Windows";
}

} // namespace platform
