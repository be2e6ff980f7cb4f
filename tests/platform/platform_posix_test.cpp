// The Linux side of the operating-system layer, run for real: what only Linux has (XDG folders,
// the machine id, the kernel's version).
#include "platform/machineid.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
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

TEST(NativePlatform, MachineIdentifierIsDerivedFromTheMachineId)
{
    std::ifstream file("/etc/machine-id");
    std::stringstream text;
    if (file)
        text << file.rdbuf();
    const std::string expected = platform::appSpecificMachineId(text.str());
    const std::string identifier = platform::createNative()->machineIdentifier();
    EXPECT_EQ(identifier, expected);
    if (!expected.empty()) {
        EXPECT_EQ(identifier.find(text.str().substr(0, 32)), std::string::npos);
    }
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
    EXPECT_EQ(opened, (std::vector<std::string>{"https://127.0.0.1/help/quorvane/", "/usr/lib/quorvane/license.txt"}));
}
