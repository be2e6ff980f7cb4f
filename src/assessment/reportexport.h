// What the memory report window computes without a window: the comparison of two runs and the
// report as JSON and CSV text.
#pragma once

#include "assessment/memoryreport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The figures a level row shows, in the table's column order.
enum class ReportFigure { Read, Write, WriteNt, Copy, CopyNt, Latency };
inline constexpr ReportFigure ShownFigures[] = {ReportFigure::Read,    ReportFigure::Write,
                                                ReportFigure::WriteNt, ReportFigure::Copy,
                                                ReportFigure::CopyNt,  ReportFigure::Latency};

std::optional<double> figureOf(const ReportFigures &figures, ReportFigure figure);
// The figure's name in the document and the CSV: "read", "write_nt", "latency".
QString figureKey(ReportFigure figure);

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
    // Each run's spread of the figure, in percent.
    std::optional<double> firstSpread;
    std::optional<double> secondSpread;
};

// The headline figure, then every figure of every level either run has, level by level.
QList<ComparisonRow> compareReports(const MemoryReport &first, const MemoryReport &second);

// The report as the tool wrote it, indented.
QByteArray reportJson(const MemoryReport &report);

// The report as one tidy CSV table (RFC 4180, CR LF, numbers with a dot), one row per figure, that a
// spreadsheet or pandas reads as it is: the run's date, CPU, disturbed mark and reason on every row,
// then the part of the report ("headline", "cache", "level", "scaling", "sweep", and in schema 2
// "stream" and "loaded_latency", whose operation names the other threads' reads), the level, the
// threads, the size in bytes, the operation, the value, its unit and its spread in percent. Texts
// from the tool are quoted, and one that a spreadsheet would take for a formula is prefixed with an
// apostrophe.
QString reportCsv(const MemoryReport &report);

// The file name proposed for saving: "memory-report-2026-12-17-160503.<suffix>", from the run's date.
QString proposedReportFileName(const MemoryReport &report, const QString &suffix);

// Writes `bytes` to `path` whole (see core/savefile.h): a failed save, a full disk included, leaves
// an existing file as it was.
// Throws std::runtime_error naming the file and the reason.
void saveReportFile(const QString &path, const QByteArray &bytes);
