/*
 * Derives the data folder from the program file's path and recognises the installed program
 * folder. Both depend on build-time macros: without them the data folder is the program's own and
 * no folder counts as installed.
 */
#include "core/programfolders.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString programDataFolder(const QString &programPath)
{
    const QString beside = QFileInfo(programPath).absolutePath();
    const QDir folder(beside);
    if (folder.exists(u"Languages"_s) || folder.exists(u"license.txt"_s))
        return beside;
#ifdef QUORVANE_INSTALLED_DATA_FROM_PROGRAM
    const QString installed =
        QDir::cleanPath(beside + u'/' + QStringLiteral(QUORVANE_INSTALLED_DATA_FROM_PROGRAM));
    if (QFileInfo(installed).isDir())
        return installed;
#endif
    return beside;
}

bool isInstalledProgramFolder(const QString &folder)
{
#ifdef QUORVANE_INSTALLED_PROGRAM_DIR
    const QString installed = QStringLiteral(QUORVANE_INSTALLED_PROGRAM_DIR);
    const QFileInfo given(folder);
    const QFileInfo target(installed);
    // The same folder, however either path is spelled (links, "..").
    return given.exists() && target.exists() ? given.canonicalFilePath() == target.canonicalFilePath()
                                             : QDir::cleanPath(folder) == QDir::cleanPath(installed);
#else
    Q_UNUSED(folder);
    return false;
#endif
}
