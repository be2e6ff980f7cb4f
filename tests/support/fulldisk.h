// A file system that a test fills up, to see what a full disk does to a save.
//
// Where the tests may mount (they run as the superuser), it is a tmpfs of 64 KiB of its own,
// mounted on a temporary folder inside a mount namespace private to the test process: nobody else
// sees it, and it goes with the process whatever happens. Elsewhere the fixture falls back to a
// file size limit (RLIMIT_FSIZE) on a plain temporary folder: once "full", no file of this process
// can grow, and a write fails as on a full disk (with EFBIG instead of ENOSPC). Each test says in
// its log which one it had.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

class FullDisk
{
public:
    enum class Kind {
        SmallFileSystem, // a real tmpfs that really fills up
        FileSizeLimit,   // the fall-back
    };

    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const;
    Kind kind() const { return m_kind; }
    // Which kind this is and, for the fall-back, why, for the test's log.
    QString description() const { return m_description; }
    // A folder on the file system that holds only what the test puts there (the file that fills
    // the file system lies beside it); files are put there before the file system is filled.
    QString path() const;

    // Fills the file system until at most `leaveFree` bytes are left (0, or 4096 for one block): a
    // file that takes up the rest grows until the system refuses. The fall-back cannot leave room
    // for one block only: from then on, no file of this process may grow at all. True when done.
    bool fill(qint64 leaveFree = 0);
    // Frees what fill() took.
    void empty();

private:
    QTemporaryDir m_folder;
    Kind m_kind = Kind::FileSizeLimit;
    QString m_description;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_savedLimit{};
};
