// The memory assessment program, run for real: its output as the main window reads it, its figure
// beside mbw's when mbw is installed, and its failures.
#include "bench/assessment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

QString memassess()
{
    return qEnvironmentVariable("QUORVANE_PROGRAM_DIR") + QStringLiteral("/memassess");
}

struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

Result run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Result result;
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// The figure of a successful run in MB/s (2^20 bytes, read plus written); 0 when there is none.
double assessedFigure(const Result &result)
{
    const QString bandwidth = bandwidthFromOutput(controlLines(result.out));
    return bandwidth.endsWith(QStringLiteral(" MB/s")) ? bandwidth.chopped(5).toDouble() : 0;
}

} // namespace

class MemassessTest : public QObject
{
    Q_OBJECT

private slots:
    void outputHasTheShapeTheWindowReads()
    {
        const Result result = run(memassess(), {QStringLiteral("mem")});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = controlLines(result.out);
        QVERIFY2(lines.size() >= 7, qPrintable(result.out));
        for (const QString &line : lines.mid(0, 5))
            QVERIFY(!line.trimmed().isEmpty());
        // The sixth line: the key, blanks, the figure with two decimals and a point, "MB/s".
        QVERIFY2(QRegularExpression(QStringLiteral("^> Memory Performance +\\d+\\.\\d\\d MB/s$"))
                     .match(lines.at(5))
                     .hasMatch(),
                 qPrintable(lines.at(5)));
        QVERIFY(QRegularExpression(QStringLiteral("\\d+\\.\\d\\d s$")).match(lines.last()).hasMatch());
        // Only the sixth line carries the key, so that the window reads that figure and no other.
        QCOMPARE(lines.filter(QStringLiteral("memory performance"), Qt::CaseInsensitive).size(), 1);
        const double figure = assessedFigure(result);
        QVERIFY2(figure > 100 && figure < 10e6, qPrintable(lines.at(5)));
    }

    void figureAgreesWithMbw()
    {
        const QString mbw = QStandardPaths::findExecutable(QStringLiteral("mbw"));
        if (mbw.isEmpty())
            QSKIP("mbw is not installed");
        // mbw's block copy on one CPU, arrays well beyond the caches; it counts the bytes copied once.
        const Result reference = run(mbw, {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("3"),
                                           QStringLiteral("-t2"), QStringLiteral("512")});
        const QRegularExpressionMatch copy =
            QRegularExpression(QStringLiteral("AVG.*Copy:\\s*([0-9.]+) MiB/s")).match(reference.out);
        QVERIFY2(copy.hasMatch(), qPrintable(reference.out + reference.err));
        const double mbwReadPlusWritten = 2 * copy.captured(1).toDouble();

        const Result result = run(memassess(), {QStringLiteral("mem")});
        const double figure = assessedFigure(result);
        QVERIFY2(figure > 0, qPrintable(result.out + result.err));
        // All CPUs with streaming stores against one CPU's memcpy: never far below, and not beyond
        // what the extra CPUs could add.
        const double cpus = QThread::idealThreadCount();
        const QString figures =
            QStringLiteral("memassess %1 MB/s, mbw %2 MB/s").arg(figure).arg(mbwReadPlusWritten);
        QVERIFY2(figure > mbwReadPlusWritten / 4, qPrintable(figures));
        QVERIFY2(figure < mbwReadPlusWritten * 4 * cpus, qPrintable(figures));
    }

    void helpTellsTheUnit()
    {
        const Result result = run(memassess(), {QStringLiteral("--help")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains(QStringLiteral("bytes read plus the bytes written")));
        QVERIFY(result.out.contains(QStringLiteral("2^20")));
    }

    void wrongUseIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("unknown command") << QStringList{QStringLiteral("cpu")};
        QTest::newRow("extra argument") << QStringList{QStringLiteral("mem"), QStringLiteral("now")};
    }
    void wrongUseIsRefused()
    {
        QFETCH(QStringList, arguments);
        const Result result = run(memassess(), arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains(QStringLiteral("Usage: memassess mem")));
        QVERIFY(result.out.isEmpty());
    }

    void memoryThatCannotBeHadIsAClearFailure()
    {
        // An address-space limit far below the buffers' size makes their allocation fail.
        const Result result =
            run(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("ulimit -v 300000; exec \"$0\" mem"), memassess()});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith(QStringLiteral("memassess: cannot allocate ")),
                 qPrintable(result.err));
        QVERIFY(bandwidthFromOutput(controlLines(result.out)).isEmpty());
    }
};

QTEST_MAIN(MemassessTest)
#include "memassess_test.moc"
