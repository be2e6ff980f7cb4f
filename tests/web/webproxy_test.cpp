#include "web/postform.h"
#include "web/webproxy.h"

#include <QTest>

using namespace Qt::StringLiterals;

class WebProxyTest : public QObject
{
    Q_OBJECT

private slots:
    void noProxyList_data();
    void noProxyList();
    void proxyValue_data();
    void proxyValue();
    void unusableProxies_data();
    void unusableProxies();
};

void WebProxyTest::noProxyList_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<bool>("named");
    QTest::newRow("empty") << u"example.org"_s << QString() << false;
    QTest::newRow("star") << u"example.org"_s << u"*"_s << true;
    QTest::newRow("star among others is no wildcard") << u"example.org"_s << u"a.net,*"_s << false;
    QTest::newRow("the host") << u"example.org"_s << u"example.org"_s << true;
    QTest::newRow("a host below") << u"www.example.org"_s << u"example.org"_s << true;
    QTest::newRow("leading point") << u"www.example.org"_s << u".example.org"_s << true;
    QTest::newRow("leading point, the domain itself") << u"example.org"_s << u".example.org"_s << true;
    QTest::newRow("only at a label") << u"badexample.org"_s << u"example.org"_s << false;
    QTest::newRow("letter case") << u"WWW.Example.ORG"_s << u"example.org"_s << true;
    QTest::newRow("trailing point") << u"example.org."_s << u"example.org"_s << true;
    QTest::newRow("blanks and commas") << u"b.net"_s << u" a.net , b.net  c.net"_s << true;
    QTest::newRow("an address") << u"127.0.0.1"_s << u"localhost,127.0.0.1"_s << true;
    QTest::newRow("another address") << u"127.0.0.2"_s << u"127.0.0.1"_s << false;
    QTest::newRow("an address is no domain") << u"10.0.0.1"_s << u"0.0.1"_s << false;
    QTest::newRow("a network") << u"192.168.4.20"_s << u"192.168.0.0/16"_s << true;
    QTest::newRow("outside the network") << u"192.169.4.20"_s << u"192.168.0.0/16"_s << false;
    QTest::newRow("IPv6") << u"[::1]"_s << u"::1"_s << true;
    QTest::newRow("IPv6 network") << u"fd00::5"_s << u"fd00::/8"_s << true;
}

void WebProxyTest::noProxyList()
{
    QFETCH(QString, host);
    QFETCH(QString, noProxy);
    QFETCH(bool, named);
    QCOMPARE(noProxyNames(host, noProxy), named);
}

void WebProxyTest::proxyValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("remoteLookup");
    const int http = QNetworkProxy::HttpProxy;
    const int socks = QNetworkProxy::Socks5Proxy;
    QTest::newRow("none") << QString() << int(QNetworkProxy::NoProxy) << QString() << 0 << QString()
                          << QString() << false;
    QTest::newRow("host and port") << u"proxy.lan:3128"_s << http << u"proxy.lan"_s << 3128 << QString()
                                   << QString() << true;
    QTest::newRow("libcurl's port when none")
        << u"http://proxy.lan"_s << http << u"proxy.lan"_s << 1080 << QString() << QString() << true;
    QTest::newRow("scheme in capitals, a path")
        << u"HTTP://proxy.lan:8080/"_s << http << u"proxy.lan"_s << 8080 << QString() << QString() << true;
    QTest::newRow("credentials") << u"http://me:s%40cret@proxy.lan:3128"_s << http << u"proxy.lan"_s << 3128
                                 << u"me"_s << u"s@cret"_s << true;
    QTest::newRow("socks5: names resolved here")
        << u"socks5://10.0.0.1:1081"_s << socks << u"10.0.0.1"_s << 1081 << QString() << QString() << false;
    QTest::newRow("socks5h: by the proxy")
        << u"socks5h://gate:1081"_s << socks << u"gate"_s << 1081 << QString() << QString() << true;
}

void WebProxyTest::proxyValue()
{
    QFETCH(QString, value);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, remoteLookup);
    const QNetworkProxy proxy = environmentProxy(u"service.example"_s, value, QString());
    QCOMPARE(int(proxy.type()), type);
    if (type == QNetworkProxy::NoProxy)
        return;
    QCOMPARE(proxy.hostName(), host);
    QCOMPARE(int(proxy.port()), port);
    QCOMPARE(proxy.user(), user);
    QCOMPARE(proxy.password(), password);
    QCOMPARE(proxy.capabilities().testFlag(QNetworkProxy::HostNameLookupCapability), remoteLookup);
}

void WebProxyTest::unusableProxies_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("https proxy") << u"https://proxy.lan:443"_s;
    QTest::newRow("socks4") << u"socks4://proxy.lan:1080"_s;
    QTest::newRow("no host") << u"http://:3128"_s;
}

void WebProxyTest::unusableProxies()
{
    // Refused outright, never taken as no proxy at all.
    QFETCH(QString, value);
    try {
        environmentProxy(u"service.example"_s, value, QString());
        QFAIL("no exception");
    } catch (const WebError &error) {
        QCOMPARE(error.kind(), WebError::Kind::Other);
        QVERIFY2(error.message().contains(value), qPrintable(error.message()));
    }
    // A host no_proxy names never needs it.
    QCOMPARE(environmentProxy(u"service.example"_s, value, u"example"_s).type(), QNetworkProxy::NoProxy);
}

QTEST_APPLESS_MAIN(WebProxyTest)
#include "webproxy_test.moc"
