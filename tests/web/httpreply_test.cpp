/*
 * Feeds recorded HTTP replies to the reader and compares the state it ends in, the status, the
 * body and the content type. Each row is replayed in three ways of cutting the bytes, so a result
 * that depends on where a piece ends shows up as a failure. The rows run from complete replies
 * through those over the size limit and malformed ones to those cut short. No socket is involved:
 * a closing peer is played by calling finish() after the last piece.
 */
#include "web/httpreply.h"

#include <QTest>

using State = HttpReplyReader::State;

// Lets the state travel through a test data column, which stores its values by meta type.
Q_DECLARE_METATYPE(HttpReplyReader::State)

class HttpReplyTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
};

void HttpReplyTest::reads_data()
{
    // A reply read whole, byte by byte and in pieces of 7 must come out the same; `closed`: the
    // peer closes the connection after the bytes.
    QTest::addColumn<QByteArray>("bytes");
    // When false, finish() is not called, so the state has to follow from the bytes alone.
    QTest::addColumn<bool>("closed");
    QTest::addColumn<State>("state");
    // 0 stands for a reply whose status line was not accepted or never came.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("length") << ok + "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello" << false
                            << State::Done << 200 << QByteArray("hello") << QByteArray("text/plain");
    QTest::newRow("bytes after the length are not the body")
        << ok + "Content-Length: 2\r\n\r\nhello" << false << State::Done << 200 << QByteArray("he")
        << QByteArray();
    QTest::newRow("empty body") << ok + "Content-Length: 0\r\n\r\n"
                                << false << State::Done << 200 << QByteArray() << QByteArray();
    // Without a length the body runs until the peer closes. This row also has bare LF line ends,
    // which must be accepted like CR LF.
    QTest::newRow("until the close") << QByteArray("HTTP/1.0 500 Oops\nContent-Type: text/html\n\n<p>x</p>")
                                     << true << State::Done << 500 << QByteArray("<p>x</p>")
                                     << QByteArray("text/html");
    // The extension after the chunk size and the trailer after the last chunk are both dropped: 5
    // bytes and 1 byte make "hello!".
    QTest::newRow("chunked")
        << ok + "Transfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\n1\r\n!\r\n0\r\nX-T: 1\r\n\r\n"
        << false << State::Done << 200 << QByteArray("hello!") << QByteArray();
    QTest::newRow("chunked wins over a length")
        << ok + "Content-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"
        << false << State::Done << 200 << QByteArray("ab") << QByteArray();
    // The interim reply is skipped together with its headers, so its Content-Type must not show in
    // the result.
    QTest::newRow("interim reply first")
        << "HTTP/1.1 100 Continue\r\nContent-Type: x/ignored\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok"
        << false << State::Done << 200 << QByteArray("ok") << QByteArray();
    QTest::newRow("the last Content-Type counts")
        << ok + "Content-Type: a/b\r\nContent-type: text/plain; charset=latin1\r\nContent-Length: 0\r\n\r\n"
        << false << State::Done << 200 << QByteArray() << QByteArray("text/plain; charset=latin1");
    // Done at the blank line, although there is no length and the peer has not closed.
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << State::Done
                                     << 204 << QByteArray() << QByteArray();
    QTest::newRow("redirect: its body")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://x/\r\nContent-Length: 3\r\n\r\nmov") << false
        << State::Done << 302 << QByteArray("mov") << QByteArray();

    const QByteArray full(65536, 'v');
    QTest::newRow("at the limit") << ok + "Content-Length: 65536\r\n\r\n" + full << false << State::Done
                                  << 200 << full << QByteArray();
    // Refused on the header alone, before any byte of the body arrives.
    QTest::newRow("announced over the limit")
        << ok + "Content-Length: 65537\r\n\r\n"
        << false << State::TooLarge << 200 << QByteArray() << QByteArray();
    // The value is just 1, so it is the number of digits that gets this refused, not the size.
    QTest::newRow("announced with 30 digits")
        << ok + "Content-Length: 000000000000000000000000000001\r\n\r\n"
        << false << State::TooLarge << 200 << QByteArray() << QByteArray();
    QTest::newRow("until the close, over the limit")
        << ok + "\r\n" + full + "v" << true << State::TooLarge << 200 << full << QByteArray();
    // Chunk sizes are hexadecimal: 10001 is 65537, one over the limit.
    QTest::newRow("a chunk over the limit")
        << ok + "Transfer-Encoding: chunked\r\n\r\n10001\r\n"
        << false << State::TooLarge << 200 << QByteArray() << QByteArray();
    // 0x8000 + 0x8001 = 32768 + 32769 = 65537: each chunk fits alone, but the sum does not, and
    // the second is refused on its size line.
    QTest::newRow("chunks over the limit together")
        << ok + "Transfer-Encoding: chunked\r\n\r\n8000\r\n" + QByteArray(0x8000, 'a') + "\r\n8001\r\n"
        << false << State::TooLarge << 200 << QByteArray(0x8000, 'a') << QByteArray();
    QTest::newRow("headers without end") << ok + "X: " + QByteArray(70000, 'h') << false << State::TooLarge
                                         << 200 << QByteArray() << QByteArray();

    QTest::newRow("not HTTP") << QByteArray("hello\r\n") << false << State::Malformed << 0 << QByteArray()
                              << QByteArray();
    QTest::newRow("HTTP/2 status line")
        << QByteArray("HTTP/2 200\r\n\r\n") << false << State::Malformed << 0 << QByteArray() << QByteArray();
    QTest::newRow("two lengths") << ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n"
                                 << false << State::Malformed << 200 << QByteArray() << QByteArray();
    QTest::newRow("a length in words") << ok + "Content-Length: five\r\n\r\n"
                                       << false << State::Malformed << 200 << QByteArray() << QByteArray();
    QTest::newRow("a chunk size in words")
        << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"
        << false << State::Malformed << 200 << QByteArray() << QByteArray();
    // Unlike 100, a 101 is not skipped as an interim reply.
    QTest::newRow("a protocol switch") << QByteArray("HTTP/1.1 101 Switching\r\n\r\n") << false
                                       << State::Malformed << 101 << QByteArray() << QByteArray();

    QTest::newRow("closed in the headers")
        << ok + "Content-Le" << true << State::Truncated << 200 << QByteArray() << QByteArray();
    QTest::newRow("closed before the length") << ok + "Content-Length: 9\r\n\r\nabc" << true
                                              << State::Truncated << 200 << QByteArray("abc") << QByteArray();
    // All the data has come, but without the closing chunk of size 0 the reply counts as cut
    // short.
    QTest::newRow("closed in the chunks")
        << ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"
        << true << State::Truncated << 200 << QByteArray("abc") << QByteArray();
    QTest::newRow("nothing at all") << QByteArray() << true << State::Truncated << 0 << QByteArray()
                                    << QByteArray();
    // The same bytes as in "closed before the length", but with the connection open: the reader
    // goes on waiting.
    QTest::newRow("still coming") << ok + "Content-Length: 9\r\n\r\nabc" << false << State::Reading << 200
                                  << QByteArray("abc") << QByteArray();
}

void HttpReplyTest::reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);
    QFETCH(State, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    // For the row without bytes the first piece size is 0, which is harmless because the loop
    // below is then not entered.
    for (const qsizetype piece : {bytes.size(), qsizetype(1), qsizetype(7)}) {
        HttpReplyReader reader(65536);
        // Stops feeding once the reader has decided. The last piece is cut to what is left: 17
        // bytes in sevens go in as 7, 7 and 3.
        for (qsizetype at = 0; at < bytes.size() && reader.state() == State::Reading; at += piece)
            reader.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        // Called even if the reader has already decided, so closing must not change a state such
        // as TooLarge.
        if (closed)
            reader.finish();
        QCOMPARE(reader.state(), state);
        QCOMPARE(reader.status(), status);
        // A refused reply's body is never used.
        if (state != State::TooLarge && state != State::Malformed)
            QCOMPARE(reader.body(), body);
        QCOMPARE(reader.contentType(), contentType);
    }
}

// The reader is used here without an event loop, so no application object is created.
QTEST_APPLESS_MAIN(HttpReplyTest)
#include "httpreply_test.moc"
