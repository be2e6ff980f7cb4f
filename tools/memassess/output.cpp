/*
 * Turns memory measurements that are already finished into output: readable text or one JSON
 * document on stdout, and progress events on stderr. JsonObject is the base of all the JSON: it
 * keeps keys in the order they were added, with values already rendered as JSON text, and only
 * arrays stay as objects until the whole is written. Small converters make one object per kind of
 * result, and both the final report document and the Progress events use them, so a level or sweep
 * point has the same members in either place. The text printers read the same result structures
 * directly. Progress alone carries state from call to call, the highest fraction sent so far.
 */
#include "output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#ifndef MEMASSESS_VERSION
// Used when the build defines no version. A build that does define it must give a string literal,
// because toolVersion() returns it as a const char pointer.
#define MEMASSESS_VERSION "unknown"
#endif

namespace memassess {

const char *toolVersion()
{
    return MEMASSESS_VERSION;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `bytes` (Unicode's table 3-7: no
// overlong form, no surrogate, nothing above U+10FFFF), or 0 when it is not one.
std::size_t sequenceLength(const unsigned char *bytes, std::size_t left)
{
    // Read before `left` is looked at, so the caller must pass at least one byte; the loop in
    // validUtf8 calls only while `at` is inside the text.
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    // C0 and C1 are left out on purpose: they could only encode values below 0x80, which already
    // have a one-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would encode something under U+0800, which fits in two
        // bytes; after ED one above 9F would give a surrogate, U+D800 to U+DFFF.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The same narrowing for four bytes: F0 followed by less than 90 stays under U+10000 and
        // is overlong, and F4 followed by more than 8F passes U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Reached by a stray continuation byte (80 to BF), by C0 and C1, and by F5 to FF.
        return 0;
    }
    // The length test must come first: it stops the || before bytes[1] is read when the text ends
    // inside a sequence.
    if (left < length || bytes[1] < low || bytes[1] > high)
        return 0;
    // Starts at the third byte, as the second was checked against its own range above. The mask
    // keeps the top two bits, which must be 10 in a continuation byte.
    for (std::size_t i = 2; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

// Copies well-formed sequences unchanged and replaces the rest byte by byte, so valid text comes
// back as it was. The result can be longer than the input, because one bad byte becomes three:
// "A", FF, "B" is 3 bytes in and 5 out. A text cut off after E2 82 ends in two replacement
// characters, one for each byte.
std::string validUtf8(const std::string &text)
{
    std::string valid;
    valid.reserve(text.size());
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the range
    // tests in sequenceLength.
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(bytes + at, text.size() - at);
        if (length == 0) {
            // U+FFFD for each byte that begins no character, as decoders that replace do.
            valid += "\xEF\xBF\xBD";
            // Moves on by a single byte, not by the length the lead byte announced, so a good
            // character right after a broken one survives: E2 followed by "A" gives U+FFFD and
            // then "A".
            ++at;
            continue;
        }
        valid.append(text, at, length);
        at += length;
    }
    return valid;
}

// Returns the text with its surrounding quotes, ready to place in a document; keys and text values
// both go through here. Bytes from 0x80 up are copied as they are, since JSON allows raw UTF-8.
std::string jsonString(const std::string &raw)
{
    // Every text here may come from the system (the CPU's name in /proc/cpuinfo, the kernel's),
    // which promises no encoding: a JSON document must be UTF-8 throughout.
    const std::string text = validUtf8(raw);
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

// The value is escaped here, but the key is stored raw and escaped only when written. None of the
// add methods looks for an existing key, so adding one twice writes it twice. Each returns the
// object itself so that calls can be chained.
JsonObject &JsonObject::addText(const std::string &key, const std::string &text)
{
    m_members.push_back({key, jsonString(text)});
    return *this;
}

JsonObject &JsonObject::addBool(const std::string &key, bool value)
{
    m_members.push_back({key, value ? "true" : "false"});
    return *this;
}

// Whole numbers go through to_string rather than addNumber, so large byte counts keep every digit.
JsonObject &JsonObject::addCount(const std::string &key, long long value)
{
    m_members.push_back({key, std::to_string(value)});
    return *this;
}

// Writes the value in fixed notation, rounded to `decimals` places: 0.6666 with 3 gives 0.667.
JsonObject &JsonObject::addNumber(const std::string &key, double value, int decimals)
{
    // JSON has no way to write NaN or infinity, so the member is left out altogether. Readers of
    // the output must therefore accept that a numeric key can be absent.
    if (!std::isfinite(value))
        return *this;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    m_members.push_back({key, text});
    return *this;
}

// The nested object is rendered to text now, so changes made to it afterwards do not show, and it
// stays on one line even inside document().
JsonObject &JsonObject::addObject(const std::string &key, const JsonObject &object)
{
    m_members.push_back({key, object.compact()});
    return *this;
}

// Items are kept as objects instead of text because compact() and document() lay arrays out
// differently. An empty list still gives the key, with [] as its value.
JsonObject &JsonObject::addArray(const std::string &key, const std::vector<JsonObject> &items)
{
    m_members.push_back({key, "", true, items});
    return *this;
}

// Adds the other object's members after this one's, at the same depth and in their order;
// Progress::step uses it to put the caller's details beside its own members.
JsonObject &JsonObject::append(const JsonObject &other)
{
    m_members.insert(m_members.end(), other.m_members.begin(), other.m_members.end());
    return *this;
}

// Writes everything on one line, calling itself for array items, for example {"a": 1, "b": [{"c":
// 2}]}. Line breaks inside strings have been escaped by jsonString, so the result holds no raw
// newline; Progress::send depends on that to keep one event per line.
std::string JsonObject::compact() const
{
    std::string text = "{";
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        const Member &member = m_members[i];
        text += (i ? ", " : "") + jsonString(member.key) + ": ";
        if (!member.isArray) {
            // Already JSON, quotes included where it is text, so it must not be escaped a second
            // time.
            text += member.value;
            continue;
        }
        text += "[";
        for (std::size_t k = 0; k < member.items.size(); ++k)
            text += (k ? ", " : "") + member.items[k].compact();
        text += "]";
    }
    return text + "}";
}

// The layout for the final output: one line for each top-level member and one for each array item,
// with everything deeper kept compact. Unlike compact() it ends with a newline.
std::string JsonObject::document() const
{
    std::string text = "{\n";
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        const Member &member = m_members[i];
        text += "  " + jsonString(member.key) + ": ";
        if (!member.isArray) {
            text += member.value;
        } else if (member.items.empty()) {
            text += "[]";
        } else {
            text += "[\n";
            // The comma follows each item except the last, because JSON forbids a trailing one.
            for (std::size_t k = 0; k < member.items.size(); ++k)
                text += "    " + member.items[k].compact() + (k + 1 < member.items.size() ? ",\n" : "\n");
            text += "  ]";
        }
        text += i + 1 < m_members.size() ? ",\n" : "\n";
    }
    return text + "}\n";
}

namespace {

// The figure's column, as the window's key line has always had it.
constexpr int FigureColumn = 37;

// Zero stands for a cache whose size is unknown. The JSON side keeps the 0 as a number instead.
std::string cacheText(std::size_t bytes)
{
    return bytes ? formatSize(bytes) : std::string("not found");
}

// The lines that name the run, the same for both commands.
void printDescriptionText(const RunDescription &run)
{
    std::printf("> Date: %s\n", run.date.c_str());
    std::printf("> Tool: %s %s (JSON schema %d)\n", ToolName, toolVersion(), SchemaVersion);
    const MachineInfo &machine = run.machine;
    std::string cpu = machine.cpuModel.empty() ? std::string("model unknown") : machine.cpuModel;
    // A core count of zero is left out of the line, and so is a memory size of zero below; the
    // logical CPU count is printed regardless.
    if (machine.cores > 0)
        cpu += ", " + plural(machine.cores, "core", "cores");
    cpu += ", " + plural(machine.threads, "logical CPU", "logical CPUs") + " (" +
           std::to_string(machine.usableCpus) + " usable)";
    if (machine.memoryBytes > 0) {
        char memory[48];
        std::snprintf(memory, sizeof memory, ", %.1f GiB memory",
                      double(machine.memoryBytes) / double(1 << 30));
        cpu += memory;
    }
    std::printf("> CPU: %s\n", cpu.c_str());
    std::printf("> Kernel: %s\n", machine.kernel.empty() ? "unknown" : machine.kernel.c_str());
    std::printf("> Threads: %d\n", run.threads);
    if (run.hugePagesNote.empty())
        std::printf("> Huge pages: %s\n", run.hugePages ? "used" : "not used");
    else
        std::printf("> Huge pages: %s (%s)\n", run.hugePages ? "used" : "not used",
                    run.hugePagesNote.c_str());
    // Wrapping in std::string makes == compare characters; between two char pointers it would
    // compare addresses. A source other than these two is printed as "nothing".
    const char *source = std::string(run.reported.source) == "kernel" ? "the kernel"
                         : std::string(run.reported.source) == "cpu"  ? "the CPU"
                                                                      : "nothing";
    std::string l3 = cacheText(run.foundL3.served);
    // Only the report command shows a probed L3 size. For the others the text prepared above is
    // replaced, whatever foundL3 holds.
    if (run.command != std::string("report")) {
        l3 = "not probed (the buffers are far past it)";
    } else if (run.foundL3.partial > 0) {
        // Adds the size at which the L3 serves only some of the loads, with the share that still
        // went to memory.
        char part[96];
        std::snprintf(part, sizeof part, " (%s in part: %.0f %% of its loads from memory)",
                      cacheText(run.foundL3.partial).c_str(), run.foundL3.partialMissPercent);
        l3 += part;
    }
    std::printf("> Caches found: L1d %s, L2 %s, L3 serving this process %s; reported by %s: L1d %s, L2 %s, "
                "L3 %s\n",
                cacheText(run.foundL1).c_str(), cacheText(run.foundL2).c_str(), l3.c_str(), source,
                cacheText(run.reported.l1).c_str(), cacheText(run.reported.l2).c_str(),
                cacheText(run.reported.l3).c_str());
    // The stream command has no footprint line here; its array size is printed by
    // printStreamSection.
    if (run.command != std::string("stream"))
        std::printf("> Footprint: %s in all, %s\n", formatSize(run.footprint).c_str(),
                    run.footprintRule.c_str());
    std::printf("> Headline figure: %s\n", run.performanceRule.c_str());
}

// Changes only A to Z, without regard to the locale, so "Copy" becomes "copy". streamJson builds
// its keys from the result, and they must not vary with the user's settings.
std::string lowered(const char *text)
{
    std::string out = text;
    for (char &c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// Shared by the stream command and the full report, so a change here alters both texts.
void printStreamSection(const Team::StreamResult &stream)
{
    std::printf("> STREAM: Copy, Scale, Add and Triad on three arrays of doubles, all threads\n");
    // Elements are doubles of 8 bytes: 10000000 elements make 80000000 bytes, shown as 76.3 MiB
    // per array.
    std::printf("> Array size = %zu (elements), %.1f MiB per array, 8 bytes per element\n", stream.elements,
                double(stream.elements) * 8 / double(MiB));
    std::printf("> Number of Threads = %d\n", stream.threads);
    std::printf("> Each kernel was executed %d times; the best time, the first iteration left out, gives\n"
                "> the rate; MB/s of 10^6 bytes (STREAM's) beside MiB/s; %s\n",
                stream.times, stream.hugePages ? "on huge pages" : "on the system's default pages");
    std::printf("%-9s %14s %14s %11s %11s %11s %8s\n", "Function", "Best MB/s", "Best MiB/s", "Avg time",
                "Min time", "Max time", "spread");
    // The colon is joined to the name before padding so that both together fill the nine-character
    // column. The temporary string lives until printf returns, which keeps its c_str() valid.
    for (const Team::StreamFigure &f : stream.figures)
        std::printf("%-9s %14.1f %14.1f %11.6f %11.6f %11.6f %6.1f %%\n",
                    (std::string(streamName(f.kernel)) + ":").c_str(), f.decimalMbPerSecond, f.mbPerSecond,
                    f.averageSeconds, f.bestSeconds, f.worstSeconds, f.spread);
    if (stream.validates)
        std::printf("> Solution Validates: avg error less than %.6e on all three arrays\n", StreamEpsilon);
    else
        std::printf("> Solution does NOT validate: average errors relative to the expected values a %.3e, "
                    "b %.3e, c %.3e (bound %.1e)\n",
                    stream.averageErrors.a, stream.averageErrors.b, stream.averageErrors.c, StreamEpsilon);
}

// `threads` is the total, including the one that walks, so the heading gives one fewer as the
// readers. With no points not even the heading is printed.
void printLoadedSection(const std::vector<Team::LoadedPoint> &points, int threads)
{
    if (points.empty())
        return;
    std::printf("> Latency under load: one thread's dependent walk from memory while the other %d read\n"
                "> memory, waiting after each 64 KiB from idle to not at all; bandwidth in MB/s\n",
                threads - 1);
    std::printf("%-12s %14s %12s\n", "wait", "others' read", "latency");
    for (const Team::LoadedPoint &point : points) {
        char wait[32];
        // A negative delay marks the point where the other threads do nothing, while zero means
        // they read without pausing. So 0 prints as "0.0 us" and 1500 ns as "1.5 us".
        if (point.delayNs < 0)
            std::snprintf(wait, sizeof wait, "idle");
        else
            std::snprintf(wait, sizeof wait, "%.1f us", point.delayNs / 1000);
        std::printf("%-12s %14.0f %9.1f ns\n", wait, point.othersMbPerS, point.latencyNs);
    }
}

// Prints nothing for an undisturbed run; the JSON documents carry the flag either way.
void printDisturbance(const Disturbance &disturbance)
{
    if (disturbance.disturbed)
        std::printf("> Disturbed: %s\n", disturbance.reason.c_str());
}

// The add calls return a reference to the temporary object, and returning by value copies it out
// before the temporary ends. The other converters rely on the same thing.
JsonObject cachesJson(std::size_t l1, std::size_t l2, std::size_t l3)
{
    return JsonObject()
        .addCount("l1d_bytes", static_cast<long long>(l1))
        .addCount("l2_bytes", static_cast<long long>(l2))
        .addCount("l3_bytes", static_cast<long long>(l3));
}

// The members every document starts with.
JsonObject descriptionJson(const RunDescription &run)
{
    const MachineInfo &machine = run.machine;
    JsonObject document;
    // Members are written in the order they are added, so schema_version opens the document and
    // whatever the caller adds comes after these.
    document.addCount("schema_version", SchemaVersion)
        .addText("command", run.command)
        .addText("date", run.date)
        .addText("tool", ToolName)
        .addText("tool_version", toolVersion())
        .addObject("machine", JsonObject()
                                  .addText("cpu_model", machine.cpuModel)
                                  .addCount("cores", machine.cores)
                                  .addCount("threads", machine.threads)
                                  .addCount("usable_cpus", machine.usableCpus)
                                  .addCount("memory_bytes", static_cast<long long>(machine.memoryBytes))
                                  .addText("kernel", machine.kernel))
        .addObject(
            "caches",
            JsonObject()
                .addText("source", run.reported.source)
                .addObject("reported", cachesJson(run.reported.l1, run.reported.l2, run.reported.l3))
                .addObject("found",
                           cachesJson(run.foundL1, run.foundL2, run.foundL3.served)
                               .addCount("l3_in_part_bytes", static_cast<long long>(run.foundL3.partial))
                               .addNumber("l3_in_part_memory_percent", run.foundL3.partialMissPercent, 1)))
        .addCount("threads", run.threads)
        .addText("simd", run.simd)
        .addBool("huge_pages", run.hugePages)
        .addCount("megabyte_bytes", static_cast<long long>(MiB))
        .addCount("buffer_per_worker_bytes", static_cast<long long>(run.bufferPerWorker))
        .addCount("memory_footprint_bytes", static_cast<long long>(run.footprint))
        .addCount("caches_in_all_bytes", static_cast<long long>(run.cachesInAll))
        .addText("memory_footprint_rule", run.footprintRule);
    // Present only when there is a note, so a reader must treat the key as optional.
    if (!run.hugePagesNote.empty())
        document.addText("huge_pages_note", run.hugePagesNote);
    return document;
}

// A bandwidth figure and its spread: "<name>_mb_per_s", "<name>_spread_percent".
void addBandwidth(JsonObject &object, const std::string &name, const Rate &rate)
{
    object.addNumber(name + "_mb_per_s", rate.sustained).addNumber(name + "_spread_percent", rate.spread);
}

// Bandwidths report the sustained figure but latency reports the best one; the text tables make
// the same choice, which keeps the two outputs in agreement.
JsonObject figuresJson(const Figures &f)
{
    return JsonObject()
        .addNumber("read_mb_per_s", f.read.sustained)
        .addNumber("write_mb_per_s", f.write.sustained)
        .addNumber("write_nt_mb_per_s", f.writeNt.sustained)
        .addNumber("copy_mb_per_s", f.copy.sustained)
        .addNumber("copy_nt_mb_per_s", f.copyNt.sustained)
        .addNumber("latency_ns", f.latency.best)
        .addNumber("read_spread_percent", f.read.spread)
        .addNumber("write_spread_percent", f.write.spread)
        .addNumber("write_nt_spread_percent", f.writeNt.spread)
        .addNumber("copy_spread_percent", f.copy.spread)
        .addNumber("copy_nt_spread_percent", f.copyNt.spread)
        .addNumber("latency_spread_percent", f.latency.spread);
}

// A size under 1024 bytes, zero included, means the level was not measured. The text report prints
// a notice for such a level, while the JSON report leaves it out.
bool measured(const LevelResult &level)
{
    return level.bytes >= 1024;
}

} // namespace

void printFigureLine(const char *key, double figure)
{
    // The star takes the column width from FigureColumn. A key longer than 37 characters is not
    // cut; it pushes its figure to the right.
    std::printf("%-*s%.2f MB/s\n", FigureColumn, key, figure);
}

JsonObject levelJson(const LevelResult &level)
{
    JsonObject object;
    object.addText("level", level.name)
        .addCount("size_per_thread_bytes", static_cast<long long>(level.bytes));
    // Written only when the single thread used a size of its own. If the key is absent,
    // size_per_thread_bytes holds for both sets of figures.
    if (level.oneThreadBytes > 0)
        object.addCount("one_thread_size_bytes", static_cast<long long>(level.oneThreadBytes));
    return object.addObject("one_thread", figuresJson(level.one))
        .addObject("all_threads", figuresJson(level.all));
}

JsonObject scalingJson(const ScalingRow &row)
{
    return JsonObject()
        .addCount("threads", row.threads)
        .addNumber("read_mb_per_s", row.read.sustained)
        .addNumber("copy_nt_mb_per_s", row.copyNt.sustained)
        .addNumber("read_spread_percent", row.read.spread)
        .addNumber("copy_nt_spread_percent", row.copyNt.spread);
}

JsonObject sweepJson(const SweepPoint &point)
{
    return JsonObject()
        .addCount("size_bytes", static_cast<long long>(point.bytes))
        .addNumber("read_mb_per_s", point.read.sustained)
        .addNumber("latency_ns", point.latency.best)
        .addNumber("read_spread_percent", point.read.spread)
        .addNumber("latency_spread_percent", point.latency.spread);
}

// The idle point is told by others_idle and has no wait member, so the negative marker never
// reaches the output. A wait of 0 is written, since it means reading without a pause.
JsonObject loadedJson(const Team::LoadedPoint &point)
{
    JsonObject object;
    object.addBool("others_idle", point.delayNs < 0);
    if (point.delayNs >= 0)
        object.addNumber("wait_per_64_kib_ns", point.delayNs, 0);
    return object.addNumber("others_read_mb_per_s", point.othersMbPerS)
        .addNumber("latency_ns", point.latencyNs);
}

JsonObject streamJson(const Team::StreamResult &stream)
{
    JsonObject object;
    object.addCount("array_elements", static_cast<long long>(stream.elements))
        .addCount("element_bytes", 8)
        .addCount("threads", stream.threads)
        .addCount("iterations", stream.times)
        .addText("rule", "each kernel's best time of its iterations, the first left out; bytes as STREAM "
                         "counts them: 16 per element for copy and scale, 24 for add and triad")
        .addBool("huge_pages", stream.hugePages)
        .addBool("validates", stream.validates);
    // The kernel's name is the prefix of its keys, so "Copy" gives copy_mb_per_s, copy_best_time_s
    // and so on. Renaming a kernel in streamName would rename these keys too.
    for (const Team::StreamFigure &f : stream.figures) {
        const std::string name = lowered(streamName(f.kernel));
        object.addNumber(name + "_mb_per_s", f.mbPerSecond)
            .addNumber(name + "_decimal_mb_per_s", f.decimalMbPerSecond)
            .addNumber(name + "_best_time_s", f.bestSeconds, 6)
            .addNumber(name + "_average_time_s", f.averageSeconds, 6)
            .addNumber(name + "_max_time_s", f.worstSeconds, 6)
            .addNumber(name + "_spread_percent", f.spread);
    }
    return object;
}

// Gives only the spread of the performance result, not the figure itself.
void printMemText(const RunDescription &run, const MemResult &result)
{
    printFigureLine("> Memory Read", result.read.sustained);
    printFigureLine("> Memory Write", result.write.sustained);
    printFigureLine("> Memory Copy", result.copy.sustained);
    std::printf(
        "> Spread of the repetitions: performance %.1f %%, read %.1f %%, write %.1f %%, copy %.1f %%\n",
        result.performance.spread, result.read.spread, result.write.spread, result.copy.spread);
    printDisturbance(result.disturbance);
    printDescriptionText(run);
    std::printf("> Run time: %.2f s\n", result.runSeconds);
}

void printMemJson(const RunDescription &run, const MemResult &result)
{
    JsonObject document = descriptionJson(run);
    document.addNumber("touch_time_s", result.touchSeconds)
        .addNumber("memory_performance_mb_per_s", result.performance.sustained)
        .addNumber("memory_performance_spread_percent", result.performance.spread)
        .addText("memory_performance_rule", run.performanceRule);
    // The same results that printMemText labels plain Write and Copy go out here under write_nt
    // and copy_nt.
    addBandwidth(document, "read", result.read);
    addBandwidth(document, "write_nt", result.write);
    addBandwidth(document, "copy_nt", result.copy);
    // Unlike huge_pages_note, disturbed_reason is written even when it is empty.
    document.addBool("disturbed", result.disturbance.disturbed)
        .addText("disturbed_reason", result.disturbance.reason)
        .addNumber("run_time_s", result.runSeconds);
    // fputs writes the text as it is. Passed as a printf format, a percent sign in one of its
    // strings would be taken for a conversion.
    std::fputs(document.document().c_str(), stdout);
}

void printReportText(const RunDescription &run, const ReportResult &result)
{
    std::printf("> Spread of the repetitions: performance %.1f %%\n", result.performance.spread);
    printDescriptionText(run);
    std::printf("> Latency: dependent random walk over the buffer's cache lines, %s\n",
                run.hugePages ? HugePagesKind : "without huge pages");
    std::printf("> Bandwidth in MB/s (2^20 bytes, read plus written), latency in ns; sizes per thread;\n"
                "> under each row the spread of its repetitions in %%\n");
    std::printf("%-8s %-9s %-7s %10s %10s %10s %10s %10s %10s\n", "level", "size", "threads", "read", "write",
                "write-nt", "copy", "copy-nt", "latency");
    for (const LevelResult &level : result.levels) {
        if (!measured(level)) {
            std::printf("%-8s not measured: its cache size was not found\n", level.name);
            continue;
        }
        for (const bool single : {true, false}) {
            // One thread is all of them: its row once.
            if (!single && run.threads == 1)
                break;
            const Figures &f = single ? level.one : level.all;
            // The single-thread row shows oneThreadBytes when that is set, while the row for all
            // threads shows the size per thread. The latency field is seven characters plus " ns",
            // which fills the ten of its heading.
            std::printf(
                "%-8s %-9s %-7d %10.0f %10.0f %10.0f %10.0f %10.0f %7.1f ns\n", level.name,
                formatSize(single && level.oneThreadBytes ? level.oneThreadBytes : level.bytes).c_str(),
                single ? 1 : run.threads, f.read.sustained, f.write.sustained, f.writeNt.sustained,
                f.copy.sustained, f.copyNt.sustained, f.latency.best);
            // The label takes 26 characters, the width of the three columns before the figures (8,
            // 9 and 7 with two spaces), so each spread stands under its own figure.
            std::printf("%-26s %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", "  spread %", f.read.spread,
                        f.write.spread, f.writeNt.spread, f.copy.spread, f.copyNt.spread, f.latency.spread);
        }
    }
    // A table without rows is left out together with its headings, here and for the sweep below.
    // The JSON report writes an empty array instead.
    if (!result.scaling.empty()) {
        std::printf("> Thread scaling, memory: read and non-temporal copy in MB/s, spread in %%\n");
        std::printf("%-8s %10s %8s %10s %8s\n", "threads", "read", "spread", "copy-nt", "spread");
        for (const ScalingRow &row : result.scaling)
            std::printf("%-8d %10.0f %8.1f %10.0f %8.1f\n", row.threads, row.read.sustained, row.read.spread,
                        row.copyNt.sustained, row.copyNt.spread);
    }
    if (!result.sweep.empty()) {
        std::printf("> Size sweep, one thread: read in MB/s, latency in ns, spread in %%\n");
        std::printf("%-10s %10s %8s %10s %8s\n", "size", "read", "spread", "latency", "spread");
        for (const SweepPoint &point : result.sweep)
            std::printf("%-10s %10.0f %8.1f %10.1f %8.1f\n", formatSize(point.bytes).c_str(),
                        point.read.sustained, point.read.spread, point.latency.best, point.latency.spread);
    }
    printLoadedSection(result.loaded, run.threads);
    printStreamSection(result.stream);
    printDisturbance(result.disturbance);
    std::printf("> Run time: %.2f s\n", result.runSeconds);
}

// Takes the run time separately because StreamResult is also just one part of a full report, which
// has its own runSeconds.
void printStreamText(const RunDescription &run, const Team::StreamResult &stream, double runSeconds)
{
    std::printf("Quorvane STREAM\n");
    printStreamSection(stream);
    printDescriptionText(run);
    std::printf("> Run time: %.2f s\n", runSeconds);
}

void printStreamJson(const RunDescription &run, const Team::StreamResult &stream, double runSeconds)
{
    JsonObject document = descriptionJson(run);
    document.addObject("stream", streamJson(stream)).addNumber("run_time_s", runSeconds);
    std::fputs(document.document().c_str(), stdout);
}

void printReportJson(const RunDescription &run, const ReportResult &result)
{
    JsonObject document = descriptionJson(run);
    document.addNumber("memory_performance_mb_per_s", result.performance.sustained)
        .addNumber("memory_performance_spread_percent", result.performance.spread)
        .addText("memory_performance_rule", run.performanceRule)
        .addBool("disturbed", result.disturbance.disturbed)
        .addText("disturbed_reason", result.disturbance.reason);
    std::vector<JsonObject> levels, scaling, sweep, loaded;
    for (const LevelResult &level : result.levels) {
        // Unmeasured levels are skipped, so the array can be shorter than result.levels; readers
        // should find a level by its name, not by its position.
        if (measured(level))
            levels.push_back(levelJson(level));
    }
    for (const ScalingRow &row : result.scaling)
        scaling.push_back(scalingJson(row));
    for (const SweepPoint &point : result.sweep)
        sweep.push_back(sweepJson(point));
    for (const Team::LoadedPoint &point : result.loaded)
        loaded.push_back(loadedJson(point));
    document.addArray("levels", levels)
        .addArray("scaling", scaling)
        .addArray("sweep", sweep)
        .addArray("loaded_latency", loaded)
        .addObject("stream", streamJson(result.stream))
        .addNumber("run_time_s", result.runSeconds);
    std::fputs(document.document().c_str(), stdout);
}

// Reports how far the run has come. `details` is appended last, so its members sit beside event,
// fraction and stage in the same object.
void Progress::step(double fraction, Stage stage, const JsonObject &details)
{
    // Indexed by the numeric value of Stage, so the order must follow the enum, and a new stage
    // needs its name here or the lookup runs past the end.
    static const char *const names[] = {"probe", "level", "scaling", "sweep", "loaded", "stream"};
    // Caps the fraction at 1 and never lets it fall: after 0.40, a step of 0.35 is sent as 0.400
    // again. A reader can draw it directly without the bar moving backwards.
    m_fraction = std::max(m_fraction, std::min(1.0, fraction));
    send(JsonObject()
             .addText("event", "step")
             .addNumber("fraction", m_fraction, 3)
             .addText("stage", names[int(stage)])
             .append(details));
}

// Nests the object that printReportJson puts in its levels array, so a reader can handle both with
// the same code. The scaling, sweep and stream events work the same way.
void Progress::level(const LevelResult &level)
{
    send(JsonObject().addText("event", "level").addObject("level", levelJson(level)));
}

void Progress::scaling(const ScalingRow &row)
{
    send(JsonObject().addText("event", "scaling").addObject("row", scalingJson(row)));
}

void Progress::sweep(const SweepPoint &point)
{
    send(JsonObject().addText("event", "sweep").addObject("point", sweepJson(point)));
}

// Sends the points as one array in a single event, whereas scaling rows and sweep points go out
// one per call.
void Progress::loaded(const std::vector<Team::LoadedPoint> &points)
{
    std::vector<JsonObject> items;
    for (const Team::LoadedPoint &point : points)
        items.push_back(loadedJson(point));
    send(JsonObject().addText("event", "loaded_latency").addArray("points", items));
}

void Progress::stream(const Team::StreamResult &stream)
{
    send(JsonObject().addText("event", "stream").addObject("stream", streamJson(stream)));
}

// All events leave through here, so this one test silences them; the event has already been built
// by then. They go to stderr so that stdout holds nothing but the result.
void Progress::send(const JsonObject &event)
{
    if (!m_enabled)
        return;
    std::fprintf(stderr, "%s\n", event.compact().c_str());
    // Pushes the line out at once even if the stream is buffered, so a program following the run
    // sees each event when it happens.
    std::fflush(stderr);
}

} // namespace memassess
