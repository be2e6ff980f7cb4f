// Starting the program elevated on Linux, with stand-ins for pkexec on PATH: this instance may end
// only when the elevated copy really runs, and learns why when it does not. Nothing is elevated.
#include "platform/platform.h"
#include "testfolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

void writeScript(const std::string &path, const std::string &body)
{
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

std::string readFile(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const std::string &value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        m_had = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char *m_name;
    std::string m_old;
    bool m_had = false;
};

struct Case
{
    const char *name;
    const char *pkexec; // the stand-in's body; nullptr: no pkexec on PATH
    const char *copy;   // the elevated copy's body, after it has noted its start
    platform::Elevation expected;
    const char *folder = "program"; // the folder the copy lies in
};

// Names the row in the test's listing.
void PrintTo(const Case &row, std::ostream *out)
{
    *out << row.name;
}

// A copy that keeps running, and speaks on its standard error once the instance that started it
// has had time to let go of it.
constexpr const char *StartedCopy =
    "sleep 2; echo 'the elevated copy speaks' >&2; touch \"$(dirname \"$0\")/../spoke\"\n"
    "while :; do sleep 0.2; done";

class Elevation : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(Elevation, EndsOnlyOnceTheCopyRuns)
{
    const Case &c = GetParam();
    testfolders::TempFolder folder;
    const std::string tools = folder.path.string() + "/tools";
    std::filesystem::create_directory(tools);
    if (c.pkexec)
        writeScript(tools + "/pkexec", c.pkexec);
    // The copy notes its process, its argument count and the display it was given.
    const std::string noted = folder.path.string() + "/noted";
    std::filesystem::create_directory(folder.path / c.folder);
    const std::string copy = (folder.path / c.folder).string() + "/elevated-copy";
    writeScript(copy, "PATH=/usr/bin:/bin\necho \"$$ $# $DISPLAY\" > '" + noted + "'\n" + c.copy);

    ScopedEnv path("PATH", tools);
    ScopedEnv display("DISPLAY", ":42");
    const platform::Elevation outcome = platform::createNative()->runElevated(copy);
    EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.expected));

    const std::string note = readFile(noted);
    if (c.expected == platform::Elevation::Started) {
        // No arguments, and the session's display reached it although no polkit action names it.
        std::istringstream fields(note);
        pid_t pid = 0;
        int arguments = -1;
        std::string shownOn;
        fields >> pid >> arguments >> shownOn;
        EXPECT_EQ(arguments, 0);
        EXPECT_EQ(shownOn, ":42");
        ASSERT_GT(pid, 0);
        // The copy speaks on the standard error it got from pkexec after this instance has let go
        // of it, and lives on.
        const std::string spoke = folder.path.string() + "/spoke";
        for (int i = 0; i < 400 && !std::filesystem::exists(spoke); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(std::filesystem::exists(spoke));
        EXPECT_EQ(::kill(pid, 0), 0);
        ::kill(pid, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandInPkexec, Elevation,
    ::testing::Values(Case{"NoPkexec", nullptr, "", platform::Elevation::NoTool},
                      Case{"Fails", "echo 'pkexec: cannot run' >&2; exit 1", "", platform::Elevation::Failed},
                      Case{"Cancelled", "exit 126", "", platform::Elevation::Cancelled},
                      Case{"NotAuthorised", "exit 127", "", platform::Elevation::Refused},
                      // pkexec ends with 127 also when it could not ask at all; what it says tells.
                      Case{"NotAuthorisedSaysSo",
                           "echo 'Error executing command as another user: Not authorized' >&2\n"
                           "echo >&2; echo 'This incident has been reported.' >&2; exit 127",
                           "", platform::Elevation::Refused},
                      Case{"NoAuthenticationAgent",
                           "echo 'Error executing command as another user: No authentication agent "
                           "found.' >&2; exit 127",
                           "", platform::Elevation::CannotAsk},
                      Case{"NoPolkitService",
                           "echo 'Error getting authority: Error initializing authority: Could not "
                           "connect: No such file or directory' >&2; exit 127",
                           "", platform::Elevation::CannotAsk},
                      // pkexec replaces itself with the program once the user has authenticated.
                      Case{"StartsTheCopy", "exec \"$@\"", StartedCopy, platform::Elevation::Started},
                      // env must not take the path for one of the variables it sets.
                      Case{"StartsTheCopyFromAFolderWithAnEqualsSign", "exec \"$@\"", StartedCopy,
                           platform::Elevation::Started, "build=release"},
                      Case{"CopyEndsAtOnce", "exec \"$@\"", "exit 1", platform::Elevation::Failed}),
    [](const ::testing::TestParamInfo<Case> &row) { return std::string(row.param.name); });
