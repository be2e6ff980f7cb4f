/*
 * Reads a JSON report document, or one progress line, into plain structs and checks each value on
 * the way. A document passes parseObject for size and syntax, then reportFromObject, which settles
 * the schema version before it reads any other field. The small readers give a missing key as
 * absent, zero, false or empty, and answer a value of the wrong type or range with a ReportError
 * that names the key's path. That exception abandons the half-filled report, so a caller gets a
 * whole report or none. parseProgressLine uses the same readers but turns the exception into "no
 * event".
 */
#include "assessment/memoryreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Bounds that no real machine reaches, so that a figure beyond them is a broken document rather
// than a fast computer: a petabyte per second, a second per access, a pebibyte of cache.
constexpr double MaxBandwidth = 1e9;
constexpr double MaxLatency = 1e9;
// 2^60 is exact as a double and fits a qint64, so the conversion in whole() cannot overflow for a
// figure that passed this bound.
constexpr double MaxBytes = double(qint64(1) << 60);
// Small enough for an int: the casts of whole() to int below rely on this bound. STREAM's
// iteration count is held to it as well.
constexpr double MaxThreads = 1 << 20;
constexpr double MaxSeconds = 1e7;
constexpr qsizetype MaxLevels = MemoryReportMaxLevels;
constexpr qsizetype MaxScalingRows = MemoryReportMaxScalingRows;
constexpr qsizetype MaxSweepPoints = MemoryReportMaxSweepPoints;
constexpr qsizetype MaxLoadedPoints = 4096;
constexpr qsizetype MaxTextLength = 4096;

// Never returns, so the readers can go on after a failed check without an else branch. `where` is
// the full path of the key, as in "machine.cores: not a whole number".
[[noreturn]] void refuse(const QString &where, const char *what)
{
    throw ReportError((where + u": "_s + QLatin1StringView(what)).toStdString());
}

// The path of `key` for a message. An empty `where` stands for the top level: "date" stays "date",
// while "caches.found" and "l2_bytes" give "caches.found.l2_bytes".
QString at(const QString &where, const QString &key)
{
    return where.isEmpty() ? key : where + u'.' + key;
}

// The number under `key`, absent when the key is; refused when it is anything but a finite number
// within [0, max].
std::optional<double> number(const QJsonObject &object, const QString &where, const QString &key, double max)
{
    const QJsonValue value = object.value(key);
    // Only a missing key is undefined. A key that is there with a JSON null goes on to the next
    // check and is refused.
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isDouble())
        refuse(at(where, key), "not a number");
    const double figure = value.toDouble();
    // The finite test has to be there for NaN, which compares false with both bounds and would
    // otherwise pass.
    if (!std::isfinite(figure) || figure < 0 || figure > max)
        refuse(at(where, key), "out of range");
    return figure;
}

// A whole number under `key`, or 0 when the key is missing, so the caller cannot tell a missing
// key from a zero. The value is judged and not its spelling: 4.0 passes as 4, 4.5 is refused.
qint64 whole(const QJsonObject &object, const QString &where, const QString &key, double max)
{
    const std::optional<double> figure = number(object, where, key, max);
    if (!figure)
        return 0;
    if (*figure != std::floor(*figure))
        refuse(at(where, key), "not a whole number");
    return qint64(*figure);
}

// A missing key gives an empty text and is no fault here. Callers that need the text, such as
// level() and the "command" check, refuse the empty one themselves.
QString text(const QJsonObject &object, const QString &where, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isString())
        refuse(at(where, key), "not a text");
    const QString result = value.toString();
    if (result.size() > MaxTextLength)
        refuse(at(where, key), "too long");
    return result;
}

// A missing object comes back empty, and in an empty object every key is missing too. A section
// that is left out therefore ends in default values without a check in each caller.
QJsonObject object(const QJsonObject &parent, const QString &where, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isObject())
        refuse(at(where, key), "not an object");
    return value.toObject();
}

// Takes no `where`, because the lists it reads stand at the top level, where the key is the whole
// path. The length is checked before an element is read.
QJsonArray array(const QJsonObject &parent, const QString &key, qsizetype max)
{
    const QJsonValue value = parent.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        refuse(key, "not a list");
    const QJsonArray list = value.toArray();
    if (list.size() > max)
        refuse(key, "too many entries");
    return list;
}

// The six figures are independent: each one that is missing stays absent, and with the whole
// object missing all six do.
ReportFigures figures(const QJsonObject &parent, const QString &where, const QString &key)
{
    const QJsonObject o = object(parent, where, key);
    const QString w = at(where, key);
    ReportFigures f;
    f.read = number(o, w, u"read_mb_per_s"_s, MaxBandwidth);
    f.write = number(o, w, u"write_mb_per_s"_s, MaxBandwidth);
    f.writeNt = number(o, w, u"write_nt_mb_per_s"_s, MaxBandwidth);
    f.copy = number(o, w, u"copy_mb_per_s"_s, MaxBandwidth);
    f.copyNt = number(o, w, u"copy_nt_mb_per_s"_s, MaxBandwidth);
    f.latency = number(o, w, u"latency_ns"_s, MaxLatency);
    return f;
}

// Serves both the report's list, with an empty `where`, and the "level" progress event.
ReportLevel level(const QJsonObject &o, const QString &where)
{
    ReportLevel l;
    l.level = text(o, where, u"level"_s);
    static const QStringList known{u"L1"_s, u"L2"_s, u"L3"_s, u"memory"_s};
    // The match is exact, including letter case. A missing name arrives as an empty text and is
    // refused here too.
    if (!known.contains(l.level))
        refuse(at(where, u"level"_s), "not a known level");
    l.sizePerThreadBytes = whole(o, where, u"size_per_thread_bytes"_s, MaxBytes);
    l.oneThreadSizeBytes = whole(o, where, u"one_thread_size_bytes"_s, MaxBytes);
    l.oneThread = figures(o, where, u"one_thread"_s);
    l.allThreads = figures(o, where, u"all_threads"_s);
    return l;
}

ScalingRow scalingRow(const QJsonObject &o, const QString &where)
{
    ScalingRow row;
    row.threads = int(whole(o, where, u"threads"_s, MaxThreads));
    row.read = number(o, where, u"read_mb_per_s"_s, MaxBandwidth);
    row.copyNt = number(o, where, u"copy_nt_mb_per_s"_s, MaxBandwidth);
    return row;
}

SweepPoint sweepPoint(const QJsonObject &o, const QString &where)
{
    SweepPoint point;
    point.sizeBytes = whole(o, where, u"size_bytes"_s, MaxBytes);
    // whole() gives 0 for a missing key, so this one test covers both cases; a negative size was
    // already refused in number().
    if (point.sizeBytes <= 0)
        refuse(at(where, u"size_bytes"_s), "missing or zero");
    point.read = number(o, where, u"read_mb_per_s"_s, MaxBandwidth);
    point.latency = number(o, where, u"latency_ns"_s, MaxLatency);
    return point;
}

bool flag(const QJsonObject &o, const QString &where, const QString &key)
{
    const QJsonValue value = o.value(key);
    if (!value.isUndefined() && !value.isBool())
        refuse(at(where, key), "not true or false");
    // An undefined value converts to false, so a missing flag reads as not set.
    return value.toBool();
}

LoadedPoint loadedPoint(const QJsonObject &o, const QString &where)
{
    LoadedPoint point;
    point.othersIdle = flag(o, where, u"others_idle"_s);
    point.othersRead = number(o, where, u"others_read_mb_per_s"_s, MaxBandwidth);
    point.latency = number(o, where, u"latency_ns"_s, MaxLatency);
    return point;
}

std::optional<StreamFigures> streamFigures(const QJsonObject &parent)
{
    // Tested before object(), which would turn a missing key into an empty object: a report
    // without the section gives nothing, one with an empty section gives StreamFigures without
    // rates.
    if (parent.value(u"stream"_s).isUndefined())
        return std::nullopt;
    const QJsonObject o = object(parent, {}, u"stream"_s);
    const QString w = u"stream"_s;
    StreamFigures s;
    s.arrayElements = whole(o, w, u"array_elements"_s, MaxBytes);
    s.threads = int(whole(o, w, u"threads"_s, MaxThreads));
    s.iterations = int(whole(o, w, u"iterations"_s, MaxThreads));
    s.validates = flag(o, w, u"validates"_s);
    // Builds both keys from the kernel's name: "copy" reads "copy_mb_per_s" and
    // "copy_decimal_mb_per_s".
    const auto kernel = [&](const QString &name) {
        return StreamFigures::Kernel{number(o, w, name + u"_mb_per_s"_s, MaxBandwidth),
                                     number(o, w, name + u"_decimal_mb_per_s"_s, MaxBandwidth)};
    };
    s.copy = kernel(u"copy"_s);
    s.scale = kernel(u"scale"_s);
    s.add = kernel(u"add"_s);
    s.triad = kernel(u"triad"_s);
    return s;
}

// `caches` is the nested object already, so "caches" appears here only to complete the path in
// messages.
CacheSizes cacheSizes(const QJsonObject &caches, const QString &key)
{
    const QJsonObject o = object(caches, u"caches"_s, key);
    const QString w = u"caches."_s + key;
    // The values fill CacheSizes by position, so their order must stay that of its fields: l1d,
    // l2, l3, l3InPart.
    return {whole(o, w, u"l1d_bytes"_s, MaxBytes), whole(o, w, u"l2_bytes"_s, MaxBytes),
            whole(o, w, u"l3_bytes"_s, MaxBytes), whole(o, w, u"l3_in_part_bytes"_s, MaxBytes)};
}

MachineInfo machine(const QJsonObject &parent)
{
    const QJsonObject o = object(parent, {}, u"machine"_s);
    const QString w = u"machine"_s;
    MachineInfo m;
    m.cpuModel = text(o, w, u"cpu_model"_s);
    m.cores = int(whole(o, w, u"cores"_s, MaxThreads));
    m.threads = int(whole(o, w, u"threads"_s, MaxThreads));
    m.usableCpus = int(whole(o, w, u"usable_cpus"_s, MaxThreads));
    m.memoryBytes = whole(o, w, u"memory_bytes"_s, MaxBytes);
    m.kernel = text(o, w, u"kernel"_s);
    return m;
}

// Reads each element of the list under `key` with `read`. The element's place goes into the
// message only when it is refused, so that a long list costs no text.
template <typename Read>
void readList(const QJsonObject &parent, const QString &key, qsizetype max, Read read)
{
    const QJsonArray list = array(parent, key, max);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = key + u'[' + QString::number(i) + u']';
        if (!list.at(i).isObject())
            refuse(where, "not an object");
        try {
            read(list.at(i).toObject());
        } catch (const ReportError &error) {
            // The element readers know only the path inside their element; the list's part is put
            // in front here. "one_thread.read_mb_per_s: out of range" in the third level becomes
            // "levels[2].one_thread.read_mb_per_s: out of range".
            throw ReportError((where + u'.' + QString::fromStdString(error.what())).toStdString());
        }
    }
}

// The schema version, checked before anything else so that a newer document is named as such
// rather than as broken.
int schemaVersion(const QJsonObject &o)
{
    const QJsonValue value = o.value(u"schema_version"_s);
    if (value.isUndefined())
        throw ReportError("schema_version: missing; not a report of this tool");
    // The key is known to be there, so `schema` holds a value and can be dereferenced. The bound
    // of 1e6 keeps the conversions to int below in range.
    const std::optional<double> schema = number(o, {}, u"schema_version"_s, 1e6);
    if (*schema != std::floor(*schema) || *schema < 1)
        refuse(u"schema_version"_s, "not a schema version");
    // Comes after the whole-number test, so 2.5 is refused as no schema version, while 3 is
    // reported as a newer one.
    if (*schema > MemoryReportSchema)
        throw NewerReportError(int(*schema));
    return int(*schema);
}

QJsonObject parseObject(QByteArrayView json)
{
    // Checked before the parser runs, so an oversized input costs neither the copy below nor the
    // parse.
    if (json.size() > MemoryReportMaxBytes)
        throw ReportError("the document is larger than 4 MiB");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        throw ReportError(
            (u"not JSON: "_s + error.errorString() + u" at byte "_s + QString::number(error.offset))
                .toStdString());
    if (!document.isObject())
        throw ReportError("not a JSON object");
    return document.object();
}

} // namespace

// Carries the schema number besides the message. Since it derives from ReportError, a caller that
// treats newer reports apart must catch this type first.
NewerReportError::NewerReportError(int schema)
    : ReportError("a report of a newer version (schema " + std::to_string(schema) + ")"), m_schema(schema)
{}

MemoryReport parseMemoryReport(QByteArrayView json)
{
    return reportFromObject(parseObject(json));
}

// Throws at the first rule broken. The version must stay the first thing read: under a newer
// schema the later checks could fail and give a misleading message.
MemoryReport reportFromObject(const QJsonObject &o)
{
    MemoryReport r;
    r.schemaVersion = schemaVersion(o);
    if (text(o, {}, u"command"_s) != u"report"_s)
        refuse(u"command"_s, "not a report document");
    r.dateText = text(o, {}, u"date"_s);
    // Both forms are kept: the text as written and the parsed time. A missing date is an empty
    // text, which does not parse, so the date is required.
    r.date = QDateTime::fromString(r.dateText, Qt::ISODate);
    if (!r.date.isValid())
        refuse(u"date"_s, "not an ISO 8601 date");
    r.toolVersion = text(o, {}, u"tool_version"_s);
    r.machine = machine(o);
    const QJsonObject caches = object(o, {}, u"caches"_s);
    r.cacheSource = text(caches, u"caches"_s, u"source"_s);
    r.reported = cacheSizes(caches, u"reported"_s);
    r.found = cacheSizes(caches, u"found"_s);
    r.threads = int(whole(o, {}, u"threads"_s, MaxThreads));
    r.simd = text(o, {}, u"simd"_s);
    r.memoryPerformance = number(o, {}, u"memory_performance_mb_per_s"_s, MaxBandwidth);
    r.memoryPerformanceRule = text(o, {}, u"memory_performance_rule"_s);
    const QJsonValue disturbed = o.value(u"disturbed"_s);
    if (!disturbed.isUndefined() && !disturbed.isBool())
        refuse(u"disturbed"_s, "not true or false");
    r.disturbed = disturbed.toBool();
    r.memoryFootprintBytes = whole(o, {}, u"memory_footprint_bytes"_s, MaxBytes);
    r.memoryFootprintRule = text(o, {}, u"memory_footprint_rule"_s);
    r.disturbedReason = text(o, {}, u"disturbed_reason"_s);

    readList(o, u"levels"_s, MaxLevels, [&](const QJsonObject &e) { r.levels << level(e, {}); });
    readList(o, u"scaling"_s, MaxScalingRows, [&](const QJsonObject &e) { r.scaling << scalingRow(e, {}); });
    readList(o, u"sweep"_s, MaxSweepPoints, [&](const QJsonObject &e) { r.sweep << sweepPoint(e, {}); });
    // Points may arrive in any order. The stable sort keeps points of equal size in the order of
    // the document.
    std::stable_sort(r.sweep.begin(), r.sweep.end(),
                     [](const SweepPoint &a, const SweepPoint &b) { return a.sizeBytes < b.sizeBytes; });
    readList(o, u"loaded_latency"_s, MaxLoadedPoints,
             [&](const QJsonObject &e) { r.loadedLatency << loadedPoint(e, {}); });
    r.stream = streamFigures(o);
    r.runTimeSeconds = number(o, {}, u"run_time_s"_s, MaxSeconds);
    r.document = o;
    return r;
}

// Lets no ReportError out, so it can be fed each line of the stream as it comes.
std::optional<ProgressEvent> parseProgressLine(QByteArrayView line)
{
    // An event is one short line; anything else (an error message, a flood) is not looked at.
    if (line.size() > 64 * 1024 || !line.trimmed().startsWith('{'))
        return std::nullopt;
    try {
        const QJsonObject o = parseObject(line);
        const QString event = text(o, {}, u"event"_s);
        ProgressEvent e;
        if (event == u"step"_s) {
            e.kind = ProgressEvent::Kind::Step;
            // A missing fraction counts as 0, while one above 1 makes number() throw and drops the
            // whole event.
            e.fraction = number(o, {}, u"fraction"_s, 1).value_or(0);
            e.stage = text(o, {}, u"stage"_s);
            e.level = text(o, {}, u"level"_s);
            e.threads = int(whole(o, {}, u"threads"_s, MaxThreads));
            e.sizeBytes = whole(o, {}, u"size_bytes"_s, MaxBytes);
        } else if (event == u"level"_s) {
            e.kind = ProgressEvent::Kind::Level;
            // Without a "level" object the reader gets an empty one, refuses its missing name, and
            // the line yields no event.
            e.finishedLevel = level(object(o, {}, u"level"_s), u"level"_s);
        } else if (event == u"scaling"_s) {
            e.kind = ProgressEvent::Kind::Scaling;
            e.scalingRow = scalingRow(object(o, {}, u"row"_s), u"row"_s);
        } else if (event == u"sweep"_s) {
            e.kind = ProgressEvent::Kind::Sweep;
            e.sweepPoint = sweepPoint(object(o, {}, u"point"_s), u"point"_s);
        } else {
            return std::nullopt;
        }
        return e;
    } catch (const ReportError &) {
        return std::nullopt;
    }
}
