#include "commands.h"

#include "kernels.h"
#include "machine.h"
#include "measure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace memassess {

namespace {

// `mem`: the whole run, pages touched included, is planned to end by this time; the copy gets half of
// what is left after touching the pages (at least MinCopySeconds), read and write a quarter each.
// Every memory figure is sustained over whole passes of the buffers: at least WholePasses of them for
// the copy, the figure the window shows, and OtherPasses for read and write.
constexpr double MemPlanSeconds = 1.7;
constexpr int WholePasses = 10;
constexpr int OtherPasses = 5;
constexpr double MinCopySeconds = 0.3;
constexpr double MinOtherSeconds = 0.1;
// `report`: timing per figure.
constexpr double ReportCacheSeconds = 0.08;
constexpr double ReportMemorySeconds = 0.2;
// The figure's column, as the window's key line has always had it.
constexpr int FigureColumn = 37;

void printFigureLine(const char *key, double figure)
{
    std::printf("%-*s%.2f MB/s\n", FigureColumn, key, figure);
}

// JSON numbers: finite, plain.
std::string number(double value, int decimals = 2)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Setup
{
    Clock::time_point start;
    std::vector<int> cpus;
    Kernels kernels{};
    Caches caches;
    std::size_t buffer = 0; // each of a worker's two memory buffers
    double touchSeconds = 0;
    bool askedSize = false; // the buffer size came from the command line
    // The share of the CPUs' time others took while the buffers were prepared, just before measuring
    // (see othersShare; negative when unknown): judgeBusy tells from it whether the run was disturbed.
    double othersShare = -1;
};

// `cacheBytes`: the largest buffer a cache level's figures need per worker, when more than the memory
// buffers hold.
Setup prepare(const Options &options, std::unique_ptr<Team> &team, std::size_t cacheBytes = 0)
{
    Setup setup;
    setup.start = Clock::now();
    setup.cpus = usableCpus();
    if (setup.cpus.empty())
        fail("cannot find the CPUs this process may run on");
    const CpuTimes before = sampleCpuTimes(setup.cpus);
    setup.kernels = chooseKernels();
    setup.caches = findCaches(setup.cpus.front());
    setup.buffer = roundUp(options.memoryBuffer, Granule);
    setup.askedSize = options.memoryBuffer != DefaultMemoryBuffer;
    const std::size_t capacity = std::max(2 * setup.buffer, roundUp(cacheBytes, Granule));
    const std::size_t total = capacity * setup.cpus.size();
    const std::size_t available = availableMemory();
    if (available > 0 && total > available / 4 * 3)
        fail("not enough free memory for the buffers: " + formatSize(total) + " needed, " +
             formatSize(available) + " available");
    team = std::make_unique<Team>(setup.cpus, setup.kernels);
    const Clock::time_point touching = Clock::now();
    team->allocate(capacity);
    setup.touchSeconds = secondsBetween(touching, Clock::now());
    setup.othersShare = othersShare(before, sampleCpuTimes(setup.cpus), setup.cpus.size());
    return setup;
}

// The six lines the window reads, the sixth with the copy figure.
void printHeader(const Setup &setup, const char *title, const Rate &copy)
{
    std::printf("%s\n", title);
    std::printf("> Workers: %zu, one pinned to each CPU\n", setup.cpus.size());
    std::printf("> Buffers: 2 x %s per worker, %s\n", formatSize(setup.buffer).c_str(),
                setup.askedSize ? "as asked" : "past the size where the copy figure stops changing");
    std::printf("> Copy: %s non-temporal stores, pages touched first (%.2f s)\n", setup.kernels.name,
                setup.touchSeconds);
    std::printf("> Timing the copy over %d whole passes of the buffers, sustained (spread %.1f %%)\n",
                copy.repetitions, copy.spread);
    printFigureLine("> Memory Performance", copy.sustained);
}
} // namespace

int assessMemory(const Options &options)
{
    std::unique_ptr<Team> team;
    const Setup setup = prepare(options, team);
    const int all = team->size();
    const std::size_t bytes = 2 * setup.buffer;

    // The time left after touching the pages: half for the copy, the figure the window shows. Every
    // figure is sustained over whole passes of the buffers, as the reference tools measure it.
    const double left = MemPlanSeconds - secondsBetween(setup.start, Clock::now());
    const double copySeconds = std::max(MinCopySeconds, left / 2);
    const double otherSeconds = std::max(MinOtherSeconds, left / 4);
    const Rate copyRate =
        team->measure({Operation::CopyNt, all, bytes, copySeconds, false, WholePasses, true});
    const double copy = copyRate.sustained;
    const double read =
        team->measure({Operation::Read, all, bytes, otherSeconds, false, OtherPasses, true}).sustained;
    const double write =
        team->measure({Operation::WriteNt, all, bytes, otherSeconds, false, OtherPasses, true}).sustained;
    team.reset();
    const double runSeconds = secondsBetween(setup.start, Clock::now());

    if (options.json) {
        std::printf("{\n  \"command\": \"mem\",\n  \"kernel\": \"%s\",\n  \"workers\": %zu,\n"
                    "  \"megabyte_bytes\": 1048576,\n  \"buffer_per_worker_bytes\": %zu,\n"
                    "  \"touch_time_s\": %s,\n  \"memory_performance_mb_per_s\": %s,\n"
                    "  \"read_mb_per_s\": %s,\n  \"write_nt_mb_per_s\": %s,\n  \"copy_nt_mb_per_s\": %s,\n"
                    "  \"run_time_s\": %s\n}\n",
                    setup.kernels.name, setup.cpus.size(), bytes, number(setup.touchSeconds).c_str(),
                    number(copy).c_str(), number(read).c_str(), number(write).c_str(),
                    number(copyRate.sustained).c_str(), number(runSeconds).c_str());
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    printHeader(setup, "Quorvane memory assessment", copyRate);
    printFigureLine("> Memory Read", read);
    printFigureLine("> Memory Write", write);
    printFigureLine("> Memory Copy", copyRate.sustained);
    std::printf("> Run time: %.2f s\n", runSeconds);
    return 0;
}
namespace {

struct Level
{
    const char *name;
    std::size_t bytes; // per thread; 0 when the cache was not found
};

// Sustained bandwidth, best latency; `copyNtRate` is the window's figure for the memory level.
struct Figures
{
    double read = 0, write = 0, writeNt = 0, copy = 0, copyNt = 0, latency = 0;
    Rate copyNtRate;
};
} // namespace

int report(const Options &options)
{
    const std::vector<int> cpus = usableCpus();
    const Caches caches = findCaches(cpus.empty() ? 0 : cpus.front());
    const std::size_t all = std::max<std::size_t>(1, cpus.size());

    // Each level's size per thread: half its cache, so that the buffers stay in it with room for the
    // rest. L3 is shared by the CPUs and often reported for the whole socket (a virtual machine's
    // two CPUs may see hundreds of MiB), so its share is bounded to 16 MiB here, and to what a probe
    // finds serving this process once the buffers are there.
    const auto fit = [](std::size_t bytes) { return roundDown(bytes, 256); };
    std::vector<Level> levels = {
        {"L1", caches.l1 ? fit(caches.l1 / 2) : 0},
        {"L2", caches.l2 > caches.l1 ? fit(caches.l2 / 2) : 0},
        {"L3", caches.l3 > caches.l2 ? fit(std::clamp(caches.l3 / 2 / all, 2 * caches.l2, 16 * MiB)) : 0},
        {"memory", 2 * roundUp(options.memoryBuffer, Granule)},
    };
    std::size_t cacheBytes = 0;
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        cacheBytes = std::max(cacheBytes, levels[i].bytes);

    std::unique_ptr<Team> team;
    const Setup setup = prepare(options, team, cacheBytes);
    std::size_t l3Serving = 0;
    if (levels[2].bytes > 0) {
        l3Serving = measureL3(*team, caches, all);
        if (l3Serving > 0)
            levels[2].bytes = fit(std::clamp(l3Serving / 2 / all, 2 * caches.l2, 16 * MiB));
    }

    std::vector<Figures> one(levels.size()), every(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].bytes < 1024)
            continue;
        // Memory is measured as `mem` measures it: whole passes of the buffers, sustained.
        const bool memory = i + 1 == levels.size();
        const double seconds = memory ? ReportMemorySeconds : ReportCacheSeconds;
        const int least = memory ? WholePasses : MinRepetitions;
        for (const int threads : {1, team->size()}) {
            Figures &f = threads == 1 ? one[i] : every[i];
            const std::size_t bytes = levels[i].bytes;
            const bool flush = !memory && flushReads(bytes * std::size_t(threads), l3Serving);
            const auto rate = [&](Operation operation, bool flushed) {
                return team->measure({operation, threads, bytes, seconds, flushed, least, memory});
            };
            f.read = rate(Operation::Read, flush).sustained;
            f.write = rate(Operation::Write, true).sustained;
            f.writeNt = rate(Operation::WriteNt, true).sustained;
            f.copy = rate(Operation::Copy, true).sustained;
            f.copyNtRate = rate(Operation::CopyNt, true);
            f.copyNt = f.copyNtRate.sustained;
            f.latency = rate(Operation::Latency, true).best;
        }
    }
    team.reset();
    const Rate copyRate = every.back().copyNtRate;
    const double copy = copyRate.sustained;
    const double runSeconds = secondsBetween(setup.start, Clock::now());
    const bool huge = hugePagesOffered();

    if (options.json) {
        const auto figures = [](const Figures &f) {
            return "{\"read_mb_per_s\": " + number(f.read) + ", \"write_mb_per_s\": " + number(f.write) +
                   ", \"write_nt_mb_per_s\": " + number(f.writeNt) +
                   ", \"copy_mb_per_s\": " + number(f.copy) + ", \"copy_nt_mb_per_s\": " + number(f.copyNt) +
                   ", \"latency_ns\": " + number(f.latency) + "}";
        };
        std::printf("{\n  \"command\": \"report\",\n  \"kernel\": \"%s\",\n  \"workers\": %zu,\n"
                    "  \"megabyte_bytes\": 1048576,\n  \"huge_pages\": %s,\n"
                    "  \"caches_found\": {\"source\": \"%s\", \"l1d_bytes\": %zu, \"l2_bytes\": %zu, "
                    "\"l3_bytes\": %zu, \"l3_serving_bytes\": %zu},\n"
                    "  \"buffer_per_worker_bytes\": %zu,\n  \"memory_performance_mb_per_s\": %s,\n"
                    "  \"levels\": [",
                    setup.kernels.name, setup.cpus.size(), huge ? "true" : "false", caches.source, caches.l1,
                    caches.l2, caches.l3, l3Serving, 2 * setup.buffer, number(copy).c_str());
        bool first = true;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (levels[i].bytes < 1024)
                continue;
            std::printf(
                "%s\n    {\"level\": \"%s\", \"size_per_thread_bytes\": %zu,\n     \"one_thread\": %s,\n"
                "     \"all_threads\": %s}",
                first ? "" : ",", levels[i].name, levels[i].bytes, figures(one[i]).c_str(),
                figures(every[i]).c_str());
            first = false;
        }
        std::printf("\n  ],\n  \"run_time_s\": %s\n}\n", number(runSeconds).c_str());
        return 0;
    }

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    printHeader(setup, "Quorvane memory report", copyRate);
    const auto cacheText = [](std::size_t bytes) {
        return bytes ? formatSize(bytes) : std::string("not found");
    };
    std::printf("> Caches found: L1d %s, L2 %s, L3 %s (as the %s reports them)\n",
                cacheText(caches.l1).c_str(), cacheText(caches.l2).c_str(), cacheText(caches.l3).c_str(),
                std::strcmp(caches.source, "kernel") == 0 ? "kernel" : "CPU");
    if (l3Serving > 0)
        std::printf("> L3 serving this process: %s (measured: dependent loads stay fast up to this size)\n",
                    formatSize(l3Serving).c_str());
    std::printf("> Latency: dependent random walk over the buffer's cache lines, %s\n",
                huge ? "on transparent huge pages" : "without huge pages (the system offers none)");
    std::printf("> Bandwidth in MB/s (2^20 bytes, read plus written), latency in ns; sizes per thread\n");
    std::printf("%-8s %-9s %-7s %10s %10s %10s %10s %10s %10s\n", "level", "size", "threads", "read", "write",
                "write-nt", "copy", "copy-nt", "latency");
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].bytes < 1024) {
            std::printf("%-8s not measured: its cache size was not found\n", levels[i].name);
            continue;
        }
        for (const bool single : {true, false}) {
            const Figures &f = single ? one[i] : every[i];
            std::printf("%-8s %-9s %-7zu %10.0f %10.0f %10.0f %10.0f %10.0f %7.1f ns\n", levels[i].name,
                        formatSize(levels[i].bytes).c_str(), single ? 1 : setup.cpus.size(), f.read, f.write,
                        f.writeNt, f.copy, f.copyNt, f.latency);
        }
    }
    std::printf("> Run time: %.2f s\n", runSeconds);
    return 0;
}
} // namespace memassess
