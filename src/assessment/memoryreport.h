// The memory report that `memassess report --json` prints, read into figures the window can show,
// and the progress events the tool writes on its error stream while it measures.
//
// The document (schemas 1 and 2; 2 adds the footprint, latency under load and STREAM's figures):
// every figure's name ends in its unit, a figure that was not measured is
// absent, unknown keys are ignored. The reader trusts nothing: each figure must be a finite number
// in a range a machine can reach, each list is bounded, and a document that breaks a rule is refused
// whole with a message naming the key, so that a damaged report is never shown or kept in part.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// The newest schema this program reads (it reads every older one too); a newer one is refused as
// such.
inline constexpr int MemoryReportSchema = 2;
// The largest report document the program reads, in bytes.
inline constexpr qsizetype MemoryReportMaxBytes = 4 * 1024 * 1024;
// The most levels, thread-scaling rows and sweep points a report has; a running report's progress
// events are held to the same.
inline constexpr qsizetype MemoryReportMaxLevels = 8;
inline constexpr qsizetype MemoryReportMaxScalingRows = 4096;
inline constexpr qsizetype MemoryReportMaxSweepPoints = 4096;

// A report that cannot be read. what() is one line of English naming the fault.
class ReportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A report of a schema newer than MemoryReportSchema.
class NewerReportError : public ReportError
{
public:
    explicit NewerReportError(int schema);
    int schema() const { return m_schema; }

private:
    int m_schema;
};

// One level's figures, with one thread or with all: bandwidth in MB/s (MB as the document's
// megabyte_bytes counts it), latency in ns.
struct ReportFigures
{
    std::optional<double> read;
    std::optional<double> write;
    std::optional<double> writeNt;
    std::optional<double> copy;
    std::optional<double> copyNt;
    std::optional<double> latency;
};

struct ReportLevel
{
    QString level; // "L1", "L2", "L3" or "memory"
    qint64 sizePerThreadBytes = 0;
    qint64 oneThreadSizeBytes = 0; // memory, schema 2: the one thread's, the whole footprint; else 0
    ReportFigures oneThread;
    ReportFigures allThreads;
};

struct ScalingRow
{
    int threads = 0;
    std::optional<double> read;   // MB/s
    std::optional<double> copyNt; // MB/s
};

struct SweepPoint
{
    qint64 sizeBytes = 0;
    std::optional<double> read;    // MB/s
    std::optional<double> latency; // ns
};

// One point of the latency under load: one thread's latency while the other threads read memory.
struct LoadedPoint
{
    bool othersIdle = false;
    std::optional<double> othersRead; // MB/s, all the other threads together
    std::optional<double> latency;    // ns
};

// STREAM's figures: the best rate of each kernel, in MB/s as the document's megabyte_bytes counts
// it and in MB of 10^6 bytes, as STREAM prints it.
struct StreamFigures
{
    qint64 arrayElements = 0;
    int threads = 0;
    int iterations = 0;
    bool validates = false;
    struct Kernel
    {
        std::optional<double> rate;        // MB/s
        std::optional<double> decimalRate; // MB/s of 10^6 bytes
    };
    Kernel copy, scale, add, triad;
};

struct CacheSizes
{
    qint64 l1d = 0; // bytes; 0 when unknown or not found
    qint64 l2 = 0;
    qint64 l3 = 0;
    // Found only: the size past the L3 served that the cache still held most of (0: none); older
    // reports leave it out.
    qint64 l3InPart = 0;
};

struct MachineInfo
{
    QString cpuModel;
    int cores = 0;
    int threads = 0;
    int usableCpus = 0;
    qint64 memoryBytes = 0;
    QString kernel;
};

struct MemoryReport
{
    int schemaVersion = MemoryReportSchema;
    QDateTime date;   // with the offset the tool gave
    QString dateText; // as the tool wrote it
    QString toolVersion;
    MachineInfo machine;
    QString cacheSource; // "kernel", "cpu" or "none"
    CacheSizes reported;
    CacheSizes found;
    int threads = 0; // the threads of "all threads"
    QString simd;
    std::optional<double> memoryPerformance; // MB/s, the headline figure
    QString memoryPerformanceRule;
    bool disturbed = false;
    QString disturbedReason;
    QList<ReportLevel> levels;
    QList<ScalingRow> scaling;
    QList<SweepPoint> sweep; // sorted by size
    // Schema 2 (absent from older documents):
    qint64 memoryFootprintBytes = 0; // every thread's memory buffers together; 0 when not given
    QString memoryFootprintRule;
    QList<LoadedPoint> loadedLatency; // from the others idle to all they can, as measured
    std::optional<StreamFigures> stream;
    std::optional<double> runTimeSeconds;

    QJsonObject document; // the document as read, unknown keys included; what history keeps
};

// Reads a report document. Throws NewerReportError for a newer schema and ReportError for anything
// else it cannot read: not JSON, larger than MemoryReportMaxBytes, no schema_version, another
// command's document, a figure that is not a finite number in range, a list too long.
MemoryReport parseMemoryReport(QByteArrayView json);
// The same from a parsed object.
MemoryReport reportFromObject(const QJsonObject &object);

// One line the tool wrote on its error stream while measuring.
struct ProgressEvent
{
    enum class Kind { Step, Level, Scaling, Sweep };
    Kind kind = Kind::Step;
    // Step: how far the run is (0 to 1), and what it measures now.
    double fraction = 0;
    QString stage; // "probe", "level", "scaling", "sweep" or one this program does not know
    QString level;
    int threads = 0;
    qint64 sizeBytes = 0;
    // Level, Scaling, Sweep: the finished piece.
    ReportLevel finishedLevel;
    ScalingRow scalingRow;
    SweepPoint sweepPoint;
};

// The event on `line`, or nothing for a line that is not a progress event this program knows (an
// error message, an unknown event, a malformed or out-of-range one).
std::optional<ProgressEvent> parseProgressLine(QByteArrayView line);
