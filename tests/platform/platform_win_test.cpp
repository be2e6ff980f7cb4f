// The Windows side of the operating-system layer, run for real (under Wine in the cross build):
// what only Windows has.
#include "platform/platform.h"
#include "testfolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(WindowsNamedMutex, ExistsUnderItsNameUntilReleased)
{
    // No mutex of this name may exist beforehand, or the check after the creation would prove
    // nothing.
    EXPECT_EQ(::OpenMutexW(SYNCHRONIZE, FALSE, L"QuorvaneWinTestMutex"), nullptr);
    platform::current().createNamedMutex("QuorvaneWinTestMutex");
    const HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, L"QuorvaneWinTestMutex");
    EXPECT_NE(mutex, nullptr);
    // A named mutex lives until its last handle is closed, so the test gives up its own handle
    // first; kept open, it would hold the name alive and the final check would fail.
    if (mutex)
        ::CloseHandle(mutex);
    platform::current().releaseNamedMutexes();
    EXPECT_EQ(::OpenMutexW(SYNCHRONIZE, FALSE, L"QuorvaneWinTestMutex"), nullptr);
}

TEST(WindowsAppDataFolder, IsAnExistingFolderWithoutTrailingSeparator)
{
    const std::string folder = platform::current().roamingAppDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\');
    // The folder is read as UTF-8, so u8path keeps letters outside the ANSI code page intact.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(folder))) << folder;
}

TEST(WindowsConsoleCommand, RunsInTheGivenFolder)
{
    testfolders::TempFolder folder;
    std::string text;
    ASSERT_TRUE(platform::current().runConsoleCommand(
        "cd", folder.path.string(), [&](const char *data, std::size_t size) { text.append(data, size); }));
    // Without an argument cd prints the current folder, and the line arrives with its CR LF.
    EXPECT_EQ(text, folder.path.string() + "\r\n");
}

// The machine identifier comes from HKLM. Only under Wine may the test change that key: the prefix
// is the tests' own; on a real Windows machine the test only reads.
class MachineGuid : public ::testing::Test
{
protected:
    static constexpr const wchar_t *kKey = L"SOFTWARE\\Microsoft\\Cryptography";

    void SetUp() override
    {
        // KEY_WOW64_64KEY makes a 32-bit build open the 64-bit view too instead of being
        // redirected. Write access is requested here because TearDown restores the value through
        // the same handle.
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, &m_key) !=
            ERROR_SUCCESS)
            m_key = nullptr;
        wchar_t value[128] = {};
        // Counted in bytes, not characters: 128 wide characters give 256.
        DWORD size = sizeof value;
        if (m_key && ::RegGetValueW(m_key, nullptr, L"MachineGuid", RRF_RT_REG_SZ, nullptr, value, &size) ==
                         ERROR_SUCCESS)
            m_saved = value;
    }
    void TearDown() override
    {
        // Runs after a failed assertion too. An empty m_saved means no text was read at the start,
        // so the value is deleted rather than written back as an empty string.
        if (m_key && m_changed) {
            if (m_saved.empty())
                ::RegDeleteValueW(m_key, L"MachineGuid");
            else
                ::RegSetValueExW(m_key, L"MachineGuid", 0, REG_SZ,
                                 reinterpret_cast<const BYTE *>(m_saved.c_str()),
                                 DWORD((m_saved.size() + 1) * sizeof(wchar_t)));
        }
        if (m_key)
            ::RegCloseKey(m_key);
    }
    bool mayChange() { return m_key && testfolders::runsUnderWine(); }

    HKEY m_key = nullptr;
    std::wstring m_saved;
    bool m_changed = false;
};

TEST_F(MachineGuid, IsTheRegistryTextUnchanged)
{
    const std::string id = platform::current().machineIdentifier();
    EXPECT_EQ(std::wstring(id.begin(), id.end()), m_saved);
    if (!mayChange())
        return;
    // Braces and capitals stay as stored.
    const std::wstring stored = L"{ABCDEF01-2345-6789-ABCD-EF0123456789}";
    // Set before the write, so that TearDown restores the value even if the assertion below ends
    // the test.
    m_changed = true;
    // The size is in bytes and includes the terminator: (38 + 1) * 2 = 78.
    ASSERT_EQ(::RegSetValueExW(m_key, L"MachineGuid", 0, REG_SZ,
                               reinterpret_cast<const BYTE *>(stored.c_str()),
                               DWORD((stored.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(platform::current().machineIdentifier(), "{ABCDEF01-2345-6789-ABCD-EF0123456789}");
}

TEST_F(MachineGuid, MissingValueIsEmptyAndANumberRaises)
{
    if (!mayChange())
        GTEST_SKIP() << "changes HKLM: only in the tests' own Wine prefix";
    m_changed = true;
    ::RegDeleteValueW(m_key, L"MachineGuid");
    EXPECT_EQ(platform::current().machineIdentifier(), "");

    // A REG_DWORD in place of text must raise OsError, unlike the missing value above, which gives
    // an empty string.
    const DWORD number = 42;
    ASSERT_EQ(::RegSetValueExW(m_key, L"MachineGuid", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                               sizeof number),
              ERROR_SUCCESS);
    EXPECT_THROW(platform::current().machineIdentifier(), platform::OsError);
}

// The restart after a language change, for real: the batch file in the data folder waits a second
// and starts the program by its quoted path, here a batch file of a name with a space and a "%"
// that leaves a mark beside itself.
TEST(WindowsRestart, StartsTheProgramAgainThroughTheBatchFile)
{
    testfolders::TempFolder folder;
    const std::filesystem::path program = folder.path / "the 100% program.bat";
    const std::filesystem::path mark = folder.path / "started.txt";
    {
        std::ofstream file(program, std::ios::binary);
        file << "@echo started> \"" << mark.string() << "\"\r\n";
    }
    ASSERT_TRUE(platform::current().restartDelayed(program.string(), folder.path.string()));
    EXPECT_TRUE(std::filesystem::exists(folder.path / "start.bat"));
    bool started = false;
    for (int waited = 0; waited < 200 && !started; ++waited) {
        ::Sleep(100);
        started = std::filesystem::exists(mark);
    }
    EXPECT_TRUE(started) << "the program was not started again within 20 s";
    // The interpreter may still hold the batch file for a moment.
    ::Sleep(500);
}

} // namespace
