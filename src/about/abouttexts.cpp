/*
 * Builds the About window's link addresses and licence path from the current host and program
 * folder on each call, keeping no state, and fills the caption in one pass.
 */
#include "about/abouttexts.h"

#include "core/programfolders.h"
#include "core/webhost.h"

#include <QFileInfo>

QString aboutSiteHost()
{
    return WebHost();
}

QString aboutSiteAddress()
{
    return QStringLiteral("http://") + WebHost() + QStringLiteral("/");
}

QString creditsAddress()
{
    return QStringLiteral("https://") + WebHost() + QStringLiteral("/blog/credits-and-acknowledgements/");
}

QString uninstallAddress()
{
    return QStringLiteral("http://") + WebHost() + QStringLiteral("/blog/how-to-uninstall-drellin-software/");
}

// Only composes the path; the caller checks that the file exists.
QString licenseFilePath(const QString &programPath)
{
    return programDataFolder(programPath) + QStringLiteral("/license.txt");
}

QString aboutCaption(const QString &pattern, const QString &product)
{
    QString caption;
    bool filled = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A lone "%" at the very end has no next character and is copied as it stands.
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar next = pattern.at(i + 1);
            if (next == u'%') {
                caption += u'%';
                ++i;
                continue;
            }
            // The product goes straight to the output and is not scanned again, so a "%" in it
            // survives. A second "%s" is copied literally: "%s %s" with "X" gives "X %s".
            if (next == u's' && !filled) {
                caption += product;
                filled = true;
                ++i;
                continue;
            }
        }
        caption += c;
    }
    return caption;
}
