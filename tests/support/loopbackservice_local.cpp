// The service in this process (Linux), and in the program that runs it for the Windows tests.
#include "support/loopbackservice.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Splits at '&' and then at the first '=': "a=1+2&b" gives ("a", "1 2") and ("b", ""). Plus signs
// become blanks before the percent decoding, so an encoded "%2B" still comes out as a plus.
QList<QPair<QString, QString>> decodeForm(const QByteArray &body)
{
    QList<QPair<QString, QString>> fields;
    // Splitting an empty body would yield one empty item, and so a field without a name.
    if (body.isEmpty())
        return fields;
    for (const QByteArray &item : body.split('&')) {
        const qsizetype equals = item.indexOf('=');
        QByteArray name = equals < 0 ? item : item.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
        fields.append({QUrl::fromPercentEncoding(name.replace('+', ' ')),
                       QUrl::fromPercentEncoding(value.replace('+', ' '))});
    }
    return fields;
}

} // namespace

// One listener. Lives on the service's thread, as do its connections.
class LoopbackServer : public QTcpServer
{
public:
    LoopbackServer(LoopbackWebService &service, bool secure) : m_service(service), m_secure(secure) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const int connection = m_service.nextConnection();
        // Both live as long as the readyRead slot that holds them: the buffer gathers a request
        // over several signals, and the flag makes sure a connection is answered once.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QIODevice::readyRead, socket, [this, socket, connection, buffer, answered] {
            buffer->append(socket->readAll());
            // Bytes that come after the request was dealt with are still read, but nothing looks
            // at them: one request per connection.
            if (!*answered)
                handle(socket, connection, *buffer, *answered);
        });
        if (m_secure) {
            // Read without the mutex: chain and key are set before the thread starts and stay
            // unchanged.
            socket->setLocalCertificateChain(m_service.m_chain);
            socket->setPrivateKey(m_service.m_key);
            // The server asks the client for no certificate.
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            // After the handshake readyRead delivers decrypted bytes, so handle() works the same
            // for both listeners.
            socket->startServerEncryption();
        }
    }

private:
    // Waits for a whole request (headers and Content-Length bytes), records it and answers.
    void handle(QSslSocket *socket, int connection, const QByteArray &buffer, bool &answered)
    {
        // A plain request starts with a method name; anything else (a TLS hello on the plain port)
        // is refused at once rather than left waiting, unless the test wants it left waiting.
        if (!m_secure && !buffer.isEmpty() && !(buffer[0] >= 'A' && buffer[0] <= 'Z')) {
            // A TLS hello starts with byte 0x16, outside 'A' to 'Z'. The flag is set before either
            // outcome, so a connection left waiting stays unanswered when more bytes arrive.
            answered = true;
            if (m_service.plainIgnoresTls())
                return;
            socket->abort();
            socket->deleteLater();
            return;
        }
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        // Nothing is consumed on an early return; the next readyRead calls again with the longer
        // buffer and parsing starts over.
        if (headerEnd < 0)
            return;
        RecordedRequest request;
        request.secure = m_secure;
        request.connection = connection;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Without the header the length is 0 and the request is complete at the blank line. With
        // the blank line found at 60 and a length of 5, the buffer must hold 60 + 4 + 5 = 69
        // bytes.
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        request.fields = decodeForm(request.body);
        answered = true;

        // The request is recorded before the reply is sent or held back, so a test can wait for it
        // even when the reply is silent or delayed.
        const ScriptedReply reply = m_service.record(request);
        if (reply.silent)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                              reasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType;
        if (!reply.charset.isEmpty())
            response += "; charset=" + reply.charset;
        if (!reply.lengthUnannounced)
            response += "\r\nContent-Length: " + QByteArray::number(reply.body.size());
        // This ends the last fixed header with its line break; each extra header then brings its
        // own, and one more makes the blank line before the body.
        response += "\r\nConnection: close\r\n";
        for (const QByteArray &line : reply.extraHeaders)
            response += line + "\r\n";
        response += "\r\n" + reply.body;
        const QPointer<QSslSocket> target(socket);
        // The head trickles too, not just the body: a response of 100 bytes at 10 ms each takes
        // about a second.
        if (reply.trickle.count() > 0) {
            // One byte per tick; the timer goes with the socket when the client gives up.
            auto *ticker = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            connect(ticker, &QTimer::timeout, socket, [target, ticker, response, sent] {
                target->write(response.mid((*sent)++, 1));
                // Stopped at the last byte, as the socket, which owns the timer, may live on for a
                // while until the disconnect is through.
                if (*sent == response.size()) {
                    ticker->stop();
                    target->disconnectFromHost();
                }
            });
            // The delay only starts the ticker, so the first byte leaves one interval after it.
            QTimer::singleShot(reply.delay, socket,
                               [ticker, trickle = reply.trickle] { ticker->start(trickle); });
            return;
        }
        // Using the socket as context drops the pending reply when the client has gone.
        // disconnectFromHost() lets the written bytes go out first, and the close marks the end of
        // a body whose length was not announced.
        QTimer::singleShot(reply.delay, socket, [target, response] {
            if (!target)
                return;
            target->write(response);
            target->disconnectFromHost();
        });
    }

    LoopbackWebService &m_service;
    bool m_secure;
};

class LoopbackWebService::Thread : public QThread
{
public:
    Thread(LoopbackWebService &service, std::chrono::milliseconds lifetime)
        : m_service(service), m_lifetime(lifetime)
    {}

protected:
    void run() override
    {
        // Both listeners are built here so that they belong to this thread. They are destroyed
        // when run() returns, which also closes connections still left open by silent replies.
        LoopbackServer plain(m_service, false);
        LoopbackServer secure(m_service, true);
        const bool listening =
            plain.listen(QHostAddress::LocalHost, 0) && secure.listen(QHostAddress::LocalHost, 0);
        {
            QMutexLocker lock(&m_service.m_mutex);
            // Ports are published only when both listeners work; otherwise both stay 0 and
            // isListening() is false.
            if (listening) {
                m_service.m_plainPort = plain.serverPort();
                m_service.m_securePort = secure.serverPort();
            }
            // Set on failure as well, since the constructor waits for this flag and not for a
            // port.
            m_service.m_started = true;
            m_service.m_changed.wakeAll();
        }
        if (!listening)
            return;
        // The service never outlives its bound, whatever the test does.
        QTimer::singleShot(m_lifetime, [this] { quit(); });
        exec();
    }

private:
    LoopbackWebService &m_service;
    std::chrono::milliseconds m_lifetime;
};

LoopbackWebService::LoopbackWebService(const QList<QSslCertificate> &chain, const QSslKey &key,
                                       std::chrono::milliseconds lifetime)
    : m_chain(chain), m_key(key)
{
    for (const char *name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    m_thread = new Thread(*this, lifetime);
    m_thread->start();
    QMutexLocker lock(&m_mutex);
    while (!m_started)
        m_changed.wait(&m_mutex);
}

LoopbackWebService::~LoopbackWebService()
{
    // When the lifetime has already ended the loop, quit() does nothing and wait() returns at
    // once.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString LoopbackWebService::hostAndPort(bool secure) const
{
    return u"127.0.0.1:"_s + QString::number(secure ? m_securePort : m_plainPort);
}

QString LoopbackWebService::url(bool secure, const QString &path) const
{
    return (secure ? u"https://"_s : u"http://"_s) + hostAndPort(secure) + path;
}

void LoopbackWebService::addReply(const ScriptedReply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_replies.push_back(reply);
}

void LoopbackWebService::setDefaultReply(const ScriptedReply &reply)
{
    QMutexLocker lock(&m_mutex);
    m_defaultReply = reply;
}

void LoopbackWebService::setPlainIgnoresTls(bool ignore)
{
    QMutexLocker lock(&m_mutex);
    m_plainIgnoresTls = ignore;
}

bool LoopbackWebService::plainIgnoresTls() const
{
    QMutexLocker lock(&m_mutex);
    return m_plainIgnoresTls;
}

// The connection counter is left alone, so serial numbers keep rising across a clear().
void LoopbackWebService::clear()
{
    QMutexLocker lock(&m_mutex);
    m_replies.clear();
    m_requests.clear();
    m_defaultReply = ScriptedReply();
    m_plainIgnoresTls = false;
}

QList<RecordedRequest> LoopbackWebService::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// Sleeps on the condition that record() signals; waiting releases the mutex, so the service's
// thread can append meanwhile. The deadline is fixed once, so wake-ups for earlier requests do not
// extend the time. After a time-out the count is checked once more, in case the last request came
// in just then.
bool LoopbackWebService::waitForRequests(int count, std::chrono::milliseconds timeout) const
{
    QDeadlineTimer deadline(timeout);
    QMutexLocker lock(&m_mutex);
    while (m_requests.size() < count)
        if (!m_changed.wait(&m_mutex, deadline))
            return m_requests.size() >= count;
    return true;
}

int LoopbackWebService::nextConnection()
{
    QMutexLocker lock(&m_mutex);
    // Both listeners draw from this one counter, and the first connection gets 1.
    return ++m_connections;
}

// Storing the request and choosing its reply happen under one lock, so scripted replies are handed
// out in the order requests are recorded, whichever listener they came through. The default reply
// is copied and never used up.
ScriptedReply LoopbackWebService::record(const RecordedRequest &request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    m_changed.wakeAll();
    if (m_replies.empty())
        return m_defaultReply;
    ScriptedReply reply = m_replies.front();
    m_replies.pop_front();
    return reply;
}
