// The feedback post's rules that need no window: the e-mail check, the trimming, the verdict on
// the service's reply and the endpoint.
#include "core/text.h"
#include "core/webhost.h"
#include "web/feedbackpost.h"

#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

// The table slots, named with _data, fill rows that Qt Test hands one by one to the slot of the
// same name. The thread test and the endpoint test have no table and run once.
class FeedbackPostTest : public QObject
{
    Q_OBJECT

private slots:
    void isValidEmail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("shortest form") << u"a@b.c"_s << true;
        QTest::newRow("points and plus, several labels") << u"first.last+news@mail.example.co.uk"_s << true;
        QTest::newRow("hyphens and digits") << u"x_1-y@my-host2.example-domain.org"_s << true;
        // Capitals are accepted on both sides of the at sign, so a caller need not lower the case
        // first.
        QTest::newRow("capitals") << u"User@Example.COM"_s << true;
        QTest::newRow("no point after the at sign") << u"user@localhost"_s << false;
        QTest::newRow("ends with a point") << u"user@example.com."_s << false;
        QTest::newRow("space inside") << u"first last@example.com"_s << false;
        QTest::newRow("non-ASCII letter") << u"jörg@example.com"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no local part") << u"@example.com"_s << false;
        QTest::newRow("two at signs") << u"a@b@example.com"_s << false;
        QTest::newRow("point right after the at sign") << u"a@.example.com"_s << false;
        // An underscore is fine before the at sign, as in x_1-y above, but not in a host name.
        QTest::newRow("underscore in the domain") << u"a@my_host.com"_s << false;
        // "$" also matches before a final line break; the whole address must match.
        QTest::newRow("line break at the end") << u"a@b.c\n"_s << false;
        QTest::newRow("text before a line break") << u"a@b.c\nx"_s << false;
        QTest::newRow("NUL inside") << u"a@b.c"_s + QChar(0) + u"d"_s << false;
        // The longest address the window takes, built to make the engine backtrack.
        QTest::newRow("100 characters that backtrack") << u"a@b."_s + QString(95, u'a') + u'!' << false;
        // 60 + 1 + 35 + 4 makes 100 characters, the same length as the row above (4 + 95 + 1). So
        // it is the closing "!" that gets the other one refused, not its length.
        QTest::newRow("100 characters, valid")
            << QString(60, u'a') + u"@"_s + QString(35, u'b') + u".com"_s << true;
    }
    void isValidEmail()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IsValidEmail(address), valid);
    }

    void isValidEmailFromSeveralThreads()
    {
        // The compiled pattern is shared: the first calls may come from two threads at once.
        bool results[4] = {};
        // Creating the threads first and starting them in a loop of their own keeps the starts
        // close together, which makes overlapping first calls likelier.
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t)
            threads << QThread::create([t, &results] {
                // The result is gathered in a local value and stored once at the end. After a
                // first wrong answer the && skips further calls, and the value stays false.
                bool all = true;
                for (int i = 0; i < 200; ++i)
                    all = all && IsValidEmail(u"user%1@example.com"_s.arg(i)) && !IsValidEmail(u"user@x"_s);
                // Each thread writes only its own element, so the array needs no lock. The index
                // is captured by value because the loop variable has moved on by the time the
                // thread runs.
                results[t] = all;
            });
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            // The wait must come before the delete and before results is read: only a finished
            // thread has stored its answer.
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        for (bool result : results)
            QVERIFY(result);
    }

    void trimBlanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("spaces") << u"  a b  "_s << u"a b"_s;
        QTest::newRow("line breaks and tabs") << u"\r\n\t a\r\nb \r\n"_s << u"a\r\nb"_s;
        // The literal is split because a hex escape takes as many hex digits as follow, so "\x1fa"
        // would be one character. Going in are U+0001, U+001F, "a", U+007F and NUL. The NUL is
        // trimmed, but U+007F is not a blank and stops the trimming at the end.
        QTest::newRow("other control characters") << u"\x01\x1f"
                                                     "a\x7f"_s +
                                                         QChar(0)
                                                  << u"a\x7f"_s;
        // QString::trimmed() would remove these, since Qt counts U+00A0 as a space, so it can't
        // stand in for this function.
        QTest::newRow("no-break space is text") << u"\u00a0a\u00a0"_s << u"\u00a0a\u00a0"_s;
        QTest::newRow("only blanks") << u" \r\n\t "_s << QString();
    }
    void trimBlanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        // The leading :: is needed: inside the class the plain name means this slot, which takes
        // no arguments.
        QCOMPARE(::trimBlanks(text), trimmed);
    }

    void isFeedbackAccepted_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("OK") << u"OK"_s << true;
        QTest::newRow("OK CR LF") << u"OK\r\n"_s << true;
        QTest::newRow("blank lines and spaces around") << u"\r\n  OK \n\n"_s << true;
        QTest::newRow("ok") << u"ok"_s << false;
        // Blanks around the word are forgiven, but what is left must be exactly OK. A test of the
        // first line or of the beginning would let this row through.
        QTest::newRow("OK and a second line") << u"OK\nmore"_s << false;
        QTest::newRow("OK and a second line after CR") << u"OK\rmore"_s << false;
        QTest::newRow("OK.") << u"OK."_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("HTML page") << u"<html><body>OK</body></html>"_s << false;
    }
    void isFeedbackAccepted()
    {
        QFETCH(QString, reply);
        QFETCH(bool, accepted);
        QCOMPARE(::isFeedbackAccepted(reply), accepted);
    }

    // The two comparisons in one process show that the variable is read at each call: a host
    // remembered from the first would make the second fail.
    void endpointFollowsTheWebHost()
    {
        qputenv("QUORVANE_WEB_HOST", "127.0.0.1:8443");
        QCOMPARE(FeedbackEndpoint(), u"127.0.0.1:8443/php/feedback.php"_s);
        qunsetenv("QUORVANE_WEB_HOST");
        QCOMPARE(FeedbackEndpoint(), QString::fromUtf8(QUORVANE_DEFAULT_WEB_HOST) + u"/php/feedback.php"_s);
    }
};

QTEST_GUILESS_MAIN(FeedbackPostTest)
#include "feedbackpost_test.moc"
