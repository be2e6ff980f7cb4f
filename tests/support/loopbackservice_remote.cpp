// The Windows side of the service: the same service, run by the Linux program that started this test
// (tests/loopbackhost), driven over a loopback connection of its own for each call.
#include "support/loopbackservice.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// How long one call may take: the program answers at once, but Wine may be slow to schedule.
constexpr int CallTimeoutMs = 30000;

} // namespace

LoopbackWebService::LoopbackWebService(const QList<QSslCertificate> &chain, const QSslKey &key,
                                       std::chrono::milliseconds lifetime)
    : m_control(qEnvironmentVariable(LoopbackControlVariable))
{
    for (const char *name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    // Without an address the ports stay 0, so isListening() tells the test that there is no
    // service.
    if (m_control.isEmpty()) {
        qWarning("%s is not set: under Wine the test runs through tests/loopbackhost, which serves the web "
                 "service",
                 LoopbackControlVariable);
        return;
    }
    QList<QByteArray> pems;
    for (const QSslCertificate &certificate : chain)
        pems.append(certificate.toPem());
    QByteArray answer;
    // The key's algorithm travels beside its PEM text because QSslKey has to be told it when
    // reading the key back.
    if (!call("open", loopbackEncoded(pems, key.toPem(), qint32(key.algorithm()), qint64(lifetime.count())),
              &answer))
        return;
    // A short answer may have filled some of the values already, so both ports are reset to make
    // isListening() false.
    if (!loopbackDecoded(answer, m_session, m_plainPort, m_securePort))
        m_plainPort = m_securePort = 0;
}

LoopbackWebService::~LoopbackWebService()
{
    // Session 0 means that none was opened, so there is nothing to close.
    if (m_session != 0)
        call("close", {});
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
    call("addReply", loopbackEncoded(reply));
}

void LoopbackWebService::setDefaultReply(const ScriptedReply &reply)
{
    call("setDefaultReply", loopbackEncoded(reply));
}

void LoopbackWebService::setPlainIgnoresTls(bool ignore)
{
    call("setPlainIgnoresTls", loopbackEncoded(ignore));
}

void LoopbackWebService::clear()
{
    call("clear", {});
}

QList<RecordedRequest> LoopbackWebService::requests() const
{
    QByteArray answer;
    QList<RecordedRequest> requests;
    // A failed call gives an empty list, just as when nothing was recorded; the warning from
    // call() is the difference.
    if (!call("requests", {}, &answer))
        return requests;
    loopbackDecoded(answer, requests);
    return requests;
}

// Polls, as no signal crosses between the programs: each round fetches the whole list anew. The
// count is checked before the deadline, so even a zero time-out gets one look.
bool LoopbackWebService::waitForRequests(int count, std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    while (requests().size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool LoopbackWebService::call(const QByteArray &command, const QByteArray &arguments,
                              QByteArray *answer) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_control.section(u':', -1).toUShort());
    const auto failed = [&](const char *what) {
        qWarning("the loopback service's %s failed: %s: %s", command.constData(), what,
                 qPrintable(socket.errorString()));
        return false;
    };
    if (!socket.waitForConnected(CallTimeoutMs))
        return failed("no connection");
    // The outer encoding puts a four-byte length before the message, so the receiver knows when it
    // is whole. For "close" the inner part is 9 bytes of command, 4 of session and 4 of empty
    // arguments, 17 in all, and 21 go out.
    socket.write(loopbackEncoded(loopbackEncoded(command, m_session, arguments)));
    QByteArray received;
    QDeadlineTimer deadline(CallTimeoutMs);
    for (;;) {
        received += socket.readAll();
        QByteArray message;
        // An incomplete answer fails to decode, so the loop gathers more and tries again from the
        // first byte.
        if (loopbackDecoded(received, message)) {
            bool ok = false;
            QByteArray result;
            if (!loopbackDecoded(message, ok, result) || !ok)
                return failed("refused");
            if (answer)
                *answer = result;
            return true;
        }
        // waitForReadyRead() also sends what was written, so no event loop is needed. It gets only
        // the time remaining, which keeps many small pieces from stretching the limit.
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return failed("no answer");
    }
}
