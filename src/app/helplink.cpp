/*
 * Assembles the help page's URL part by part, leaving the escaping to QUrl: "My App" gives the
 * path "/help/my-app/".
 */
#include "app/helplink.h"

#include <QUrl>

QString onlineHelpAddress(const QString &product, const QString &host)
{
    const QString slug = product.toLower().replace(u' ', u'-');
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(host);
    url.setPath(QStringLiteral("/help/") + slug + u'/', QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}
