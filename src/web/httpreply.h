// The reply to one HTTP/1.1 request, read from the bytes the peer sends as they arrive: the status,
// the Content-Type, and the body, bounded while it is read.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

class HttpReplyReader
{
public:
    enum class State {
        Reading,   // more bytes are wanted
        Done,      // the whole reply is here; later bytes are ignored
        TooLarge,  // the body (or the header block) would pass the limit: read no further
        Malformed, // not an HTTP/1.x reply
        Truncated, // the connection ended before the reply did
    };

    // `limit`: the largest body taken, and the largest header block. A body announced as larger is
    // refused as soon as its announcement is read.
    explicit HttpReplyReader(qsizetype limit);

    // Takes the next bytes of the connection.
    State feed(QByteArrayView data);
    // The connection has ended: a body that runs until the close is whole now; any other reply
    // not yet whole is Truncated.
    State finish();

    State state() const { return m_state; }
    int status() const { return m_status; }
    // The value of the reply's (last) Content-Type header; empty when it sent none.
    QByteArray contentType() const { return m_contentType; }
    QByteArray body() const { return m_body; }

private:
    enum class Part { StatusLine, Headers, LengthBody, CloseBody, ChunkSize, ChunkData, ChunkEnd, Trailer };

    State fail(State state);
    bool takeLine(QByteArray &line);
    State statusLine(const QByteArray &line);
    State headerLine(const QByteArray &line);
    State headersEnded();
    State chunkSizeLine(const QByteArray &line);
    State appendBody(QByteArrayView data);

    qsizetype m_limit;
    State m_state = State::Reading;
    Part m_part = Part::StatusLine;
    QByteArray m_pending; // bytes of a line not yet whole
    qsizetype m_headerBytes = 0;
    int m_status = 0;
    QByteArray m_contentType;
    QByteArray m_contentLength;
    bool m_chunked = false;
    qsizetype m_remaining = 0; // of the body (LengthBody) or of the chunk (ChunkData)
    QByteArray m_body;
};
