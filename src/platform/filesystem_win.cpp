// Windows side of the file-system facts and steps. Windows has no folders shared the way a sticky
// folder is, so only existence is examined there.
#include "platform/filesystem.h"

#include "platform/platform.h"
#include "platform/winstrings.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace platform {

namespace {

[[noreturn]] void throwLastError()
{
    const DWORD code = ::GetLastError();
    throw OsError(code, windowsErrorMessage(code));
}

} // namespace

std::string linkText(const std::string &)
{
    // The program follows links on Windows by their final names only (core/savefile.cpp).
    throw OsError(ERROR_NOT_SUPPORTED, "Links are not read one by one on Windows.");
}

int openRegularFile(const std::string &path, OpenFor purpose)
{
    // Windows keeps pipes and devices out of the folders' names: a name that is no regular file
    // is a folder or a device name ("NUL", "COM1"), refused before it is opened.
    const std::wstring wide = toWide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        throw OsError(0, "It is not a regular file.");
    if (!exists && purpose == OpenFor::Reading)
        throwLastError();
    const HANDLE file = ::CreateFileW(
        wide.c_str(), purpose == OpenFor::Appending ? GENERIC_READ | FILE_APPEND_DATA : GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        purpose == OpenFor::Appending ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throwLastError();
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        throw OsError(0, "It is not a regular file.");
    }
    const int fd =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(file),
                          purpose == OpenFor::Appending ? _O_APPEND | _O_BINARY : _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        throw OsError(0, "The file could not be opened.");
    }
    return fd;
}

void closeFile(int fd)
{
    ::_close(fd);
}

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
