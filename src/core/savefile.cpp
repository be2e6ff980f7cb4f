#include "core/savefile.h"

#include "platform/filesystem.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// As many links in a row as the kernel follows before it gives up (ELOOP).
constexpr int MaxLinksInARow = 40;
// New names tried for the file beside the target before the save gives up.
constexpr int TemporaryNameTries = 100;

std::string systemPath(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

bool failed(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

#ifndef Q_OS_WIN
// Whether the link at `link` may be followed: not when it lies in a shared sticky folder and
// belongs neither to the user nor to the folder's owner. Empty when it may, otherwise the reason.
QString linkRefusal(const QString &link)
{
    try {
        const platform::EntryOwnership folder =
            platform::entryOwnership(systemPath(QFileInfo(link).absolutePath()), true);
        if (!folder.sharedSticky)
            return {};
        const std::uint32_t owner = platform::entryOwnership(systemPath(link), false).owner;
        if (owner == platform::fileSystemUser() || owner == folder.owner)
            return {};
        return u"It is a link that another user put into a shared folder; it is not followed."_s;
    } catch (const platform::OsError &error) {
        return QString::fromStdString(error.what());
    }
}
#endif

#ifdef Q_OS_WIN
// The final name of `path` once every link in a row at its last component has been followed, or
// empty with `reason`. Windows has no shared sticky folders: only the count of links matters.
QString finalName(const QString &path, QString *reason)
{
    QString name = path;
    for (int links = 0;; ++links) {
        const QFileInfo entry(name);
        if (!entry.isSymbolicLink())
            return name;
        if (links == MaxLinksInARow) {
            failed(reason, u"Too many levels of symbolic links."_s);
            return {};
        }
        name = entry.symLinkTarget();
    }
}
#endif

// Creates a file of a new name beside `target`, with the permissions `target` has when it exists.
bool createBeside(const QString &target, QFile &file, QString *reason)
{
    const QFileInfo existing(target);
    for (int tries = 0; tries < TemporaryNameTries; ++tries) {
        file.setFileName(target + u'.' + QString::number(QRandomGenerator::global()->generate(), 36));
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
        const bool created = existing.exists() ? file.open(mode, existing.permissions()) : file.open(mode);
        if (created) {
            // The process's file-creation mask may have taken bits the old file had.
            if (existing.exists() && !file.setPermissions(existing.permissions())) {
                const QString error = file.errorString();
                file.close();
                file.remove();
                return failed(reason, error);
            }
            return true;
        }
        const QFileInfo taken(file.fileName());
        if (!taken.exists() && !taken.isSymLink())
            return failed(reason, file.errorString());
    }
    return failed(reason, u"No free name for a temporary file beside it."_s);
}

} // namespace

QString trustedFileName(const QString &path, QString *reason)
{
    if (path.isEmpty()) {
        failed(reason, u"No file name was given."_s);
        return {};
    }
#ifdef Q_OS_WIN
    return finalName(path, reason);
#else
    // The path is walked as the kernel walks it, component by component from the root, each link
    // met replaced by its target's components, so that a link at a folder of the path is checked
    // as much as one at the file's own name.
    QStringList pending = QFileInfo(path).absoluteFilePath().split(u'/', Qt::SkipEmptyParts);
    QString walked;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component == u"."_s)
            continue;
        if (component == u".."_s) {
            walked.truncate(std::max<qsizetype>(walked.lastIndexOf(u'/'), 0));
            continue;
        }
        const QString candidate = walked + u'/' + component;
        const QFileInfo entry(candidate);
        if (!entry.isSymbolicLink()) {
            walked = candidate;
            continue;
        }
        if (++links > MaxLinksInARow) {
            failed(reason, u"Too many levels of symbolic links."_s);
            return {};
        }
        if (const QString refusal = linkRefusal(candidate); !refusal.isEmpty()) {
            failed(reason, refusal);
            return {};
        }
        // The target as the link holds it, relative to the link's folder unless absolute; QFileInfo
        // would tidy away a "..", which the kernel takes after the links before it.
        QString target;
        try {
            target = QFile::decodeName(QByteArray::fromStdString(platform::linkText(systemPath(candidate))));
        } catch (const platform::OsError &error) {
            failed(reason, QString::fromStdString(error.what()));
            return {};
        }
        QStringList next = target.split(u'/', Qt::SkipEmptyParts);
        if (target.startsWith(u'/'))
            walked.clear();
        next += pending;
        pending = next;
    }
    return walked.isEmpty() ? u"/"_s : walked;
#endif
}

bool saveWholeFile(const QString &path, QByteArrayView bytes, QString *reason)
{
    return saveWholeFileFrom(
        path,
        [bytes](const std::function<bool(QByteArrayView)> &write) {
            return write(bytes) ? QString() : QString(u"The file could not be written."_s);
        },
        reason);
}

bool saveWholeFileFrom(const QString &path,
                       const std::function<QString(const std::function<bool(QByteArrayView)> &)> &produce,
                       QString *reason)
{
    const QString target = trustedFileName(path, reason);
    if (target.isEmpty())
        return false;
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile())
        return failed(reason, u"It is not a regular file."_s);
    if (existing.exists() && !existing.isWritable())
        return failed(reason, u"The existing file may not be written."_s);

    QFile file;
    if (!createBeside(target, file, reason))
        return false;
    const auto discard = [&file, reason](const QString &error) {
        file.close();
        file.remove();
        return failed(reason, error);
    };
    // Unbuffered, every write reaches the system at once; a short one is repeated with the rest, so
    // that a full disk ends the loop with the system's own reason.
    QString writeError;
    const auto write = [&file, &writeError](QByteArrayView bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
            if (written <= 0) {
                writeError = file.errorString();
                return false;
            }
            done += written;
        }
        return true;
    };
    if (const QString error = produce(write); !error.isEmpty())
        return discard(writeError.isEmpty() ? error : writeError);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return discard(file.errorString());
    try {
        platform::syncFile(systemPath(file.fileName()));
        platform::replaceFile(systemPath(file.fileName()), systemPath(target));
    } catch (const platform::OsError &error) {
        return discard(QString::fromStdString(error.what()));
    }
    return true;
}

bool openTrustedFile(QFile &file, const QString &path, platform::OpenFor purpose, QString *reason)
{
    const QString name = trustedFileName(path, reason);
    if (name.isEmpty())
        return false;
    int fd = -1;
    try {
        fd = platform::openRegularFile(systemPath(name), purpose);
    } catch (const platform::OsError &error) {
        return failed(reason, QString::fromStdString(error.what()));
    }
    file.setFileName(name);
    const QIODevice::OpenMode mode = purpose == platform::OpenFor::Appending
                                         ? QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered
                                         : QIODevice::ReadOnly;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        platform::closeFile(fd);
        return failed(reason, file.errorString());
    }
    return true;
}
