// A lock file beside a file that several instances of the program change: the settings file and
// the memory report history. One instance at a time reads, decides and writes; the others wait.
#pragma once

#include <QString>

#include <chrono>
#include <memory>

class QLockFile;

// Why a lock was not taken.
enum class LockRefusal {
    None,
    NotALockFile, // something else stands under the lock's name: a link, a folder, a pipe
    Busy,         // another instance kept it, or instance after instance did, too long
    NotCreated,   // it cannot be created (a read-only folder, a full disk)
};

struct FileLock
{
    std::unique_ptr<QLockFile> file; // held while it lives; empty when not taken
    LockRefusal refusal = LockRefusal::None;
    QString reason; // English, when not taken
};

// Takes the lock file at `path`, asked often rather than with QLockFile's own waiting, whose pauses
// double up to seconds. Gives up at once when anything but a regular file stands under that name
// (a link, even one that points nowhere, a folder, a pipe: none is another instance's lock, and
// reading a pipe to see whose lock it is would wait forever), when one holder has kept the lock for
// `holderWait`, or when `queueWait` has passed in all; holders that follow each other are waited for.
FileLock takeFileLock(const QString &path, std::chrono::milliseconds holderWait,
                      std::chrono::milliseconds queueWait);
