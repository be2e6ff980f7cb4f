// The few file-system facts and steps that replacing a file safely needs and Qt does not offer:
// who owns an entry, whether a folder is shared the way /tmp is, whom this thread's file accesses
// count as, opening a regular file without waiting for what else may stand in its place, writing a
// file through to the disk and putting one file in the place of another.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Who owns an entry of the file system, and whether it is a folder that everyone may create entries
// in while each may remove only their own (write access for all with the sticky bit, as /tmp).
struct EntryOwnership
{
    std::uint32_t owner = 0;
    bool sharedSticky = false;
};

// The facts of the entry at `path`: of a symbolic link itself, unless `followLinks`. Throws OsError
// when the entry cannot be examined. Windows has no such shared folders: owner 0, never shared.
EntryOwnership entryOwnership(const std::string &path, bool followLinks);

// The user this thread's file accesses are checked as (the file-system user id on Linux, which is
// the effective one unless changed on purpose); 0 on Windows.
std::uint32_t fileSystemUser();

// The target that the symbolic link at `path` holds, as stored (relative to the link's folder unless
// absolute). Throws OsError when it is no link or cannot be read. Not on Windows.
std::string linkText(const std::string &path);

// What a file is opened for by openRegularFile.
enum class OpenFor {
    Reading,
    Appending, // reading and appending at its end; created (with the default permissions) when missing
};

// Opens the regular file at `path` and returns its descriptor (a C runtime one on Windows), to be
// closed by the caller. A link at the last component of `path` is not followed, and nothing is
// waited for: a pipe, device, socket or folder in the file's place is refused without a reader or
// writer it would wait for. Throws OsError when the file cannot be opened, with the system's
// reason, or "It is not a regular file." (code 0).
int openRegularFile(const std::string &path, OpenFor purpose);
// Closes a descriptor that openRegularFile gave.
void closeFile(int fd);

// Writes the data of the file at `path` through to the disk. Throws OsError when the system says it
// could not (a full disk that the write itself did not report, a failing device).
void syncFile(const std::string &path);

// Puts the file `from` in the place of `to` in one step, replacing `to` when it exists; both lie in
// the same folder. Afterwards the folder's change is written through to the disk where the system
// keeps it apart from the file's (Linux), as far as the file system allows: the file is in place
// either way. Throws OsError when the file cannot be moved; `to` is then as it was.
void replaceFile(const std::string &from, const std::string &to);

} // namespace platform
