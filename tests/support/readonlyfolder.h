// A folder this process cannot create files in, even when the tests run as the superuser.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/fsuid.h>
#include <unistd.h>

// The folder is read-only (r-x for everyone). The superuser would write into it all the same, so
// while the object lives, file access of the calling thread is checked as the unprivileged user
// "nobody" (the superuser's override rights go with it, and come back when it ends).
class ReadOnlyFolder
{
public:
    ReadOnlyFolder()
    {
        QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup);
        QDir(m_root.path()).mkdir(QStringLiteral("locked"));
        QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        m_savedFsuid = setfsuid(geteuid() == 0 ? NobodyId : static_cast<uid_t>(-1));
    }
    ~ReadOnlyFolder()
    {
        setfsuid(m_savedFsuid);
        QFile::setPermissions(path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    QString path() const { return m_root.path() + QStringLiteral("/locked"); }
    bool isValid() const { return m_root.isValid() && QDir(path()).exists(); }

private:
    static constexpr uid_t NobodyId = 65534;
    QTemporaryDir m_root;
    int m_savedFsuid = -1;
};
