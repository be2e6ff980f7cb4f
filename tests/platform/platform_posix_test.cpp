// The Linux side of the operating-system layer, run for real: what only Linux has (XDG folders,
// the machine id, the kernel's version).
#include "platform/platform.h"
#include "testfolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

// An installation's folder is never written into, whoever may write there: under /usr or /opt
// (through a link too), or owned by another user. A folder of the user's own is not shared.
TEST(SharedProgramFolder, InstallationsAndOtherUsersFolders)
{
    platform::Platform &os = platform::current();
    EXPECT_TRUE(os.isSharedProgramFolder("/usr/lib"));
    EXPECT_TRUE(os.isSharedProgramFolder("/usr/libexec/quorvane"));
    EXPECT_TRUE(os.isSharedProgramFolder("/opt/quorvane"));
    EXPECT_FALSE(os.isSharedProgramFolder("/usrlocal-lookalike"));
    const testfolders::TempFolder own;
    EXPECT_FALSE(os.isSharedProgramFolder(own.path.string()));
    const std::string link = (own.path / "to-usr").string();
    ASSERT_EQ(::symlink("/usr/lib", link.c_str()), 0);
    EXPECT_TRUE(os.isSharedProgramFolder(link));
    if (::geteuid() == 0) {
        // Root may write into a folder another user owns, which is that user's all the same.
        const std::string theirs = (own.path / "theirs").string();
        ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(os.isSharedProgramFolder(theirs));
    }
}

// The named mutex is a lock file in the runtime folder, or in /tmp without one; the last instance
// to end removes it.
TEST(NamedMutexFile, RemovedAtTheEndWhereverItLives)
{
    const char *saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    testfolders::TempFolder runtime;
    const std::string name = "QuorvaneLockTest" + std::to_string(::getpid());
    const std::string file = name + "-" + std::to_string(::getuid()) + ".lock";
    struct Case
    {
        const char *what;
        const char *runtimeDir; // nullptr: unset
        std::filesystem::path folder;
    };
    const Case cases[] = {
        {"runtime folder", runtime.path.c_str(), runtime.path},
        {"no runtime folder", nullptr, "/tmp"},
        {"runtime folder missing", "/nonexistent/runtime", "/tmp"},
    };
    for (const Case &c : cases) {
        if (c.runtimeDir)
            ::setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        platform::current().createNamedMutex(name);
        EXPECT_TRUE(std::filesystem::exists(c.folder / file)) << c.what;
        platform::current().releaseNamedMutexes();
        EXPECT_FALSE(std::filesystem::exists(c.folder / file)) << c.what;
    }
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// Another instance still holds the lock file: it stays for that one to remove.
TEST(NamedMutexFile, KeptWhileAnotherInstanceHoldsIt)
{
    const char *saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    testfolders::TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    const std::string name = "QuorvaneLockTest";
    const std::filesystem::path file = runtime.path / (name + "-" + std::to_string(::getuid()) + ".lock");
    platform::current().createNamedMutex(name);
    const int other = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    platform::current().releaseNamedMutexes();
    EXPECT_TRUE(std::filesystem::exists(file));
    ::close(other);
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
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
