/*
 * Gives recorded requests their header lookups, finds an unused port, and turns replies and
 * requests into bytes and back. Each pair of stream operators must name the same fields in the
 * same order, because the stream carries no field names. Integers and durations cross as
 * fixed-width numbers, so they are cast on the way out and rebuilt on the way in.
 */
#include "support/loopbackservice.h"

#include <QHostAddress>
#include <QTcpServer>

// An absent header and one sent with an empty value give the same result here; hasHeader() tells
// them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    // Port 0 lets the system pick a free number. Closing the probe frees it again, so nothing
    // reserves the port for the caller.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QDataStream &operator<<(QDataStream &stream, const ScriptedReply &reply)
{
    return stream << qint32(reply.status) << reply.body << reply.contentType << reply.charset
                  << reply.extraHeaders << qint64(reply.delay.count()) << reply.silent
                  << qint64(reply.trickle.count()) << reply.lengthUnannounced;
}

QDataStream &operator>>(QDataStream &stream, ScriptedReply &reply)
{
    qint32 status = 0;
    qint64 delay = 0;
    qint64 trickle = 0;
    stream >> status >> reply.body >> reply.contentType >> reply.charset >> reply.extraHeaders >> delay >>
        reply.silent >> trickle >> reply.lengthUnannounced;
    reply.status = status;
    reply.delay = std::chrono::milliseconds(delay);
    reply.trickle = std::chrono::milliseconds(trickle);
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const RecordedRequest &request)
{
    return stream << request.secure << qint32(request.connection) << request.method << request.target
                  << request.headers << request.body << request.fields;
}

QDataStream &operator>>(QDataStream &stream, RecordedRequest &request)
{
    qint32 connection = 0;
    stream >> request.secure >> connection >> request.method >> request.target >> request.headers >>
        request.body >> request.fields;
    request.connection = connection;
    return stream;
}
