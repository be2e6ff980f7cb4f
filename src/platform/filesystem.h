// The few file-system facts and steps that replacing a file safely needs and Qt does not offer:
// who owns an entry, whether a folder is shared the way /tmp is, whom this thread's file accesses
// count as, writing a file through to the disk and putting one file in the place of another.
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

// Writes the data of the file at `path` through to the disk. Throws OsError when the system says it
// could not (a full disk that the write itself did not report, a failing device).
void syncFile(const std::string &path);

// Puts the file `from` in the place of `to` in one step, replacing `to` when it exists; both lie in
// the same folder. Afterwards the folder's change is written through to the disk where the system
// keeps it apart from the file's (Linux), as far as the file system allows: the file is in place
// either way. Throws OsError when the file cannot be moved; `to` is then as it was.
void replaceFile(const std::string &from, const std::string &to);

} // namespace platform
