// Starting the program elevated on Linux, with stand-ins for pkexec on PATH: this instance may end
// only when the elevated copy really runs, and learns why when it does not. Nothing is elevated.
#include "platform/platform.h"
#include "testfolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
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
};

// Names the row in the test's listing.
void PrintTo(const Case &row, std::ostream *out)
{
    *out << row.name;
}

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
    const std::string copy = folder.path.string() + "/elevated-copy";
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
        ::kill(pid, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandInPkexec, Elevation,
    ::testing::Values(Case{"NoPkexec", nullptr, "", platform::Elevation::NoTool},
                      Case{"Fails", "echo 'pkexec: cannot run' >&2; exit 1", "", platform::Elevation::Failed},
                      Case{"Cancelled", "exit 126", "", platform::Elevation::Cancelled},
                      Case{"NotAuthorised", "exit 127", "", platform::Elevation::Refused},
                      // pkexec replaces itself with the program once the user has authenticated.
                      Case{"StartsTheCopy", "exec \"$@\"", "while :; do sleep 0.2; done",
                           platform::Elevation::Started},
                      Case{"CopyEndsAtOnce", "exec \"$@\"", "exit 1", platform::Elevation::Failed}),
    [](const ::testing::TestParamInfo<Case> &row) { return std::string(row.param.name); });
