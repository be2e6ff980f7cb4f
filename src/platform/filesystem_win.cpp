// Windows side of the file-system facts and steps. Windows has no folders shared the way a sticky
// folder is, so only existence is examined there.
#include "platform/filesystem.h"

#include "platform/platform.h"
#include "platform/winstrings.h"

#include <windows.h>

namespace platform {

namespace {

[[noreturn]] void throwLastError()
{
    const DWORD code = ::GetLastError();
    throw OsError(code, windowsErrorMessage(code));
}

} // namespace

EntryOwnership entryOwnership(const std::string &path, bool followLinks)
{
    // The attributes of a link are its own; with `followLinks` the target must exist too.
    const std::wstring wide = toWide(path);
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
        throwLastError();
    if (followLinks) {
        const HANDLE target =
            ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (target == INVALID_HANDLE_VALUE)
            throwLastError();
        ::CloseHandle(target);
    }
    return {};
}

std::uint32_t fileSystemUser()
{
    return 0;
}

void syncFile(const std::string &path)
{
    const HANDLE file = ::CreateFileW(toWide(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throwLastError();
    const BOOL flushed = ::FlushFileBuffers(file);
    const DWORD code = ::GetLastError();
    ::CloseHandle(file);
    if (!flushed)
        throw OsError(code, windowsErrorMessage(code));
}

void replaceFile(const std::string &from, const std::string &to)
{
    // The folder's change is written with the move itself.
    if (!::MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throwLastError();
}

} // namespace platform
