// The memory assessment program, run for real: its output as the main window reads it, its figure
// beside mbw's when mbw is installed, the full report and the JSON on small buffers (their shape and
// units, not their figures), and its failures.
#include "bench/assessment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>

namespace {

// QUORVANE_PROGRAM_DIR must name the directory holding the built program. When it is unset the
// path becomes "/memassess", so the tests depend on their runner to set it.
QString memassess()
{
    return qEnvironmentVariable("QUORVANE_PROGRAM_DIR") + QStringLiteral("/memassess");
}

// What one finished child process left behind. The tests compare these three values and never look
// at the process itself.
struct Result
{
    // Stays -1 when the program did not start, ran out of time or crashed. The tests expect 0, 1
    // or 2, so such a run cannot pass for an ordinary exit.
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program directly with its argument list, without a shell, so no argument needs
// quoting. It blocks until the child ends, and a run that fails to finish returns a Result with
// both texts empty.
Result run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Result result;
    // The limit is two minutes, in milliseconds. QProcess collects the output while it waits, so a
    // long report cannot fill the pipe and stall the child. On the early return the QProcess
    // destructor kills a child still running.
    if (!process.waitForFinished(120000))
        return result;
    // An exit code means something only after a normal exit, so a crash is turned into -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// The figure of a successful run in MB/s (2^20 bytes, read plus written); 0 when there is none.
double assessedFigure(const Result &result)
{
    // Goes through the same two functions as the other checks of the window's reading, so a change
    // in the sixth line's format shows up here as a 0.
    const QString bandwidth = bandwidthFromOutput(controlLines(result.out));
    // The suffix " MB/s" is five characters long: "12345.67 MB/s" is chopped to "12345.67" and
    // becomes 12345.67. Text in another unit gives 0, which callers treat as no figure.
    return bandwidth.endsWith(QStringLiteral(" MB/s")) ? bandwidth.chopped(5).toDouble() : 0;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data fills the table for the
// slot of the same name without it. The tests share no state: each starts its own process, so they
// can run singly or in any order.
class MemassessTest : public QObject
{
    Q_OBJECT

private slots:
    void outputHasTheShapeTheWindowReads()
    {
        const Result result = run(memassess(), {QStringLiteral("mem")});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = controlLines(result.out);
        // Guards the fixed positions used below. A failed QVERIFY2 leaves the test function, so
        // lines.at(5) is not reached with too few lines.
        QVERIFY2(lines.size() >= 7, qPrintable(result.out));
        for (const QString &line : lines.mid(0, 5))
            QVERIFY(!line.trimmed().isEmpty());
        // The sixth line: the key, blanks, the figure with two decimals and a point, "MB/s".
        QVERIFY2(QRegularExpression(QStringLiteral("^> Memory Performance +\\d+\\.\\d\\d MB/s$"))
                     .match(lines.at(5))
                     .hasMatch(),
                 qPrintable(lines.at(5)));
        // Then read, write and copy in the same unit, sustained: the copy over all its repetitions
        // can never beat the sixth line's best one.
        QVERIFY2(lines.size() >= 10, qPrintable(result.out));
        // The first group is the kind, the second the figure. Both are captured so that the loop
        // can check the order of the lines as well as their values.
        const QRegularExpression figureLine(
            QStringLiteral("^> Memory (Read|Write|Copy) +(\\d+\\.\\d\\d) MB/s$"));
        QStringList kinds;
        // Takes the seventh to ninth lines, right after the key line. At least ten lines were
        // required above, so the closing time line is never one of these three.
        for (const QString &line : lines.mid(6, 3)) {
            const QRegularExpressionMatch match = figureLine.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            QVERIFY(match.captured(2).toDouble() > 0);
            kinds << match.captured(1);
        }
        QCOMPARE(kinds,
                 (QStringList{QStringLiteral("Read"), QStringLiteral("Write"), QStringLiteral("Copy")}));
        // Sections are counted from the end: in "> Memory Copy   812.50 MB/s" the last is "MB/s"
        // and the one before it "812.50". The number of padding blanks therefore does not matter.
        QVERIFY2(lines.at(8).section(u' ', -2, -2).toDouble() <= lines.at(5).section(u' ', -2, -2).toDouble(),
                 qPrintable(result.out));
        QVERIFY(QRegularExpression(QStringLiteral("\\d+\\.\\d\\d s$")).match(lines.last()).hasMatch());
        // Only the sixth line carries the key, so that the window reads that figure and no other.
        QCOMPARE(lines.filter(QStringLiteral("memory performance"), Qt::CaseInsensitive).size(), 1);
        const double figure = assessedFigure(result);
        // Wide bounds that catch a wrong unit rather than a slow machine. A speed of 10000 MB/s
        // would read as about 10 in GB/s and about 10^10 in bytes per second, both outside the
        // range.
        QVERIFY2(figure > 100 && figure < 10e6, qPrintable(lines.at(5)));
    }

    void figureAgreesWithMbw()
    {
        // Searches the PATH and returns an empty string when there is no such program; the test is
        // then skipped instead of failed.
        const QString mbw = QStandardPaths::findExecutable(QStringLiteral("mbw"));
        if (mbw.isEmpty())
            QSKIP("mbw is not installed");
        // mbw's block copy on one CPU, arrays well beyond the caches; it counts the bytes copied once.
        const Result reference = run(mbw, {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("3"),
                                           QStringLiteral("-t2"), QStringLiteral("512")});
        // Picks mbw's average line, not the lines of its single runs. Its MiB/s is the same 2^20
        // bytes as the program's MB/s, so no conversion is needed.
        const QRegularExpressionMatch copy =
            QRegularExpression(QStringLiteral("AVG.*Copy:\\s*([0-9.]+) MiB/s")).match(reference.out);
        QVERIFY2(copy.hasMatch(), qPrintable(reference.out + reference.err));
        // Doubled because the program counts bytes read plus bytes written: 8000 MiB/s copied by
        // mbw compares with 16000 MB/s here.
        const double mbwReadPlusWritten = 2 * copy.captured(1).toDouble();

        const Result result = run(memassess(), {QStringLiteral("mem")});
        const double figure = assessedFigure(result);
        // The exit code is not compared in this test; a failed run shows up here as a figure of 0,
        // with its error text in the message.
        QVERIFY2(figure > 0, qPrintable(result.out + result.err));
        // All CPUs with streaming stores against one CPU's memcpy: never far below, and not beyond
        // what the extra CPUs and the streaming stores could add (a figure from the cache is more
        // than ten times one CPU's memcpy).
        const double cpus = QThread::idealThreadCount();
        const QString figures =
            QStringLiteral("memassess %1 MB/s, mbw %2 MB/s").arg(figure).arg(mbwReadPlusWritten);
        QVERIFY2(figure > mbwReadPlusWritten / 4, qPrintable(figures));
        // With mbw at 8000 MiB/s, so 16000 after doubling, and four CPUs, the accepted range is
        // from 4000 to 384000 MB/s.
        QVERIFY2(figure < mbwReadPlusWritten * 6 * cpus, qPrintable(figures));
    }

    void helpTellsTheUnit()
    {
        const Result result = run(memassess(), {QStringLiteral("--help")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains(QStringLiteral("bytes read plus the bytes written")));
        QVERIFY(result.out.contains(QStringLiteral("2^20")));
        for (const char *part : {"memassess report", "--json", "--memory-size", "latency", "Exit status"})
            QVERIFY2(result.out.contains(QLatin1String(part)), part);
    }

    void reportHasLevelsThreadsAndUnits()
    {
        const Result result = run(
            memassess(), {QStringLiteral("report"), QStringLiteral("--memory-size"), QStringLiteral("2")});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = controlLines(result.out);
        // More than six lines means that lines.at(5) exists and that something follows the part
        // the window reads.
        QVERIFY2(lines.size() > 6, qPrintable(result.out));
        // The same six lines the window reads, then the report.
        QVERIFY2(QRegularExpression(QStringLiteral("^> Memory Performance +\\d+\\.\\d\\d MB/s$"))
                     .match(lines.at(5))
                     .hasMatch(),
                 qPrintable(lines.at(5)));
        QCOMPARE(lines.filter(QStringLiteral("memory performance"), Qt::CaseInsensitive).size(), 1);
        QVERIFY(result.out.contains(QStringLiteral("MB/s (2^20 bytes")));
        QVERIFY(result.out.contains(QStringLiteral("> Caches found: L1d ")));
        // Every level measured gives a row for one thread and one for all; memory is always measured.
        const QRegularExpression row(QStringLiteral("^(L1|L2|L3|memory) +\\d+ (KiB|MiB) +(\\d+)( +\\d+){5} "
                                                    "+\\d+\\.\\d ns$"));
        // Maps each level to the thread counts of its rows, in the order they were printed. Lines
        // that do not match the row pattern, such as headings, are passed over.
        QMap<QString, QList<int>> threads;
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = row.match(line);
            if (match.hasMatch())
                threads[match.captured(1)] << match.captured(3).toInt();
        }
        // Needed before the loop below, which would pass without checking anything if no row had
        // matched.
        QVERIFY2(threads.contains(QStringLiteral("memory")), qPrintable(result.out));
        const int cpus = QThread::idealThreadCount();
        // On four CPUs each level must give exactly {1, 4}. A missing row, a swapped order or a
        // level printed twice makes the lists differ.
        for (auto level = threads.cbegin(); level != threads.cend(); ++level)
            QCOMPARE(level.value(), (QList<int>{1, cpus}));
        QVERIFY(QRegularExpression(QStringLiteral("^> Run time: \\d+\\.\\d\\d s$"))
                    .match(lines.last())
                    .hasMatch());
    }

    // Both commands go through the same checks; the test body branches on the name only where
    // their documents differ.
    void jsonIsOneDocumentWithUnitsInTheNames_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("mem") << QStringLiteral("mem");
        QTest::newRow("report") << QStringLiteral("report");
    }
    void jsonIsOneDocumentWithUnitsInTheNames()
    {
        QFETCH(QString, command);
        const Result result = run(memassess(), {command, QStringLiteral("--json"),
                                                QStringLiteral("--memory-size"), QStringLiteral("2")});
        QCOMPARE(result.exitCode, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        // The whole standard output is parsed, so a stray line of plain text before or after the
        // document is an error too.
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(result.out));
        const QJsonObject root = document.object();
        QCOMPARE(root.value(QStringLiteral("command")).toString(), command);
        QCOMPARE(root.value(QStringLiteral("megabyte_bytes")).toInt(), 1 << 20);
        // A missing key reads as 0, so asking for a value above 0 also checks that the key is
        // there.
        QVERIFY(root.value(QStringLiteral("memory_performance_mb_per_s")).toDouble() > 0);
        QVERIFY(root.value(QStringLiteral("run_time_s")).toDouble() > 0);

        // Every figure's name ends in its unit.
        const QRegularExpression unit(QStringLiteral("_(mb_per_s|ns|bytes|s)$"));
        QStringList figures;
        // Walks the document to any depth and gathers the names of its numbers. It is a
        // std::function because the lambda has to call itself by name. An array item that is not
        // an object converts to an empty one and adds nothing; "workers" is left out because it is
        // a plain count without a unit.
        const std::function<void(const QJsonObject &)> collect = [&](const QJsonObject &object) {
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (it->isObject())
                    collect(it->toObject());
                else if (it->isArray())
                    for (const QJsonValue &item : it->toArray())
                        collect(item.toObject());
                else if (it->isDouble() && it.key() != QStringLiteral("workers"))
                    figures << it.key();
            }
        };
        collect(root);
        for (const QString &name : figures)
            QVERIFY2(unit.match(name).hasMatch(), qPrintable(name));

        // The document of mem has its figures at the top level, so its checks end here; the levels
        // and caches below are looked for only in the report.
        if (command == QStringLiteral("mem")) {
            for (const char *name : {"read_mb_per_s", "write_nt_mb_per_s", "copy_nt_mb_per_s"})
                QVERIFY2(root.value(QLatin1String(name)).toDouble() > 0, name);
            return;
        }
        const QJsonArray levels = root.value(QStringLiteral("levels")).toArray();
        QVERIFY(!levels.isEmpty());
        // The L3 level fits in the part of L3 the probe found serving the program, never only in
        // what the CPU reports (hundreds of MiB on a virtual machine's two CPUs).
        const QJsonObject caches = root.value(QStringLiteral("caches_found")).toObject();
        // The default of -1 tells a missing key, which fails the next check, from a reported 0,
        // which is accepted and turns off the L3 size check in the loop.
        const double serving = caches.value(QStringLiteral("l3_serving_bytes")).toDouble(-1);
        QVERIFY2(serving >= 0 && serving <= caches.value(QStringLiteral("l3_bytes")).toDouble(),
                 qPrintable(result.out));
        for (const QJsonValue &value : levels) {
            const QJsonObject level = value.toObject();
            // The bound is the larger of half the serving part and twice L2. With 8 MiB serving
            // and 1 MiB of L2 it is 4 MiB; with 2 MiB serving and 2 MiB of L2 it is also 4 MiB,
            // this time from L2.
            if (serving > 0 && level.value(QStringLiteral("level")).toString() == QStringLiteral("L3"))
                QVERIFY2(level.value(QStringLiteral("size_per_thread_bytes")).toDouble() <=
                             std::max(serving / 2, 2 * caches.value(QStringLiteral("l2_bytes")).toDouble()),
                         qPrintable(result.out));
        }
        // Memory has to close the list. The check for an empty array above makes last() valid.
        QCOMPARE(levels.last().toObject().value(QStringLiteral("level")).toString(),
                 QStringLiteral("memory"));
        for (const QJsonValue &value : levels) {
            const QJsonObject level = value.toObject();
            QVERIFY(QStringList({QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"),
                                 QStringLiteral("memory")})
                        .contains(level.value(QStringLiteral("level")).toString()));
            QVERIFY(level.value(QStringLiteral("size_per_thread_bytes")).toDouble() > 0);
            for (const char *threads : {"one_thread", "all_threads"}) {
                const QJsonObject figuresOf = level.value(QLatin1String(threads)).toObject();
                // QJsonObject returns its keys sorted, so the expected names stand in alphabetical
                // order. Comparing the full list refuses an extra figure as well as a missing one.
                QCOMPARE(
                    figuresOf.keys(),
                    (QStringList{QStringLiteral("copy_mb_per_s"), QStringLiteral("copy_nt_mb_per_s"),
                                 QStringLiteral("latency_ns"), QStringLiteral("read_mb_per_s"),
                                 QStringLiteral("write_mb_per_s"), QStringLiteral("write_nt_mb_per_s")}));
                for (const QJsonValue &figure : figuresOf)
                    QVERIFY(figure.toDouble() > 0);
            }
        }
    }

    // Each row is a command line that must be refused before anything is measured or printed to
    // standard output.
    void wrongUseIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("unknown command") << QStringList{QStringLiteral("cpu")};
        QTest::newRow("extra argument") << QStringList{QStringLiteral("mem"), QStringLiteral("now")};
        QTest::newRow("two commands") << QStringList{QStringLiteral("mem"), QStringLiteral("report")};
        QTest::newRow("option without command") << QStringList{QStringLiteral("--json")};
        QTest::newRow("size missing") << QStringList{QStringLiteral("mem"), QStringLiteral("--memory-size")};
        QTest::newRow("size zero") << QStringList{QStringLiteral("mem"), QStringLiteral("--memory-size"),
                                                  QStringLiteral("0")};
        // Digits followed by a letter must be refused as a whole, not read as 12.
        QTest::newRow("size not a number")
            << QStringList{QStringLiteral("report"), QStringLiteral("--memory-size"), QStringLiteral("12x")};
    }
    void wrongUseIsRefused()
    {
        QFETCH(QStringList, arguments);
        const Result result = run(memassess(), arguments);
        // Status 2 stands for wrong use, apart from the 1 that a failed allocation gives in the
        // last test.
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains(QStringLiteral("Usage: memassess mem")));
        // The usage text belongs on standard error; standard output stays empty, so a reader of it
        // finds no figure.
        QVERIFY(result.out.isEmpty());
    }

    // The limit is set in a shell so that it binds only this child and not the test itself. The
    // argument after the script becomes $0, which passes the program's path without quoting it
    // into the script, and exec replaces the shell, so the exit code is the program's own.
    void memoryThatCannotBeHadIsAClearFailure()
    {
        // An address-space limit far below the buffers' size makes their allocation fail.
        const Result result =
            run(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("ulimit -v 300000; exec \"$0\" mem --memory-size 512"),
                 memassess()});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith(QStringLiteral("memassess: cannot allocate ")),
                 qPrintable(result.err));
        // Whatever was printed before the failure must not contain a line that the window would
        // take for a result.
        QVERIFY(bandwidthFromOutput(controlLines(result.out)).isEmpty());
    }
};

// Supplies main() and runs the slots. The class is declared in a source file, so the moc output
// has to be included after it.
QTEST_MAIN(MemassessTest)
#include "memassess_test.moc"
