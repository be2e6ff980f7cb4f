// What memassess prints after the six lines the window reads: the figures with their spread, what
// names the run, the report's tables, as text or as one JSON document; and the report's progress
// events on stderr.
#pragma once

#include "machine.h"
#include "measure.h"

#include <cstddef>
#include <string>
#include <vector>

namespace memassess {

// The JSON documents' layout; counted up when a reader would have to change.
constexpr int SchemaVersion = 2;
// The tool's name in the documents, as it is installed on the path.
constexpr const char *ToolName = "quorvane-memassess";

// The program's version ("1.6", as `quorvane --version` gives it), set by the build.
const char *toolVersion();

// A JSON object built member by member, in order. Numbers that are not finite are left out: a
// figure not measured is absent.
class JsonObject
{
public:
    JsonObject &addText(const std::string &key, const std::string &text);
    JsonObject &addBool(const std::string &key, bool value);
    JsonObject &addCount(const std::string &key, long long value);
    JsonObject &addNumber(const std::string &key, double value, int decimals = 2);
    JsonObject &addObject(const std::string &key, const JsonObject &object);
    JsonObject &addArray(const std::string &key, const std::vector<JsonObject> &items);
    // `other`'s members after these.
    JsonObject &append(const JsonObject &other);

    // On one line.
    std::string compact() const;
    // One member a line, an array's items one a line, each item on one line; ends with a line break.
    std::string document() const;

private:
    struct Member
    {
        std::string key;
        std::string value; // rendered, when not an array
        bool isArray = false;
        std::vector<JsonObject> items = {};
    };
    std::vector<Member> m_members;
};

// `text` with every byte that begins no well-formed UTF-8 character replaced by U+FFFD.
std::string validUtf8(const std::string &text);

// `text` as a JSON string, quotes included: valid UTF-8 whatever `text` holds (see validUtf8).
std::string jsonString(const std::string &text);

// What names a run.
struct RunDescription
{
    std::string command; // "mem" or "report"
    std::string date;    // ISO 8601
    MachineInfo machine;
    Caches reported;                      // as the system reports them
    std::size_t foundL1 = 0, foundL2 = 0; // the sizes the run used for L1 and L2
    L3Found foundL3;                      // the part of L3 found serving this process; served 0: not found
    int threads = 0;                      // workers of "all threads"
    std::string simd;                     // the kernels' instruction set
    bool hugePages = false;               // the buffers are on huge pages
    std::string hugePagesNote;            // why not, where the system could give them ("": nothing to say)
    std::size_t bufferPerWorker = 0;      // both memory buffers of a worker together, with all threads
    std::size_t footprint = 0;            // every worker's memory buffers together
    std::size_t cachesInAll = 0;          // the caches of the CPUs used, which size the footprint
    std::string footprintRule;            // how the footprint is sized, one line of English
    std::string performanceRule;          // how the headline figure is taken, one line of English
};

// `mem`: the figures after the sixth line.
struct MemResult
{
    Rate performance; // the headline figure (its `sustained`)
    Rate read, write, copy;
    double touchSeconds = 0;
    double runSeconds = 0;
    Disturbance disturbance;
};

// One thread count's figures at one size: bandwidth sustained, latency the best repetition's.
struct Figures
{
    Rate read, write, writeNt, copy, copyNt, latency;
};

struct LevelResult
{
    const char *name;
    std::size_t bytes = 0; // per thread; 0 when its cache was not found
    Figures one = {}, all = {};
    // Memory: the one thread's size, the whole footprint (`bytes` is then each thread's with all).
    std::size_t oneThreadBytes = 0;
};

struct ScalingRow
{
    int threads = 0;
    Rate read = {}, copyNt = {}; // sustained
};

struct SweepPoint
{
    std::size_t bytes = 0;
    Rate read = {}, latency = {}; // read sustained, latency the best repetition's
};

struct ReportResult
{
    Rate performance;
    std::vector<LevelResult> levels;
    std::vector<ScalingRow> scaling;
    std::vector<SweepPoint> sweep;
    std::vector<Team::LoadedPoint> loaded; // from the others idle to all they can; empty with one thread
    Team::StreamResult stream;
    double runSeconds = 0;
    Disturbance disturbance;
};

// The elements of the report document, also sent as progress events.
JsonObject levelJson(const LevelResult &level);
JsonObject scalingJson(const ScalingRow &row);
JsonObject sweepJson(const SweepPoint &point);
JsonObject loadedJson(const Team::LoadedPoint &point);
JsonObject streamJson(const Team::StreamResult &stream);

// "<key>", blanks to the figure's column, "<figure with two decimals> MB/s": the line the window reads.
void printFigureLine(const char *key, double figure);

// The text after the six lines the window reads, ending with the run time.
void printMemText(const RunDescription &run, const MemResult &result);
void printReportText(const RunDescription &run, const ReportResult &result);
// The whole document.
void printMemJson(const RunDescription &run, const MemResult &result);
void printReportJson(const RunDescription &run, const ReportResult &result);
// `stream`: STREAM's figures, what names the run, and the run time.
void printStreamText(const RunDescription &run, const Team::StreamResult &stream, double runSeconds);
void printStreamJson(const RunDescription &run, const Team::StreamResult &stream, double runSeconds);

// The report's progress on stderr: one compact JSON object a line, flushed at once; nothing when not
// enabled. The fraction never goes back.
class Progress
{
public:
    enum class Stage { Probe, Level, Scaling, Sweep, Loaded, Stream };

    explicit Progress(bool enabled) : m_enabled(enabled) {}

    // A step begins; `details` adds its level, threads or size.
    void step(double fraction, Stage stage, const JsonObject &details = {});
    void level(const LevelResult &level);
    void scaling(const ScalingRow &row);
    void sweep(const SweepPoint &point);
    void loaded(const std::vector<Team::LoadedPoint> &points);
    void stream(const Team::StreamResult &stream);

private:
    void send(const JsonObject &event);

    bool m_enabled;
    double m_fraction = 0;
};

} // namespace memassess
