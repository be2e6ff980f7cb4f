// The Linux facts behind the rule for links in shared folders: who owns a link itself, which
// folders are shared the way /tmp is, and whom the file system takes this thread for.
#include "platform/filesystem.h"
#include "testfolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testfolders::TempFolder;

namespace {

struct FolderCase
{
    const char *name;
    // The full permission bits in octal, sticky bit included: 01777 is the sticky bit 01000 plus
    // read, write and search for all.
    mode_t mode;
    bool shared;
};

class SharedFolder : public testing::TestWithParam<FolderCase>
{
};

} // namespace

TEST_P(SharedFolder, NeedsTheStickyBitAndWriteAccessForAll)
{
    TempFolder folder;
    // chmod is not filtered by the umask, so the folder gets exactly these bits. 01775 differs
    // from 01777 only in 0002, the write bit for others.
    ASSERT_EQ(::chmod(folder.path.c_str(), GetParam().mode), 0);
    EXPECT_EQ(platform::entryOwnership(folder.path.string(), true).sharedSticky, GetParam().shared);
}

INSTANTIATE_TEST_SUITE_P(Modes, SharedFolder,
                         testing::Values(FolderCase{"LikeTmp", 01777, true},
                                         FolderCase{"NotSticky", 0777, false},
                                         FolderCase{"StickyNotWritableByAll", 01775, false},
                                         FolderCase{"Private", 0700, false}),
                         [](const testing::TestParamInfo<FolderCase> &param) { return param.param.name; });

TEST(EntryOwnership, OfTheLinkItselfOrOfItsTarget)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs the superuser";
    TempFolder folder;
    const fs::path target = folder.path / "target";
    const fs::path link = folder.path / "link";
    {
        std::ofstream(target) << "text";
    }
    fs::create_symlink(target, link);
    // lchown changes the link itself, where chown would follow it and give away the target. The
    // target stays with user 0, who created it, so the two owners differ.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::entryOwnership(link.string(), false).owner, 65534u);
    EXPECT_EQ(platform::entryOwnership(link.string(), true).owner, 0u);
    EXPECT_FALSE(platform::entryOwnership(target.string(), true).sharedSticky);
}

TEST(FileSystemUser, IsTheOneAccessIsCheckedAs)
{
    EXPECT_EQ(platform::fileSystemUser(), ::geteuid());
    // Only the superuser may switch to an unrelated user, so for others the test ends here.
    if (::geteuid() != 0)
        return;
    // setfsuid returns the previous id, kept to switch back, and changes the calling thread alone.
    const int saved = ::setfsuid(65534);
    const std::uint32_t changed = platform::fileSystemUser();
    ::setfsuid(static_cast<uid_t>(saved));
    EXPECT_EQ(changed, 65534u);
    EXPECT_EQ(platform::fileSystemUser(), 0u);
}
