// File access as an unprivileged user, even when the tests run as the superuser.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/fsuid.h>
#include <unistd.h>

// While the object lives, file access of the calling thread is checked as the user "nobody" when
// the tests run as the superuser, whose override rights would write read-only files and folders
// all the same. Other threads keep their rights.
class UnprivilegedFileAccess
{
public:
    UnprivilegedFileAccess() : m_saved(setfsuid(geteuid() == 0 ? NobodyId : static_cast<uid_t>(-1))) {}
    ~UnprivilegedFileAccess() { setfsuid(m_saved); }
    UnprivilegedFileAccess(const UnprivilegedFileAccess &) = delete;
    UnprivilegedFileAccess &operator=(const UnprivilegedFileAccess &) = delete;

private:
    static constexpr uid_t NobodyId = 65534;
    int m_saved;
};

// A temporary folder that "nobody" can enter and read, for what a test reads or probes under
// UnprivilegedFileAccess. It lies in the system's temporary folder, not in the build tree: a clone
// may sit where only its owner can enter (root's home has mode 0700), and then nothing inside the
// tree is within the unprivileged user's reach. It goes with the object.
class SharedTemporaryFolder
{
public:
    explicit SharedTemporaryFolder(const QString &prefix)
        : m_folder(QDir::tempPath() + u'/' + prefix + QStringLiteral("-XXXXXX"))
    {
        m_valid = m_folder.isValid() &&
                  QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                             QFileDevice::ExeOther);
    }

    bool isValid() const { return m_valid; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};
