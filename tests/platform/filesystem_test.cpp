// Replacing a file and writing it through to the disk, as both sides of the operating-system layer
// promise: on Linux natively, on Windows (cross-built) under Wine.
#include "platform/filesystem.h"
#include "platform/platform.h"
#include "testfolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using testfolders::TempFolder;

namespace {

void writeText(const fs::path &path, const std::string &text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

std::string readText(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(FileReplacement, TakesTheTargetsPlaceOrLeavesItAlone)
{
    TempFolder folder;
    const fs::path from = folder.path / "result.txt.new";
    const fs::path to = folder.path / "result.txt";
    writeText(to, "old");
    writeText(from, "new");
    platform::syncFile(from.string());
    platform::replaceFile(from.string(), to.string());
    EXPECT_EQ(readText(to), "new");
    EXPECT_FALSE(fs::exists(from));

    // A new file that is not there: an error, and the target as it was.
    EXPECT_THROW(platform::replaceFile(from.string(), to.string()), platform::OsError);
    EXPECT_EQ(readText(to), "new");
}

TEST(FileReplacement, CreatesTheTargetWhenMissing)
{
    TempFolder folder;
    writeText(folder.path / "a", "text");
    platform::replaceFile((folder.path / "a").string(), (folder.path / "b").string());
    EXPECT_EQ(readText(folder.path / "b"), "text");
    EXPECT_FALSE(fs::exists(folder.path / "a"));
}

TEST(SyncFile, MissingFileIsAnError)
{
    TempFolder folder;
    EXPECT_THROW(platform::syncFile((folder.path / "none").string()), platform::OsError);
    EXPECT_THROW(platform::entryOwnership((folder.path / "none").string(), false), platform::OsError);
}
