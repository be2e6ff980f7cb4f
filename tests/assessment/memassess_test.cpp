// The memory assessment program, run for real: its output as the main window reads it, its figure
// beside mbw's when mbw is installed, the full report and the JSON on small buffers (their shape and
// units, not their figures), and its failures.
#include "assessment/assessment.h"
#include "platform/platform.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The CPUs this process may run on, as memassess counts them. Qt counts every CPU of Windows, even
// for a process started on fewer (start /affinity; under Wine, taskset).
int processCpus()
{
#ifdef Q_OS_WIN
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != system)
        return __builtin_popcountll(process);
#endif
    return QThread::idealThreadCount();
}

QString memassess()
{
    return qEnvironmentVariable("QUORVANE_PROGRAM_DIR") + u'/' +
           QString::fromStdString(platform::programFileName("memassess"));
}

// How the machine's description names the system it runs on.
#ifdef Q_OS_WIN
constexpr char SystemName[] = "Windows ";
#else
constexpr char SystemName[] = "Linux ";
#endif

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
#ifdef Q_OS_WIN
    // A console program's lines end as Windows' do; the rest of the output is the same.
    result.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return result;
}

// The figure of a successful run in MB/s (2^20 bytes, read plus written); 0 when there is none.
double assessedFigure(const Result &result)
{
    const QString bandwidth = bandwidthFromOutput(controlLines(result.out));
    return bandwidth.endsWith(QStringLiteral(" MB/s")) ? bandwidth.chopped(5).toDouble() : 0;
}

// The report's scaling table (1, 2, 4 ... threads and all) and size sweep (one thread, from 4 KiB
// up, at least three sizes per doubling) in `root`.
void checkScalingAndSweep(const QJsonObject &root)
{
    const int all = root.value(QStringLiteral("threads")).toInt();
    QList<int> expected;
    for (int threads = 1; threads < all; threads *= 2)
        expected << threads;
    expected << all;
    QList<int> counts;
    for (const QJsonValue &value : root.value(QStringLiteral("scaling")).toArray()) {
        const QJsonObject row = value.toObject();
        counts << row.value(QStringLiteral("threads")).toInt();
        QVERIFY(row.value(QStringLiteral("read_mb_per_s")).toDouble() > 0);
        QVERIFY(row.value(QStringLiteral("copy_nt_mb_per_s")).toDouble() > 0);
    }
    QCOMPARE(counts, expected);

    const QJsonArray sweep = root.value(QStringLiteral("sweep")).toArray();
    QVERIFY(sweep.size() >= 3);
    QCOMPARE(sweep.first().toObject().value(QStringLiteral("size_bytes")).toInt(), 4096);
    double previous = 0;
    for (const QJsonValue &value : sweep) {
        const QJsonObject point = value.toObject();
        const double bytes = point.value(QStringLiteral("size_bytes")).toDouble();
        // Rising, and never more than 2^(1/3) apart (whole 256 bytes aside).
        QVERIFY2(bytes > previous && (previous == 0 || bytes <= previous * 1.26 + 256),
                 qPrintable(QString::number(bytes)));
        previous = bytes;
        QVERIFY(point.value(QStringLiteral("read_mb_per_s")).toDouble() > 0);
        QVERIFY(point.value(QStringLiteral("latency_ns")).toDouble() > 0);
    }
}

// The latency under load: from the others idle up, a point for each rate, latency in ns; none
// with one thread, which has no others.
void checkLoadedLatency(const QJsonObject &root)
{
    const QJsonArray points = root.value(QStringLiteral("loaded_latency")).toArray();
    if (root.value(QStringLiteral("threads")).toInt() == 1) {
        QVERIFY(points.isEmpty());
        return;
    }
    QVERIFY(points.size() >= 5);
    QVERIFY(points.first().toObject().value(QStringLiteral("others_idle")).toBool());
    QCOMPARE(points.first().toObject().value(QStringLiteral("others_read_mb_per_s")).toDouble(-1), 0.0);
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QJsonObject point = points.at(i).toObject();
        QVERIFY(!point.value(QStringLiteral("others_idle")).toBool());
        QVERIFY(point.value(QStringLiteral("others_read_mb_per_s")).toDouble() > 0);
        QVERIFY(point.value(QStringLiteral("latency_ns")).toDouble() > 0);
    }
    // The last rate is all the others can: no wait.
    QCOMPARE(points.last().toObject().value(QStringLiteral("wait_per_64_kib_ns")).toDouble(-1), 0.0);
}

// STREAM's figures: its array size and threads named, every kernel's rate in both units, the
// check passed.
void checkStream(const QJsonObject &stream, int threads)
{
    QVERIFY(stream.value(QStringLiteral("array_elements")).toDouble() >= 10e6);
    QCOMPARE(stream.value(QStringLiteral("threads")).toInt(), threads);
    QVERIFY(stream.value(QStringLiteral("iterations")).toInt() >= 10);
    QVERIFY(stream.value(QStringLiteral("validates")).toBool());
    for (const char *kernel : {"copy", "scale", "add", "triad"}) {
        const double mib = stream.value(QLatin1String(kernel) + QStringLiteral("_mb_per_s")).toDouble();
        const double decimal =
            stream.value(QLatin1String(kernel) + QStringLiteral("_decimal_mb_per_s")).toDouble();
        QVERIFY2(mib > 0 && std::abs(decimal / mib - 1.048576) < 0.001, kernel);
        const double best = stream.value(QLatin1String(kernel) + QStringLiteral("_best_time_s")).toDouble();
        QVERIFY2(best > 0 &&
                     best <=
                         stream.value(QLatin1String(kernel) + QStringLiteral("_average_time_s")).toDouble(),
                 kernel);
    }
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
        // Then read, write and copy in the same unit, sustained: the copy over all its repetitions
        // can never beat the sixth line's best one.
        QVERIFY2(lines.size() >= 10, qPrintable(result.out));
        const QRegularExpression figureLine(
            QStringLiteral("^> Memory (Read|Write|Copy) +(\\d+\\.\\d\\d) MB/s$"));
        QStringList kinds;
        for (const QString &line : lines.mid(6, 3)) {
            const QRegularExpressionMatch match = figureLine.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            QVERIFY(match.captured(2).toDouble() > 0);
            kinds << match.captured(1);
        }
        QCOMPARE(kinds,
                 (QStringList{QStringLiteral("Read"), QStringLiteral("Write"), QStringLiteral("Copy")}));
        QVERIFY2(lines.at(8).section(u' ', -2, -2).toDouble() <= lines.at(5).section(u' ', -2, -2).toDouble(),
                 qPrintable(result.out));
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
        // All CPUs with streaming stores against one CPU's memcpy: never far below, and not beyond
        // what the extra CPUs and the streaming stores could add (a figure from the cache is more
        // than ten times one CPU's memcpy). The two run back to back; on a shared machine a CPU can
        // be taken from one of them for a good part of a second, so a pair that disagrees is run
        // again, up to three pairs: a figure that is wrong disagrees in every one.
        const double cpus = processCpus();
        QStringList pairs;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // mbw's block copy on one CPU, arrays well beyond the caches; it counts the bytes copied once.
            const Result reference =
                run(mbw, {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("3"),
                          QStringLiteral("-t2"), QStringLiteral("512")});
            const QRegularExpressionMatch copy =
                QRegularExpression(QStringLiteral("AVG.*Copy:\\s*([0-9.]+) MiB/s")).match(reference.out);
            QVERIFY2(copy.hasMatch(), qPrintable(reference.out + reference.err));
            const double mbwReadPlusWritten = 2 * copy.captured(1).toDouble();

            const Result result = run(memassess(), {QStringLiteral("mem")});
            const double figure = assessedFigure(result);
            QVERIFY2(figure > 0, qPrintable(result.out + result.err));
            pairs << QStringLiteral("memassess %1 MB/s, mbw %2 MB/s").arg(figure).arg(mbwReadPlusWritten);
            if (figure > mbwReadPlusWritten / 4 && figure < mbwReadPlusWritten * 6 * cpus)
                return;
        }
        QFAIL(qPrintable(pairs.join(u"; ")));
    }

    void helpTellsTheUnit()
    {
        const Result result = run(memassess(), {QStringLiteral("--help")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains(QStringLiteral("bytes read plus the bytes written")));
        QVERIFY(result.out.contains(QStringLiteral("2^20")));
        for (const char *part :
             {"memassess report", "--json", "--memory-size", "--threads", "--progress", "--memory-size=64",
              "Spread", "latency", "Exit status", "--version", "Report faults at: "})
            QVERIFY2(result.out.contains(QLatin1String(part)), part);
    }

    void versionIsTheWholeVersion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("as built") << QStringLiteral("memassess");
        QTest::newRow("through the installed link") << QStringLiteral("quorvane-memassess");
    }
    void versionIsTheWholeVersion()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
#ifdef Q_OS_WIN
        // A link on Windows is a shortcut, which no program starts: a copy under the name.
        const QString program = folder.filePath(name + QStringLiteral(".exe"));
        QVERIFY(QFile::copy(memassess(), program));
#else
        const QString program = folder.filePath(name);
        QVERIFY(QFile::link(memassess(), program));
#endif
        const Result result = run(program, {QStringLiteral("--version")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, name + QStringLiteral(" (Quorvane) " QUORVANE_PROJECT_VERSION "\n"));
    }

    void reportHasLevelsThreadsAndUnits()
    {
        const Result result = run(
            memassess(), {QStringLiteral("report"), QStringLiteral("--memory-size"), QStringLiteral("2")});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = controlLines(result.out);
        QVERIFY2(lines.size() > 6, qPrintable(result.out));
        // The same six lines the window reads, then the report.
        QVERIFY2(QRegularExpression(QStringLiteral("^> Memory Performance +\\d+\\.\\d\\d MB/s$"))
                     .match(lines.at(5))
                     .hasMatch(),
                 qPrintable(lines.at(5)));
        QCOMPARE(lines.filter(QStringLiteral("memory performance"), Qt::CaseInsensitive).size(), 1);
        QVERIFY(result.out.contains(QStringLiteral("MB/s (2^20 bytes")));
        QVERIFY(result.out.contains(QStringLiteral("> Caches found: L1d ")));
        // Every level measured gives a row for one thread and one for all (one row where one thread is
        // all); memory is always measured.
        const QRegularExpression row(QStringLiteral("^(L1|L2|L3|memory) +\\d+ (KiB|MiB) +(\\d+)( +\\d+){5} "
                                                    "+\\d+\\.\\d ns$"));
        QMap<QString, QList<int>> threads;
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = row.match(line);
            if (match.hasMatch())
                threads[match.captured(1)] << match.captured(3).toInt();
        }
        QVERIFY2(threads.contains(QStringLiteral("memory")), qPrintable(result.out));
        const int cpus = processCpus();
        for (auto level = threads.cbegin(); level != threads.cend(); ++level)
            QCOMPARE(level.value(), (cpus == 1 ? QList<int>{1} : QList<int>{1, cpus}));
        QVERIFY(QRegularExpression(QStringLiteral("^> Run time: \\d+\\.\\d\\d s$"))
                    .match(lines.last())
                    .hasMatch());
    }

    void jsonIsOneDocumentWithUnitsInTheNames_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("threads"); // 0: all usable CPUs
        QTest::newRow("mem") << QStringList{QStringLiteral("mem"), QStringLiteral("--memory-size"),
                                            QStringLiteral("2")}
                             << 0;
        QTest::newRow("mem, one thread, values after =")
            << QStringList{QStringLiteral("mem"), QStringLiteral("--memory-size=2"),
                           QStringLiteral("--threads=1")}
            << 1;
        QTest::newRow("report") << QStringList{QStringLiteral("report"), QStringLiteral("--memory-size"),
                                               QStringLiteral("2")}
                                << 0;
        // One thread is all the threads there are: its figures stand for both, the headline too.
        QTest::newRow("report, one thread")
            << QStringList{QStringLiteral("report"), QStringLiteral("--memory-size=2"),
                           QStringLiteral("--threads=1")}
            << 1;
    }
    void jsonIsOneDocumentWithUnitsInTheNames()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, threads);
        const QString command = arguments.first();
        const Result result = run(memassess(), arguments + QStringList{QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(result.out));
        const QJsonObject root = document.object();
        QCOMPARE(root.value(QStringLiteral("command")).toString(), command);
        QCOMPARE(root.value(QStringLiteral("megabyte_bytes")).toInt(), 1 << 20);
        QVERIFY(root.value(QStringLiteral("memory_performance_mb_per_s")).toDouble() > 0);
        QVERIFY(root.value(QStringLiteral("run_time_s")).toDouble() > 0);

        // What names the run, the same for both commands.
        QCOMPARE(root.value(QStringLiteral("schema_version")).toInt(), 2);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
                .match(root.value(QStringLiteral("date")).toString())
                .hasMatch(),
            qPrintable(root.value(QStringLiteral("date")).toString()));
        QCOMPARE(root.value(QStringLiteral("tool")).toString(), QStringLiteral("quorvane-memassess"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$"))
                    .match(root.value(QStringLiteral("tool_version")).toString())
                    .hasMatch());
        const QJsonObject machine = root.value(QStringLiteral("machine")).toObject();
        QVERIFY(machine.value(QStringLiteral("cpu_model")).isString());
        // Cores are 0 where the kernel describes no topology.
        const int logical = machine.value(QStringLiteral("threads")).toInt();
        const int cores = machine.value(QStringLiteral("cores")).toInt(-1);
        QVERIFY(cores >= 0 && cores <= logical);
        const int usable = machine.value(QStringLiteral("usable_cpus")).toInt();
        QVERIFY(usable >= 1 && usable <= logical);
        QVERIFY(machine.value(QStringLiteral("memory_bytes")).toDouble() > 0);
        QVERIFY(machine.value(QStringLiteral("kernel")).toString().startsWith(QLatin1String(SystemName)));
        const QJsonObject caches = root.value(QStringLiteral("caches")).toObject();
        QVERIFY(QStringList({QStringLiteral("kernel"), QStringLiteral("cpu"), QStringLiteral("none")})
                    .contains(caches.value(QStringLiteral("source")).toString()));
        const QStringList cacheKeys{QStringLiteral("l1d_bytes"), QStringLiteral("l2_bytes"),
                                    QStringLiteral("l3_bytes")};
        const QJsonObject reported = caches.value(QStringLiteral("reported")).toObject();
        const QJsonObject found = caches.value(QStringLiteral("found")).toObject();
        QCOMPARE(reported.keys(), cacheKeys);
        const QStringList inPartKeys{QStringLiteral("l3_in_part_bytes"),
                                     QStringLiteral("l3_in_part_memory_percent")};
        QCOMPARE(found.keys(), cacheKeys + inPartKeys);
        // The part of L3 found serving the program is never more than the CPU reports; a size held
        // in part lies past it, with under half its loads from memory.
        const double served = found.value(QStringLiteral("l3_bytes")).toDouble();
        QVERIFY2(served <= reported.value(QStringLiteral("l3_bytes")).toDouble(), qPrintable(result.out));
        const double inPart = found.value(QStringLiteral("l3_in_part_bytes")).toDouble(-1);
        const double missPercent = found.value(QStringLiteral("l3_in_part_memory_percent")).toDouble(-1);
        QVERIFY2(inPart == 0 ? missPercent == 0 : inPart > served && missPercent >= 0 && missPercent < 50,
                 qPrintable(result.out));
        QCOMPARE(root.value(QStringLiteral("threads")).toInt(), threads ? threads : usable);
        QVERIFY(!root.value(QStringLiteral("simd")).toString().isEmpty());
        QVERIFY(root.value(QStringLiteral("huge_pages")).isBool());
        QCOMPARE(root.value(QStringLiteral("buffer_per_worker_bytes")).toInt(), 4 << 20); // 2 x 2 MiB
        // The footprint as asked: every worker's two buffers, with its rule said.
        QCOMPARE(root.value(QStringLiteral("memory_footprint_bytes")).toDouble(),
                 double(4 << 20) * (threads ? threads : usable));
        QVERIFY(root.value(QStringLiteral("memory_footprint_rule"))
                    .toString()
                    .startsWith(QStringLiteral("as asked")));
        QVERIFY(root.value(QStringLiteral("caches_in_all_bytes")).toDouble() > 0);
        QVERIFY(!root.value(QStringLiteral("memory_performance_rule")).toString().isEmpty());
        QVERIFY(root.value(QStringLiteral("memory_performance_spread_percent")).toDouble(-1) >= 0);
        // A reason exactly when the run was disturbed.
        QVERIFY(root.value(QStringLiteral("disturbed")).isBool());
        QCOMPARE(root.value(QStringLiteral("disturbed_reason")).toString().isEmpty(),
                 !root.value(QStringLiteral("disturbed")).toBool());

        // Every figure's name ends in its unit; the counts are plain numbers.
        const QRegularExpression unit(QStringLiteral("_(mb_per_s|ns|bytes|s|percent)$"));
        const QStringList counts{QStringLiteral("schema_version"), QStringLiteral("cores"),
                                 QStringLiteral("threads"),        QStringLiteral("usable_cpus"),
                                 QStringLiteral("array_elements"), QStringLiteral("iterations")};
        QStringList figures;
        const std::function<void(const QJsonObject &)> collect = [&](const QJsonObject &object) {
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (it->isObject())
                    collect(it->toObject());
                else if (it->isArray())
                    for (const QJsonValue &item : it->toArray())
                        collect(item.toObject());
                else if (it->isDouble() && !counts.contains(it.key()))
                    figures << it.key();
            }
        };
        collect(root);
        for (const QString &name : figures)
            QVERIFY2(unit.match(name).hasMatch(), qPrintable(name));

        if (command == QStringLiteral("mem")) {
            for (const char *name : {"read", "write_nt", "copy_nt"}) {
                QVERIFY2(root.value(QLatin1String(name) + QStringLiteral("_mb_per_s")).toDouble() > 0, name);
                QVERIFY2(root.value(QLatin1String(name) + QStringLiteral("_spread_percent")).toDouble(-1) >=
                             0,
                         name);
            }
            return;
        }
        const QJsonArray levels = root.value(QStringLiteral("levels")).toArray();
        QVERIFY(!levels.isEmpty());
        // The L3 level fits in the part of L3 the probe found serving the program, never only in
        // what the CPU reports (hundreds of MiB on a virtual machine's two CPUs).
        const double serving = found.value(QStringLiteral("l3_bytes")).toDouble();
        for (const QJsonValue &value : levels) {
            const QJsonObject level = value.toObject();
            if (serving > 0 && level.value(QStringLiteral("level")).toString() == QStringLiteral("L3"))
                QVERIFY2(level.value(QStringLiteral("size_per_thread_bytes")).toDouble() <=
                             std::max(serving / 2, 2 * reported.value(QStringLiteral("l2_bytes")).toDouble()),
                         qPrintable(result.out));
        }
        QCOMPARE(levels.last().toObject().value(QStringLiteral("level")).toString(),
                 QStringLiteral("memory"));
        QStringList figureKeys;
        for (const char *name : {"read", "write", "write_nt", "copy", "copy_nt"})
            figureKeys << QLatin1String(name) + QStringLiteral("_mb_per_s")
                       << QLatin1String(name) + QStringLiteral("_spread_percent");
        figureKeys << QStringLiteral("latency_ns") << QStringLiteral("latency_spread_percent");
        figureKeys.sort();
        for (const QJsonValue &value : levels) {
            const QJsonObject level = value.toObject();
            QVERIFY(QStringList({QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"),
                                 QStringLiteral("memory")})
                        .contains(level.value(QStringLiteral("level")).toString()));
            QVERIFY(level.value(QStringLiteral("size_per_thread_bytes")).toDouble() > 0);
            for (const char *threadsKey : {"one_thread", "all_threads"}) {
                const QJsonObject figuresOf = level.value(QLatin1String(threadsKey)).toObject();
                QCOMPARE(figuresOf.keys(), figureKeys);
                for (auto it = figuresOf.begin(); it != figuresOf.end(); ++it)
                    QVERIFY2(it.key().endsWith(QStringLiteral("_percent")) ? it->toDouble(-1) >= 0
                                                                           : it->toDouble() > 0,
                             qPrintable(it.key()));
            }
        }
        checkScalingAndSweep(root);
        checkLoadedLatency(root);
        checkStream(root.value(QStringLiteral("stream")).toObject(), threads ? threads : usable);
    }

    void progressIsOneJsonLineAStep()
    {
        const Result result =
            run(memassess(), {QStringLiteral("report"), QStringLiteral("--json"),
                              QStringLiteral("--progress"), QStringLiteral("--memory-size=2")});
        QCOMPARE(result.exitCode, 0);
        const QJsonObject root = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QVERIFY2(!root.isEmpty(), qPrintable(result.out));
        double fraction = 0;
        QMap<QString, int> events;
        QJsonArray levels, scaling, sweep, loaded;
        QJsonObject stream;
        for (const QString &line : controlLines(result.err)) {
            QJsonParseError error;
            const QJsonObject event = QJsonDocument::fromJson(line.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
            const QString name = event.value(QStringLiteral("event")).toString();
            ++events[name];
            if (name == QStringLiteral("step")) {
                // The fraction runs from 0 to 1 and never goes back.
                const double next = event.value(QStringLiteral("fraction")).toDouble(-1);
                QVERIFY2(next >= fraction && next <= 1, qPrintable(line));
                fraction = next;
                QVERIFY2(
                    QStringList({QStringLiteral("probe"), QStringLiteral("level"), QStringLiteral("scaling"),
                                 QStringLiteral("sweep"), QStringLiteral("loaded"), QStringLiteral("stream")})
                        .contains(event.value(QStringLiteral("stage")).toString()),
                    qPrintable(line));
            } else if (name == QStringLiteral("level")) {
                levels << event.value(QStringLiteral("level"));
            } else if (name == QStringLiteral("scaling")) {
                scaling << event.value(QStringLiteral("row"));
            } else if (name == QStringLiteral("sweep")) {
                sweep << event.value(QStringLiteral("point"));
            } else if (name == QStringLiteral("loaded_latency")) {
                loaded = event.value(QStringLiteral("points")).toArray();
            } else if (name == QStringLiteral("stream")) {
                stream = event.value(QStringLiteral("stream")).toObject();
            } else {
                QFAIL(qPrintable(line));
            }
        }
        QVERIFY(events.value(QStringLiteral("step")) > 0);
        // Each result is sent as the document has it.
        QCOMPARE(levels.size(), root.value(QStringLiteral("levels")).toArray().size());
        QCOMPARE(scaling, root.value(QStringLiteral("scaling")).toArray());
        QCOMPARE(sweep, root.value(QStringLiteral("sweep")).toArray());
        QCOMPARE(loaded, root.value(QStringLiteral("loaded_latency")).toArray());
        QCOMPARE(stream, root.value(QStringLiteral("stream")).toObject());
        QCOMPARE(levels.last(), root.value(QStringLiteral("levels")).toArray().last());
    }

    // STREAM's four figures by its rules, named as STREAM names its run: the array size in
    // elements, the threads, the best rate of each kernel in MB/s of 10^6 bytes beside MiB/s.
    void streamNamesItsArraysAndThreads()
    {
        const Result result = run(memassess(), {QStringLiteral("stream"), QStringLiteral("--threads=2")});
        QCOMPARE(result.exitCode, 0);
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("^> Array size = (\\d+) \\(elements\\)"),
                               QRegularExpression::MultilineOption)
                .match(result.out);
        QVERIFY2(size.hasMatch() && size.captured(1).toLongLong() >= 10'000'000, qPrintable(result.out));
        QVERIFY(result.out.contains(QStringLiteral("\n> Number of Threads = 2\n")));
        for (const char *kernel : {"Copy", "Scale", "Add", "Triad"}) {
            const QRegularExpressionMatch line =
                QRegularExpression(QLatin1String("\n") + QLatin1String(kernel) +
                                   QStringLiteral(": +(\\d+\\.\\d) +(\\d+\\.\\d) +\\d+\\.\\d{6} "))
                    .match(result.out);
            QVERIFY2(line.hasMatch(), kernel);
            QVERIFY(std::abs(line.captured(1).toDouble() / line.captured(2).toDouble() - 1.048576) < 0.001);
        }
        QVERIFY(result.out.contains(QStringLiteral("> Solution Validates")));
        // Only the window's figure carries the window's key.
        QVERIFY(!result.out.contains(QStringLiteral("Memory Performance")));

        const Result json = run(
            memassess(), {QStringLiteral("stream"), QStringLiteral("--json"), QStringLiteral("--threads=2")});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(root.value(QStringLiteral("command")).toString(), QStringLiteral("stream"));
        checkStream(root.value(QStringLiteral("stream")).toObject(), 2);
    }

    void textNamesTheRun()
    {
        const Result result =
            run(memassess(), {QStringLiteral("mem"), QStringLiteral("--memory-size"), QStringLiteral("2"),
                              QStringLiteral("--threads"), QStringLiteral("1")});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = controlLines(result.out);
        for (const char *start : {"> Spread of the repetitions: performance ", "> Date: 20",
                                  "> Tool: quorvane-memassess ", "> CPU: ", "> Kernel: ", "> Threads: 1",
                                  "> Huge pages: ", "> Caches found: L1d ", "> Headline figure: "})
            QVERIFY2(
                !lines.filter(QRegularExpression(u'^' + QRegularExpression::escape(QLatin1String(start))))
                     .isEmpty(),
                start);
        QVERIFY(!lines.filter(QRegularExpression(QStringLiteral("^> Kernel: ") + QLatin1String(SystemName)))
                     .isEmpty());
        // The disturbed line comes only with a disturbed run, and then after the figure.
        const QStringList disturbed = lines.filter(QRegularExpression(QStringLiteral("^> Disturbed: .+")));
        QVERIFY(disturbed.size() <= 1);
        if (!disturbed.isEmpty())
            QVERIFY(lines.indexOf(disturbed.first()) > 5);
    }
    void wrongUseIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString tooMany = QString::number(processCpus() + 1);
        const QString threadRange =
            QStringLiteral("--threads takes a whole number from 1 to %1 (the CPUs this process "
                           "may run on), not ")
                .arg(processCpus());
        QTest::newRow("no argument") << QStringList{} << QStringLiteral("no command: mem, report or stream");
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("cpu")} << QStringLiteral("unknown command or argument \"cpu\"");
        QTest::newRow("extra argument") << QStringList{QStringLiteral("mem"), QStringLiteral("now")}
                                        << QStringLiteral("unknown command or argument \"now\"");
        QTest::newRow("two commands") << QStringList{QStringLiteral("mem"), QStringLiteral("report")}
                                      << QStringLiteral("one command at a time");
        QTest::newRow("option without command")
            << QStringList{QStringLiteral("--json")} << QStringLiteral("no command: mem, report or stream");
        QTest::newRow("size of stream")
            << QStringList{QStringLiteral("stream"), QStringLiteral("--memory-size=2")}
            << QStringLiteral("--memory-size goes with mem or report");
        QTest::newRow("progress of stream")
            << QStringList{QStringLiteral("stream"), QStringLiteral("--progress")}
            << QStringLiteral("--progress goes with report");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("mem"), QStringLiteral("--fast")}
                                        << QStringLiteral("unknown option \"--fast\"");
        QTest::newRow("value on a switch") << QStringList{QStringLiteral("mem"), QStringLiteral("--json=yes")}
                                           << QStringLiteral("--json takes no value");
        QTest::newRow("progress of mem") << QStringList{QStringLiteral("mem"), QStringLiteral("--progress")}
                                         << QStringLiteral("--progress goes with report");
        QTest::newRow("size missing") << QStringList{QStringLiteral("mem"), QStringLiteral("--memory-size")}
                                      << QStringLiteral("--memory-size needs a size in MiB");
        QTest::newRow("size zero") << QStringList{QStringLiteral("mem"), QStringLiteral("--memory-size"),
                                                  QStringLiteral("0")}
                                   << QStringLiteral(
                                          "--memory-size takes a whole number of MiB from 1 to 65536, "
                                          "not \"0\"");
        QTest::newRow("size not a number")
            << QStringList{QStringLiteral("report"), QStringLiteral("--memory-size"), QStringLiteral("12x")}
            << QStringLiteral("not \"12x\"");
        QTest::newRow("size empty after =")
            << QStringList{QStringLiteral("mem"), QStringLiteral("--memory-size=")}
            << QStringLiteral("not \"\"");
        QTest::newRow("size too large")
            << QStringList{QStringLiteral("mem"), QStringLiteral("--memory-size=65537")}
            << QStringLiteral("not \"65537\"");
        QTest::newRow("threads missing") << QStringList{QStringLiteral("report"), QStringLiteral("--threads")}
                                         << QStringLiteral("--threads needs a number of threads");
        QTest::newRow("threads zero")
            << QStringList{QStringLiteral("mem"), QStringLiteral("--threads"), QStringLiteral("0")}
            << threadRange + QStringLiteral("\"0\"");
        QTest::newRow("threads negative")
            << QStringList{QStringLiteral("mem"), QStringLiteral("--threads=-1")}
            << threadRange + QStringLiteral("\"-1\"");
        QTest::newRow("threads more than the CPUs")
            << QStringList{QStringLiteral("report"), QStringLiteral("--threads=") + tooMany}
            << threadRange + u'"' + tooMany + u'"';
        QTest::newRow("threads not a number")
            << QStringList{QStringLiteral("mem"), QStringLiteral("--threads"), QStringLiteral("two")}
            << threadRange + QStringLiteral("\"two\"");
    }
    void wrongUseIsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Result result = run(memassess(), arguments);
        QCOMPARE(result.exitCode, 2);
        // What is wrong first, on one line, then the usage.
        const QStringList lines = controlLines(result.err);
        QVERIFY2(lines.value(0).startsWith(QStringLiteral("memassess: ")) && lines.value(0).contains(message),
                 qPrintable(result.err));
        QVERIFY(result.err.contains(QStringLiteral("Usage: memassess mem")));
        QVERIFY(result.out.isEmpty());
    }

    void usageNamesTheProgramAsCalled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("help") << QStringLiteral("memassess") << QStringList{QStringLiteral("--help")} << 0;
        QTest::newRow("-h") << QStringLiteral("memassess") << QStringList{QStringLiteral("-h")} << 0;
        QTest::newRow("help through the installed link")
            << QStringLiteral("quorvane-memassess") << QStringList{QStringLiteral("-h")} << 0;
        QTest::newRow("usage error through the installed link")
            << QStringLiteral("quorvane-memassess") << QStringList{QStringLiteral("now")} << 2;
    }
    void usageNamesTheProgramAsCalled()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QTemporaryDir folder;
        const QString program = folder.filePath(name);
#ifdef Q_OS_WIN
        // Called by another file name, the program's own copy, as Windows links none.
        QVERIFY(QFile::copy(memassess(), program + QStringLiteral(".exe")));
#else
        QVERIFY(QFile::link(memassess(), program));
#endif
        const Result result = run(program, arguments);
        QCOMPARE(result.exitCode, exitCode);
        const QString usage = exitCode == 0 ? result.out : result.err;
        QVERIFY2(
            usage.contains(QStringLiteral("Usage: ") + name + QStringLiteral(" mem [--json] [--threads N]")),
            qPrintable(usage));
        QVERIFY(usage.contains(u' ' + name + QStringLiteral(" report [--json] [--progress]")));
        if (exitCode != 0)
            QVERIFY2(result.err.startsWith(name + QStringLiteral(": ")), qPrintable(result.err));
    }

    // Output that cannot be written is a failure, never a success that said nothing; a usage
    // error stays one.
    void outputThatCannotBeWrittenFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("redirection");
        QTest::addColumn<int>("exitCode");
        const QStringList small{QStringLiteral("--memory-size=2"), QStringLiteral("--threads=1")};
        const QList<std::pair<const char *, QStringList>> runs = {
            {"help", {QStringLiteral("--help")}},
            {"version", {QStringLiteral("--version")}},
            {"mem", QStringList{QStringLiteral("mem")} + small},
            {"mem --json", QStringList{QStringLiteral("mem"), QStringLiteral("--json")} + small},
            {"report", QStringList{QStringLiteral("report")} + small},
            {"report --json", QStringList{QStringLiteral("report"), QStringLiteral("--json")} + small},
        };
        for (const auto &[name, arguments] : runs) {
            QTest::addRow("%s, full disk", name) << arguments << QStringLiteral(">/dev/full") << 1;
            QTest::addRow("%s, output closed", name) << arguments << QStringLiteral(">&-") << 1;
        }
        QTest::newRow("usage error, output closed")
            << QStringList{QStringLiteral("mem"), QStringLiteral("--fast")} << QStringLiteral(">&-") << 2;
    }
    void outputThatCannotBeWrittenFails()
    {
#ifdef Q_OS_WIN
        QSKIP("a full disk and a closed output are made by a POSIX shell");
#endif
        QFETCH(QStringList, arguments);
        QFETCH(QString, redirection);
        QFETCH(int, exitCode);
        const Result result =
            run(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + redirection,
                            memassess()} +
                    arguments);
        QCOMPARE(result.exitCode, exitCode);
        const QString expected = exitCode == 1 ? QStringLiteral("memassess: cannot write the output")
                                               : QStringLiteral("memassess: unknown option");
        QVERIFY2(result.err.startsWith(expected), qPrintable(result.err));
    }

    void memoryThatCannotBeHadIsAClearFailure_data()
    {
        QTest::addColumn<QString>("limits");    // the shell's ulimit commands
        QTest::addColumn<QString>("arguments"); // after "mem"
        QTest::addColumn<QString>("message");
        // One worker, as on a machine of many CPUs the limit may meet a worker's thread starting (its
        // stack) before any buffer.
        QTest::newRow("a buffer over the limit")
            << u"ulimit -v 300000"_s << u"--memory-size 512 --threads 1"_s
            << u"memassess: cannot allocate "_s;
        // Every CPU's worker, each thread's stack (as large as the stack limit) under an address-space
        // limit with room for one of them: on two CPUs as on many.
        QTest::newRow("threads over the limit")
            << u"ulimit -s 40000; ulimit -v 60000"_s << u"--memory-size 1"_s
            << u"memassess: cannot start a worker: "_s;
    }
    void memoryThatCannotBeHadIsAClearFailure()
    {
#ifdef Q_OS_WIN
        QSKIP("the address-space limit is a POSIX shell's");
#endif
        // An address-space limit far below what the run needs makes it fail, and the message says
        // that the limit is what it met.
        QFETCH(QString, limits);
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        if (message.contains(u"worker"_s) && processCpus() < 2)
            QSKIP("one CPU, one worker: its stack fits");
        const Result result =
            run(u"/bin/sh"_s, {u"-c"_s, limits + u"; exec \"$0\" mem "_s + arguments, memassess()});
        QCOMPARE(result.exitCode, 1);
        if (message.contains(u"worker"_s) && result.err.startsWith(u"memassess: cannot allocate "_s))
            QSKIP("on this machine every worker started under the limit");
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
        QVERIFY2(result.err.contains(u"(the process's memory limit, ulimit -v, is "_s),
                 qPrintable(result.err));
        QVERIFY(bandwidthFromOutput(controlLines(result.out)).isEmpty());
    }

    void sizesOfOneMessageInOneUnit()
    {
        // Far more than any machine here has: the tool refuses before it allocates anything.
        const Result result = run(memassess(), {u"mem"_s, u"--memory-size"_s, u"65536"_s});
        QCOMPARE(result.exitCode, 1);
        const QRegularExpression message(
            u"^memassess: not enough free memory for the buffers: \\d+(\\.\\d)? MiB needed, \\d+(\\.\\d)? MiB available\n$"_s);
        QVERIFY2(message.match(result.err).hasMatch(), qPrintable(result.err));
    }

    // The CPU's name as /proc/cpuinfo gives it, in whatever encoding: here Latin-1 and bytes that
    // begin no character. The document stays UTF-8 throughout, each such byte a U+FFFD.
    void aCpuNameThatIsNotUtf8KeepsTheDocumentValid()
    {
        const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
        if (unshare.isEmpty())
            QSKIP("unshare is not installed");
        QTemporaryDir folder;
        QFile cpuinfo(folder.filePath(u"cpuinfo"_s));
        QVERIFY(cpuinfo.open(QIODevice::WriteOnly));
        cpuinfo.write("processor\t: 0\nmodel name\t: Caf\xe9 CPU \xff\xfe\xc3 3000\nflags\t\t: sse2\n\n");
        cpuinfo.close();
        // In a mount namespace of its own, so that only the tool sees the file in /proc's place.
        QProcess process;
        process.start(
            unshare,
            {u"-m"_s, u"/bin/sh"_s, u"-c"_s,
             u"mount --bind \"$0\" /proc/cpuinfo || exit 77; exec \"$1\" mem --json --memory-size 16 --threads 1"_s,
             cpuinfo.fileName(), memassess()});
        QVERIFY(process.waitForFinished(120000));
        if (process.exitCode() == 77 ||
            process.exitCode() == 1 && process.readAllStandardError().contains("unshare failed"))
            QSKIP("this machine lets no test mount");
        QCOMPARE(process.exitCode(), 0);
        const QByteArray json = process.readAllStandardOutput();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(document.object().value(u"machine"_s).toObject().value(u"cpu_model"_s).toString(),
                 u"Caf\uFFFD CPU \uFFFD\uFFFD\uFFFD 3000"_s);
    }
};

QTEST_MAIN(MemassessTest)
#include "memassess_test.moc"
