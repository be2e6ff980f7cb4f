#include "assessment/reportexport.h"

#include "core/savefile.h"

#include <QJsonDocument>
#include <QStringList>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QStringList LevelOrder{u"L1"_s, u"L2"_s, u"L3"_s, u"memory"_s};

const ReportLevel *findLevel(const MemoryReport &report, const QString &level)
{
    for (const ReportLevel &each : report.levels)
        if (each.level == level)
            return &each;
    return nullptr;
}

std::optional<double> ratioOf(std::optional<double> first, std::optional<double> second)
{
    if (!first || !second || *first <= 0)
        return std::nullopt;
    return *second / *first;
}

QString csvNumber(std::optional<double> value)
{
    return value ? QString::number(*value, 'g', 12) : QString();
}

QString csvText(QString text)
{
    if (!text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front()))
        text.prepend(u'\'');
    return u'"' + text.replace(u'"', u"\"\""_s) + u'"';
}

QString csvLine(const QStringList &cells)
{
    return cells.join(u',') + u"\r\n"_s;
}

} // namespace

std::optional<double> figureOf(const ReportFigures &figures, ReportFigure figure)
{
    switch (figure) {
    case ReportFigure::Read:
        return figures.read;
    case ReportFigure::Write:
        return figures.write;
    case ReportFigure::Copy:
        return figures.copy;
    case ReportFigure::Latency:
        return figures.latency;
    }
    return std::nullopt;
}

QList<ComparisonRow> compareReports(const MemoryReport &first, const MemoryReport &second)
{
    QList<ComparisonRow> rows;
    rows.append({{},
                 false,
                 ReportFigure::Read,
                 first.memoryPerformance,
                 second.memoryPerformance,
                 ratioOf(first.memoryPerformance, second.memoryPerformance)});
    for (const QString &level : LevelOrder) {
        const ReportLevel *a = findLevel(first, level);
        const ReportLevel *b = findLevel(second, level);
        if (!a && !b)
            continue;
        for (const bool all : {false, true}) {
            for (const ReportFigure figure : ShownFigures) {
                const auto of = [&](const ReportLevel *l) -> std::optional<double> {
                    return l ? figureOf(all ? l->allThreads : l->oneThread, figure) : std::nullopt;
                };
                rows.append({level, all, figure, of(a), of(b), ratioOf(of(a), of(b))});
            }
        }
    }
    return rows;
}

QByteArray reportJson(const MemoryReport &report)
{
    return QJsonDocument(report.document).toJson(QJsonDocument::Indented);
}

QString reportCsv(const MemoryReport &report)
{
    QString csv = csvLine({u"key"_s, u"value"_s});
    const auto keyValue = [&](const QString &key, const QString &value) { csv += csvLine({key, value}); };
    keyValue(u"date"_s, csvText(report.dateText));
    keyValue(u"tool_version"_s, csvText(report.toolVersion));
    keyValue(u"cpu_model"_s, csvText(report.machine.cpuModel));
    keyValue(u"cores"_s, QString::number(report.machine.cores));
    keyValue(u"threads"_s, QString::number(report.machine.threads));
    keyValue(u"memory_bytes"_s, QString::number(report.machine.memoryBytes));
    keyValue(u"kernel"_s, csvText(report.machine.kernel));
    keyValue(u"simd"_s, csvText(report.simd));
    keyValue(u"l1d_bytes_reported"_s, QString::number(report.reported.l1d));
    keyValue(u"l2_bytes_reported"_s, QString::number(report.reported.l2));
    keyValue(u"l3_bytes_reported"_s, QString::number(report.reported.l3));
    keyValue(u"l1d_bytes_found"_s, QString::number(report.found.l1d));
    keyValue(u"l2_bytes_found"_s, QString::number(report.found.l2));
    keyValue(u"l3_bytes_found"_s, QString::number(report.found.l3));
    keyValue(u"l3_in_part_bytes_found"_s, QString::number(report.found.l3InPart));
    keyValue(u"memory_performance_mb_per_s"_s, csvNumber(report.memoryPerformance));
    keyValue(u"disturbed"_s, report.disturbed ? u"true"_s : u"false"_s);

    csv += u"\r\n"_s + csvLine({u"level"_s, u"threads"_s, u"size_per_thread_bytes"_s, u"read_mb_per_s"_s,
                                u"write_mb_per_s"_s, u"write_nt_mb_per_s"_s, u"copy_mb_per_s"_s,
                                u"copy_nt_mb_per_s"_s, u"latency_ns"_s});
    for (const ReportLevel &level : report.levels) {
        for (const bool all : {false, true}) {
            const ReportFigures &f = all ? level.allThreads : level.oneThread;
            csv +=
                csvLine({level.level, QString::number(all ? report.threads : 1),
                         QString::number(level.sizePerThreadBytes), csvNumber(f.read), csvNumber(f.write),
                         csvNumber(f.writeNt), csvNumber(f.copy), csvNumber(f.copyNt), csvNumber(f.latency)});
        }
    }

    csv += u"\r\n"_s + csvLine({u"threads"_s, u"read_mb_per_s"_s, u"copy_nt_mb_per_s"_s});
    for (const ScalingRow &row : report.scaling)
        csv += csvLine({QString::number(row.threads), csvNumber(row.read), csvNumber(row.copyNt)});

    csv += u"\r\n"_s + csvLine({u"size_bytes"_s, u"read_mb_per_s"_s, u"latency_ns"_s});
    for (const SweepPoint &point : report.sweep)
        csv += csvLine({QString::number(point.sizeBytes), csvNumber(point.read), csvNumber(point.latency)});
    return csv;
}

QString proposedReportFileName(const MemoryReport &report, const QString &suffix)
{
    const QString stamp = report.date.isValid() ? report.date.toString(u"yyyy-MM-dd-HHmm"_s) : u"undated"_s;
    return u"memory-report-"_s + stamp + u'.' + suffix;
}

void saveReportFile(const QString &path, const QByteArray &bytes)
{
    QString reason;
    if (!saveWholeFile(path, bytes, &reason))
        throw std::runtime_error((path + u": "_s + reason).toStdString());
}
