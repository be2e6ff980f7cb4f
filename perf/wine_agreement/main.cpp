// wine_agreement: memassess.exe under Wine against memassess on Linux, on this machine.
//
//   perf_wine_agreement [rounds] [--exe PATH] [--linux-huge-pages]
//                                  (7 rounds by default; at least 5 are asked)
//
// Wine runs the Windows program on the same kernel, CPUs and memory as the Linux one, so that the
// two engines' reports must agree: what the Windows half of the engine does differently (the CPUs
// and caches from GetLogicalProcessorInformationEx, pinning across processor groups, VirtualAlloc's
// ordinary pages where the account may not lock large ones, the meeting on WaitOnAddress, the clock
// from QueryPerformanceCounter) must not change a figure beyond what the machine itself does from
// one run to the next. In each round both run `report --json`, one after the other, the first of
// them changing from round to round, so that a change in the machine's speed touches both alike.
//
// The two run on the same pages. The Windows program has ordinary pages where the account may not
// lock large ones (as under Wine, and for most users), and this kernel gives transparent huge pages
// only to a mapping that asks for them (madvise), which Wine's memory never does; the page size moves
// the latency walks and the L3 that memassess finds serving it (the TLB's reach), so that the Linux
// program runs with transparent huge pages turned off for its process (PR_SET_THP_DISABLE), as the
// Windows one has them. --linux-huge-pages lets it have them, to show what the pages alone change.
//
// Judged: every row of one thread (L1, L2, L3 and memory: read, write, write-nt, copy, copy-nt,
// latency), and the memory row with all threads. A figure agrees when the median of its round-by-
// round ratios (Wine over Linux) is within the spread both tools report for it: the larger of their
// median spreads (the report's spread of a row's repetitions, the same rule for both), and never
// tighter than 5 %. Beside each: Linux against itself from one round to the next, the machine's own
// variation. The machine's load (/proc/loadavg) is printed with every round.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/prctl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    return QString::fromLatin1(file.readLine()).section(u' ', 0, 2);
}

struct Run
{
    bool ok = false;
    QJsonObject report;
    double seconds = 0;
    QString error;
};

Run runReport(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
              bool hugePages = true)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Inherited by what the child runs; refused only by kernels before 3.15.
    if (!hugePages)
        process.setChildProcessModifier([] { ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); });
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        run.error = u"did not end within 10 minutes"_s;
        return run;
    }
    run.seconds = double(timer.elapsed()) / 1000;
    const QByteArray out = process.readAllStandardOutput();
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(out, &parsed);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !document.isObject()) {
        run.error = u"status %1: %2"_s.arg(process.exitCode())
                        .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return run;
    }
    run.report = document.object();
    run.ok = true;
    return run;
}

struct Row
{
    QString level;  // "L1" ... "memory"
    QString team;   // "one_thread" or "all_threads"
    QString figure; // "read" ... "latency"
};

QString key(const Row &row)
{
    return row.level + u' ' + (row.team == u"one_thread"_s ? u"1"_s : u"all"_s) + u' ' + row.figure;
}

// The figure and its reported spread in `report`; NaN when the report has none.
std::pair<double, double> figureOf(const QJsonObject &report, const Row &row)
{
    for (const QJsonValue &value : report.value(u"levels"_s).toArray()) {
        const QJsonObject level = value.toObject();
        if (level.value(u"level"_s).toString() != row.level)
            continue;
        const QJsonObject team = level.value(row.team).toObject();
        const QString name = row.figure == u"latency"_s ? u"latency_ns"_s : row.figure + u"_mb_per_s"_s;
        const QJsonValue figure = team.value(name), spread = team.value(row.figure + u"_spread_percent"_s);
        if (!figure.isDouble() || figure.toDouble() <= 0)
            return {NAN, NAN};
        return {figure.toDouble(), spread.toDouble()};
    }
    return {NAN, NAN};
}

// The size each level was measured at, per thread: "L1 24 KiB, L2 512 KiB, L3 4096 KiB".
QString levelSizes(const QJsonObject &report)
{
    QStringList sizes;
    for (const QJsonValue &value : report.value(u"levels"_s).toArray()) {
        const QJsonObject level = value.toObject();
        if (level.value(u"level"_s).toString() != u"memory"_s)
            sizes << u"%1 %2 KiB"_s.arg(level.value(u"level"_s).toString())
                         .arg(qint64(level.value(u"size_per_thread_bytes"_s).toDouble()) / 1024);
    }
    return sizes.join(u", "_s);
}

struct Series
{
    std::vector<double> native, wine, linuxSpread, wineSpread, ratio, linuxSelf;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int rounds = 7;
    bool linuxHugePages = false;
    QString exe = QStringLiteral(MEMASSESS_EXE_PATH);
    const QStringList arguments = application.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == u"--exe"_s && i + 1 < arguments.size())
            exe = arguments[++i];
        else if (arguments[i] == u"--linux-huge-pages"_s)
            linuxHugePages = true;
        else if (arguments[i].toInt() > 0)
            rounds = arguments[i].toInt();
        else {
            std::fprintf(stderr, "usage: perf_wine_agreement [rounds] [--exe PATH] [--linux-huge-pages]\n");
            return 2;
        }
    }
    if (!QFileInfo(exe).isFile()) {
        std::fprintf(stderr,
                     "perf_wine_agreement: %s not found: build it first "
                     "(cmake --preset windows && cmake --build --preset windows --target memassess)\n",
                     qPrintable(exe));
        return 1;
    }
    const QString linuxProgram = QStringLiteral(MEMASSESS_PATH);
    const QString wineRun = QStringLiteral(WINE_RUN_PATH);
    const QString prefix = QStringLiteral(WINE_PREFIX_PATH);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    std::vector<Row> rows;
    const QStringList figures{u"read"_s, u"write"_s, u"write_nt"_s, u"copy"_s, u"copy_nt"_s, u"latency"_s};
    for (const QString &level : {u"L1"_s, u"L2"_s, u"L3"_s, u"memory"_s}) {
        for (const QString &figure : figures)
            rows.push_back({level, u"one_thread"_s, figure});
    }
    for (const QString &figure : figures)
        rows.push_back({u"memory"_s, u"all_threads"_s, figure});

    std::printf("memassess report on Linux (%s)\n against memassess.exe report under Wine (%s),\n"
                " %d rounds alternating, the first of each pair changing from round to round;\n"
                " the Linux program %s transparent huge pages\n",
                qPrintable(linuxProgram), qPrintable(exe), rounds, linuxHugePages ? "with" : "without");
    std::map<QString, Series> series;
    std::vector<double> linuxSeconds, wineSeconds;
    QJsonObject previousLinux;
    int disturbedLinux = 0, disturbedWine = 0;
    QString wineKernel, winePages;
    int linuxOnHugePages = 0;
    for (int round = 1; round <= rounds; ++round) {
        Run onLinux, underWine;
        const bool linuxFirst = round % 2 == 1;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == linuxFirst)
                onLinux = runReport(linuxProgram, {u"report"_s, u"--json"_s}, environment, linuxHugePages);
            else
                underWine = runReport(wineRun, {prefix, exe, u"report"_s, u"--json"_s}, environment);
        }
        std::printf("round %d (%s first), load %s: Linux %s, Wine %s\n", round, linuxFirst ? "Linux" : "Wine",
                    qPrintable(loadAverage()),
                    onLinux.ok ? qPrintable(u"%1 s"_s.arg(onLinux.seconds, 0, 'f', 1))
                               : qPrintable(onLinux.error),
                    underWine.ok ? qPrintable(u"%1 s"_s.arg(underWine.seconds, 0, 'f', 1))
                                 : qPrintable(underWine.error));
        if (onLinux.ok && underWine.ok) {
            const QString linuxSizes = levelSizes(onLinux.report), wineSizes = levelSizes(underWine.report);
            if (linuxSizes == wineSizes)
                std::printf("  levels at %s for both\n", qPrintable(linuxSizes));
            else
                std::printf("  levels at %s on Linux, %s under Wine\n", qPrintable(linuxSizes),
                            qPrintable(wineSizes));
        }
        std::fflush(stdout);
        if (!onLinux.ok || !underWine.ok)
            continue;
        linuxSeconds.push_back(onLinux.seconds);
        wineSeconds.push_back(underWine.seconds);
        disturbedLinux += onLinux.report.value(u"disturbed"_s).toBool();
        disturbedWine += underWine.report.value(u"disturbed"_s).toBool();
        linuxOnHugePages += onLinux.report.value(u"huge_pages"_s).toBool();
        wineKernel = underWine.report.value(u"machine"_s).toObject().value(u"kernel"_s).toString();
        winePages = underWine.report.value(u"huge_pages"_s).toBool()
                        ? u"large pages"_s
                        : u"not on large pages: "_s + underWine.report.value(u"huge_pages_note"_s).toString();
        for (const Row &row : rows) {
            const auto [linuxFigure, linuxSpread] = figureOf(onLinux.report, row);
            const auto [wineFigure, wineSpread] = figureOf(underWine.report, row);
            Series &s = series[key(row)];
            if (std::isnan(linuxFigure) || std::isnan(wineFigure))
                continue;
            s.native.push_back(linuxFigure);
            s.wine.push_back(wineFigure);
            s.linuxSpread.push_back(linuxSpread);
            s.wineSpread.push_back(wineSpread);
            s.ratio.push_back(wineFigure / linuxFigure);
            if (!previousLinux.isEmpty()) {
                const double before = figureOf(previousLinux, row).first;
                if (!std::isnan(before))
                    s.linuxSelf.push_back(linuxFigure / before);
            }
        }
        previousLinux = onLinux.report;
    }
    // Wine's server for the prefix ends a moment after its last program: waited for, so that none
    // is left running.
    QProcessEnvironment serverEnvironment = environment;
    serverEnvironment.insert(u"WINEPREFIX"_s, prefix);
    QProcess server;
    server.setProcessEnvironment(serverEnvironment);
    server.start(u"wineserver"_s, {u"-w"_s});
    server.waitForFinished(60000);
    if (linuxSeconds.empty()) {
        std::printf("no round gave both reports\n");
        return 1;
    }
    std::printf("\nWine: %s; buffers %s\nLinux: buffers on huge pages in %d of %zu rounds\n",
                qPrintable(wineKernel), qPrintable(winePages), linuxOnHugePages, linuxSeconds.size());
    std::printf(
        "run time, median: Linux %.1f s, Wine %.1f s (Wine's start included); disturbed runs: Linux %d, "
        "Wine %d of %zu\n",
        median(linuxSeconds), median(wineSeconds), disturbedLinux, disturbedWine, linuxSeconds.size());
    std::printf(
        "\nMB/s (2^20 bytes) or ns, medians over the rounds; ratio Wine/Linux, its median and range;\n"
        "spread: the report's own, median; bound: the larger spread, at least 5 %%; Linux/Linux: "
        "one round over the last;\nL rounds: how far Linux's own figure ranged over the rounds, over its "
        "median\n\n");
    std::printf("%-22s %11s %11s %7s %11s %8s %8s %7s %7s %8s %s\n", "row", "Linux", "Wine", "ratio", "range",
                "spread L", "spread W", "bound", "Lin/Lin", "L rounds", "");
    int agreeing = 0, judged = 0;
    for (const Row &row : rows) {
        const Series &s = series[key(row)];
        if (s.ratio.empty()) {
            std::printf("%-22s %11s\n", qPrintable(key(row)), "none");
            continue;
        }
        const double ratio = median(s.ratio);
        const double bound = std::max({5.0, median(s.linuxSpread), median(s.wineSpread)});
        const bool agrees = std::abs(ratio - 1) * 100 <= bound;
        const auto [low, high] = std::minmax_element(s.ratio.begin(), s.ratio.end());
        char range[32];
        std::snprintf(range, sizeof range, "%.2f-%.2f", *low, *high);
        const double self = median(s.linuxSelf);
        const auto [fewest, most] = std::minmax_element(s.native.begin(), s.native.end());
        const double swing = 100 * (*most - *fewest) / median(s.native);
        std::printf("%-22s %11.2f %11.2f %7.3f %11s %7.1f%% %7.1f%% %6.1f%% %7.3f %7.0f%% %s\n",
                    qPrintable(key(row)), median(s.native), median(s.wine), ratio, range,
                    median(s.linuxSpread), median(s.wineSpread), bound, self, swing,
                    agrees ? "agrees" : "DIFFERS");
        ++judged;
        agreeing += agrees;
    }
    std::printf("\n%d of %d rows agree\n", agreeing, judged);
    return agreeing == judged ? 0 : 3;
}
