#include "core/webhost.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// A plain host with an optional port: no user, no path, nothing that would make the value mean
// another address than the host it names. QUrl reads "@host" as an empty user, which it reports as
// none, so the "@" is refused by itself: no host or port holds one.
bool isPlainHost(const QString &value)
{
    if (value.contains(u'@'))
        return false;
    QUrl url;
    url.setScheme(u"http"_s);
    url.setAuthority(value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
           url.authority().compare(value, Qt::CaseInsensitive) == 0;
}

} // namespace

QString WebHost()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_WEB_HOST").trimmed();
    if (!fromEnvironment.isEmpty() && isPlainHost(fromEnvironment))
        return fromEnvironment;
    return QString::fromUtf8(QUORVANE_DEFAULT_WEB_HOST);
}
