#include "app/helplink.h"

#include <QUrl>

namespace {

// A plain host with an optional port: no user, no path, nothing that would make the value mean
// another address than the host it names.
bool isPlainHost(const QString &value)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
           url.authority().compare(value, Qt::CaseInsensitive) == 0;
}

} // namespace

QString helpWebHost()
{
    const QString configured = qEnvironmentVariable("QUORVANE_WEB_HOST").trimmed();
    if (!configured.isEmpty() && isPlainHost(configured))
        return configured;
    return QStringLiteral(QUORVANE_DEFAULT_WEB_HOST);
}

QString onlineHelpAddress(const QString &product, const QString &host)
{
    const QString slug = product.toLower().replace(u' ', u'-');
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(host);
    url.setPath(QStringLiteral("/help/") + slug + u'/', QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}
