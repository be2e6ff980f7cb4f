// The web service the web tests talk to: plain HTTP and HTTPS on 127.0.0.1, each on a port of its
// own, answering scripted replies and recording every request it receives.
//
// On Linux it runs in the test's own process. The Windows tests run under Wine, whose TLS cannot
// serve (its certificate store finds no chain for a server's certificate): there the same service
// runs in a Linux program, tests/loopbackhost, which starts the test and is driven by it over a
// loopback connection (loopbackservice_remote.cpp).
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <chrono>
#include <deque>

// How the service answers one request.
struct ScriptedReply
{
    int status = 200;
    QByteArray body = "OK";
    QByteArray contentType = "text/plain";
    QByteArray charset{};                 // when set, "; charset=" and this follow the content type
    QList<QByteArray> extraHeaders{};     // whole header lines, without the line break
    std::chrono::milliseconds delay{0};   // waits this long before answering
    bool silent = false;                  // never answers; the connection stays open until the service stops
    std::chrono::milliseconds trickle{0}; // when set, the reply goes out one byte at a time, this far apart
    bool lengthUnannounced = false;       // no Content-Length: the body ends where the connection does
};

// One request as the service received it.
struct RecordedRequest
{
    bool secure = false;
    int connection = 0; // serial number of the connection it came on
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent, names as sent
    QByteArray body;
    QList<QPair<QString, QString>> fields; // the form body decoded, in order

    // The first header of that name (in any letter case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

class LoopbackWebService
{
public:
    // Starts both listeners on 127.0.0.1 with ports chosen by the system; the secure one shows
    // `chain` (its own certificate first). The service stops when destroyed, and by itself after
    // `lifetime` at the latest. Proxy settings are removed from the environment: requests to the
    // service must go straight to it.
    LoopbackWebService(const QList<QSslCertificate> &chain, const QSslKey &key,
                       std::chrono::milliseconds lifetime = std::chrono::minutes(2));
    ~LoopbackWebService();
    LoopbackWebService(const LoopbackWebService &) = delete;
    LoopbackWebService &operator=(const LoopbackWebService &) = delete;

    bool isListening() const { return m_plainPort != 0 && m_securePort != 0; }
    quint16 plainPort() const { return m_plainPort; }
    quint16 securePort() const { return m_securePort; }
    // "127.0.0.1:port" of one listener, as the web host setting takes it.
    QString hostAndPort(bool secure) const;
    // "http://127.0.0.1:port" + path, or "https://..." for the secure listener.
    QString url(bool secure, const QString &path) const;

    // Replies are used in the order added, one per request; when none is left, requests get
    // `defaultReply` (200, "OK").
    void addReply(const ScriptedReply &reply);
    void setDefaultReply(const ScriptedReply &reply);
    // What the plain listener does with a TLS hello: refuse the connection at once (the default),
    // or leave it unanswered, so that a secure attempt on the plain port runs into its time-out.
    void setPlainIgnoresTls(bool ignore);
    // Forgets the recorded requests and the replies not yet used, and restores the defaults.
    void clear();

    QList<RecordedRequest> requests() const;
    // Waits until `count` requests have been recorded; false when the time ran out first.
    bool waitForRequests(int count, std::chrono::milliseconds timeout) const;

private:
#ifdef Q_OS_WIN
    // One call to the Linux program that runs the service; false when it could not be made.
    bool call(const QByteArray &command, const QByteArray &arguments, QByteArray *answer = nullptr) const;

    QString m_control; // the program's "127.0.0.1:port"
    qint32 m_session = 0;
#else
    friend class LoopbackServer;
    class Thread;

    // Called on the service's thread.
    int nextConnection();
    bool plainIgnoresTls() const;
    ScriptedReply record(const RecordedRequest &request);

    QList<QSslCertificate> m_chain;
    QSslKey m_key;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    std::deque<ScriptedReply> m_replies;
    ScriptedReply m_defaultReply;
    QList<RecordedRequest> m_requests;
    int m_connections = 0;
    bool m_plainIgnoresTls = false;
    bool m_started = false;
    Thread *m_thread = nullptr;
#endif
    quint16 m_plainPort = 0;
    quint16 m_securePort = 0;
};

// A port on 127.0.0.1 where nothing listens (0 when none could be found).
quint16 closedPort();

// How a reply and a request travel between the Windows tests and the Linux program that runs the
// service for them.
QDataStream &operator<<(QDataStream &stream, const ScriptedReply &reply);
QDataStream &operator>>(QDataStream &stream, ScriptedReply &reply);
QDataStream &operator<<(QDataStream &stream, const RecordedRequest &request);
QDataStream &operator>>(QDataStream &stream, RecordedRequest &request);
// The stream version both sides speak (Linux has Qt 6.4, the Windows build a later one).
inline constexpr QDataStream::Version LoopbackStreamVersion = QDataStream::Qt_6_4;
// `values` one after the other in that version, and back; false when the bytes did not hold them.
template <typename... Values> QByteArray loopbackEncoded(const Values &...values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(LoopbackStreamVersion);
    (stream << ... << values);
    return bytes;
}
template <typename... Values> bool loopbackDecoded(const QByteArray &bytes, Values &...values)
{
    QDataStream stream(bytes);
    stream.setVersion(LoopbackStreamVersion);
    (stream >> ... >> values);
    return stream.status() == QDataStream::Ok;
}
// The variable that names the Linux program's control address to the Windows tests.
inline constexpr char LoopbackControlVariable[] = "QUORVANE_LOOPBACK_SERVICE";
