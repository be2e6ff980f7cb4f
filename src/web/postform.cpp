#include "web/postform.h"

#include "web/cafile.h"
#include "web/httpreply.h"
#include "web/webproxy.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

WebError::WebError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{}

// The exchange is a QSslSocket with the request written out here, not a QNetworkAccessManager:
// that one adds headers of its own to every request (a User-Agent, Accept-Encoding, and the user's
// languages as Accept-Language) and runs the TLS on a thread of its own that it only waits for with
// QThread::wait(), the very end a program quitting after a post must not race (PostForm below).

namespace {

// Each item is split at its first "="; name and value are percent-encoded as UTF-8. An item
// without "=" is sent as a name with an empty value.
QByteArray encodeForm(const QStringList &fields)
{
    QByteArray form;
    for (const QString &item : fields) {
        const qsizetype equals = item.indexOf(u'=');
        const QString name = equals < 0 ? item : item.left(equals);
        const QString value = equals < 0 ? QString() : item.mid(equals + 1);
        if (!form.isEmpty())
            form += '&';
        form += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return form;
}

// The charset parameter of a Content-Type value, without quotes; empty when there is none.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// The body in the charset the reply declares; UTF-8 when it declares none or one we do not know.
// The body is whole, so the decoders keep no state: a character cut off at its end shows as broken
// instead of vanishing, as a decoder waiting for the next piece would let it.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder declared(charset.constData(), QStringConverter::Flag::Stateless);
        if (declared.isValid())
            return declared.decode(body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    return utf8.decode(body);
}

// What goes on the wire, byte for byte: the request line, Host, Accept, Connection, Content-Type,
// Content-Length, the form. No User-Agent, no Accept-Encoding, no Accept-Language: the service is
// told nothing about the client that the fields do not say.
QByteArray requestBytes(const QUrl &address, const QByteArray &form)
{
    QByteArray target = address.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (address.hasQuery())
        target += '?' + address.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (address.port() != -1 && address.port() != 443)
        host += ':' + QByteArray::number(address.port());
    return "POST " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept: */*\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(form.size()) + "\r\n\r\n" + form;
}

// The CAs a secure call trusts: the system's, plus the file named by SSL_CERT_FILE when it is set
// and may be read (web/cafile.h). Without that file the TLS back end's own system store stays in
// charge. Checks are never switched off.
QSslConfiguration trustedConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QString note;
    const QByteArray extra = extraCaFile(&note);
    if (!note.isEmpty())
        qWarning("%s", qUtf8Printable(note));
    if (!extra.isEmpty())
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                        QSslCertificate::fromData(extra, QSsl::Pem));
    return configuration;
}

bool isProxyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return true;
    default:
        return false;
    }
}

// `handshaking`: the connection to the peer stood and its TLS had not been set up yet, so a peer
// breaking off is a failed handshake.
WebError::Kind kindOf(QAbstractSocket::SocketError error, bool handshaking)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return WebError::Kind::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return WebError::Kind::Timeout;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return WebError::Kind::Tls;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::SocketAccessError: // a proxy that refuses the tunnel, among others
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyProtocolError:
        return handshaking && !isProxyError(error) ? WebError::Kind::Tls : WebError::Kind::Connection;
    default:
        return WebError::Kind::Other;
    }
}

// libcurl's own bound of a connection without a time-out of the caller's.
constexpr int UnboundedConnectTimeout = 300000;

// One exchange on the thread that runs it, with an event loop of its own: connect (through the
// proxy the user set), TLS with the peer verified, the request, the reply read as it comes.
class Exchange
{
public:
    Exchange(const QString &url, const QUrl &address, int timeout) : m_url(url), m_timeout(timeout)
    {
        QElapsedTimer clock;
        clock.start();
        try {
            m_socket.setProxy(proxyForUrl(address));
        } catch (const WebError &error) {
            throw WebError(error.kind(), u"POST to %1 failed: %2"_s.arg(url, error.message()));
        }
        m_socket.setSslConfiguration(trustedConfiguration());
        // Qt takes no more from the system than this at a time, so that the reply limit holds
        // before much more than the limit is read.
        m_socket.setReadBufferSize(16 * 1024);
        // Finding the proxy may have taken a while (a proxy script on Windows): it counts against
        // the connection's time.
        m_connectBudget =
            timeout > 0 ? std::max<qint64>(1, timeout - clock.elapsed()) : UnboundedConnectTimeout;
        connectSignals();
    }

    QString run(const QUrl &address, const QByteArray &request)
    {
        m_request = request;
        m_connectTimer.start(int(m_connectBudget));
        m_socket.connectToHostEncrypted(address.host(QUrl::FullyEncoded), quint16(address.port(443)));
        if (!m_done)
            m_loop.exec();
        m_socket.abort();
        if (m_failure)
            throw *m_failure;
        return decodeBody(m_reader.body(), m_reader.contentType());
    }

private:
    void connectSignals()
    {
        m_connectTimer.setSingleShot(true);
        m_replyTimer.setSingleShot(true);
        QObject::connect(&m_connectTimer, &QTimer::timeout, &m_loop, [this] {
            fail(WebError::Kind::Timeout,
                 u"POST to %1 failed: no connection within %2 ms"_s.arg(m_url, QString::number(m_timeout)));
        });
        // Arriving data never restarts it: a peer that trickles a byte now and then must not hold
        // the caller longer than one time-out.
        QObject::connect(&m_replyTimer, &QTimer::timeout, &m_loop, [this] {
            fail(WebError::Kind::Timeout,
                 u"POST to %1 failed: no whole reply within %2 ms"_s.arg(m_url, QString::number(m_timeout)));
        });
        QObject::connect(&m_socket, &QAbstractSocket::connected, &m_loop, [this] { m_tcpUp = true; });
        // From here on the reply time-out runs, once, for the whole reply.
        QObject::connect(&m_socket, &QSslSocket::encrypted, &m_loop, [this] {
            m_connectTimer.stop();
            m_requestSent = true;
            if (m_timeout > 0)
                m_replyTimer.start(m_timeout);
            m_socket.write(m_request);
        });
        QObject::connect(&m_socket, &QSslSocket::sslErrors, &m_loop,
                         [this](const QList<QSslError> &errors) { m_sslErrors = errors; });
        QObject::connect(&m_socket, &QIODevice::readyRead, &m_loop, [this] { readAvailable(); });
        QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, &m_loop,
                         [this](QAbstractSocket::SocketError error) { socketFailed(error); });
        QObject::connect(&m_socket, &QAbstractSocket::disconnected, &m_loop, [this] {
            if (m_requestSent)
                connectionEnded();
            else
                fail(m_tcpUp ? WebError::Kind::Tls : WebError::Kind::Connection,
                     u"POST to %1 failed: the connection closed before a reply"_s.arg(m_url));
        });
    }

    void readAvailable()
    {
        while (!m_done && m_socket.bytesAvailable() > 0)
            take(m_reader.feed(m_socket.read(16 * 1024)));
    }

    // The peer closed: a body that runs until the close is whole now.
    void connectionEnded()
    {
        readAvailable();
        if (!m_done)
            take(m_reader.finish());
    }

    void take(HttpReplyReader::State state)
    {
        switch (state) {
        case HttpReplyReader::State::Reading:
            return;
        case HttpReplyReader::State::Done:
            finish({});
            return;
        case HttpReplyReader::State::TooLarge:
            fail(WebError::Kind::TooLarge, u"POST to %1 failed: the reply is larger than %2 bytes"_s.arg(
                                               m_url, QString::number(ReplySizeLimit)));
            return;
        case HttpReplyReader::State::Malformed:
            fail(WebError::Kind::Other,
                 u"POST to %1 failed: the reply is not an HTTP/1.1 reply"_s.arg(m_url));
            return;
        case HttpReplyReader::State::Truncated:
            fail(WebError::Kind::Connection,
                 u"POST to %1 failed: the connection closed before the whole reply"_s.arg(m_url));
            return;
        }
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        if (m_done)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError && m_requestSent) {
            connectionEnded();
            return;
        }
        QString detail = m_socket.errorString();
        for (const QSslError &sslError : std::as_const(m_sslErrors))
            detail += u"; "_s + sslError.errorString();
        const WebError::Kind kind =
            m_sslErrors.isEmpty() ? kindOf(error, m_tcpUp && !m_requestSent) : WebError::Kind::Tls;
        fail(kind, u"POST to %1 failed: %2"_s.arg(m_url, detail));
    }

    void fail(WebError::Kind kind, const QString &message) { finish(WebError(kind, message)); }

    void finish(std::optional<WebError> failure)
    {
        if (m_done)
            return;
        m_done = true;
        m_failure = std::move(failure);
        m_connectTimer.stop();
        m_replyTimer.stop();
        m_loop.quit();
    }

    const QString m_url;
    const int m_timeout;
    qint64 m_connectBudget = 0;
    QByteArray m_request;
    // The loop first: the socket and the timers, destroyed before it, are the loop's senders.
    QEventLoop m_loop;
    QSslSocket m_socket;
    QTimer m_connectTimer;
    QTimer m_replyTimer;
    HttpReplyReader m_reader{ReplySizeLimit};
    QList<QSslError> m_sslErrors;
    bool m_tcpUp = false;
    bool m_requestSent = false;
    bool m_done = false;
    std::optional<WebError> m_failure;
};

// The whole transfer, on the thread that calls it: Qt's TLS back end and the TLS library keep
// state for this thread from here on.
QString postOnThisThread(const QString &url, const QStringList &fields, int timeout)
{
    if (!QCoreApplication::instance())
        throw WebError(WebError::Kind::Other,
                       u"POST to %1 failed: there is no application object"_s.arg(url));
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        throw WebError(WebError::Kind::Other, u"POST to %1 failed: not a valid address"_s.arg(url));
    Exchange exchange(url, address, timeout);
    return exchange.run(address, requestBytes(address, encodeForm(fields)));
}

} // namespace

QString decodeReplyBody(const QByteArray &body, const QByteArray &contentType)
{
    return decodeBody(body, contentType);
}

QString PostForm(const QString &url, const QStringList &fields, int timeout)
{
    // The scheme is judged on a lower-case copy; the request goes to the URL as given.
    if (!url.toLower().startsWith(u"https://"_s))
        throw WebError(WebError::Kind::NotSecure,
                       u"POST to %1 refused: only https addresses are posted to"_s.arg(url));
    // The TLS library keeps state per thread and frees it only as that thread ends. A QThread's
    // wait() returns before its thread has ended, so a program that quit right after its worker
    // posted would free the library's globals at exit while the worker still freed its own, and
    // corrupt the heap. The transfer runs on a thread of its own, joined here, so that the
    // caller's thread never holds such state; the thread's event loop serves the socket, so a
    // caller needs no loop of its own.
    QString reply;
    std::exception_ptr failure;
    std::thread transfer([&] {
        try {
            reply = postOnThisThread(url, fields, timeout);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    transfer.join();
    if (failure)
        std::rethrow_exception(failure);
    return reply;
}
