// What both sides of the operating-system layer promise, run for real against the native
// implementation: on Linux natively, on Windows (cross-built) under Wine.
#include "consolecapture.h"
#include "platform/fileversion.h"
#include "platform/platform.h"
#include "platform/versionblock.h"
#include "testfolders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <time.h>
#endif

namespace fs = std::filesystem;
using testfolders::TempFolder;
using testsupport::Bytes;

namespace {

// --- The write probe ------------------------------------------------------------------------------

enum class ProbeFolder { Writable, WithLeftover, ReadOnly, Missing };

struct ProbeCase
{
    const char *name;
    ProbeFolder folder;
    // The answer expected of the probe. A leftover chk.tmp gives false although the folder itself
    // can be written to, since an exclusive creation fails on an existing file.
    bool writable;
};

class WriteProbe : public ::testing::TestWithParam<ProbeCase>
{
};

// The probe must neither overwrite nor remove a chk.tmp that was there before, and must remove the
// one it made itself. The folder is prepared first, then probed, then looked at again.
TEST_P(WriteProbe, CreatesChkTmpExclusivelyAndLeavesNothing)
{
    const ProbeCase &c = GetParam();
    TempFolder temp;
    std::string folder = temp.path.string();
    const fs::path leftover = temp.path / "chk.tmp";
    switch (c.folder) {
    case ProbeFolder::Writable:
        break;
    case ProbeFolder::WithLeftover:
        // The unnamed stream is closed at the end of this statement, so the text is on disk and
        // the file no longer open when the probe runs.
        std::ofstream(leftover) << "kept";
        break;
    case ProbeFolder::ReadOnly:
        folder = testfolders::readOnlyFolder(temp);
        // An empty path means that no such folder could be had, as for a user whose rights
        // override the folder's; the case is then skipped rather than failed.
        if (folder.empty())
            GTEST_SKIP() << "no folder without write access for this user";
        break;
    case ProbeFolder::Missing:
        folder = (temp.path / "missing").string();
        break;
    }
    EXPECT_EQ(platform::current().isFolderWritable(folder), c.writable);
    if (c.folder == ProbeFolder::WithLeftover) {
        // Someone else's file stays as it was.
        std::ifstream in(leftover);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "kept");
    } else if (c.folder == ProbeFolder::Writable) {
        // In a writable folder the probe did create its file, so this shows that it cleaned up.
        EXPECT_FALSE(fs::exists(leftover));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, WriteProbe,
                         ::testing::Values(ProbeCase{"Writable", ProbeFolder::Writable, true},
                                           ProbeCase{"LeftoverChkTmp", ProbeFolder::WithLeftover, false},
                                           ProbeCase{"ReadOnly", ProbeFolder::ReadOnly, false},
                                           ProbeCase{"Missing", ProbeFolder::Missing, false}),
                         [](const ::testing::TestParamInfo<ProbeCase> &row) { return row.param.name; });

// --- Memory, time, the running program ------------------------------------------------------------

TEST(MemoryStatus, ReportsPlausibleFigures)
{
    platform::MemoryStatus status;
    ASSERT_TRUE(platform::current().globalMemoryStatus(status));
    // 64 MiB in bytes. A figure reported in kilobytes or megabytes by mistake would fall below
    // this on ordinary machines.
    EXPECT_GT(status.totalPhys, 64ull << 20);
    EXPECT_GT(status.availPhys, 0ull);
    EXPECT_LE(status.availPhys, status.totalPhys);
}

// A millisecond clock of the system that does not wrap in 32 bits.
std::uint64_t wideMilliseconds()
{
#ifdef _WIN32
    return ::GetTickCount64();
#else
    // The monotonic clock is not moved when the time of day is set, so the two readings around the
    // tick stay in order.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before the multiplication so that it cannot overflow a narrow time type.
    // For 3 s and 250000000 ns the result is 3000 + 250 = 3250.
    return std::uint64_t(now.tv_sec) * 1000u + std::uint64_t(now.tv_nsec) / 1000000u;
#endif
}

TEST(TickCount, IsTheLow32BitsOfAMillisecondClock)
{
    // Wrapping like GetTickCount means: the 32-bit count is the wide clock cut to 32 bits, not
    // clamped or scaled, so that the unsigned difference of two counts is right across the wrap.
    const std::uint64_t before = wideMilliseconds();
    // The tick is read between two readings of the wide clock, which bound it from both sides.
    const std::uint32_t tick = platform::current().tickCount();
    const std::uint64_t after = wideMilliseconds();
    EXPECT_GE(std::uint32_t(tick - std::uint32_t(before)), 0u);
    // Unsigned subtraction keeps this right across the wrap: if the low half of the first reading
    // is 4294967290 and the tick is 4, the difference is 10. A tick one millisecond behind would
    // give 4294967295 and fail. The 20 ms allow for clocks that advance in coarser steps.
    EXPECT_LE(std::uint32_t(tick - std::uint32_t(before)), std::uint32_t(after - before) + 20u);

    const std::uint32_t start = platform::current().tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint32_t elapsed = platform::current().tickCount() - start;
    // The bounds are wide, for coarse clocks below and a busy machine above, but still catch a
    // wrong unit: 50 ms counted in seconds would give 0, in microseconds 50000.
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(ProgramPath, IsThisTestsOwnFile)
{
    // The path is taken as UTF-8. Building an fs::path from the plain string would read it in the
    // local code page on Windows.
    const fs::path path = fs::u8path(platform::current().programPath());
    EXPECT_TRUE(path.is_absolute()) << path;
    // The stem leaves out the extension, so the same check holds for "platform_tests" and
    // "platform_tests.exe". Renaming the test program means changing this line.
    EXPECT_EQ(path.stem(), "platform_tests");
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(ProgramFileName, IsTheNameThisSystemRunsAProgramBy)
{
#ifdef _WIN32
    EXPECT_EQ(platform::programFileName("memassess"), "memassess.exe");
#else
    EXPECT_EQ(platform::programFileName("memassess"), "memassess");
#endif
}

// Passes by coming back from both calls. The name is not released here, so the next test may start
// with it still held by this process.
TEST(NamedMutex, SecondCreationOfTheSameNameIsHarmless)
{
    platform::current().createNamedMutex("QuorvaneTestMutex");
    platform::current().createNamedMutex("QuorvaneTestMutex");
    SUCCEED();
}

// The second release in a row finds nothing left to release and must cope with that; the creation
// after it shows that releasing does not rule out later use.
TEST(NamedMutex, ReleasedAtTheEndAndMadeAgainAfterwards)
{
    platform::current().createNamedMutex("QuorvaneTestMutex");
    platform::current().releaseNamedMutexes();
    platform::current().releaseNamedMutexes();
    platform::current().createNamedMutex("QuorvaneTestMutex");
    platform::current().releaseNamedMutexes();
    SUCCEED();
}

// --- The version record ---------------------------------------------------------------------------

struct ReadRecord
{
    bool found = false;
    std::vector<std::uint8_t> block;
};

// Asks for the size first, since the buffer must be that large before it is filled. Size 0 means
// no readable record and leaves found false with an empty block, so callers check found before
// they query the block.
ReadRecord readVersionInfo(const std::string &path)
{
    ReadRecord record;
    const std::uint32_t size = platform::getFileVersionInfoSize(path);
    if (size == 0)
        return record;
    record.block.assign(size, 0);
    record.found = platform::getFileVersionInfo(path, size, record.block.data());
    return record;
}

std::u16string queryText(const ReadRecord &record, const std::u16string &path)
{
    const void *value = nullptr;
    std::uint32_t length = 0;
    if (!platform::verQueryValue(record.block.data(), path, &value, &length))
        return u"<none>";
    return std::u16string(static_cast<const char16_t *>(value));
}

// Reports through found whether the table exists at all, because an empty list alone could also
// mean a table without entries.
std::vector<platform::VersionTranslation> translations(const ReadRecord &record, bool &found)
{
    const void *value = nullptr;
    std::uint32_t length = 0;
    found = platform::verQueryValue(record.block.data(), u"\\VarFileInfo\\Translation\\", &value, &length);
    std::vector<platform::VersionTranslation> pairs;
    // An entry is four bytes, and an incomplete one at the end is left out: a length of 6 gives
    // one pair.
    for (std::uint32_t at = 0; found && at + 4 <= length; at += 4) {
        std::uint8_t bytes[4];
        // Copied out byte by byte, so neither the alignment of the value nor the byte order of the
        // machine matters. The bytes 09 04 E4 04 become language 0x0409 and code page 0x04E4.
        std::memcpy(bytes, static_cast<const std::uint8_t *>(value) + at, 4);
        pairs.push_back({std::uint16_t(bytes[0] | bytes[1] << 8), std::uint16_t(bytes[2] | bytes[3] << 8)});
    }
    return pairs;
}

// Reads the version record linked into the test program itself, so it covers the real path from
// the built file to the decoded values.
TEST(VersionRecord, OwnFileCarriesTheProgramsRecord)
{
    const ReadRecord record = readVersionInfo(platform::current().programPath());
    ASSERT_TRUE(record.found) << platform::systemErrorMessage(platform::lastErrorCode());

    bool found = false;
    const auto pairs = translations(record, found);
    ASSERT_TRUE(found);
    ASSERT_EQ(pairs.size(), 1u);
    // The key joins language and code page as eight upper-case hexadecimal digits, and it is the
    // name of the string table in the queries below.
    EXPECT_EQ(platform::stringTableKey(pairs.front()), u"040904E4");
    EXPECT_EQ(queryText(record, u"\\StringFileInfo\\040904E4\\CompanyName"), u"DRELLIN");
    EXPECT_EQ(queryText(record, u"\\StringFileInfo\\040904E4\\ProductName"), u"Quorvane");
    // Value names are found without regard to letter case.
    EXPECT_EQ(queryText(record, u"\\StringFileInfo\\040904E4\\productname"), u"Quorvane");

    const void *value = nullptr;
    std::uint32_t length = 0;
    // The root path "\" gives the fixed part of the record, which is binary and not text.
    ASSERT_TRUE(platform::verQueryValue(record.block.data(), u"\\", &value, &length));
    // Checked before decoding, which needs that many bytes behind the pointer.
    ASSERT_GE(length, platform::kFixedFileInfoSize);
    const platform::FixedFileInfo fixed = platform::decodeFixedFileInfo(value);
    EXPECT_EQ(fixed.signature, platform::kFixedFileInfoSignature);
    EXPECT_EQ(fixed.fileVersionMS, 0x00010006u); // 1.6
    EXPECT_EQ(fixed.fileVersionLS, 0u);
}

struct FixtureCase
{
    const char *name;
    // No value means that the record is built without a translation table, which is a different
    // case from an empty table.
    std::optional<std::vector<platform::VersionTranslation>> translations;
};

class VersionFixture : public ::testing::TestWithParam<FixtureCase>
{
};

// Makes a round trip: a record is built in memory, written into a file and read back through the
// same calls as for a real program.
TEST_P(VersionFixture, TranslationTableAsStored)
{
    const FixtureCase &c = GetParam();
    platform::VersionRecord record;
    record.fixed->fileVersionMS = 0x00020003;
    record.stringTables = {{u"040704B0", {{u"CompanyName", u"DRELLIN GmbH"}}},
                           {u"040904E4", {{u"CompanyName", u"DRELLIN"}, {u"ProductName", u"Fixture"}}}};
    record.translations = c.translations;
    TempFolder temp;
    const fs::path file = temp.path / "fixture.exe";
    testfolders::writeVersionFixture(file, platform::buildVersionBlock(record));

    const ReadRecord read = readVersionInfo(file.string());
    ASSERT_TRUE(read.found) << platform::systemErrorMessage(platform::lastErrorCode());
    bool found = false;
    const auto pairs = translations(read, found);
    if (!c.translations) {
        // The string tables are there, but without the table nothing says which one to take.
        EXPECT_FALSE(found);
        EXPECT_NE(platform::lastErrorCode(), 0u);
    } else {
        ASSERT_TRUE(found);
        // An ASSERT, because the loop uses the same index for both lists. Comparing by position
        // also checks that the order of the entries is kept.
        ASSERT_EQ(pairs.size(), c.translations->size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].language, (*c.translations)[i].language);
            EXPECT_EQ(pairs[i].codePage, (*c.translations)[i].codePage);
        }
    }
    // Holds in both cases: a string table can be read by its full path whether or not a
    // translation table points to it.
    EXPECT_EQ(queryText(read, u"\\StringFileInfo\\040904E4\\ProductName"), u"Fixture");
    EXPECT_EQ(queryText(read, u"\\StringFileInfo\\040704B0\\CompanyName"), u"DRELLIN GmbH");
    EXPECT_EQ(queryText(read, u"\\StringFileInfo\\040904E4\\Comments"), u"<none>");
}

INSTANTIATE_TEST_SUITE_P(Files, VersionFixture,
                         ::testing::Values(FixtureCase{"NoTranslationTable", std::nullopt},
                                           FixtureCase{"TwoTranslations",
                                                       std::vector<platform::VersionTranslation>{
                                                           {0x0407, 0x04B0}, {0x0409, 0x04E4}}}),
                         [](const ::testing::TestParamInfo<FixtureCase> &row) { return row.param.name; });

// One file exists but was given an empty version block, the other does not exist. Both must give
// size 0 together with an error code that has a message to show.
TEST(VersionRecord, FilesWithoutOneFailWithACode)
{
    TempFolder temp;
    const fs::path bare = temp.path / "bare.exe";
    testfolders::writeVersionFixture(bare, {});
    for (const fs::path &path : {bare, temp.path / "missing.exe"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(platform::getFileVersionInfoSize(path.string()), 0u);
        EXPECT_NE(platform::lastErrorCode(), 0u);
        EXPECT_FALSE(platform::systemErrorMessage(platform::lastErrorCode()).empty());
    }
}

TEST(VersionRecord, BinaryTextAtTheEndOfTheBlockStaysInside)
{
    TempFolder temp;
    const fs::path file = temp.path / "binary.exe";
    testfolders::writeVersionFixture(file, testsupport::blockEndingInBinaryCompanyName("ABCDEFGH"));
    const ReadRecord read = readVersionInfo(file.string());
    ASSERT_TRUE(read.found) << platform::systemErrorMessage(platform::lastErrorCode());

    // Whatever lies after the buffer must not show in the text.
    Bytes padded = read.block;
    // The added bytes make reading too far visible and well defined: a reader that ran on would
    // pick up 'Z' characters here instead of touching foreign memory.
    padded.resize(read.block.size() + 32, 'Z');
    const void *value = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(
        platform::verQueryValue(padded.data(), u"\\StringFileInfo\\040904E4\\CompanyName", &value, &length));
    EXPECT_EQ(length, 8u); // bytes, for a binary node
    // The size passed is that of the original block, not of the padded copy, and it marks where
    // reading has to stop. The eight bytes make four UTF-16 units, low byte first: 'A' (0x41) and
    // 'B' (0x42) become 0x4241.
    EXPECT_EQ(platform::versionText(padded.data(), read.block.size(), value, length),
              std::u16string(u"\u4241\u4443\u4645\u4847"));
}

// --- The description of the client ---------------------------------------------------------------

TEST(MachineIdentifier, IsEmptyOrShapedLikeAGuid)
{
    // Empty is a permitted answer, for a machine without a usable id, so the shape is checked only
    // when there is something to check.
    const std::string id = platform::current().machineIdentifier();
    if (id.empty())
        GTEST_SKIP() << "this machine has no identifier";
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(id[i], '-') << id;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i]))) << id;
    }
}

TEST(OsVersion, NamesTheSystemWithItsNumbers)
{
    const platform::OsVersion version = platform::current().osVersion();
    EXPECT_FALSE(version.name.empty());
    EXPECT_GT(version.major, 0);
    EXPECT_GE(version.build, 0);
    EXPECT_GE(version.servicePackMajor, 0);
#ifdef _WIN32
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with "Windows".
    EXPECT_EQ(version.name.rfind("Windows", 0), 0u) << version.name;
    EXPECT_GT(version.build, 0);
#endif
    // A 64-bit program needs a 64-bit system. The reverse does not hold, as a 32-bit build may run
    // on either, so nothing is checked there.
    if (sizeof(void *) == 8) {
        EXPECT_TRUE(version.is64Bit);
    }
}

TEST(UserLocaleName, IsLanguageDashCountryOrXx)
{
    const std::string name = platform::current().userLocaleName();
    if (name == "xx")
        return;
    const std::size_t dash = name.find('-');
    // The position of the dash is the length of the language: 2 in "en-US", 3 in "fil-PH". A name
    // without a dash fails here too, and the size check after it makes the two territory letters
    // safe to index.
    ASSERT_TRUE(dash == 2 || dash == 3) << name;
    ASSERT_EQ(name.size(), dash + 3) << name;
    for (std::size_t i = 0; i < dash; ++i)
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(name[i]))) << name;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[dash + 1])) &&
                std::isupper(static_cast<unsigned char>(name[dash + 2])))
        << name;
}

// --- Console commands through the system's command interpreter ------------------------------------

std::string repeated(const std::string &line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

struct ConsoleCase
{
    const char *name;
    std::string command;
    // Includes the line ends, which differ between the systems; hence the two tables of cases
    // below.
    std::string expected;
};

class ConsoleCommand : public ::testing::TestWithParam<ConsoleCase>
{
};

// The pieces are the portions in which the output was delivered. Their limit of 255 bytes must not
// lose or alter text where one portion ends and the next begins.
TEST_P(ConsoleCommand, OutputArrivesWholeInPiecesOfAtMost255Bytes)
{
    const ConsoleCase &c = GetParam();
    TempFolder folder;
    const Captured captured = runCaptured(c.command, folder.path.string());
    ASSERT_TRUE(captured.started);
    EXPECT_EQ(captured.text, c.expected);
    for (const std::size_t piece : captured.pieces) {
        // An empty piece would carry no output. A command that prints nothing yields no piece at
        // all, or this check fails.
        EXPECT_GT(piece, 0u);
        EXPECT_LE(piece, 255u);
    }
}

#ifdef _WIN32
// "cmd.exe /C" runs these; its lines end in CR LF.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, ConsoleCommand,
    ::testing::Values(ConsoleCase{"Stdout", "echo hello", "hello\r\n"},
                      ConsoleCase{"StderrSharesThePipe", "echo out&echo err>&2&echo again",
                                  "out\r\nerr\r\nagain\r\n"},
                      ConsoleCase{"LongerThan255Bytes", "for /L %i in (1,1,100) do @echo 0123456789abcdef",
                                  repeated("0123456789abcdef\r\n", 100)},
                      ConsoleCase{"NoOutput", "rem", ""}),
    [](const ::testing::TestParamInfo<ConsoleCase> &row) { return row.param.name; });
#else
// The long case prints 100 lines of 17 bytes, 1700 in all, which takes at least seven pieces. In
// the second case the order of the lines shows that both streams share one pipe.
INSTANTIATE_TEST_SUITE_P(
    Interpreter, ConsoleCommand,
    ::testing::Values(ConsoleCase{"Stdout", "echo hello", "hello\n"},
                      ConsoleCase{"StderrSharesThePipe", "echo out; echo err >&2; echo again",
                                  "out\nerr\nagain\n"},
                      ConsoleCase{"LongerThan255Bytes",
                                  "i=0; while [ $i -lt 100 ]; do echo 0123456789abcdef; i=$((i+1)); done",
                                  repeated("0123456789abcdef\n", 100)},
                      ConsoleCase{"NoOutput", "true", ""}),
    [](const ::testing::TestParamInfo<ConsoleCase> &row) { return row.param.name; });
#endif

// The command must not run in some other folder instead: its echo would then arrive as a piece.
TEST(ConsoleCommandStart, FolderThatCannotBeEnteredIsAFailedStartWithoutOutput)
{
    TempFolder temp;
    const Captured captured = runCaptured("echo should-not-run", (temp.path / "missing").string());
    EXPECT_FALSE(captured.started);
    EXPECT_TRUE(captured.pieces.empty());
}

} // namespace
