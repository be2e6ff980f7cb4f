// The benchmark's measurement: block counts, the fill, the passes of a run on a worker thread
// timed by a scripted tick source, and the rating of a speed.
#include "app/main.h"
#include "bench/engine.h"
#include "bench/ramchecker.h"
#include "bench/ratingbar.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <atomic>
#include <limits>
#include <stdexcept>

// Follows a benchmark from the typed size to the displayed rating. The text becomes a block count,
// a pass fills that many blocks between two tick readings, and a worker turns the passes into
// maximum, minimum, mean and elapsed time. Scripted ticks make the timings exact, so speeds are
// compared without real measurement. The pass count RepeatCount and the block store BenchBlocks
// are globals shared with the worker, so init() resets the count before each test and runChecker()
// returns only once the worker is gone.
Q_DECLARE_METATYPE(std::int64_t)

namespace {

// Ticks handed out one by one to the worker; the last one repeats once the script runs out.
// `changeAt`, when not 0, is the call at which the pass count is changed to `changeTo`, as the
// "Repeat" menu would do while the run goes on.
struct TickScript
{
    QList<quint32> ticks;
    int changeAt = 0;
    int changeTo = 0;
    // Atomic because the worker counts here while the count is read from the test's thread after
    // the run.
    std::atomic<int> calls{0};

    std::uint32_t next()
    {
        // Calls count from 1, and a pass takes two of them, so odd calls start a pass and even
        // calls end it.
        const int call = ++calls;
        if (call == changeAt)
            RepeatCount.store(changeTo);
        // With the script {1000}, each call is capped to index 0 and returns 1000, which gives
        // passes of 0 ms. An empty script gives index -1, for which value() returns 0.
        return ticks.value(std::min<qsizetype>(call, ticks.size()) - 1);
    }
};

// What the signals of one run left behind. The flags start false, so a signal that never arrives
// shows up as a flag still false.
struct RunOutcome
{
    bool handedOver = false;
    bool workerWaitedForDisplay = false;
    bool terminated = false;
    BenchResult result;
    QString error;
};

// Runs one TMyRamChecker to its end, as the main window would, with `display` standing in for the
// window's display step.
RunOutcome runChecker(const QString &blockSizeText, TickFunction tick)
{
    RunOutcome outcome;
    // The text is converted here, on the calling thread, so a range error from the conversion
    // would reach the caller and no worker would exist.
    auto *worker =
        new TMyRamChecker(blockCountFor(blockSizeText, QLocale::c()), std::move(tick), QLocale::c());
    // Turns null when the worker object is destroyed, which makes the worker's self-deletion
    // observable without touching a dangling pointer.
    QPointer<TMyRamChecker> alive(worker);
    // Lives in the calling thread. As the context object of both connections it makes the blocking
    // handler run in this thread, while the wait below processes events.
    QObject display;
    QObject::connect(
        worker, &TMyRamChecker::resultReady, &display,
        [&outcome, worker](const BenchResult &result) {
            outcome.handedOver = true;
            outcome.result = result;
            // The worker is held while the display step runs.
            QThread::msleep(50);
            // With a plain queued connection the worker could have finished during the 50 ms
            // sleep. Still running here means it is blocked until this handler returns.
            outcome.workerWaitedForDisplay = worker->isRunning() && !worker->isFinished();
        },
        Qt::BlockingQueuedConnection);
    // The message has to be copied now, since the worker is deleted soon after this signal.
    QObject::connect(worker, &TMyRamChecker::ended, &display, [&outcome, worker] {
        outcome.terminated = true;
        outcome.error = worker->fatalMessage();
    });
    // Started only after both connections exist, so even a very short run cannot signal before
    // anyone listens.
    worker->start();
    // The worker frees itself once its end has been reported.
    if (!QTest::qWaitFor([&alive] { return alive.isNull(); }, 60000))
        qFatal("the benchmark worker did not end");
    // The handlers hold references to this local, which is why a timeout above aborts the program
    // and does not return with a live worker.
    return outcome;
}

} // namespace

class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    // Tests here store other pass counts, and a script may change the count in mid-run, so nothing
    // may be carried over to the next row.
    void init() { RepeatCount.store(2); }

    void blockCountFromTheFieldText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<std::int64_t>("blocks");
        const QString c = QStringLiteral("C");
        const QString de = QStringLiteral("de_DE");
        QTest::newRow("one GiB") << QStringLiteral("1") << c << std::int64_t(1024);
        QTest::newRow("half a GiB") << QStringLiteral("0.5") << c << std::int64_t(512);
        QTest::newRow("comma locale") << QStringLiteral("0,5") << de << std::int64_t(512);
        QTest::newRow("zero") << QStringLiteral("0.0") << c << std::int64_t(0);
        QTest::newRow("zero, comma locale") << QStringLiteral("0,0") << de << std::int64_t(0);
        // 0.00048828125 is 1/2048, exact in binary, so 1024 times it is exactly 0.5 and a true
        // tie.
        QTest::newRow("half a block rounds to even 0")
            << QStringLiteral("0.00048828125") << c << std::int64_t(0);
        QTest::newRow("one and a half blocks round to even 2")
            << QStringLiteral("0.00146484375") << c << std::int64_t(2);
        // This row tells the rounding modes apart: 2.5 goes to 2 here, where rounding halves away
        // from zero would give 3.
        QTest::newRow("two and a half blocks round to even 2")
            << QStringLiteral("0.00244140625") << c << std::int64_t(2);
        QTest::newRow("negative") << QStringLiteral("-0.5") << c << std::int64_t(-512);
        QTest::newRow("point under a comma locale: the field's value 1")
            << QStringLiteral("0.5") << de << std::int64_t(1024);
        QTest::newRow("no number: the field's value 1") << QStringLiteral("-") << c << std::int64_t(1024);
        QTest::newRow("empty: the field's value 1") << QString() << c << std::int64_t(1024);
        // Read with grouping, this text would mean 1000 GiB, or 1024000 blocks. It is rejected and
        // falls back to 1.
        QTest::newRow("group separators are no number")
            << QStringLiteral("1.000") << de << std::int64_t(1024);
    }
    void blockCountFromTheFieldText()
    {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(std::int64_t, blocks);
        QCOMPARE(blockCountFor(text, QLocale(locale)), blocks);
    }

    void blockCountTooLargeForACountIsARangeError()
    {
        QVERIFY_THROWS_EXCEPTION(std::range_error, blockCountFor(QStringLiteral("1e300"), QLocale::c()));
        // The text must count as a number here: the fallback to 1 would return 1024 and throw
        // nothing.
        QVERIFY_THROWS_EXCEPTION(std::range_error, blockCountFor(QStringLiteral("inf"), QLocale::c()));
    }

    // The size used for the memory check can differ from the size that is filled: "0.5" is checked
    // as 1 but fills 512 blocks, and "-0.5" is checked as 1 but gives -512 blocks.
    void requestedSizeAsCheckedAgainstTheAvailableMemory_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("gigabytes");
        QTest::newRow("whole") << QStringLiteral("2") << 2.0;
        QTest::newRow("half: the field's value") << QStringLiteral("0.5") << 1.0;
        QTest::newRow("negative fraction: the field's value") << QStringLiteral("-0.5") << 1.0;
        QTest::newRow("fraction above one counts as it is") << QStringLiteral("2.5") << 2.5;
        QTest::newRow("whole number beyond 32 bits") << QStringLiteral("99999999999") << 99999999999.0;
    }
    void requestedSizeAsCheckedAgainstTheAvailableMemory()
    {
        QFETCH(QString, text);
        QFETCH(double, gigabytes);
        QCOMPARE(requestedGigabytes(text, QLocale::c()), gigabytes);
    }

    void zeroDotZeroZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << QStringLiteral("C") << QStringLiteral("0.00");
        QTest::newRow("rounded, no grouping")
            << 12345.678 << QStringLiteral("C") << QStringLiteral("12345.68");
        QTest::newRow("comma locale, no grouping")
            << 12345.678 << QStringLiteral("de_DE") << QStringLiteral("12345,68");
        QTest::newRow("small") << 0.5 << QStringLiteral("C") << QStringLiteral("0.50");
    }
    void zeroDotZeroZero()
    {
        QFETCH(double, value);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(formatZeroDotZeroZero(value, QLocale(locale)), text);
    }

    void aPassFillsFreshBlocksWithV()
    {
        std::uint32_t now = 100;
        // The lambda advances before it returns, so the readings are 107 and 114. A third reading
        // between start and end would make the difference 14.
        const std::uint32_t dt = benchPass(3, [&now] { return now += 7; });
        QCOMPARE(dt, 7u);
        QCOMPARE(BenchBlocks.size(), std::size_t(3));
        const QString expected(BlockUnits, u'V');
        for (const QString &block : BenchBlocks) {
            QCOMPARE(block.size(), BlockUnits);
            QVERIFY(block == expected);
            // The unit after the last one is the string's terminator. It must survive, which shows
            // that the fill stops at the block's end.
            QCOMPARE(block.utf16()[BlockUnits], u'\0');
        }
        releaseBenchBlocks();
        QVERIFY(BenchBlocks.empty());
        // Clearing a vector keeps its capacity, so this checks that the storage itself was given
        // back too.
        QCOMPARE(BenchBlocks.capacity(), std::size_t(0));
    }

    void aNegativeBlockCountIsARangeError()
    {
        QVERIFY_THROWS_EXCEPTION(std::range_error, benchPass(-512, systemTickCount));
    }

    // The fill must stay a loop of single 16-bit stores: no vector stores, no library call.
    void fillIsAPlainLoopOfSixteenBitStores()
    {
#if !defined(__x86_64__)
        QSKIP("the check reads x86-64 code");
#else
        QProcess objdump;
        // The symbol is the mangled name of fillBlock(char16_t *, long long). Changing the name or
        // the parameter types changes it, and the search below then fails. Leaving out the raw
        // bytes keeps them from matching the patterns.
        objdump.start(QStringLiteral("objdump"), {QStringLiteral("-d"), QStringLiteral("--no-show-raw-insn"),
                                                  QStringLiteral("--disassemble=_Z9fillBlockPDsx"),
                                                  QCoreApplication::applicationFilePath()});
        if (!objdump.waitForStarted())
            QSKIP("objdump is not installed");
        QVERIFY(objdump.waitForFinished(60000));
        const QString code = QString::fromLocal8Bit(objdump.readAllStandardOutput());
        // The colon selects the function's own heading, not a jump inside it that names the same
        // symbol.
        const qsizetype start = code.indexOf(QStringLiteral("<_Z9fillBlockPDsx>:"));
        QVERIFY2(start >= 0, "fillBlock not found in the test program");
        const QString body = code.mid(start);
        QVERIFY2(!body.contains(QRegularExpression(QStringLiteral("%[xyz]mm"))), qPrintable(body));
        QVERIFY2(!body.contains(
                     QRegularExpression(QStringLiteral("\\b(call|jmp\\s+[0-9a-f]+ <[^_>]*memset|rep)\\b"))),
                 qPrintable(body));
        // A store of one 16-bit unit at an index scaled by 2 ...
        QVERIFY2(
            body.contains(QRegularExpression(QStringLiteral("mov[w]?\\s+(\\$0x56|%ax),\\(%\\w+,%\\w+,2\\)"))),
            qPrintable(body));
        // ... walking backwards.
        QVERIFY2(body.contains(QRegularExpression(QStringLiteral("\\b(sub\\s+\\$0x1,|dec\\s)"))),
                 qPrintable(body));
#endif
    }

    void runOfPasses_data()
    {
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QList<quint32>>("ticks");
        QTest::addColumn<int>("changeAt");
        QTest::addColumn<int>("changeTo");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("average");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<int>("tickCalls");
        // The text "0.01" asks for 10 blocks: a pass of 20 ms runs at 500 MB/s.
        QTest::newRow("passes of 0 ms have speed 0")
            << 2 << QList<quint32>{1000} << 0 << 0 << 0.0 << 0.0 << 0.0 << QStringLiteral("0.00") << 4;
        // Ten blocks in 0.02 s give 500.
        QTest::newRow("one pass: all three equal")
            << 1 << QList<quint32>{0, 20} << 0 << 0 << 500.0 << 500.0 << 500.0 << QStringLiteral("0.02") << 2;
        // Unsigned subtraction carries the difference over the wrap: 10 - 0xFFFFFFF6 is 20 modulo
        // 2^32.
        QTest::newRow("tick counter wraps around") << 1 << QList<quint32>{0xFFFFFFF6u, 10} << 0 << 0 << 500.0
                                                   << 500.0 << 500.0 << QStringLiteral("0.02") << 2;
        // The tick pairs give 0, 20, 40 and 20 ms, so the speeds are 0, 500, 250 and 500. Their
        // sum of 1250 over 4 passes is 312.5.
        QTest::newRow("a 0 ms pass counts in min and mean")
            << 4 << QList<quint32>{0, 0, 0, 20, 20, 60, 60, 80} << 0 << 0 << 500.0 << 0.0 << 312.5
            << QStringLiteral("0.08") << 8;
        // The passes last 1000 and 2500 ms. The gap from 1100 to 5000 lies between passes and is
        // left out, so the total is 3.50 and not 7.40.
        QTest::newRow("elapsed is the sum of the timed parts")
            << 2 << QList<quint32>{100, 1100, 5000, 7500} << 0 << 0 << 10.0 << 4.0 << 7.0
            << QStringLiteral("3.50") << 4;
        QTest::newRow("more passes chosen during the run")
            << 2 << QList<quint32>{0, 10, 10, 20, 20, 30, 30, 40} << 1 << 4 << 1000.0 << 1000.0 << 1000.0
            << QStringLiteral("0.04") << 8;
        // Call 3 starts the second pass, which still completes. The two speeds of 1000 are then
        // divided by the new count 1, so the mean of 2000 lies above the maximum.
        QTest::newRow("fewer passes chosen during the run: the mean uses the new count")
            << 8 << QList<quint32>{0, 10, 10, 20} << 3 << 1 << 1000.0 << 1000.0 << 2000.0
            << QStringLiteral("0.02") << 4;
    }
    void runOfPasses()
    {
        QFETCH(int, repeat);
        QFETCH(QList<quint32>, ticks);
        QFETCH(int, changeAt);
        QFETCH(int, changeTo);
        QFETCH(double, max);
        QFETCH(double, min);
        QFETCH(double, average);
        QFETCH(QString, elapsed);
        QFETCH(int, tickCalls);
        RepeatCount.store(repeat);
        TickScript script;
        script.ticks = ticks;
        script.changeAt = changeAt;
        script.changeTo = changeTo;
        // Capturing the script by reference works because runChecker() outlasts the worker that
        // calls it.
        const RunOutcome outcome = runChecker(QStringLiteral("0.01"), [&script] { return script.next(); });
        QVERIFY(outcome.terminated);
        QCOMPARE(outcome.error, QString());
        QVERIFY(outcome.handedOver);
        QVERIFY(outcome.workerWaitedForDisplay);
        QCOMPARE(outcome.result.HizMax, max);
        QCOMPARE(outcome.result.HizMin, min);
        QCOMPARE(outcome.result.HizAverage, average);
        QCOMPARE(outcome.result.ElapsedStr, elapsed);
        QCOMPARE(script.calls.load(), tickCalls);
        QVERIFY(BenchBlocks.empty());
    }

    // The count of -512 makes the pass throw on the worker. The run must still report its end,
    // with the error text, but must not emit a result.
    void failedRunHandsNothingOver()
    {
        RepeatCount.store(1);
        const RunOutcome outcome = runChecker(QStringLiteral("-0.5"), systemTickCount);
        QVERIFY(outcome.terminated);
        QVERIFY(!outcome.handedOver);
        QCOMPARE(outcome.error, QString::fromLatin1(RangeErrorText));
    }

    void rating_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("shortfall");
        QTest::addColumn<QRect>("cover"); // on a 485-pixel panel over a 483 x 23 picture at 1, 1
        QTest::addColumn<QString>("word");
        QTest::newRow("3000") << 3000.0 << 0 << QRect() << QStringLiteral("Very Good");
        QTest::newRow("1000") << 1000.0 << 67 << QRect(159, 1, 325, 23) << QStringLiteral("Very Bad");
        // Same shortfall and cover as 1000 but another word: each word's range includes its upper
        // limit.
        QTest::newRow("1000.01") << 1000.01 << 67 << QRect(159, 1, 325, 23) << QStringLiteral("Bad");
        QTest::newRow("2985: 0.5 rounds to 0") << 2985.0 << 0 << QRect() << QStringLiteral("Very Good");
        QTest::newRow("2955: 1.5 rounds to 2")
            << 2955.0 << 2 << QRect(474, 1, 10, 23) << QStringLiteral("Very Good");
        // The cover is 485 * 10 / 100 = 48.5 pixels wide, rounded to even 48. Its right edge stays
        // at 484, so it starts at 436.
        QTest::newRow("2700: 48.5 pixels round to 48")
            << 2700.0 << 10 << QRect(436, 1, 48, 23) << QStringLiteral("Very Good");
        // The full 485 pixels counted back from the edge at 484 start at -1.
        QTest::newRow("0: past both ends")
            << 0.0 << 100 << QRect(-1, 1, 485, 23) << QStringLiteral("Very Bad");
        QTest::newRow("5000: clamped") << 5000.0 << 0 << QRect() << QStringLiteral("Excellent");
        QTest::newRow("2500") << 2500.0 << 17 << QRect(402, 1, 82, 23) << QStringLiteral("Good");
        QTest::newRow("2000") << 2000.0 << 33 << QRect(324, 1, 160, 23) << QStringLiteral("Fair");
        QTest::newRow("1500: 242.5 pixels round to 242")
            << 1500.0 << 50 << QRect(242, 1, 242, 23) << QStringLiteral("Bad");
        // The shortfall of 49.98 rounds to 50 as for 1500, yet the word differs, so the word has
        // to come from the speed and not from the rounded percentage.
        QTest::newRow("1500.5") << 1500.5 << 50 << QRect(242, 1, 242, 23) << QStringLiteral("Fair");
    }
    void rating()
    {
        QFETCH(double, speed);
        QFETCH(int, shortfall);
        QFETCH(QRect, cover);
        QFETCH(QString, word);
        QCOMPARE(ratingShortfall(speed), shortfall);
        // At shortfall 0 no cover is computed, so the empty rectangles in those rows are never
        // compared.
        if (shortfall > 0)
            QCOMPARE(ratingCover(485, QRect(1, 1, 483, 23), shortfall), cover);
        QCOMPARE(ratingWord(speed), word);
    }
};

QTEST_MAIN(EngineTest)
#include "engine_test.moc"
