// How far each figure of a memory report can be trusted, and what the report window says about a
// run beyond its figures: the spread of every figure, the rows that cannot be right, the change
// between two runs in words, names that tell runs apart, a run's progress from its own plan, the
// tool's reason for a disturbed run in the user's language, and curve colours that read on the
// plot's background. Plain functions, so that all of it is tested without a window.
#pragma once

#include "assessment/memoryreport.h"
#include "assessment/reportexport.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The tool's own bound: a figure whose repetitions spread by more than this many percent of their
// median is not trusted, and a run with such a headline figure is disturbed.
inline constexpr double SpreadBoundPercent = 25;
// The contrast a curve needs against the plot's background to be seen (WCAG's rule for graphics).
inline constexpr double GraphicContrast = 3.0;

// The spreads the tool measured beside each figure, in percent of the figure, in the figures' own
// shape; absent where the document has none (older reports) or where its value is not a finite
// number from 0 to 10^6.
using FigureSpreads = ReportFigures;

struct ReportSpreads
{
    std::optional<double> memoryPerformance;
    QHash<QString, FigureSpreads> oneThread;  // by level ("L1" ... "memory")
    QHash<QString, FigureSpreads> allThreads; // by level
    QMap<int, std::pair<std::optional<double>, std::optional<double>>> scaling;  // threads: read, copy NT
    QMap<qint64, std::pair<std::optional<double>, std::optional<double>>> sweep; // size: read, latency
    QHash<QString, double> stream; // STREAM's kernels ("copy", "scale", "add", "triad"), schema 2
};

// The spreads of `report`, read from the document as the tool wrote it.
ReportSpreads spreadsOf(const MemoryReport &report);
std::optional<double> spreadOf(const FigureSpreads &spreads, ReportFigure figure);
// Whether a figure with this spread is past SpreadBoundPercent (false when the spread is unknown).
bool pastBound(std::optional<double> spread);
// "± 1.1 %" in `locale`: one decimal below 10 %, none above.
QString spreadText(double spread, const QLocale &locale);

// A figure measured with all threads that is slower than the same figure with one thread, by more
// than the two figures' spreads allow: the threads cannot have been running alone.
struct Implausibility
{
    QString level;
    ReportFigure figure = ReportFigure::Read;
    double oneThread = 0;
    double allThreads = 0;
};
QList<Implausibility> implausibleFigures(const MemoryReport &report);
// The reason for one level's row, translated: "With 2 threads slower than with 1 thread (read,
// copy): ...".
QString implausibleReason(const QList<ReportFigure> &figures, int threads);

// The change from a comparison's first run to its second, in percent of the first.
struct Change
{
    double percent = 0;
    bool better = false;       // higher bandwidth, or lower latency
    bool withinSpread = false; // the two runs' ranges (each figure ± half its spread) overlap
};
std::optional<Change> changeOf(const ComparisonRow &row);
// The change in words, translated: "+94 % faster", "-12 % slower", "latency 12 % higher: worse",
// "latency 5 % lower: better", "no change"; empty when there is nothing to compare.
QString changeInWords(const ComparisonRow &row, const QLocale &locale);

// Names for runs that differ wherever the runs' dates do: the locale's short date and time; a name
// two runs share gets the seconds, and one still shared a number, "(2)", in the runs' order.
QStringList uniqueRunNames(const QList<QDateTime> &dates, const QLocale &locale);

// The tool's one line of English for a disturbed run, in the user's language where the line has a
// form this program knows; otherwise as it is.
QString translatedDisturbedReason(const QString &reason);
// The reason, in English as the tool gives its own, that this program keeps with a run its own work
// (a benchmark of the main window) disturbed; translatedDisturbedReason translates it.
QString ownWorkReason();

// A run's progress from the tool's own plan. The tool's fraction counts the planned seconds of the
// steps done, the time its start took included, so the fraction and the time it was reached give
// the whole run's planned length; in between two steps the bar moves on with the clock.
class ProgressPlan
{
public:
    // At the run's start, `now` in milliseconds of any steady clock.
    void start(qint64 now);
    // The tool has reached `fraction` (0 to 1) at `now`.
    void step(double fraction, qint64 now);
    // No step has said how far the run is yet (the tool is finding the caches).
    bool indefinite() const { return m_fraction <= 0; }
    // How far the run is at `now`, from 0 to 1: never back, and below 1 until the tool says so.
    double fractionAt(qint64 now);
    // The whole seconds the plan still has at `now`; absent while indefinite or past the plan.
    std::optional<int> secondsLeftAt(qint64 now) const;

private:
    qint64 m_start = 0;
    double m_fraction = 0; // the tool's last fraction
    qint64 m_at = 0;       // when it came
    double m_shown = 0;
};

// The colour of the `index`th curve (0 to 3, and on): a hue of its own, darkened or lightened until
// it reaches GraphicContrast against `background`.
QColor seriesColour(int index, const QColor &background);
