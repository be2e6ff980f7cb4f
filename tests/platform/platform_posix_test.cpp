// The Linux side of the operating-system layer, run for real.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

} // namespace

TEST(WriteProbe, WritableFolderLeavesNoProbeFile)
{
    TempFolder folder;
    EXPECT_TRUE(platform::current().isFolderWritable(folder.path.string()));
    EXPECT_FALSE(fs::exists(folder.path / "chk.tmp"));
}

TEST(WriteProbe, LeftoverProbeFileMakesTheProbeFailAndStays)
{
    TempFolder folder;
    { const int fd = ::open((folder.path / "chk.tmp").c_str(), O_CREAT | O_WRONLY, 0600); ::close(fd); }
    EXPECT_FALSE(platform::current().isFolderWritable(folder.path.string()));
    EXPECT_TRUE(fs::exists(folder.path / "chk.tmp"));
}

TEST(WriteProbe, ReadOnlyAndMissingFoldersAreNotWritable)
{
    // Root writes into a mode-0555 folder all the same, so as root a folder of /proc stands in.
    TempFolder folder;
    std::string readOnly = "/proc";
    if (::geteuid() != 0) {
        fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
        readOnly = folder.path.string();
    }
    EXPECT_FALSE(platform::current().isFolderWritable(readOnly));
    EXPECT_FALSE(platform::current().isFolderWritable((folder.path / "missing").string()));
}

TEST(MemoryStatus, ReportsPlausibleFigures)
{
    platform::MemoryStatus status;
    ASSERT_TRUE(platform::current().globalMemoryStatus(status));
    EXPECT_GT(status.totalPhys, 64ull << 20);
    EXPECT_GT(status.availPhys, 0ull);
    EXPECT_LE(status.availPhys, status.totalPhys);
}

TEST(TickCount, AdvancesInMilliseconds)
{
    const std::uint32_t before = platform::current().tickCount();
    ::usleep(30000);
    // Unsigned difference: correct across the 32-bit wrap as well.
    const std::uint32_t elapsed = platform::current().tickCount() - before;
    EXPECT_GE(elapsed, 25u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(ProgramPath, IsThisTestsOwnFile)
{
    const std::string path = platform::current().programPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).filename(), "platform_tests");
    EXPECT_TRUE(fs::path(path).is_absolute());
}

TEST(NamedMutex, SecondCreationOfTheSameNameIsHarmless)
{
    platform::current().createNamedMutex("QuorvaneTestMutex");
    platform::current().createNamedMutex("QuorvaneTestMutex");
    SUCCEED();
}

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
