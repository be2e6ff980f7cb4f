// Console commands run through the real shell: the output as the sink receives it.
#include "consolecapture.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct OutputCase
{
    const char *name;
    const char *command;
    std::string expected;
};

std::string caseName(const ::testing::TestParamInfo<OutputCase> &row)
{
    return row.param.name;
}

class ConsoleOutput : public ::testing::TestWithParam<OutputCase>
{
};

} // namespace

TEST_P(ConsoleOutput, ArrivesWholeInPiecesOfAtMost255Bytes)
{
    const OutputCase &c = GetParam();
    const Captured captured = runCaptured(c.command);
    ASSERT_TRUE(captured.started);
    EXPECT_EQ(captured.text, c.expected);
    for (const std::size_t piece : captured.pieces) {
        EXPECT_GT(piece, 0u);
        EXPECT_LE(piece, 255u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ConsoleOutput,
    ::testing::Values(OutputCase{"ShortLine", "echo hello", "hello\n"},
                      // Standard error shares the pipe, in the order of writing.
                      OutputCase{"ErrorMerged", "echo out; echo err >&2; echo again", "out\nerr\nagain\n"},
                      // More than the pipe holds, written by a shell that ends right after: nothing is lost.
                      OutputCase{"LargeOutputThenExit", "head -c 200000 /dev/zero | tr '\\0' x; exit 3",
                                 std::string(200000, 'x')},
                      // A child the command left running still holds the pipe; its output counts too.
                      OutputCase{"BackgroundChildFinishesLater", "(sleep 0.3; echo late) & echo early",
                                 "early\nlate\n"},
                      OutputCase{"NoOutput", "true", ""}),
    caseName);

TEST(ConsoleCommand, RunsInTheGivenFolder)
{
    std::string pattern = (fs::temp_directory_path() / "quorvane-console-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    const Captured captured = runCaptured("pwd -P", folder.string() + "/");
    EXPECT_TRUE(captured.started);
    EXPECT_EQ(captured.text, fs::canonical(folder).string() + "\n");
    fs::remove_all(folder);
}

TEST(ConsoleCommand, FolderThatCannotBeEnteredIsAFailedStartWithoutOutput)
{
    const Captured captured = runCaptured("echo should-not-run", "/nonexistent/quorvane-folder");
    EXPECT_FALSE(captured.started);
    EXPECT_TRUE(captured.pieces.empty());
}

TEST(ConsoleCommand, StandardInputIsTheProgramsOwn)
{
    // The child sees the very file this test has on its standard input.
    const std::string mine = fs::read_symlink("/proc/self/fd/0").string();
    const Captured captured = runCaptured("readlink /proc/self/fd/0");
    ASSERT_TRUE(captured.started);
    EXPECT_EQ(captured.text, mine + "\n");
}
