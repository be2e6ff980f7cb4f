// The names of Windows versions and the restart batch file: plain rules, tested on every system.
#include "platform/restartbatch.h"
#include "platform/winversionname.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    int major;
    int minor;
    int build;
    bool server;
    const char *name;
};

TEST(WindowsProductName, FromTheKernelsNumbers)
{
    // Neighbouring rows mark where the answer turns: build 21999 is still Windows 10 and 22000 is
    // Windows 11, while the server flag turns build 26100 from Windows 11 into Windows Server
    // 2025. The last two rows, 11.0 and 6.4, match no known version and get the bare name Windows.
    const NameCase cases[] = {
        {10, 0, 19045, false, "Windows 10"},
        {10, 0, 21999, false, "Windows 10"},
        {10, 0, 22000, false, "Windows 11"},
        {10, 0, 26100, false, "Windows 11"},
        {10, 0, 14393, true, "Windows Server 2016"},
        {10, 0, 17763, true, "Windows Server 2019"},
        {10, 0, 20348, true, "Windows Server 2022"},
        {10, 0, 26100, true, "Windows Server 2025"},
        {6, 3, 9600, false, "Windows 8.1"},
        {6, 3, 9600, true, "Windows Server 2012 R2"},
        {6, 2, 9200, false, "Windows 8"},
        {6, 1, 7601, false, "Windows 7"},
        {6, 1, 7601, true, "Windows Server 2008 R2"},
        {6, 0, 6002, false, "Windows Vista"},
        {5, 1, 2600, false, "Windows XP"},
        {11, 0, 30000, false, "Windows"},
        {6, 4, 9841, false, "Windows"},
    };
    for (const NameCase &c : cases) {
        // Names the failing row, for example 10.0.14393 server, since all rows share one
        // expectation.
        SCOPED_TRACE(testing::Message()
                     << c.major << '.' << c.minor << '.' << c.build << (c.server ? " server" : ""));
        EXPECT_EQ(platform::windowsProductName(c.major, c.minor, c.build, c.server), c.name);
    }
}

struct BatchCase
{
    const char *name;
    std::string path;
    // Adds the line timeout 1 between the common head and the quoted path.
    bool withTimeout;
    std::string lastLines;
};

TEST(RestartBatch, LinesEndInCrLfAndThePathIsQuotedAsIs)
{
    const std::string head = "@ECHO OFF\r\n"
                             "ECHO This file was created automatically to restart the program.\r\n"
                             "ECHO It is safe to delete this file.\r\n";
    // The literal with the byte \xfc is split there because a hex escape takes every hex digit
    // that follows, and the f of fung is one. In the percent row 100% becomes 100%%, which a batch
    // file reads back as a single percent sign.
    const BatchCase cases[] = {
        {"with timeout", "C:\\Program Files\\Quorvane\\Quorvane.exe", true,
         "timeout 1\r\n\"C:\\Program Files\\Quorvane\\Quorvane.exe\"\r\n"},
        {"old system: four lines", "C:\\Q\\Quorvane.exe", false, "\"C:\\Q\\Quorvane.exe\"\r\n"},
        // A percent sign would start a variable name in a batch file.
        {"percent doubled", "C:\\100%\\Quorvane.exe", true, "timeout 1\r\n\"C:\\100%%\\Quorvane.exe\"\r\n"},
        {"ANSI bytes kept",
         "C:\\Pr\xfc"
         "fung\\Quorvane.exe",
         true,
         "timeout 1\r\n\"C:\\Pr\xfc"
         "fung\\Quorvane.exe\"\r\n"},
    };
    for (const BatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::restartBatchText(c.path, c.withTimeout), head + c.lastLines);
    }
}

} // namespace
