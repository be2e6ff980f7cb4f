#include "web/webproxy.h"

#include "web/postform.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

#ifndef Q_OS_WIN
// The first of the variables that is set and not empty.
QString firstSet(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}
#endif

// A host as an entry may name it: lower case, without the brackets of an IPv6 address or a
// trailing point.
QString bareHost(QString host)
{
    host = host.trimmed().toLower();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

bool entryNames(const QString &host, const QHostAddress &address, QString entry)
{
    entry = bareHost(entry);
    if (entry.startsWith(u'.'))
        entry.remove(0, 1);
    if (entry.isEmpty())
        return false;
    if (!address.isNull()) {
        if (entry.contains(u'/')) {
            const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(entry);
            return !network.first.isNull() && address.isInSubnet(network);
        }
        return QHostAddress(entry).isEqual(address, QHostAddress::TolerantConversion);
    }
    return host == entry || host.endsWith(u'.' + entry);
}

} // namespace

bool noProxyNames(const QString &host, const QString &noProxy)
{
    const QString name = bareHost(host);
    const QHostAddress address(name);
    static const QRegularExpression separators(u"[,\\s]+"_s);
    const QStringList entries = noProxy.split(separators, Qt::SkipEmptyParts);
    if (entries.size() == 1 && entries.first() == u"*"_s)
        return true;
    for (const QString &entry : entries) {
        if (entryNames(name, address, entry))
            return true;
    }
    return false;
}

QNetworkProxy environmentProxy(const QString &host, const QString &proxy, const QString &noProxy)
{
    if (proxy.trimmed().isEmpty() || noProxyNames(host, noProxy))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QString text = proxy.trimmed();
    const QUrl url(text.contains(u"://"_s) ? text : u"http://"_s + text);
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (scheme == u"socks5"_s || scheme == u"socks5h"_s)
        type = QNetworkProxy::Socks5Proxy;
    else if (scheme != u"http"_s)
        throw WebError(WebError::Kind::Other,
                       u"The proxy %1 is not one this program can use (http or socks5 only)"_s.arg(text));
    if (!url.isValid() || url.host().isEmpty())
        throw WebError(WebError::Kind::Other, u"The proxy %1 is not a valid address"_s.arg(text));
    QNetworkProxy chosen(type, url.host(), quint16(url.port(1080)), url.userName(QUrl::FullyDecoded),
                         url.password(QUrl::FullyDecoded));
    // socks5h: the proxy resolves the name; socks5: this side does, as libcurl does.
    if (scheme == u"socks5"_s)
        chosen.setCapabilities(chosen.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    return chosen;
}

QNetworkProxy proxyForUrl(const QUrl &url)
{
#ifdef Q_OS_WIN
    // The system's setting (the one the browsers share), with its exceptions.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy)
            return proxy;
        if (proxy.type() == QNetworkProxy::NoProxy)
            break;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
#else
    return environmentProxy(url.host(), firstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}),
                            firstSet({"no_proxy", "NO_PROXY"}));
#endif
}
