// The proxy a secure post goes through, as the user has set it for the system.
#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QUrl>

// The proxy for a request to `url`. On Windows, the system's proxy setting. Elsewhere the
// environment, read as libcurl and most command-line tools read it: `https_proxy` (or
// `HTTPS_PROXY`), else `all_proxy` (or `ALL_PROXY`), unless `no_proxy` (or `NO_PROXY`) names the
// host. NoProxy when none applies. Throws WebError (Kind::Other) for a proxy it cannot go through,
// rather than going around a proxy the user chose.
QNetworkProxy proxyForUrl(const QUrl &url);

// The environment's rule for `host`, with the variables' values given: `proxy` as in https_proxy
// ("host:port", "http://[user:password@]host[:port]", "socks5://..." or "socks5h://..."; port
// 1080 when none is given, as libcurl takes it), `noProxy` as in no_proxy.
QNetworkProxy environmentProxy(const QString &host, const QString &proxy, const QString &noProxy);

// Whether the no_proxy list names `host`: "*" names every host; an entry names itself and, as a
// domain, every host below it (a leading "." changes nothing); an address names itself, and an
// address with "/bits" its whole network. Entries are separated by commas or blanks; case does
// not matter.
bool noProxyNames(const QString &host, const QString &noProxy);
