#include "core/savefile.h"

#include "platform/filesystem.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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

// The final name of `path` once every link in a row has been followed, or empty with `reason`.
QString finalName(const QString &path, QString *reason)
{
    if (path.isEmpty()) {
        failed(reason, u"No file name was given."_s);
        return {};
    }
    QString name = path;
    for (int links = 0;; ++links) {
        const QFileInfo entry(name);
        if (!entry.isSymbolicLink())
            return name;
        if (links == MaxLinksInARow) {
            failed(reason, u"Too many levels of symbolic links."_s);
            return {};
        }
        if (const QString refusal = linkRefusal(name); !refusal.isEmpty()) {
            failed(reason, refusal);
            return {};
        }
        name = entry.symLinkTarget();
    }
}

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

bool saveWholeFile(const QString &path, QByteArrayView bytes, QString *reason)
{
    const QString target = finalName(path, reason);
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
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return discard(file.errorString());
        done += written;
    }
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
