/*
 * Turns the bytes of a connection, in pieces of whatever size they arrive, into a status, a
 * content type and a bounded body. The reader is a state machine: m_part says what the next bytes
 * mean, and m_state stays Reading until the outcome is settled, after which further input changes
 * nothing. Body bytes are copied in bulk, while everything else is gathered into lines and handed
 * to the handler for the current part. The blank line after the headers decides how the body's end
 * will be recognised. The caller feeds pieces while the state is Reading and calls finish() when
 * the connection closes.
 */
#include "web/httpreply.h"

#include <algorithm>

namespace {

// Longer status, header or chunk lines are not what the service sends; they count against the
// header limit, chunk lines against this one.
constexpr qsizetype ChunkLineLimit = 1024;

// Checked before a number is converted, because the conversions would also take a sign such as
// "+5". Empty text fails too.
bool allDigits(QByteArrayView text, int base)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [base](char c) {
        return (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    });
}

} // namespace

HttpReplyReader::HttpReplyReader(qsizetype limit) : m_limit(limit) {}

HttpReplyReader::State HttpReplyReader::fail(State state)
{
    m_state = state;
    return m_state;
}

HttpReplyReader::State HttpReplyReader::feed(QByteArrayView data)
{
    // One piece can hold the end of a header, a body and more, so each pass takes only what the
    // current part needs and leaves the rest in data.
    while (m_state == State::Reading && !data.isEmpty()) {
        switch (m_part) {
        case Part::LengthBody:
        case Part::ChunkData: {
            // With 5 bytes remaining and 8 at hand, 5 go to the body and the other 3 are read as
            // the next part.
            const qsizetype take = std::min(m_remaining, data.size());
            if (appendBody(data.first(take)) != State::Reading)
                return m_state;
            data = data.sliced(take);
            m_remaining -= take;
            if (m_remaining == 0) {
                if (m_part == Part::LengthBody)
                    m_state = State::Done;
                else
                    m_part = Part::ChunkEnd;
            }
            break;
        }
        case Part::CloseBody:
            // The result needs no check here: a failure is kept in m_state, which ends the loop
            // and is returned below.
            appendBody(data);
            data = {};
            break;
        default: {
            QByteArray line;
            const qsizetype end = data.indexOf('\n');
            if (end < 0) {
                m_pending += data;
                data = {};
            } else {
                line = m_pending + data.first(end).toByteArray();
                m_pending.clear();
                data = data.sliced(end + 1);
            }
            const bool inChunks = m_part == Part::ChunkSize || m_part == Part::ChunkEnd;
            // An unfinished line is measured too, so one that never ends is refused once it passes
            // its limit.
            const qsizetype lineBytes = end < 0 ? m_pending.size() : line.size() + 1;
            if (inChunks ? lineBytes > ChunkLineLimit : m_headerBytes + lineBytes > m_limit)
                return fail(inChunks ? State::Malformed : State::TooLarge);
            if (end < 0)
                break;
            // Only whole lines are added, since a pending one is measured afresh with each piece.
            // Trailer lines and the headers of interim replies draw on the same total.
            if (!inChunks)
                m_headerBytes += lineBytes;
            if (line.endsWith('\r'))
                line.chop(1);
            switch (m_part) {
            case Part::StatusLine:
                statusLine(line);
                break;
            case Part::Headers:
            case Part::Trailer:
                headerLine(line);
                break;
            case Part::ChunkSize:
                chunkSizeLine(line);
                break;
            default: // the line break after a chunk's data
                // Chunk data longer than its announced size shows up here as a line that is not
                // empty.
                if (!line.isEmpty())
                    return fail(State::Malformed);
                m_part = Part::ChunkSize;
                break;
            }
        }
        }
    }
    return m_state;
}

HttpReplyReader::State HttpReplyReader::finish()
{
    if (m_state != State::Reading)
        return m_state;
    return fail(m_part == Part::CloseBody ? State::Done : State::Truncated);
}

// "HTTP/1.x NNN reason"; empty lines before it are passed over.
HttpReplyReader::State HttpReplyReader::statusLine(const QByteArray &line)
{
    if (line.isEmpty())
        return m_state;
    // The shortest accepted line, "HTTP/1.1 200", has 12 characters; testing the size first keeps
    // the indexing in range.
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && allDigits(line.mid(7, 1), 10) &&
                        line[8] == ' ' && allDigits(line.mid(9, 3), 10) &&
                        (line.size() == 12 || line[12] == ' ');
    if (!shaped)
        return fail(State::Malformed);
    m_status = line.mid(9, 3).toInt();
    m_part = Part::Headers;
    return m_state;
}

HttpReplyReader::State HttpReplyReader::headerLine(const QByteArray &line)
{
    if (line.isEmpty()) {
        if (m_part == Part::Trailer)
            m_state = State::Done;
        else
            headersEnded();
        return m_state;
    }
    // Trailer fields and folded continuation lines carry nothing the reply is read by.
    const qsizetype colon = line.indexOf(':');
    if (m_part == Part::Trailer || line.startsWith(' ') || line.startsWith('\t') || colon < 0)
        return m_state;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-type") {
        m_contentType = value;
    } else if (name == "content-length") {
        // Two different lengths leave the body's end unknown.
        if (!m_contentLength.isEmpty() && m_contentLength != value)
            return fail(State::Malformed);
        // Kept as text and judged only in headersEnded(), where chunked coding takes precedence
        // over it.
        m_contentLength = value;
    } else if (name == "transfer-encoding") {
        m_chunked = value.toLower().endsWith("chunked");
    }
    return m_state;
}

HttpReplyReader::State HttpReplyReader::headersEnded()
{
    if (m_status == 101)
        return fail(State::Malformed); // a protocol switch nobody asked for
    if (m_status >= 100 && m_status < 200) {
        // An interim reply: the real one follows.
        m_contentType.clear();
        m_contentLength.clear();
        m_chunked = false;
        m_part = Part::StatusLine;
        return m_state;
    }
    // These statuses never carry a body, whatever length the headers announce.
    if (m_status == 204 || m_status == 304) {
        m_state = State::Done;
    } else if (m_chunked) {
        m_part = Part::ChunkSize;
    } else if (!m_contentLength.isEmpty()) {
        if (!allDigits(m_contentLength, 10))
            return fail(State::Malformed);
        // More digits than the limit has is over the limit, however many there are.
        bool fits = m_contentLength.size() <= 18;
        // Eighteen decimal digits always fit in a qint64.
        const qint64 length = fits ? m_contentLength.toLongLong(&fits) : 0;
        if (!fits || length > m_limit)
            return fail(State::TooLarge);
        m_remaining = length;
        m_part = Part::LengthBody;
        // Finished here because feed() looks at m_remaining only after taking body bytes, and none
        // will come.
        if (length == 0)
            m_state = State::Done;
    } else {
        m_part = Part::CloseBody;
    }
    return m_state;
}

// A chunk's size in hex, perhaps followed by extensions after ";"; size 0 ends the body.
HttpReplyReader::State HttpReplyReader::chunkSizeLine(const QByteArray &line)
{
    const qsizetype semicolon = line.indexOf(';');
    const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
    if (!allDigits(digits, 16))
        return fail(State::Malformed);
    bool fits = digits.size() <= 15;
    const qint64 size = fits ? digits.toLongLong(&fits, 16) : 0;
    // Subtracting avoids overflowing a sum. With a limit of 100 and 60 bytes held, a chunk of "28"
    // (40) passes and "29" (41) is refused.
    if (!fits || size > m_limit - m_body.size())
        return fail(State::TooLarge);
    m_remaining = size;
    m_part = size == 0 ? Part::Trailer : Part::ChunkData;
    return m_state;
}

HttpReplyReader::State HttpReplyReader::appendBody(QByteArrayView data)
{
    // A piece that would pass the limit is refused whole, so m_body never exceeds m_limit.
    if (data.size() > m_limit - m_body.size())
        return fail(State::TooLarge);
    m_body.append(data);
    return m_state;
}
