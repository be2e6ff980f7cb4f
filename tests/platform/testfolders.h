// Folders and files for the platform tests on either system: a temporary folder, a folder the
// program may not write to, and a file that carries a given version block the way the system's own
// programs carry theirs (an ELF section on Linux, a version resource on Windows).
#pragma once

#include "../support/elffixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>
#else
#include <unistd.h>
#endif

namespace testfolders {

namespace fs = std::filesystem;

class TempFolder
{
public:
    TempFolder()
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / ("quorvane-test-" + std::to_string(random()));
            std::error_code error;
            if (fs::create_directory(candidate, error)) {
                path = candidate;
                return;
            }
        }
        ADD_FAILURE() << "no temporary folder";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    fs::path path;
};

#ifdef _WIN32
inline bool runsUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}
#endif

// A folder in which files cannot be created, or empty when this system gives the test none: Wine
// maps file rights to the Unix ones, where root writes anywhere but into /proc; on Windows the
// system folder is closed to programs without administrator rights.
inline std::string readOnlyFolder(const TempFolder &folder)
{
#ifdef _WIN32
    (void)folder;
    if (runsUnderWine())
        return "Z:\\proc";
    if (::IsUserAnAdmin())
        return {};
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    return (fs::path(windows) / "System32").string();
#else
    if (::geteuid() == 0)
        return "/proc";
    fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
    return folder.path.string();
#endif
}

// Writes a program file at `path` whose version information is `block`; empty `block`: a program
// file without version information.
inline void writeVersionFixture(const fs::path &path, const testsupport::Bytes &block)
{
#ifdef _WIN32
    // A copy of this test program with its resources replaced.
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    ASSERT_TRUE(::CopyFileW(self, path.wstring().c_str(), FALSE));
    const HANDLE update = ::BeginUpdateResourceW(path.wstring().c_str(), TRUE);
    ASSERT_NE(update, nullptr);
    if (!block.empty()) {
        ASSERT_TRUE(::UpdateResourceW(update, RT_VERSION, MAKEINTRESOURCEW(1),
                                      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                      const_cast<std::uint8_t *>(block.data()), DWORD(block.size())));
    }
    ASSERT_TRUE(::EndUpdateResourceW(update, FALSE));
#else
    testsupport::ElfImage image;
    if (!block.empty())
        image = testsupport::versionElfImage(block);
    else
        image.sections = {{".text", testsupport::Bytes(16, 0x90)}};
    ASSERT_TRUE(testsupport::writeBytes(path.string(), image.build()));
#endif
}

} // namespace testfolders
