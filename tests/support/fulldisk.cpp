#include "support/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char FillerName[] = ".filler";

// Whether the process's root is not the system's: a chroot. Inside one, the root is either no mount
// point of its own (the usual case: no mount in /proc/self/mountinfo is "/"), or it differs from the
// first process's root (where that one may be looked at).
bool isInsideChroot()
{
    QFile mounts(u"/proc/self/mountinfo"_s);
    if (mounts.open(QIODevice::ReadOnly)) {
        bool rootMounted = false;
        // Each line: id, parent id, major:minor, root within its file system, mount point, ...
        for (const QByteArray &line : mounts.readAll().split('\n'))
            rootMounted = rootMounted || line.split(' ').value(4) == "/";
        if (!rootMounted)
            return true;
    }
    struct stat own
    {
    };
    struct stat first
    {
    };
    if (::stat("/", &own) != 0 || ::stat("/proc/1/root/", &first) != 0)
        return false;
    return own.st_dev != first.st_dev || own.st_ino != first.st_ino;
}

// Whether this process got a mount namespace of its own, or why not. A process can change its
// namespace only while it has one thread, so this runs before main() (QtTest starts a watchdog
// thread for the test functions). Mounts under "/" are made private in it, so that nothing mounted
// here reaches the system's namespace.
//
// Inside a chroot it stays in the system's namespace: there the new namespace would name every file
// the process had open before by its path outside the chroot, its own program among them
// (/proc/self/exe), and the tests find the program's folder through that link.
QString enterPrivateMounts()
{
    if (isInsideChroot())
        return u"inside a chroot (a mount namespace of its own would show the process its own file by "
               u"the path outside the chroot)"_s;
    if (::unshare(CLONE_NEWNS) != 0)
        return u"no mount namespace of its own: "_s + QString::fromLocal8Bit(std::strerror(errno));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return u"mounts could not be made private: "_s + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

const QString PrivateMountsRefusal = enterPrivateMounts();

} // namespace

FullDisk::FullDisk()
{
    if (!m_folder.isValid())
        return;
    QString why = PrivateMountsRefusal;
    if (why.isEmpty()) {
        if (::mount("quorvane-test", QFile::encodeName(m_folder.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0) {
            m_mounted = true;
            m_kind = Kind::SmallFileSystem;
            m_description = u"a tmpfs of 64 KiB, mounted for the test"_s;
        } else {
            why = u"tmpfs could not be mounted: "_s + QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    if (!m_mounted)
        m_description = u"a file size limit, as "_s + why;
    QDir(m_folder.path()).mkdir(u"files"_s);
    // Every test that fills a disk says which kind it got.
    qInfo("full disk: %s", qPrintable(m_description));
}

FullDisk::~FullDisk()
{
    empty();
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

bool FullDisk::isValid() const
{
    return m_folder.isValid() && QFileInfo(path()).isDir();
}

QString FullDisk::path() const
{
    return m_folder.filePath(u"files"_s);
}

bool FullDisk::fill(qint64 leaveFree)
{
    if (m_kind == Kind::FileSizeLimit) {
        if (!m_limited) {
            ::getrlimit(RLIMIT_FSIZE, &m_savedLimit);
            std::signal(SIGXFSZ, SIG_IGN);
        }
        rlimit limit = m_savedLimit;
        limit.rlim_cur = 0;
        m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        return m_limited;
    }
    const QByteArray filler = QFile::encodeName(m_folder.filePath(QString::fromLatin1(FillerName)));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    ssize_t written = 0;
    do
        written = ::write(fd, block.constData(), static_cast<size_t>(block.size()));
    while (written > 0 || (written < 0 && errno == EINTR));
    const bool full = written < 0 && errno == ENOSPC;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    if (!full || size < leaveFree)
        return false;
    return ::truncate(filler.constData(), size - leaveFree) == 0;
}

void FullDisk::empty()
{
    if (m_limited) {
        ::setrlimit(RLIMIT_FSIZE, &m_savedLimit);
        m_limited = false;
    }
    if (m_mounted)
        QFile::remove(m_folder.filePath(QString::fromLatin1(FillerName)));
}
