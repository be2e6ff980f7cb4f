// Linux side of the file-system facts and steps.
#include "platform/filesystem.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void throwErrno(int code)
{
    throw OsError(static_cast<std::uint32_t>(code), std::strerror(code));
}

// The folder that holds `path`, as written: "." for a bare name.
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Opens `path` for reading only, to sync it; a descriptor or -1 with errno set.
int openForSync(const std::string &path, int extraFlags)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extraFlags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::string linkText(const std::string &path)
{
    std::string text(4096, '\0');
    const ssize_t size = ::readlink(path.c_str(), text.data(), text.size());
    if (size < 0)
        throwErrno(errno);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

int openRegularFile(const std::string &path, OpenFor purpose)
{
    // O_NONBLOCK: opening a FIFO would wait for its writer, and a device may wait for anything.
    const int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK |
                      (purpose == OpenFor::Appending ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY);
    int fd;
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EISDIR)
        throw OsError(0, "It is not a regular file.");
    if (fd < 0)
        throwErrno(errno);
    struct stat facts
    {
    };
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        const int code = errno;
        ::close(fd);
        if (S_ISREG(facts.st_mode))
            throwErrno(code);
        throw OsError(0, "It is not a regular file.");
    }
    // A regular file never waits; reads and writes then behave as on any file.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void closeFile(int fd)
{
    ::close(fd);
}

EntryOwnership entryOwnership(const std::string &path, bool followLinks)
{
    struct stat facts
    {
    };
    const int result = followLinks ? ::stat(path.c_str(), &facts) : ::lstat(path.c_str(), &facts);
    if (result != 0)
        throwErrno(errno);
    EntryOwnership ownership;
    ownership.owner = facts.st_uid;
    ownership.sharedSticky = S_ISDIR(facts.st_mode) && (facts.st_mode & S_ISVTX) && (facts.st_mode & S_IWOTH);
    return ownership;
}

std::uint32_t fileSystemUser()
{
    // An id that no user has changes nothing and returns the one in use.
    return static_cast<std::uint32_t>(::setfsuid(static_cast<uid_t>(-1)));
}

void syncFile(const std::string &path)
{
    // Only regular files: a pipe or device put in the file's place is never opened.
    struct stat facts
    {
    };
    if (::stat(path.c_str(), &facts) != 0)
        throwErrno(errno);
    if (!S_ISREG(facts.st_mode))
        throwErrno(EINVAL);
    const int fd = openForSync(path, 0);
    if (fd < 0)
        throwErrno(errno);
    const int synced = ::fsync(fd);
    const int code = errno;
    ::close(fd);
    if (synced != 0)
        throwErrno(code);
}

void replaceFile(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throwErrno(errno);
    // The new name is only lasting once the folder is written too. Some file systems cannot sync a
    // folder (EINVAL); the file is in place, so nothing of this is reported.
    const int fd = openForSync(folderOf(to), O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace platform
