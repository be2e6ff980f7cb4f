/*
 * Polls a QLockFile about every 5 ms under two deadlines, one for the current holder and one for
 * the whole wait, and returns either the held lock or a refusal with its reason.
 */
#include "core/filelock.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

using namespace Qt::StringLiterals;

FileLock takeFileLock(const QString &path, std::chrono::milliseconds holderWait,
                      std::chrono::milliseconds queueWait)
{
    FileLock taken;
    // Looked at without opening it: a link is not followed, whatever it points to.
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
        taken.refusal = LockRefusal::NotALockFile;
        taken.reason = u"Something that is no lock file stands at %1."_s.arg(path);
        return taken;
    }
    auto lock = std::make_unique<QLockFile>(path);
    const QDeadlineTimer queueEnd(queueWait);
    QDeadlineTimer holderEnd(holderWait);
    qint64 holder = -1;
    while (!lock->tryLock(std::chrono::milliseconds(0))) {
        if (lock->error() != QLockFile::LockFailedError) {
            taken.refusal = LockRefusal::NotCreated;
            taken.reason = u"The lock %1 cannot be created."_s.arg(path);
            return taken;
        }
        qint64 pid = -1;
        // A new process id restarts the holder's time: with a holderWait of 100 ms, a holder first
        // seen at 80 ms has until 180 ms. Lock information that cannot be read restarts nothing,
        // so the old deadline runs on.
        if (lock->getLockInfo(&pid, nullptr, nullptr) && pid != holder) {
            holder = pid;
            holderEnd.setRemainingTime(holderWait);
        } else if (holderEnd.hasExpired() || queueEnd.hasExpired()) {
            taken.refusal = LockRefusal::Busy;
            taken.reason = u"Another instance of the program keeps the lock %1."_s.arg(path);
            return taken;
        }
        // Reached also right after a change of holder, so a chain of short holders still ends at
        // queueWait.
        if (queueEnd.hasExpired()) {
            taken.refusal = LockRefusal::Busy;
            taken.reason = u"Other instances of the program kept the lock %1 too long."_s.arg(path);
            return taken;
        }
        QThread::msleep(5);
    }
    taken.file = std::move(lock);
    return taken;
}
