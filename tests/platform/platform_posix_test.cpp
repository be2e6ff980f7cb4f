// The Linux side of the operating-system layer, run for real: what only Linux has (XDG folders,
// the machine id, the kernel's version).
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

TEST(AppDataFolder, FollowsXdgDataHome)
{
    const char *saved = std::getenv("XDG_DATA_HOME");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data-home", 1);
    EXPECT_EQ(platform::current().roamingAppDataFolder(), "/srv/data-home");
    // A relative value is not valid by the XDG rules: the home folder's default is used.
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::current().roamingAppDataFolder(), "/home/someone/.local/share");
    if (saved)
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// systemd's own tool derives the same identifier from this machine's id, or fails as the program
// gives an empty one.
TEST(NativePlatform, MachineIdentifierIsSystemdsAppSpecificId)
{
    std::FILE *tool =
        ::popen("systemd-id128 machine-id --uuid --app-specific=bdac67fad5934330baedb3d74036cf19 "
                "2>/dev/null",
                "r");
    ASSERT_NE(tool, nullptr);
    std::string printed;
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, tool))
        printed += buffer;
    const int status = ::pclose(tool);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "systemd-id128 is not installed";
    const std::string expected = status == 0 && !printed.empty() && printed.back() == '\n'
                                     ? printed.substr(0, printed.size() - 1)
                                     : "";

    EXPECT_EQ(platform::createNative()->machineIdentifier(), expected);
}

TEST(NativePlatform, OsVersionNamesTheSystemAndKernel)
{
    const platform::OsVersion version = platform::createNative()->osVersion();
    EXPECT_FALSE(version.name.empty());
    EXPECT_GE(version.major, 2);
    EXPECT_EQ(version.servicePackMajor, 0);
}

TEST(NativePlatform, OpensThroughTheDesktopsOpener)
{
    // The toolkit installs the desktop's opener; without one nothing is started and the open fails.
    const std::unique_ptr<platform::Platform> native = platform::createNative();
    platform::setOpenHandler(nullptr);
    EXPECT_FALSE(native->shellOpen("https://127.0.0.1/"));
    std::vector<std::string> opened;
    bool answer = true;
    platform::setOpenHandler([&](const std::string &target) {
        opened.push_back(target);
        return answer;
    });
    EXPECT_TRUE(native->shellOpen("https://127.0.0.1/help/quorvane/"));
    answer = false;
    EXPECT_FALSE(native->shellOpen("/usr/lib/quorvane/license.txt"));
    platform::setOpenHandler(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://127.0.0.1/help/quorvane/",
                                                "/usr/lib/quorvane/license.txt"}));
}
