#include "support/loopbackproxy.h"
#include "support/loopbackservice.h"
#include "support/testcertificates.h"
#include "web/cafile.h"
#include "web/postform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#ifdef __GLIBC__
#include <pthread.h>
#endif
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using Fields = QList<QPair<QString, QString>>;

// Makes the type known to Qt's meta-type system, so that a test table can have a column of it, as
// everyAttemptIsBounded_data() does.
Q_DECLARE_METATYPE(ScriptedReply)

class PostFormTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void callsFromTwoThreadsAtOnce();
    void httpsInAnyCase_data();
    void httpsInAnyCase();
    void nothingButHttpsIsPosted_data();
    void nothingButHttpsIsPosted();
    void fieldsArriveIntact();
    void errorStatusStillGivesTheBody_data();
    void errorStatusStillGivesTheBody();
    void everyAttemptIsBounded_data();
    void everyAttemptIsBounded();
    void slowReplyWithinTheTimeout();
    void replySizeLimit_data();
    void replySizeLimit();
    void failuresRaise_data();
    void failuresRaise();
    void charset_data();
    void charset();
    void eachCallStandsAlone();
    void callerKeepsNoThreadState();
    void extraCaFileThatIsNoFileIsIgnored_data();
    void extraCaFileThatIsNoFileIsIgnored();
    void requestOnTheWire();
    void redirectIsNotFollowed_data();
    void redirectIsNotFollowed();
    void throughTheProxy_data();
    void throughTheProxy();

private:
    std::unique_ptr<TestCertificates> m_certificates;
    // Declared after the certificates and so destroyed before them, as members go in reverse
    // order.
    std::unique_ptr<LoopbackWebService> m_service;
};

void PostFormTest::initTestCase()
{
    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->errorText()));
    m_service =
        std::make_unique<LoopbackWebService>(m_certificates->serverChain(), m_certificates->serverKey());
    QVERIFY(m_service->isListening());
}

// The variable is set again each time and not just once, because one row of failuresRaise()
// removes it.
void PostFormTest::init()
{
    // The test CA is trusted the way the program is told to trust an extra CA.
    qputenv("SSL_CERT_FILE", m_certificates->caFile().toLocal8Bit());
    m_service->clear();
}

void PostFormTest::callsFromTwoThreadsAtOnce()
{
    // The first calls of the process, on two threads at the same moment: the library's set-up
    // must happen once and before either uses it.
    QStringList answers[2];
    // The workers only note what went wrong, and the main thread compares it after the wait. One
    // string and one list per thread mean that nothing is written by both.
    QString failures[2];
    QList<QThread *> threads;
    for (int t = 0; t < 2; ++t) {
        threads.append(QThread::create([this, t, &answers, &failures] {
            // An exception that left the thread's function would end the whole program, so it is
            // caught here and turned into text.
            try {
                for (int i = 0; i < 3; ++i)
                    answers[t].append(
                        PostForm(m_service->url(true, u"/t%1"_s.arg(t)), {u"n=%1"_s.arg(i)}, 5000));
            } catch (const WebError &error) {
                failures[t] = error.message();
            }
        }));
    }
    for (QThread *thread : threads)
        thread->start();
    // Both threads must have ended before the answers are read, since the lists are filled without
    // a lock.
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    for (int t = 0; t < 2; ++t) {
        // Compared before the answers, so that a failed call is reported with its own message and
        // not just as a list that is too short.
        QCOMPARE(failures[t], QString());
        QCOMPARE(answers[t], (QStringList{u"OK"_s, u"OK"_s, u"OK"_s}));
    }
    // Two threads with three calls each: no request was lost and none was sent twice.
    QCOMPARE(m_service->requests().size(), 6);
}

void PostFormTest::httpsInAnyCase_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("https") << u"https://"_s;
    QTest::newRow("HTTPS") << u"HTTPS://"_s;
    QTest::newRow("Https") << u"Https://"_s;
}

void PostFormTest::httpsInAnyCase()
{
    QFETCH(QString, scheme);
    m_service->addReply({.body = "answer"});
    // Only the scheme changes from row to row. The path has capitals of its own, so lowering the
    // whole URL to recognise "https" would show up in the target below.
    const QString url = scheme + m_service->hostAndPort(true) + u"/PHP/Check2.php"_s;

    QCOMPARE(PostForm(url, {u"cmd=check"_s}, 5000), u"answer"_s);

    const QList<RecordedRequest> requests = m_service->requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QVERIFY(request.secure);
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.target, "/PHP/Check2.php"); // the URL is used as given, not lower-cased
    QVERIFY(!request.hasHeader("User-Agent"));
    QCOMPARE(request.header("Connection"), "close");
    // The charset is declared because the fields are sent as UTF-8; fieldsArriveIntact() checks
    // the text itself.
    QCOMPARE(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
}

void PostFormTest::nothingButHttpsIsPosted_data()
{
    // There is no plain path: these fail without a byte reaching either listener.
    QTest::addColumn<QString>("url");
    // The table can ask the service for its ports because Qt Test calls the _data slots after
    // initTestCase().
    const QString plainHost = m_service->hostAndPort(false);
    const QString secureHost = m_service->hostAndPort(true);
    QTest::newRow("http") << u"http://"_s + plainHost + u"/x"_s;
    QTest::newRow("HTTP") << u"HTTP://"_s + plainHost + u"/x"_s;
    // Even on the port where TLS is spoken, the scheme decides: the call neither switches to https
    // nor tries the port.
    QTest::newRow("http to the secure port") << u"http://"_s + secureHost + u"/x"_s;
    QTest::newRow("https with one slash") << u"https:/"_s + secureHost + u"/x"_s;
    // The URL is not trimmed before the check, so a blank in front makes it a scheme that is not
    // accepted.
    QTest::newRow("leading blank") << u" https://"_s + secureHost + u"/x"_s;
    QTest::newRow("ftp") << u"ftp://"_s + plainHost + u"/x"_s;
    QTest::newRow("file") << u"file:///etc/hostname"_s;
}

void PostFormTest::nothingButHttpsIsPosted()
{
    QFETCH(QString, url);
    try {
        PostForm(url, {u"cmd=check"_s}, 2000);
        // Reached only if PostForm() returned, that is, if the URL was taken. QFAIL leaves the
        // slot.
        QFAIL("no exception");
    } catch (const WebError &error) {
        QCOMPARE(error.kind(), WebError::Kind::NotSecure);
    }
    // Not even a connection: the service saw nothing it could record.
    QTest::qWait(100);
    // The short wait before this gives a connection that was still on its way time to be recorded;
    // checking at once could miss it.
    QVERIFY(m_service->requests().isEmpty());
}

void PostFormTest::fieldsArriveIntact()
{
    // Holds the characters that mean something in a form body (& = + %), a line break, and text of
    // one to four UTF-8 bytes per character. The "%20" must arrive as these three characters,
    // which works only if the percent sign is itself encoded.
    const QString awkward = u"a&b=c d+e%20f\r\nline two: Äöü € 漢字 \U0001F600"_s;
    const QStringList fields = {u"cmd=feedback"_s, u"feedback="_s + awkward, u"email="_s, u"x=y=z"_s,
                                u"guid="_s};

    PostForm(m_service->url(true, u"/php/feedback.php"_s), fields, 5000);

    const QList<RecordedRequest> requests = m_service->requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    // A list and not a map, so the order of the fields counts too. Each item is split at its first
    // "=" only: "x=y=z" is the name x with the value "y=z".
    const Fields expected = {{u"cmd"_s, u"feedback"_s},
                             {u"feedback"_s, awkward},
                             {u"email"_s, QString()},
                             {u"x"_s, u"y=z"_s},
                             {u"guid"_s, QString()}};
    QCOMPARE(request.fields, expected);
    // Percent-encoded on the wire: the line break as %0D%0A, and "&" only between items.
    QVERIFY(request.body.contains("%0D%0A"));
    // Five items need four separators. The "&" inside the feedback text must not add a fifth.
    QCOMPARE(request.body.count('&'), fields.size() - 1);
    // A field without a value is still sent, with its "=".
    QVERIFY(request.body.endsWith("&guid="));
    // A space may travel as "+" or as %20, but never as itself.
    QVERIFY(!request.body.contains(' '));
}

void PostFormTest::errorStatusStillGivesTheBody_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("500") << 500;
    QTest::newRow("404") << 404;
}

void PostFormTest::errorStatusStillGivesTheBody()
{
    // Whatever body arrives is returned; the caller's own test of the text decides.
    QFETCH(int, status);
    // Plain ASCII, so reading it as Latin-1 for the comparison gives the same text as any charset
    // the reply might be read in.
    const QByteArray page = "<html><body>Internal trouble</body></html>";
    m_service->addReply({.status = status, .body = page, .contentType = "text/html"});
    QCOMPARE(PostForm(m_service->url(true, u"/php/feedback.php"_s), {u"cmd=feedback"_s}, 5000),
             QString::fromLatin1(page));
}

void PostFormTest::everyAttemptIsBounded_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("message");
    // A reply trickled a byte every 20 ms takes 20 s and more to arrive; a byte arriving must not
    // restart the wait.
    const ScriptedReply trickled{.body = QByteArray(1000, 'x'), .trickle = 20ms};
    // Nothing is answered here, so this is the plain case. The trickled rows are harder, as a time
    // limit on silence alone would never run out for them.
    QTest::newRow("silent") << ScriptedReply{.silent = true} << u"no whole reply within 400 ms"_s;
    QTest::newRow("trickled") << trickled << u"no whole reply within 400 ms"_s;
    // The pause uses up 300 of the 400 ms, which leaves time for about five of the 1000 bytes. No
    // single gap reaches 400 ms, so only a limit on the whole reply ends the call.
    QTest::newRow("trickled after a pause")
        << ScriptedReply{.body = QByteArray(1000, 'x'), .delay = 300ms, .trickle = 20ms}
        << u"no whole reply within 400 ms"_s;
}

void PostFormTest::everyAttemptIsBounded()
{
    // However the service answers, the call ends within its connect and reply time-outs.
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, message);
    m_service->addReply(reply);
    QElapsedTimer clock;
    clock.start();
    try {
        // The 400 ms apply to connecting and to the reply in turn, which gives the bound of 800 ms
        // used below.
        PostForm(m_service->url(true, u"/php/check2.php"_s), {u"cmd=check"_s}, 400);
        QFAIL("no exception");
    } catch (const WebError &error) {
        QCOMPARE(error.kind(), WebError::Kind::Timeout);
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    const qint64 elapsed = clock.elapsed();
    qInfo("The call gave up after %lld ms", elapsed);
    // 800 ms is the bound; the margin is for a loaded machine, far below the trickle's 20 s.
    QVERIFY2(elapsed < 8000, qPrintable(QString::number(elapsed)));
    // The request did arrive, so the time ran out on the reply and not on the connection. It
    // arrived once: a time-out is not followed by a second try.
    QCOMPARE(m_service->requests().size(), 1);
}

// The counterpart to the time-outs: a pause of 200 ms before the answer is no failure while the
// limit is 5000 ms.
void PostFormTest::slowReplyWithinTheTimeout()
{
    m_service->addReply({.body = "late", .delay = 200ms});
    QCOMPARE(PostForm(m_service->url(true, u"/x"_s), {u"cmd=check"_s}, 5000), u"late"_s);
}

void PostFormTest::replySizeLimit_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("taken");
    // The limit itself is still allowed; one byte more is refused.
    QTest::newRow("at the limit") << ReplySizeLimit << true << true;
    // With no length announced, the size shows only as the bytes come in, so the limit has to hold
    // while reading and not just against a header.
    QTest::newRow("at the limit, length unannounced") << ReplySizeLimit << false << true;
    QTest::newRow("one byte over") << ReplySizeLimit + 1 << true << false;
    QTest::newRow("one byte over, length unannounced") << ReplySizeLimit + 1 << false << false;
    // The cast matters: Qt Test checks that a value has exactly its column's type, and a plain
    // product would be an int.
    QTest::newRow("16 MiB, length unannounced") << qsizetype(16) * 1024 * 1024 << false << false;
}

void PostFormTest::replySizeLimit()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, announced);
    QFETCH(bool, taken);
    m_service->addReply({.body = QByteArray(size, 'v'), .lengthUnannounced = !announced});
    const QString url = m_service->url(true, u"/php/check2.php"_s);
    if (taken) {
        try {
            QCOMPARE(PostForm(url, {u"cmd=check"_s}, 5000).size(), size);
        } catch (const WebError &error) {
            QFAIL(qPrintable(error.message()));
        }
        return;
    }
    try {
        PostForm(url, {u"cmd=check"_s}, 5000);
        QFAIL("no exception");
    } catch (const WebError &error) {
        QCOMPARE(error.kind(), WebError::Kind::TooLarge);
        QVERIFY2(error.message().contains(u"larger than 65536 bytes"_s), qPrintable(error.message()));
    }
}

void PostFormTest::failuresRaise_data()
{
    QTest::addColumn<QString>("what");
    // The kind travels through the table as an int, and failuresRaise() converts the caught one in
    // the same way to compare them.
    QTest::addColumn<int>("kind");
    QTest::newRow("refused") << u"refused"_s << int(WebError::Kind::Connection);
    QTest::newRow("untrusted certificate") << u"stranger"_s << int(WebError::Kind::Tls);
    // The same service works in the other tests, so it is the variable alone that makes its
    // certificate acceptable.
    QTest::newRow("extra CA not given") << u"no extra CA"_s << int(WebError::Kind::Tls);
    QTest::newRow("TLS to a plain listener") << u"tls to plain"_s << int(WebError::Kind::Tls);
}

void PostFormTest::failuresRaise()
{
    QFETCH(QString, what);
    QFETCH(int, kind);
    std::unique_ptr<LoopbackWebService> stranger;
    QString url;
    if (what == u"refused"_s) {
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        url = u"https://127.0.0.1:%1/x"_s.arg(port);
    } else if (what == u"stranger"_s) {
        stranger = std::make_unique<LoopbackWebService>(m_certificates->strangerChain(),
                                                        m_certificates->strangerKey(), 30s);
        url = stranger->url(true, u"/x"_s);
    } else if (what == u"no extra CA"_s) {
        qunsetenv("SSL_CERT_FILE");
        url = m_service->url(true, u"/x"_s);
    } else {
        url = u"https://"_s + m_service->hostAndPort(false) + u"/x"_s;
    }

    try {
        PostForm(url, {u"cmd=check"_s}, 5000);
        QFAIL("no exception");
    } catch (const WebError &error) {
        QCOMPARE(int(error.kind()), kind);
        QVERIFY2(error.message().contains(url), qPrintable(error.message()));
    }
    QVERIFY(m_service->requests().isEmpty());
    if (stranger)
        QVERIFY(stranger->requests().isEmpty());
}

void PostFormTest::charset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // Has characters of two and three bytes in UTF-8, so a wrong charset changes the text visibly.
    const QString text = u"Grüße € 1.7"_s;
    QTest::newRow("none: UTF-8") << QByteArray("text/plain") << text.toUtf8() << text;
    QTest::newRow("utf-8") << QByteArray("text/plain; charset=utf-8") << text.toUtf8() << text;
    QTest::newRow("quoted UTF-8") << QByteArray("text/html;charset=\"UTF-8\"") << text.toUtf8() << text;
    // The literal is split before "e", which the hex escape \xdf would otherwise take as another
    // digit.
    QTest::newRow("ISO-8859-1") << QByteArray("text/plain; charset=ISO-8859-1")
                                << QByteArray("Gr\xfc\xdf"
                                              "e \xa9")
                                << u"Grüße ©"_s;
    // The parameter is found although another stands before it and its name has a capital. In
    // windows-1252 the byte 0x80 is the euro sign and 0x93 and 0x94 are the curly quotes; in
    // ISO-8859-1 they are control characters.
    QTest::newRow("windows-1252 after another parameter")
        << QByteArray("text/plain; format=flowed; Charset=windows-1252") << QByteArray("\x80 \x93x\x94")
        << u"€ “x”"_s;
    // utf16() gives the units as they lie in memory, two bytes each, so the bytes are UTF-16LE
    // where the machine is little-endian.
    QTest::newRow("UTF-16LE") << QByteArray("text/plain; charset=UTF-16LE")
                              << QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)
                              << text;
    // A charset nobody knows is no error; the body is read as if none had been declared.
    QTest::newRow("unknown: UTF-8") << QByteArray("text/plain; charset=x-no-such-charset") << text.toUtf8()
                                    << text;
    // The mark is not part of the text: the expected string does not start with U+FEFF.
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("text/plain") << "\xef\xbb\xbf" + text.toUtf8() << text;
    // The whole body is there: a character cut off at its end is broken, not dropped.
    QTest::newRow("UTF-8 cut off") << QByteArray("text/plain; charset=utf-8") << QByteArray("x \xe2\x82")
                                   << u"x \uFFFD\uFFFD"_s;
    // E2 82 are the first two of the euro sign's three bytes. Each of them becomes a replacement
    // character of its own.
    QTest::newRow("UTF-8 cut off, none declared")
        << QByteArray("text/plain") << QByteArray("x \xe2\x82") << u"x \uFFFD\uFFFD"_s;
    // The length is given because the text has NULs in it, and the constructor would otherwise
    // stop at the first. Five bytes are two whole units and half of a third, which becomes one
    // replacement character.
    QTest::newRow("UTF-16LE cut off")
        << QByteArray("text/plain; charset=UTF-16LE") << QByteArray("a\0b\0c", 5) << u"ab\uFFFD"_s;
}

void PostFormTest::charset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    m_service->addReply({.body = body, .contentType = contentType});
    QCOMPARE(PostForm(m_service->url(true, u"/x"_s), {u"cmd=check"_s}, 5000), expected);
}

void PostFormTest::eachCallStandsAlone()
{
    // A cookie set by one reply is not sent with the next call, which comes on a new connection.
    m_service->addReply({.extraHeaders = {"Set-Cookie: session=abc; Path=/"}});
    for (int i = 0; i < 3; ++i)
        PostForm(m_service->url(true, u"/x"_s), {u"n=%1"_s.arg(i)}, 5000);
    const QList<RecordedRequest> requests = m_service->requests();
    QCOMPARE(requests.size(), 3);
    // Each request is compared with those before it: 1 with 0, then 2 with 0 and 1. That covers
    // the three pairs, so no two calls shared a connection.
    for (qsizetype i = 0; i < requests.size(); ++i) {
        QVERIFY(!requests[i].hasHeader("Cookie"));
        for (qsizetype j = 0; j < i; ++j)
            QVERIFY(requests[i].connection != requests[j].connection);
    }
}

void PostFormTest::callerKeepsNoThreadState()
{
#ifndef __GLIBC__
    QSKIP("thread-specific values are read through glibc");
#else
    // A library that keeps state per thread frees it as the thread ends, which is after
    // QThread::wait() has returned: a program that quits right after its worker posted would have
    // the library's globals freed at exit while that thread still frees its own. So the calling
    // thread must hold no thread-specific value after a post that it did not hold before.
    const auto heldValues = [] {
        // Goes through the possible keys in rising order, so two lists can be compared directly. A
        // key that is not in use reads as null and is skipped.
        QList<pthread_key_t> held;
        for (pthread_key_t key = 0; key < PTHREAD_KEYS_MAX; ++key) {
            if (pthread_getspecific(key))
                held.append(key);
        }
        return held;
    };
    QList<pthread_key_t> before;
    QList<pthread_key_t> after;
    QString failure;
    // A new thread is used because thread-specific values belong to the thread that asks, and this
    // one starts without what earlier tests left behind. Both snapshots must therefore be taken
    // inside it.
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        before = heldValues();
        try {
            PostForm(m_service->url(true, u"/x"_s), {u"n=1"_s}, 5000);
        } catch (const WebError &error) {
            failure = error.message();
        }
        after = heldValues();
    }));
    worker->start();
    QVERIFY(worker->wait(60000));
    // Checked first: a post that failed early might leave nothing behind and pass the comparison
    // without having tested anything.
    QCOMPARE(failure, QString());
    QCOMPARE(after, before);
#endif
}

void PostFormTest::extraCaFileThatIsNoFileIsIgnored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("note");
    QTest::newRow("pipe") << u"pipe"_s << u"It is not a regular file."_s;
    QTest::newRow("folder") << u"folder"_s << u"It is not a regular file."_s;
    QTest::newRow("file too large") << u"large"_s << u"it is larger than 4 MiB."_s;
}

void PostFormTest::extraCaFileThatIsNoFileIsIgnored()
{
#ifdef Q_OS_WIN
    QSKIP("the pipe, the folder and the large file are made with POSIX calls");
#else
    // SSL_CERT_FILE names something other than a CA file of a sensible size: it is ignored with a
    // note, and the call ends as one without the extra CA does (the test CA is then not trusted). A
    // pipe would hold the call for good: should it, a writer comes and goes so that the test ends.
    QFETCH(QString, kind);
    QFETCH(QString, note);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"ca.pem"_s);
    if (kind == u"pipe"_s) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(ExtraCaFileMaxBytes + 1));
    }
    qputenv("SSL_CERT_FILE", QFile::encodeName(path));
    QString given;
    QVERIFY(extraCaFile(&given).isEmpty() || kind == u"pipe"_s);
    QCOMPARE(given, u"SSL_CERT_FILE (%1) is ignored: %2"_s.arg(path, note));

    std::atomic<int> kindSeen{-1};
    QThread *call = QThread::create([&] {
        try {
            PostForm(m_service->url(true, u"/x"_s), {u"cmd=check"_s}, 5000);
        } catch (const WebError &error) {
            kindSeen = int(error.kind());
        }
    });
    call->start();
    const bool ended = call->wait(15000);
    if (!ended) {
        QFile writerEnd(path);
        if (writerEnd.open(QIODevice::WriteOnly))
            writerEnd.close();
        call->wait();
    }
    delete call;
    QVERIFY2(ended, "the call waited for the CA file");
    QCOMPARE(kindSeen.load(), int(WebError::Kind::Tls));
    QVERIFY(m_service->requests().isEmpty());
#endif
}

void PostFormTest::requestOnTheWire()
{
    // The request is what the program has always sent, header for header: nothing that tells the
    // service more about the client (no User-Agent, no languages, no encodings).
    const QString url = m_service->url(true, u"/php/check2.php?a=b%20c"_s);
    PostForm(url, {u"cmd=check"_s, u"os=Debian GNU/Linux 12 (Version 6.1, Build 0, 64-bit Edition)"_s}, 5000);

    const QList<RecordedRequest> requests = m_service->requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.target, "/php/check2.php?a=b%20c");
    const QByteArray body =
        "cmd=check&os=Debian%20GNU%2FLinux%2012%20%28Version%206.1%2C%20Build%200%2C%2064-bit%20Edition%29";
    QCOMPARE(request.body, body);
    const QList<QPair<QByteArray, QByteArray>> expected = {
        {"Host", m_service->hostAndPort(true).toLatin1()},
        {"Accept", "*/*"},
        {"Connection", "close"},
        {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
        {"Content-Length", QByteArray::number(body.size())},
    };
    QCOMPARE(request.headers, expected);
}

void PostFormTest::redirectIsNotFollowed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("toPlain");
    QTest::newRow("301 to http") << 301 << true;
    QTest::newRow("302 to http") << 302 << true;
    QTest::newRow("303 to https") << 303 << false;
    QTest::newRow("307 to http") << 307 << true;
    QTest::newRow("308 to https") << 308 << false;
}

void PostFormTest::redirectIsNotFollowed()
{
    // A redirect would let whoever answers send the fields on, in clear or elsewhere: its body is
    // the reply, and nothing else is asked.
    QFETCH(int, status);
    QFETCH(bool, toPlain);
    const QByteArray location = m_service->url(!toPlain, u"/elsewhere"_s).toLatin1();
    m_service->addReply({.status = status, .body = "moved", .extraHeaders = {"Location: " + location}});
    QCOMPARE(PostForm(m_service->url(true, u"/php/check2.php"_s), {u"cmd=check"_s}, 5000), u"moved"_s);
    QTest::qWait(100);
    const QList<RecordedRequest> requests = m_service->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().target, "/php/check2.php");
}

void PostFormTest::throughTheProxy_data()
{
    // "%1" stands for the proxy's port.
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<bool>("refusing");
    QTest::addColumn<bool>("proxied");
    QTest::addColumn<int>("kind"); // -1: the reply arrives
    QTest::newRow("https_proxy") << QByteArray("https_proxy") << u"http://127.0.0.1:%1"_s << QString()
                                 << false << true << -1;
    QTest::newRow("HTTPS_PROXY") << QByteArray("HTTPS_PROXY") << u"http://127.0.0.1:%1/"_s << QString()
                                 << false << true << -1;
    QTest::newRow("all_proxy, no scheme")
        << QByteArray("all_proxy") << u"127.0.0.1:%1"_s << QString() << false << true << -1;
    QTest::newRow("no_proxy names the host") << QByteArray("https_proxy") << u"http://127.0.0.1:%1"_s
                                             << u"example.org, 127.0.0.1"_s << false << false << -1;
    QTest::newRow("no_proxy names another host") << QByteArray("https_proxy") << u"http://127.0.0.1:%1"_s
                                                 << u"127.0.0.2,.example.org"_s << false << true << -1;
    QTest::newRow("the proxy refuses") << QByteArray("https_proxy") << u"http://127.0.0.1:%1"_s << QString()
                                       << true << true << int(WebError::Kind::Connection);
    // Never around the proxy the user set: a proxy that is not there fails the call.
    QTest::newRow("no proxy listening") << QByteArray("https_proxy") << u"http://127.0.0.1:closed"_s
                                        << QString() << false << false << int(WebError::Kind::Connection);
    QTest::newRow("a proxy scheme this program lacks")
        << QByteArray("https_proxy") << u"socks4://127.0.0.1:%1"_s << QString() << false << false
        << int(WebError::Kind::Other);
}

void PostFormTest::throughTheProxy()
{
#ifdef Q_OS_WIN
    QSKIP("Windows takes the system's proxy setting, which no test may change");
#endif
    QFETCH(QByteArray, variable);
    QFETCH(QString, value);
    QFETCH(QString, noProxy);
    QFETCH(bool, refusing);
    QFETCH(bool, proxied);
    QFETCH(int, kind);
    LoopbackProxy proxy(refusing);
    QVERIFY(proxy.port() != 0);
    const quint16 closed = closedPort();
    value.replace(u"closed"_s, QString::number(closed));
    if (value.contains(u"%1"_s))
        value = value.arg(proxy.port());
    const struct Environment
    {
        Environment(const QByteArray &name, const QString &value, const QString &noProxy) : name(name)
        {
            qputenv(name.constData(), value.toLocal8Bit());
            if (!noProxy.isEmpty())
                qputenv("no_proxy", noProxy.toLocal8Bit());
        }
        ~Environment()
        {
            qunsetenv(name.constData());
            qunsetenv("no_proxy");
        }
        QByteArray name;
    } environment(variable, value, noProxy);

    const QString url = m_service->url(true, u"/php/check2.php"_s);
    try {
        const QString reply = PostForm(url, {u"cmd=check"_s}, 5000);
        QCOMPARE(kind, -1);
        QCOMPARE(reply, u"OK"_s);
        QCOMPARE(m_service->requests().size(), 1);
    } catch (const WebError &error) {
        QVERIFY2(kind != -1, qPrintable(error.message()));
        QVERIFY2(int(error.kind()) == kind, qPrintable(error.message()));
        QVERIFY2(error.message().contains(url), qPrintable(error.message()));
        QVERIFY(m_service->requests().isEmpty());
    }
    const QList<QByteArray> tunnels = proxy.requests();
    // Qt's proxy client asks a refusing proxy twice.
    QCOMPARE(!tunnels.isEmpty(), proxied);
    for (const QByteArray &tunnel : tunnels)
        QCOMPARE(tunnel, "CONNECT " + m_service->hostAndPort(true).toLatin1() + " HTTP/1.1");
}

QTEST_GUILESS_MAIN(PostFormTest)
#include "postform_test.moc"
