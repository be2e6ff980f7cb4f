// The exchange itself, built into the web module (exchange.h) and nowhere else: the only code of the
// program on Qt Network.
#include "web/exchange.h"

#include "web/cafile.h"
#include "web/httpreply.h"
#include "web/webproxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <optional>
#include <type_traits>

using namespace Qt::StringLiterals;

// The exchange is a QSslSocket with the request written out here, not a QNetworkAccessManager:
// that one adds headers of its own to every request (a User-Agent, Accept-Encoding, and the user's
// languages as Accept-Language) and runs the TLS on a thread of its own that it only waits for with
// QThread::wait(), the very end a program quitting after a post must not race (PostForm, in
// postform.cpp, joins a thread of its own instead).

namespace {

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
        // before much more than the limit is read. Not with Schannel (Windows): Qt's back end
        // there decrypts what it held back only while the connection stands, so a bounded buffer
        // loses the reply's last bytes when the peer closes right after sending them. There the
        // reader's own limit (HttpReplyReader) alone refuses a reply too large.
        if (QSslSocket::activeBackend() != u"schannel"_s)
            m_socket.setReadBufferSize(16 * 1024);
        // Finding the proxy may have taken a while (a proxy script on Windows): it counts against
        // the connection's time.
        m_connectBudget =
            timeout > 0 ? std::max<qint64>(1, timeout - clock.elapsed()) : UnboundedConnectTimeout;
        connectSignals();
    }

    ExchangeReply run(const QUrl &address, const QByteArray &request)
    {
        m_request = request;
        m_connectTimer.start(int(m_connectBudget));
        m_socket.connectToHostEncrypted(address.host(QUrl::FullyEncoded), quint16(address.port(443)));
        if (!m_done)
            m_loop.exec();
        m_socket.abort();
        if (m_failure)
            throw *m_failure;
        return {m_reader.body(), m_reader.contentType()};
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

} // namespace

// C linkage, so that the program finds the entry by its plain name.
extern "C" Q_DECL_EXPORT void quorvaneWebExchange(const QString &url, const QByteArray &request, int timeout,
                                                  ExchangeOutcome &outcome)
{
    try {
        const QUrl address(url, QUrl::StrictMode);
        Exchange exchange(url, address, timeout);
        outcome.reply = exchange.run(address, request);
    } catch (const WebError &error) {
        outcome.failed = true;
        outcome.kind = error.kind();
        outcome.message = error.message();
    } catch (const std::exception &error) {
        outcome.failed = true;
        outcome.kind = WebError::Kind::Other;
        outcome.message = u"POST to %1 failed: %2"_s.arg(url, QString::fromLocal8Bit(error.what()));
    }
}

// The entry has the type the program calls it through.
static_assert(std::is_same_v<decltype(quorvaneWebExchange), ExchangeEntry>);
