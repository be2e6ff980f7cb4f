#include "commands.h"

#include "kernels.h"
#include "machine.h"
#include "measure.h"
#include "output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace memassess {

namespace {

// A size in MiB whatever it is, to one decimal where it is not whole: the sizes one message
// compares are given in one unit.
std::string formatMiB(std::size_t bytes)
{
    char text[32];
    if (bytes % MiB == 0)
        std::snprintf(text, sizeof text, "%zu MiB", bytes / MiB);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(MiB));
    return text;
}

// `mem`: the whole run, pages touched included, is planned to end by this time; the copy gets half of
// what is left after touching the pages (at least MinCopySeconds), read and write a quarter each.
// Every memory figure is sustained over whole passes of the buffers: at least WholePasses of them for
// the copy, the figure the window shows, and OtherPasses for read and write.
constexpr double MemPlanSeconds = 1.5;
constexpr int WholePasses = 10;
constexpr int OtherPasses = 5;
constexpr double MinCopySeconds = 0.2;
constexpr double MinOtherSeconds = 0.05;
// `report`: timing per figure.
constexpr double ReportCacheSeconds = 0.08;
constexpr double ReportMemorySeconds = 0.2;
// The scaling table's thread counts between one and all, per figure.
constexpr double ScalingSeconds = 0.2;
// STREAM, as the progress counts it.
constexpr double StreamPlanSeconds = 0.5;
// The size sweep: per figure and size, and the least repetitions of its latency, which takes 25 ms
// per repetition from memory.
constexpr double SweepSeconds = 0.03;
constexpr int SweepLatencyRepetitions = 2;
// Latency under load: how long each of the other workers waits after each 64 KiB it reads, from
// idle (negative) to not at all, in ns; each point lasts LoadedSeconds.
const std::vector<double> LoadedDelays = {-1,   256000, 128000, 64000, 32000, 16000,
                                          8000, 4000,   2000,   1000,  500,   0};
constexpr double LoadedSeconds = 0.06;
// How the sixth line's figure is taken.
constexpr const char *PerformanceRule =
    "the non-temporal copy over whole passes of every worker's buffers, all workers started together "
    "once and each running at least ten passes on its own: all the bytes read and written over the "
    "time from the first start to the last end, as likwid-bench's copy_mem";

struct Setup
{
    Clock::time_point start;
    std::string date; // when the run started, ISO 8601
    std::vector<int> cpus;
    Kernels kernels{};
    Caches caches;
    Footprint footprint;    // every worker's memory buffers together, with all threads
    std::size_t buffer = 0; // each of a worker's two memory buffers, with all threads
    double touchSeconds = 0;
    bool askedSize = false;    // the buffer size came from the command line
    bool hugePages = false;    // the buffers are on huge pages
    std::string hugePagesNote; // why they are not, where the system could give them
    // The share of the CPUs' time others took while the buffers were prepared, just before measuring
    // (see othersShare; negative when unknown): judgeBusy tells from it whether the run was disturbed.
    double othersShare = -1;
};

// The CPUs that get a worker: the first `--threads` of those this process may run on, or all.
std::vector<int> chosenCpus(const Options &options)
{
    std::vector<int> cpus = usableCpus();
    if (cpus.empty())
        fail("cannot find the CPUs this process may run on");
    if (options.threads > 0 && std::size_t(options.threads) < cpus.size())
        cpus.resize(std::size_t(options.threads));
    return cpus;
}

// How the memory buffers were sized, one line of English.
std::string footprintRule(const Setup &setup)
{
    if (setup.askedSize)
        return "as asked: 2 x " + formatSize(setup.buffer) + " per worker with all " +
               plural(static_cast<long long>(setup.cpus.size()), "thread", "threads") + ", " +
               formatSize(setup.footprint.bytes) +
               " in all, split among the workers the same way for fewer threads";
    std::string rule =
        std::to_string(FootprintCacheMultiple) + " times the " + roughSize(setup.footprint.caches) +
        " of caches of the CPUs used (each of a copy's two buffers four times them), at "
        "least " +
        formatSize(FootprintFloor) + ", split among the workers: the same for any thread count";
    if (setup.footprint.boundByMemory)
        rule += "; held to an eighth of the memory free";
    return rule;
}

RunDescription describe(const Setup &setup, const char *command, const L3Found &l3)
{
    RunDescription run;
    run.command = command;
    run.date = setup.date;
    run.machine = describeMachine();
    run.reported = setup.caches;
    run.foundL1 = setup.caches.l1;
    run.foundL2 = setup.caches.l2;
    run.foundL3 = l3;
    run.threads = static_cast<int>(setup.cpus.size());
    run.simd = setup.kernels.name;
    run.hugePages = setup.hugePages;
    run.hugePagesNote = setup.hugePagesNote;
    run.bufferPerWorker = 2 * setup.buffer;
    run.footprint = setup.footprint.bytes;
    run.cachesInAll = setup.footprint.caches;
    run.footprintRule = footprintRule(setup);
    run.performanceRule = PerformanceRule;
    return run;
}

// Finds the CPUs, the kernels, the caches and the footprint.
Setup plan(const Options &options)
{
    Setup setup;
    setup.start = Clock::now();
    setup.date = isoDateTime();
    setup.cpus = chosenCpus(options);
    setup.kernels = chooseKernels();
    setup.caches = findCaches(setup.cpus.front());
    const int workers = static_cast<int>(setup.cpus.size());
    setup.askedSize = options.memoryBuffer > 0;
    if (setup.askedSize) {
        setup.buffer = roundUp(options.memoryBuffer, Granule);
        setup.footprint.bytes = 2 * setup.buffer * std::size_t(workers);
        setup.footprint.caches = cachesInAll(setup.cpus, setup.caches);
    } else {
        setup.footprint = memoryFootprint(cachesInAll(setup.cpus, setup.caches), availableMemory());
        setup.buffer = bufferPerWorker(setup.footprint.bytes, workers);
        // As split, in whole huge pages.
        setup.footprint.bytes = 2 * setup.buffer * std::size_t(workers);
    }
    return setup;
}

// Maps and writes each worker's `capacities` (as Team::allocate takes them), after checking that the
// memory is there; samples the others' share of the CPUs meanwhile.
void prepare(Setup &setup, std::unique_ptr<Team> &team, const std::vector<std::size_t> &capacities)
{
    const CpuTimes before = sampleCpuTimes(setup.cpus);
    std::size_t total = 0;
    for (std::size_t i = 0; i < setup.cpus.size(); ++i)
        total += capacities[std::min(i, capacities.size() - 1)];
    const std::size_t available = availableMemory();
    if (available > 0 && total > available / 4 * 3)
        fail("not enough free memory for the buffers: " + formatMiB(total) + " needed, " +
             formatMiB(available) + " available");
    team = std::make_unique<Team>(setup.cpus, setup.kernels);
    const Clock::time_point touching = Clock::now();
    team->allocate(capacities);
    setup.touchSeconds = secondsBetween(touching, Clock::now());
    setup.hugePages = hugePagesInUse();
    setup.hugePagesNote = hugePagesNote();
    setup.othersShare = othersShare(before, sampleCpuTimes(setup.cpus), setup.cpus.size());
}

// The six lines the window reads, the sixth with the copy figure.
void printHeader(const Setup &setup, const char *title, const Rate &copy)
{
    std::printf("%s\n", title);
    std::printf("> Workers: %zu, one pinned to each CPU\n", setup.cpus.size());
    std::printf("> Buffers: 2 x %s per worker, %s in all, %s\n", formatSize(setup.buffer).c_str(),
                formatSize(2 * setup.buffer * setup.cpus.size()).c_str(),
                setup.askedSize ? "as asked"
                                : (std::to_string(FootprintCacheMultiple) + " times the " +
                                   roughSize(setup.footprint.caches) + " of caches")
                                      .c_str());
    std::printf("> Copy: %s non-temporal stores, pages touched first (%.2f s)\n", setup.kernels.name,
                setup.touchSeconds);
    std::printf("> Timing the copy over %d whole passes of each worker's buffers, sustained (spread "
                "%.1f %%)\n",
                copy.repetitions, copy.spread);
    printFigureLine("> Memory Performance", copy.sustained);
}
// STREAM's arrays: each four times all the caches of the CPUs used (and so four times the last
// level's), at least STREAM's own ten million elements, in whole millions.
std::size_t streamElements(const Setup &setup)
{
    const std::size_t least = std::max<std::size_t>(4 * setup.footprint.caches / sizeof(double), 10'000'000);
    return (least + 999'999) / 1'000'000 * 1'000'000;
}
} // namespace

int assessMemory(const Options &options)
{
    std::unique_ptr<Team> team;
    Setup setup = plan(options);
    prepare(setup, team, {2 * setup.buffer});
    const int all = team->size();
    const std::size_t bytes = 2 * setup.buffer;

    // The time left after touching the pages: half for the copy, the figure the window shows. Every
    // figure is sustained over whole passes of the buffers, as the reference tools measure it.
    const double left = MemPlanSeconds - secondsBetween(setup.start, Clock::now());
    const double copySeconds = std::max(MinCopySeconds, left / 2);
    const double otherSeconds = std::max(MinOtherSeconds, left / 4);
    MemResult result;
    result.copy = team->measure({Operation::CopyNt, all, bytes, copySeconds, false, WholePasses, true});
    result.performance = result.copy;
    result.read = team->measure({Operation::Read, all, bytes, otherSeconds, false, OtherPasses, true});
    result.write = team->measure({Operation::WriteNt, all, bytes, otherSeconds, false, OtherPasses, true});
    team.reset();
    result.touchSeconds = setup.touchSeconds;
    result.disturbance = firstDisturbance(
        {judgeBusy(setup.othersShare, setup.cpus.size()), judgeSpread("memory copy", result.copy),
         judgeSpread("memory read", result.read), judgeSpread("memory write", result.write)});
    result.runSeconds = secondsBetween(setup.start, Clock::now());

    // `mem` probes no L3: its buffers are far past any cache.
    const RunDescription run = describe(setup, "mem", {});
    if (options.json) {
        printMemJson(run, result);
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    printHeader(setup, "Quorvane memory assessment", result.performance);
    printMemText(run, result);
    return 0;
}
namespace {

// The thread counts of the scaling table: 1, 2, 4 ... and all.
std::vector<int> scalingCounts(int all)
{
    std::vector<int> counts;
    for (int threads = 1; threads < all; threads *= 2)
        counts.push_back(threads);
    counts.push_back(all);
    return counts;
}

// The sweep's sizes: from 4 KiB, three per doubling (2^(1/3) apart, in whole 256 bytes) up to `top`.
std::vector<std::size_t> sweepSizes(std::size_t top)
{
    std::vector<std::size_t> sizes;
    for (int step = 0;; ++step) {
        const auto bytes = roundDown(static_cast<std::size_t>(4096.0 * std::exp2(step / 3.0) + 0.5), 256);
        if (bytes > top)
            break;
        sizes.push_back(bytes);
    }
    return sizes;
}

// Memory read and non-temporal copy with 1, 2, 4 ... threads, each sharing the same footprint
// (`memoryBytes(threads)` per worker); the rows of one thread and of all come from the memory level,
// measured the same way.
std::vector<ScalingRow> measureScaling(Team &team, const LevelResult &memory,
                                       const std::function<std::size_t(int)> &memoryBytes, Progress &progress,
                                       double &done, double total)
{
    std::vector<ScalingRow> rows;
    for (const int threads : scalingCounts(team.size())) {
        progress.step(done / total, Progress::Stage::Scaling, JsonObject().addCount("threads", threads));
        ScalingRow row{threads};
        if (threads == 1 || threads == team.size()) {
            const Figures &f = threads == 1 ? memory.one : memory.all;
            row.read = f.read;
            row.copyNt = f.copyNt;
        } else {
            // As the memory level measures them: whole passes of the buffers, sustained.
            const std::size_t bytes = memoryBytes(threads);
            row.read =
                team.measure({Operation::Read, threads, bytes, ScalingSeconds, false, OtherPasses, true});
            row.copyNt =
                team.measure({Operation::CopyNt, threads, bytes, ScalingSeconds, false, OtherPasses, true});
            done += 2 * ScalingSeconds;
        }
        progress.scaling(row);
        rows.push_back(row);
    }
    return rows;
}

// One thread's read bandwidth and latency over the sweep's sizes. The reads go round the buffer
// without flushing it, so that each size is served by whatever cache holds it.
std::vector<SweepPoint> measureSweep(Team &team, const std::vector<std::size_t> &sizes, Progress &progress,
                                     double &done, double total)
{
    std::vector<SweepPoint> points;
    for (const std::size_t bytes : sizes) {
        progress.step(done / total, Progress::Stage::Sweep,
                      JsonObject().addCount("size_bytes", static_cast<long long>(bytes)));
        SweepPoint point{bytes};
        point.read = team.measure({Operation::Read, 1, bytes, SweepSeconds, false});
        point.latency =
            team.measure({Operation::Latency, 1, bytes, SweepSeconds, true, SweepLatencyRepetitions});
        done += 2 * SweepSeconds;
        progress.sweep(point);
        points.push_back(point);
    }
    return points;
}

} // namespace

int report(const Options &options)
{
    Setup setup = plan(options);
    const std::vector<int> &cpus = setup.cpus;
    const Caches &caches = setup.caches;
    const std::size_t all = cpus.size();
    Progress progress(options.progress);
    progress.step(0, Progress::Stage::Probe);

    // Each level's size per thread: half its cache, so that the buffers stay in it with room for the
    // rest. L3 is shared by the CPUs and often reported for the whole socket (a virtual machine's
    // two CPUs may see hundreds of MiB), so its share is bounded to 16 MiB here, and to what a probe
    // finds serving this process once the buffers are there. Memory's footprint is the same with one
    // thread and with all (the "memory" level's size is per thread with all of them).
    const auto fit = [](std::size_t bytes) { return roundDown(bytes, 256); };
    std::vector<LevelResult> levels = {
        {"L1", caches.l1 ? fit(caches.l1 / 2) : 0},
        {"L2", caches.l2 > caches.l1 ? fit(caches.l2 / 2) : 0},
        {"L3", caches.l3 > caches.l2 ? fit(std::clamp(caches.l3 / 2 / all, 2 * caches.l2, 16 * MiB)) : 0},
        {"memory", 2 * setup.buffer},
    };
    std::size_t cacheBytes = 0;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        cacheBytes = std::max(cacheBytes, levels[i].bytes);
    // Both memory buffers of a worker when `threads` of them share the footprint.
    const auto memoryBytes = [&](int threads) { return 2 * bufferPerWorker(setup.footprint.bytes, threads); };
    // Each worker's memory: what the cache levels need, and its share of the footprint with the
    // fewest threads (of the scaling table's counts) it takes part in.
    const std::vector<int> counts = scalingCounts(static_cast<int>(all));
    std::vector<std::size_t> capacities;
    for (std::size_t i = 0; i < all; ++i) {
        const int fewest =
            *std::find_if(counts.begin(), counts.end(), [i](int n) { return std::size_t(n) > i; });
        capacities.push_back(std::max(roundUp(cacheBytes, Granule), memoryBytes(fewest)));
    }
    levels.back().oneThreadBytes = memoryBytes(1);
    std::unique_ptr<Team> team;
    prepare(setup, team, capacities);
    L3Found l3Found;
    if (levels[2].bytes > 0)
        l3Found = measureL3(*team, caches, all);
    const std::size_t l3Serving = l3Found.served;
    if (l3Serving > 0)
        levels[2].bytes = fit(std::clamp(l3Serving / 2 / all, 2 * caches.l2, 16 * MiB));
    // The sweep goes to four times the L3 found (or reported, within reason), and to 16 MiB at
    // least, so that it reaches memory even where the probe found a small L3; as far as the buffers
    // reach.
    const std::size_t l3 = l3Serving ? l3Serving : caches.l3 ? std::min(caches.l3, 32 * MiB) : 8 * MiB;
    const std::vector<std::size_t> sizes = sweepSizes(std::min(std::max(4 * l3, 16 * MiB), team->capacity()));

    // Each level is measured with one thread and with all; with one worker both are the same run,
    // measured once.
    const std::vector<int> levelThreads =
        team->size() == 1 ? std::vector<int>{1} : std::vector<int>{1, team->size()};
    const double levelSteps = 6.0 * double(levelThreads.size());
    const bool loaded = team->size() > 1;

    // The progress fraction counts the planned seconds of the steps done.
    double total = 0, done = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        total += levelSteps * (i + 1 == levels.size() ? ReportMemorySeconds : ReportCacheSeconds);
    total += 2 * ScalingSeconds * double(counts.size() - std::min<std::size_t>(2, all));
    total += 2 * SweepSeconds * double(sizes.size());
    total += StreamPlanSeconds + (loaded ? LoadedSeconds * double(LoadedDelays.size()) : 0);
    // Touching the pages and probing L3 are done: they count as they took.
    done = secondsBetween(setup.start, Clock::now());
    total += done;

    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Memory is measured as `mem` measures it: whole passes of the buffers, sustained.
        const bool memory = i + 1 == levels.size();
        const double seconds = memory ? ReportMemorySeconds : ReportCacheSeconds;
        const int least = memory ? WholePasses : MinRepetitions;
        if (levels[i].bytes < 1024) {
            done += levelSteps * seconds;
            continue;
        }
        for (const int threads : levelThreads) {
            progress.step(done / total, Progress::Stage::Level,
                          JsonObject().addText("level", levels[i].name).addCount("threads", threads));
            Figures &f = threads == 1 ? levels[i].one : levels[i].all;
            const std::size_t bytes = memory ? memoryBytes(threads) : levels[i].bytes;
            const bool flush = !memory && flushReads(bytes * std::size_t(threads), l3Serving);
            const auto rate = [&](Operation operation, bool flushed) {
                return team->measure({operation, threads, bytes, seconds, flushed, least, memory});
            };
            f.read = rate(Operation::Read, flush);
            f.write = rate(Operation::Write, true);
            f.writeNt = rate(Operation::WriteNt, true);
            f.copy = rate(Operation::Copy, true);
            f.copyNt = rate(Operation::CopyNt, true);
            f.latency = rate(Operation::Latency, true);
            done += 6 * seconds;
        }
        if (team->size() == 1)
            levels[i].all = levels[i].one;
        progress.level(levels[i]);
    }
    ReportResult result;
    result.scaling = measureScaling(*team, levels.back(), memoryBytes, progress, done, total);
    result.sweep = measureSweep(*team, sizes, progress, done, total);
    if (loaded) {
        progress.step(done / total, Progress::Stage::Loaded);
        // The walk goes over the whole footprint, as the memory latency with one thread does; the
        // others read their buffers with all threads.
        for (const Team::LoadedPoint &point : team->measureLoadedLatency(
                 memoryBytes(1), memoryBytes(team->size()), LoadedDelays, LoadedSeconds))
            result.loaded.push_back(point);
        done += LoadedSeconds * double(LoadedDelays.size());
        progress.loaded(result.loaded);
    }
    progress.step(done / total, Progress::Stage::Stream);
    result.stream = team->measureStream(streamElements(setup));
    progress.stream(result.stream);
    team.reset();
    result.performance = levels.back().all.copyNt;
    const LevelResult &memory = levels.back();
    result.disturbance = firstDisturbance({judgeBusy(setup.othersShare, setup.cpus.size()),
                                           judgeSpread("memory copy", result.performance),
                                           judgeSpread("single-thread memory read", memory.one.read),
                                           judgeSpread("single-thread memory copy", memory.one.copyNt),
                                           judgeSpread("memory read", memory.all.read)});
    result.levels = std::move(levels);
    result.runSeconds = secondsBetween(setup.start, Clock::now());

    const RunDescription run = describe(setup, "report", l3Found);
    if (options.json) {
        printReportJson(run, result);
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    printHeader(setup, "Quorvane memory report", result.performance);
    printReportText(run, result);
    return 0;
}

int stream(const Options &options)
{
    Setup setup = plan(options);
    // No memory buffers: STREAM's arrays are its own.
    std::unique_ptr<Team> team;
    prepare(setup, team, {0});
    const Team::StreamResult result = team->measureStream(streamElements(setup));
    team.reset();
    const double runSeconds = secondsBetween(setup.start, Clock::now());
    const RunDescription run = describe(setup, "stream", {});
    if (options.json)
        printStreamJson(run, result, runSeconds);
    else
        printStreamText(run, result, runSeconds);
    // A result that does not validate is no result.
    return result.validates ? 0 : 1;
}
} // namespace memassess
