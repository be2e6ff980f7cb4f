// The restart batch file of the Windows build, byte for byte.
#include "platform/restartbatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct BatchCase
{
    const char *name;
    std::string programPath;
    int osMajorVersion;
    std::string expected;
};

const std::string header = "@ECHO OFF\r\n"
                           "ECHO This file was created automatically to restart the program.\r\n"
                           "ECHO It is safe to delete this file.\r\n";

// Names the case in the test's output instead of dumping its bytes.
void PrintTo(const BatchCase &c, std::ostream *os)
{
    *os << c.name;
}

class RestartBatch : public testing::TestWithParam<BatchCase>
{
};

TEST_P(RestartBatch, HasTheLinesOfItsSystem)
{
    const BatchCase &c = GetParam();
    EXPECT_EQ(platform::restartBatchFile(c.programPath, c.osMajorVersion), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestartBatch,
    testing::Values(BatchCase{"Windows10", "C:\\Program Files\\Quorvane\\Quorvane.exe", 10,
                              header + "timeout 1\r\n\"C:\\Program Files\\Quorvane\\Quorvane.exe\"\r\n"},
                    BatchCase{"Vista", "C:\\Q\\Quorvane.exe", 6,
                              header + "timeout 1\r\n\"C:\\Q\\Quorvane.exe\"\r\n"},
                    // XP has no "timeout": the file keeps four lines.
                    BatchCase{"XP", "C:\\Q\\Quorvane.exe", 5, header + "\"C:\\Q\\Quorvane.exe\"\r\n"},
                    // The path's bytes pass unchanged (here the ANSI byte of an e with acute accent).
                    BatchCase{"AnsiPath", "C:\\Caf\xE9\\Quorvane.exe", 10,
                              header + "timeout 1\r\n\"C:\\Caf\xE9\\Quorvane.exe\"\r\n"}),
    [](const testing::TestParamInfo<BatchCase> &param) { return std::string(param.param.name); });

} // namespace
