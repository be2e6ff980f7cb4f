/*
 * Turns a parsed memory report into rows and text, and writes finished bytes to disk. The
 * comparison and the CSV walk the same list of shown figures and read each value through one
 * lookup, so the two agree on which figures exist and in what order. Spreads are worked out once
 * per report and then looked up by level, thread count, size or kernel name. A figure that was not
 * measured stays an empty optional all the way: an empty side in a comparison, no row in the CSV,
 * not a zero. The functions keep no state between calls, and only the saving one touches the disk.
 */
#include "assessment/reportexport.h"

#include "assessment/reportquality.h"
#include "core/savefile.h"

#include <QJsonDocument>
#include <QStringList>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Both the order and the filter of a comparison: a level whose name is not here gets no row there.
// The CSV does not use it and keeps the report's own order.
const QStringList LevelOrder{u"L1"_s, u"L2"_s, u"L3"_s, u"memory"_s};

// The result points into `report.levels`, so it holds only while that report lives unchanged. Null
// when the run lacks the level; of two entries with one name the first wins.
const ReportLevel *findLevel(const MemoryReport &report, const QString &level)
{
    for (const ReportLevel &each : report.levels)
        if (each.level == level)
            return &each;
    return nullptr;
}

std::optional<double> ratioOf(std::optional<double> first, std::optional<double> second)
{
    // Testing the divisor here keeps infinities and NaN out of the table. 100 then 125 gives 1.25;
    // 0 then 125 gives nothing.
    if (!first || !second || *first <= 0)
        return std::nullopt;
    return *second / *first;
}

QString csvNumber(std::optional<double> value)
{
    // QString::number ignores the user's locale, so a decimal comma can't split the cell. At 12
    // significant digits, 'g' turns to an exponent for values of 1e12 and above. An absent value
    // is an empty cell, which differs from a measured 0.
    return value ? QString::number(*value, 'g', 12) : QString();
}

QString csvText(QString text)
{
    // Only the first character counts, and the apostrophe goes in before the quoting so that it
    // ends up inside the quotes: =1+1 becomes "'=1+1".
    if (!text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front()))
        text.prepend(u'\'');
    // Inner quotes are doubled before the outer ones are added: 8" disk becomes "8"" disk".
    return u'"' + text.replace(u'"', u"\"\""_s) + u'"';
}

// Joins the cells as they are, so a text that may hold a comma, quote or line break must have been
// through csvText first.
QString csvLine(const QStringList &cells)
{
    return cells.join(u',') + u"\r\n"_s;
}

} // namespace

std::optional<double> figureOf(const ReportFigures &figures, ReportFigure figure)
{
    // No default case, so a compiler can warn when a new figure is added to the enum but not here.
    switch (figure) {
    case ReportFigure::Read:
        return figures.read;
    case ReportFigure::Write:
        return figures.write;
    case ReportFigure::WriteNt:
        return figures.writeNt;
    case ReportFigure::Copy:
        return figures.copy;
    case ReportFigure::CopyNt:
        return figures.copyNt;
    case ReportFigure::Latency:
        return figures.latency;
    }
    return std::nullopt;
}

// These words are written into exported files, so changing one breaks whoever reads the operation
// column by name.
QString figureKey(ReportFigure figure)
{
    switch (figure) {
    case ReportFigure::Read:
        return u"read"_s;
    case ReportFigure::Write:
        return u"write"_s;
    case ReportFigure::WriteNt:
        return u"write_nt"_s;
    case ReportFigure::Copy:
        return u"copy"_s;
    case ReportFigure::CopyNt:
        return u"copy_nt"_s;
    case ReportFigure::Latency:
        return u"latency"_s;
    }
    return {};
}

QList<ComparisonRow> compareReports(const MemoryReport &first, const MemoryReport &second)
{
    const ReportSpreads firstSpreads = spreadsOf(first), secondSpreads = spreadsOf(second);
    QList<ComparisonRow> rows;
    // The headline row comes first and is told apart by its empty level; its thread flag and
    // figure are only fillers.
    rows.append({{},
                 false,
                 ReportFigure::Read,
                 first.memoryPerformance,
                 second.memoryPerformance,
                 ratioOf(first.memoryPerformance, second.memoryPerformance),
                 firstSpreads.memoryPerformance,
                 secondSpreads.memoryPerformance});
    for (const QString &level : LevelOrder) {
        const ReportLevel *a = findLevel(first, level);
        const ReportLevel *b = findLevel(second, level);
        // A level in just one run still gets its rows, with the other side and the ratio empty.
        if (!a && !b)
            continue;
        // Twelve rows a level: six figures with one thread, then the same six with all, even where
        // neither run has the value.
        for (const bool all : {false, true}) {
            for (const ReportFigure figure : ShownFigures) {
                const auto of = [&](const ReportLevel *l) -> std::optional<double> {
                    return l ? figureOf(all ? l->allThreads : l->oneThread, figure) : std::nullopt;
                };
                const auto spread = [&](const ReportSpreads &spreads) {
                    return spreadOf((all ? spreads.allThreads : spreads.oneThread).value(level), figure);
                };
                rows.append({level, all, figure, of(a), of(b), ratioOf(of(a), of(b)), spread(firstSpreads),
                             spread(secondSpreads)});
            }
        }
    }
    return rows;
}

QByteArray reportJson(const MemoryReport &report)
{
    // Writes the document kept with the report rather than rebuilding it from the parsed fields,
    // so entries the parser made no use of are not lost.
    return QJsonDocument(report.document).toJson(QJsonDocument::Indented);
}

QString reportCsv(const MemoryReport &report)
{
    // Four cells that open every row; with the eight that `row` adds they must match the twelve
    // header names in number and order.
    const QStringList run{csvText(report.dateText), csvText(report.machine.cpuModel),
                          report.disturbed ? u"true"_s : u"false"_s, csvText(report.disturbedReason)};
    QString csv =
        csvLine({u"date"_s, u"cpu_model"_s, u"disturbed"_s, u"disturbed_reason"_s, u"part"_s, u"level"_s,
                 u"threads"_s, u"size_bytes"_s, u"operation"_s, u"value"_s, u"unit"_s, u"spread_percent"_s});
    // Zero for `threads` or `size` means it does not apply and leaves the cell empty.
    const auto row = [&](const QString &part, const QString &level, int threads, qint64 size,
                         const QString &operation, const QString &value, const QString &unit,
                         std::optional<double> spread) {
        csv += csvLine(run + QStringList{part, level, threads > 0 ? QString::number(threads) : QString(),
                                         size > 0 ? QString::number(size) : QString(), operation, value, unit,
                                         csvNumber(spread)});
    };
    const auto unitOf = [](ReportFigure figure) {
        return figure == ReportFigure::Latency ? u"ns"_s : u"MB/s"_s;
    };
    const ReportSpreads spreads = spreadsOf(report);

    if (report.memoryPerformance)
        row(u"headline"_s, u"memory"_s, report.threads, 0, u"memory_performance"_s,
            csvNumber(report.memoryPerformance), u"MB/s"_s, spreads.memoryPerformance);
    const auto caches = [&](const CacheSizes &sizes, const QString &how) {
        const std::pair<QString, qint64> levels[] = {{u"L1"_s, sizes.l1d},
                                                     {u"L2"_s, sizes.l2},
                                                     {u"L3"_s, sizes.l3},
                                                     {u"L3_in_part"_s, sizes.l3InPart}};
        // A size of zero counts as unknown and gets no row. Reported and found sizes share the
        // part "cache" and differ in the operation column.
        for (const auto &[level, bytes] : levels)
            if (bytes > 0)
                row(u"cache"_s, level, 0, 0, how, QString::number(bytes), u"bytes"_s, std::nullopt);
    };
    caches(report.reported, u"size_reported"_s);
    caches(report.found, u"size_found"_s);
    for (const ReportLevel &level : report.levels) {
        for (const bool all : {false, true}) {
            // One thread is all of them: its figures once.
            if (all && report.threads == 1)
                break;
            const ReportFigures &f = all ? level.allThreads : level.oneThread;
            const FigureSpreads s = (all ? spreads.allThreads : spreads.oneThread).value(level.level);
            // A one-thread row gives the size that thread used if the report has one, else the
            // size per thread. An all-threads row also gives the size per thread, not the total.
            const qint64 size =
                !all && level.oneThreadSizeBytes > 0 ? level.oneThreadSizeBytes : level.sizePerThreadBytes;
            for (const ReportFigure figure : ShownFigures)
                if (const std::optional<double> value = figureOf(f, figure))
                    row(u"level"_s, level.level, all ? report.threads : 1, size, figureKey(figure),
                        csvNumber(value), unitOf(figure), spreadOf(s, figure));
        }
    }
    for (const ScalingRow &each : report.scaling) {
        // Spreads are keyed by thread count, as a pair: the read's first, the non-temporal copy's
        // second.
        const auto s = spreads.scaling.value(each.threads);
        if (each.read)
            row(u"scaling"_s, u"memory"_s, each.threads, 0, u"read"_s, csvNumber(each.read), u"MB/s"_s,
                s.first);
        if (each.copyNt)
            row(u"scaling"_s, u"memory"_s, each.threads, 0, u"copy_nt"_s, csvNumber(each.copyNt), u"MB/s"_s,
                s.second);
    }
    for (const SweepPoint &point : report.sweep) {
        // Keyed by the point's size; here the second of the pair belongs to the latency.
        const auto s = spreads.sweep.value(point.sizeBytes);
        if (point.read)
            row(u"sweep"_s, QString(), 1, point.sizeBytes, u"read"_s, csvNumber(point.read), u"MB/s"_s,
                s.first);
        if (point.latency)
            row(u"sweep"_s, QString(), 1, point.sizeBytes, u"latency"_s, csvNumber(point.latency), u"ns"_s,
                s.second);
    }
    // Schema 2: STREAM's kernels, and the latency under load, each point's row with the bandwidth
    // the other threads read meanwhile in its operation ("latency_with_others_reading_40000_mb_per_s").
    if (report.stream) {
        const std::pair<QString, const StreamFigures::Kernel *> kernels[] = {
            {u"copy"_s, &report.stream->copy},
            {u"scale"_s, &report.stream->scale},
            {u"add"_s, &report.stream->add},
            {u"triad"_s, &report.stream->triad}};
        // Asking contains() first keeps a kernel without a spread at an empty cell, where value()
        // alone would give a spread of 0.
        for (const auto &[name, kernel] : kernels)
            if (kernel->rate)
                row(u"stream"_s, u"memory"_s, report.stream->threads, 0, name, csvNumber(kernel->rate),
                    u"MB/s"_s,
                    spreads.stream.contains(name) ? std::optional<double>(spreads.stream.value(name))
                                                  : std::nullopt);
    }
    // The thread count is 1 because only the thread measuring latency is meant. The others'
    // bandwidth is rounded to a whole number, and idle others give 0.
    for (const LoadedPoint &point : report.loadedLatency)
        if (point.latency)
            row(u"loaded_latency"_s, u"memory"_s, 1, 0,
                u"latency_with_others_reading_"_s +
                    QString::number(point.othersIdle ? 0 : point.othersRead.value_or(0), 'f', 0) +
                    u"_mb_per_s"_s,
                csvNumber(point.latency), u"ns"_s, std::nullopt);
    return csv;
}

QString proposedReportFileName(const MemoryReport &report, const QString &suffix)
{
    // The time has no colons, which Windows forbids in file names. `suffix` comes without its dot,
    // and two runs of the same second get the same name.
    const QString stamp = report.date.isValid() ? report.date.toString(u"yyyy-MM-dd-HHmmss"_s) : u"undated"_s;
    return u"memory-report-"_s + stamp + u'.' + suffix;
}

void saveReportFile(const QString &path, const QByteArray &bytes)
{
    QString reason;
    // The reason is filled in by the failed save, and the path is put before it so that the
    // message stands on its own.
    if (!saveWholeFile(path, bytes, &reason))
        throw std::runtime_error((path + u": "_s + reason).toStdString());
}
