// What the memory report window computes without a window: the comparison of two runs and the
// report as JSON and CSV text.
#pragma once

#include "assessment/memoryreport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The figures a level row shows, in the table's column order.
enum class ReportFigure { Read, Write, Copy, Latency };
inline constexpr ReportFigure ShownFigures[] = {ReportFigure::Read, ReportFigure::Write, ReportFigure::Copy,
                                                ReportFigure::Latency};

std::optional<double> figureOf(const ReportFigures &figures, ReportFigure figure);

// One line of a comparison: a level's figure with one thread or with all, in both runs.
struct ComparisonRow
{
    QString level; // "L1", "L2", "L3", "memory"; empty for the headline figure
    bool allThreads = false;
    ReportFigure figure = ReportFigure::Read;
    std::optional<double> first;
    std::optional<double> second;
    // second / first; absent unless both are there and first is above zero. Above 1 is faster for
    // bandwidth and slower for latency.
    std::optional<double> ratio;
};

// The headline figure, then every figure of every level either run has, level by level.
QList<ComparisonRow> compareReports(const MemoryReport &first, const MemoryReport &second);

// The report as the tool wrote it, indented.
QByteArray reportJson(const MemoryReport &report);

// The report as CSV (RFC 4180, CR LF, numbers with a dot): a block of "key,value" lines about the
// run and the machine, then the level table, the thread scaling and the sweep, each block with its
// header line and a blank line between blocks. Texts from the tool are quoted, and one that a
// spreadsheet would take for a formula is prefixed with an apostrophe.
QString reportCsv(const MemoryReport &report);

// The file name proposed for saving: "memory-report-2026-12-17-1605.<suffix>", from the run's date.
QString proposedReportFileName(const MemoryReport &report, const QString &suffix);

// Writes `bytes` to `path` whole (see core/savefile.h): a failed save, a full disk included, leaves
// an existing file as it was.
// Throws std::runtime_error naming the file and the reason.
void saveReportFile(const QString &path, const QByteArray &bytes);
