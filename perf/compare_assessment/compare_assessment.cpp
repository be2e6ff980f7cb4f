// compare_assessment: memassess against the reference memory benchmarks, all in one run.
//
//   compare_assessment [runs]          (5 rounds by default)
//
// Every figure is converted to memassess's convention: bytes per second in MB of 2^20 bytes, a copy
// counting the bytes read plus the bytes written. In each round the tools run one after the other,
// so that a change in the machine's speed touches all of them alike; every ratio is taken round by
// round and its median printed beside its goal:
//
//   memassess copy / ntcopy_ceiling (our plainest pinned non-temporal copy)    >= 0.95
//   memassess copy / likwid-bench copy_mem_avx512 (or _avx)                     >= 1.0
//   memassess copy / mbw block copy, / sysbench memory write                    >= 1.2
//   memassess read / likwid-bench load_avx512, write / store_mem_avx512         within 10 %
//   memassess report's memory latency / pointer_chase on the same buffer size   within 15 %
//
// Then: memassess back to back (spread of five runs, goal <= 5 %, and the longest run, goal <= 2 s),
// and the buffer size sweep: the size past which the copy figure stops changing, and the figure at
// four times memassess's size against the figure at its size, in pairs run back to back (goal within
// 3 %). The machine's load
// (/proc/loadavg) is printed with every round. A tool that is not installed is named and skipped.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr double MiB = 1 << 20;
constexpr double LikwidMB = 1e6 / MiB;  // likwid-bench's MB are 10^6 bytes
constexpr int MemassessBufferMiB = 128; // memassess's default, each of a worker's two buffers

struct Figure
{
    std::string name;
    std::regex pattern; // captures the tool's own figure
    double factor = 1;  // to memassess's unit
    std::vector<double> values;
};

struct Tool
{
    std::string name;
    std::string command; // run through the shell; every part is ours
    std::string description;
    std::vector<Figure> figures;
    std::vector<double> seconds;
    std::map<int, std::map<std::string, double>> byRound; // round -> figure -> value
};

std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::optional<std::string> findInPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Runs `command` and returns its output (standard error included) and its wall time.
std::string capture(const std::string &command, double &seconds)
{
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    std::string output;
    if (FILE *pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        ::pclose(pipe);
    }
    clock_gettime(CLOCK_MONOTONIC, &after);
    seconds = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
    return output;
}

std::optional<double> search(const std::string &output, const std::regex &pattern)
{
    std::smatch match;
    if (!std::regex_search(output, match, pattern))
        return std::nullopt;
    return std::stod(match[1]);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double spread(const std::vector<double> &values)
{
    if (values.empty())
        return 0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return 100 * (*high - *low) / median(values);
}

std::string load()
{
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    file >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", one, five, fifteen);
    return text;
}

long long lastLevelCache()
{
    for (const int name : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long size = sysconf(name);
        if (size > 0)
            return size;
    }
    return 32 << 20;
}

long long powerOfTwoAtLeast(long long value)
{
    long long p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

void printGoal(const char *what, const std::vector<double> &ratios, double low, double high, const char *goal)
{
    if (ratios.empty()) {
        std::printf("%-40s n/a\n", what);
        return;
    }
    const double middle = median(ratios);
    std::printf("%-40s %.3f  (rounds: ", what, middle);
    for (std::size_t i = 0; i < ratios.size(); ++i)
        std::printf("%s%.3f", i ? " " : "", ratios[i]);
    std::printf("; goal %s: %s)\n", goal, middle >= low && middle <= high ? "met" : "NOT met");
}

// Round-by-round ratios of two tools' figures.
std::vector<double> ratios(const Tool &a, const std::string &figureA, const Tool &b,
                           const std::string &figureB)
{
    std::vector<double> out;
    for (const auto &[round, figures] : a.byRound) {
        const auto other = b.byRound.find(round);
        if (other == b.byRound.end() || !figures.count(figureA) || !other->second.count(figureB))
            continue;
        if (other->second.at(figureB) > 0)
            out.push_back(figures.at(figureA) / other->second.at(figureB));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const long long cache = lastLevelCache();
    const std::string memassess = quoted(MEMASSESS_PATH);
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f");

    std::printf("Comparing memory bandwidth: %d rounds; figures in MB/s (2^20 bytes), bytes read plus "
                "bytes written; %s\n",
                runs, load().c_str());

    std::vector<Tool> tools;
    tools.push_back({"memassess",
                     memassess + " mem",
                     "all CPUs; copy with non-temporal stores (best repetition, the window's figure),"
                     " sustained read and non-temporal write",
                     {{"copy", std::regex(R"(> Memory Performance +([0-9.]+) MB/s)"), 1, {}},
                      {"read", std::regex(R"(> Memory Read +([0-9.]+) MB/s)"), 1, {}},
                      {"write", std::regex(R"(> Memory Write +([0-9.]+) MB/s)"), 1, {}}},
                     {},
                     {}});
    tools.push_back({"ceiling",
                     quoted(NTCOPY_CEILING_PATH) + " " + std::to_string(MemassessBufferMiB) + " 1",
                     "ntcopy_ceiling: plainest pinned non-temporal copy, all CPUs, memassess's buffer size",
                     {{"copy", std::regex(R"(ceiling ([0-9.]+) MB/s)"), 1, {}}},
                     {},
                     {}});
    if (const auto likwid = findInPath("likwid-bench")) {
        // The same footprint as memassess's buffers, all CPUs; likwid-bench's size is the total of
        // every thread's vectors, its MB are 10^6 bytes and its copy counts read plus written. Its
        // vectors come from the C library's allocator, which asks for transparent huge pages when
        // told to, as memassess does for its buffers: without them, a virtual machine's nested page
        // walks cost likwid-bench up to half its store figure here, and the comparison would be of
        // page sizes, not of kernels.
        const std::string hugePages = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1 ";
        const std::string size =
            std::to_string(static_cast<long long>(2 * MemassessBufferMiB * cpus * MiB / 1e6)) + "MB";
        const std::string workgroup = " -w N:" + size + ":" + std::to_string(cpus) + " -i 100";
        const std::string suffix = avx512 ? "avx512" : "avx";
        const std::regex figure(R"(MByte/s:\s+([0-9.]+))");
        tools.push_back({"likwid-copy",
                         hugePages + quoted(*likwid) + " -t copy_mem_" + suffix + workgroup,
                         "likwid-bench copy_mem_" + suffix + ", " + size + " over " + std::to_string(cpus) +
                             " threads, on transparent huge pages",
                         {{"copy", figure, LikwidMB, {}}},
                         {},
                         {}});
        tools.push_back({"likwid-load",
                         hugePages + quoted(*likwid) + " -t load_" + suffix + workgroup,
                         "likwid-bench load_" + suffix,
                         {{"read", figure, LikwidMB, {}}},
                         {},
                         {}});
        tools.push_back({"likwid-store",
                         hugePages + quoted(*likwid) + " -t store_mem_" + suffix + workgroup,
                         "likwid-bench store_mem_" + suffix,
                         {{"write", figure, LikwidMB, {}}},
                         {},
                         {}});
    } else {
        std::printf("likwid-bench: not installed (Debian package likwid), skipped\n");
    }
    if (const auto mbw = findInPath("mbw")) {
        const long long arrayMiB = std::max(256LL, 2 * cache / (1 << 20));
        tools.push_back({"mbw",
                         quoted(*mbw) + " -q -n 3 -t2 " + std::to_string(arrayMiB),
                         "one CPU, block copy of " + std::to_string(arrayMiB) +
                             " MiB arrays; its figure counts the copied bytes once, so x2",
                         {{"copy", std::regex(R"(AVG\s+Method: MCBLOCK.*Copy:\s*([0-9.]+) MiB/s)"), 2, {}}},
                         {},
                         {}});
    } else {
        std::printf("mbw: not installed (Debian package mbw), skipped\n");
    }
    if (const auto sysbench = findInPath("sysbench")) {
        const long long block = powerOfTwoAtLeast(std::max(64LL << 20, 4 * cache / cpus));
        const std::string blockText = std::to_string(block >> 20) + "M";
        tools.push_back({"sysbench",
                         quoted(*sysbench) + " memory --threads=" + std::to_string(cpus) +
                             " --memory-oper=write --memory-access-mode=seq --memory-scope=local"
                             " --memory-block-size=" +
                             blockText + " --memory-total-size=" + std::to_string(8 * cpus * (block >> 20)) +
                             "M run",
                         std::to_string(cpus) + " threads writing " + blockText +
                             " blocks; it reads nothing, so its figure is taken as it is",
                         {{"copy", std::regex(R"(transferred \(([0-9.]+) MiB/sec\))"), 1, {}}},
                         {},
                         {}});
    } else {
        std::printf("sysbench: not installed (Debian package sysbench), skipped\n");
    }
    for (const Tool &tool : tools)
        std::printf("  %-12s %s\n  %-12s %s\n", tool.name.c_str(), tool.command.c_str(), "",
                    tool.description.c_str());

    // --- Bandwidth, interleaved -------------------------------------------------------------
    for (int round = 1; round <= runs; ++round) {
        std::printf("round %d (%s):\n", round, load().c_str());
        for (Tool &tool : tools) {
            double seconds = 0;
            const std::string output = capture(tool.command, seconds);
            std::printf("  %-12s", tool.name.c_str());
            bool ok = true;
            for (Figure &figure : tool.figures) {
                if (const auto value = search(output, figure.pattern)) {
                    figure.values.push_back(*value * figure.factor);
                    tool.byRound[round][figure.name] = figure.values.back();
                    std::printf(" %s %.2f", figure.name.c_str(), figure.values.back());
                } else {
                    ok = false;
                }
            }
            tool.seconds.push_back(seconds);
            std::printf(" (%.2f s)%s\n", seconds, ok ? "" : " FAILED");
            if (!ok)
                std::fprintf(stderr, "%s printed:\n%s\n", tool.name.c_str(), output.c_str());
            std::fflush(stdout);
        }
    }

    // --- Latency, interleaved ---------------------------------------------------------------
    std::vector<double> latencyRatios, reportSeconds;
    const std::regex memoryLatency(
        R"("level": "memory"[\s\S]*?"one_thread": \{[^}]*"latency_ns": ([0-9.]+))");
    const std::string chase = quoted(POINTER_CHASE_PATH) + " " + std::to_string(2 * MemassessBufferMiB);
    std::printf("latency: memassess report --json (memory, one thread) against %s\n", chase.c_str());
    for (int round = 1; round <= runs; ++round) {
        double reportTime = 0, chaseTime = 0;
        const std::string report = capture(memassess + " report --json", reportTime);
        const std::string walk = capture(chase, chaseTime);
        const auto ours = search(report, memoryLatency);
        const auto plain = search(walk, std::regex(R"(chase ([0-9.]+) ns)"));
        reportSeconds.push_back(reportTime);
        std::printf("  round %d (%s): memassess %.2f ns (report %.2f s), pointer_chase %.2f ns\n", round,
                    load().c_str(), ours.value_or(0), reportTime, plain.value_or(0));
        if (ours && plain && *plain > 0)
            latencyRatios.push_back(*ours / *plain);
        else
            std::fprintf(stderr, "report printed:\n%s\nchase printed:\n%s\n", report.c_str(), walk.c_str());
        std::fflush(stdout);
    }

    // --- memassess back to back ---------------------------------------------------------------
    std::vector<double> steady, steadySeconds;
    for (int run = 0; run < 5; ++run) {
        double taken = 0;
        if (const auto value =
                search(capture(memassess + " mem", taken), tools.front().figures.front().pattern)) {
            steady.push_back(*value);
            steadySeconds.push_back(taken);
        }
    }
    std::printf("memassess back to back (%s): ", load().c_str());
    for (const double value : steady)
        std::printf("%.2f ", value);
    std::printf("\n");

    // --- Buffer size sweep --------------------------------------------------------------------
    const std::vector<int> sizes = {16, 32, 64, 128, 256, 512};
    std::map<int, std::vector<double>> sweep;
    std::vector<double> fourTimes;
    const std::regex jsonCopy(R"("memory_performance_mb_per_s": ([0-9.]+))");
    // memassess's figure with buffers of `size` MiB each.
    const auto copyAt = [&](int size) {
        double taken = 0;
        return search(capture(memassess + " mem --json --memory-size " + std::to_string(size), taken),
                      jsonCopy);
    };
    std::printf("buffer sweep: memassess mem --memory-size MIB, MiB per buffer (2 buffers per worker)\n");
    for (int round = 1; round <= runs; ++round) {
        std::printf("  round %d (%s):", round, load().c_str());
        // Up the sizes in one round, down in the next, so that a drift of the machine's speed within
        // a round does not pass for a change with the size.
        std::vector<int> order = sizes;
        if (round % 2 == 0)
            std::reverse(order.begin(), order.end());
        for (const int size : order) {
            const auto value = copyAt(size);
            if (value)
                sweep[size].push_back(*value);
            std::printf(" %d:%.0f", size, value.value_or(0));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    // Four times the size against memassess's own, in pairs run back to back, the order turned each
    // time: the machine's speed drifts by more than 3 % within a round of the sweep above, so only
    // figures taken seconds apart are compared.
    std::printf("  pairs %d : %d MiB (%s):", 4 * MemassessBufferMiB, MemassessBufferMiB, load().c_str());
    for (int pair = 0; pair < 2 * runs; ++pair) {
        std::optional<double> own, larger;
        if (pair % 2 == 0) {
            own = copyAt(MemassessBufferMiB);
            larger = copyAt(4 * MemassessBufferMiB);
        } else {
            larger = copyAt(4 * MemassessBufferMiB);
            own = copyAt(MemassessBufferMiB);
        }
        if (own && larger && *own > 0) {
            fourTimes.push_back(*larger / *own);
            std::printf(" %.3f", fourTimes.back());
            std::fflush(stdout);
        }
    }
    std::printf("\n");
    // The knee: the smallest size whose median every larger size matches within 3 %.
    int knee = 0;
    for (const int size : sizes) {
        bool flat = true;
        for (const int larger : sizes) {
            if (larger > size && std::fabs(median(sweep[larger]) / median(sweep[size]) - 1) > 0.03)
                flat = false;
        }
        if (flat && !sweep[size].empty()) {
            knee = size;
            break;
        }
    }

    // --- Summary ------------------------------------------------------------------------------
    std::printf("\nsummary (%s)\n", load().c_str());
    for (const Tool &tool : tools) {
        for (const Figure &figure : tool.figures) {
            if (figure.values.empty())
                continue;
            std::printf("%-12s %-5s median %10.2f MB/s, spread %5.1f %%\n", tool.name.c_str(),
                        figure.name.c_str(), median(figure.values), spread(figure.values));
        }
        std::printf("%-12s run time median %.2f s, longest %.2f s\n", tool.name.c_str(), median(tool.seconds),
                    tool.seconds.empty() ? 0 : *std::max_element(tool.seconds.begin(), tool.seconds.end()));
    }
    const auto find = [&tools](const std::string &name) -> const Tool * {
        for (const Tool &tool : tools)
            if (tool.name == name)
                return &tool;
        return nullptr;
    };
    const Tool &own = tools.front();
    const double huge = 1e300;
    for (const auto &[peer, ours, theirs, low, high, goal] :
         std::vector<std::tuple<std::string, std::string, std::string, double, double, std::string>>{
             {"ceiling", "copy", "copy", 0.95, huge, ">= 0.95"},
             {"likwid-copy", "copy", "copy", 1.0, huge, ">= 1.0"},
             {"mbw", "copy", "copy", 1.2, huge, ">= 1.2"},
             {"sysbench", "copy", "copy", 1.2, huge, ">= 1.2"},
             {"likwid-load", "read", "read", 0.9, 1.1, "within 10 %"},
             {"likwid-store", "write", "write", 0.9, 1.1, "within 10 %"}}) {
        const std::string what = "ratio memassess " + ours + " / " + peer;
        if (const Tool *tool = find(peer))
            printGoal(what.c_str(), ratios(own, ours, *tool, theirs), low, high, goal.c_str());
        else
            std::printf("%-40s n/a (%s not run)\n", what.c_str(), peer.c_str());
    }
    printGoal("ratio memassess latency / pointer_chase", latencyRatios, 0.85, 1.15, "within 15 %");
    std::printf("%-40s %.2f s (goal <= 20 s)\n", "memassess report longest run",
                reportSeconds.empty() ? 0 : *std::max_element(reportSeconds.begin(), reportSeconds.end()));
    std::printf("%-40s %.1f %% over %zu runs (goal <= 5 %%)\n", "memassess back-to-back spread",
                spread(steady), steady.size());
    const std::vector<double> &ownSeconds = own.seconds;
    double longest =
        steadySeconds.empty() ? 0 : *std::max_element(steadySeconds.begin(), steadySeconds.end());
    if (!ownSeconds.empty())
        longest = std::max(longest, *std::max_element(ownSeconds.begin(), ownSeconds.end()));
    std::printf("%-40s %.2f s (goal <= 2 s)\n", "memassess mem longest run", longest);
    std::printf("%-40s", "buffer sweep medians");
    for (const int size : sizes)
        std::printf(" %d:%.0f", size, median(sweep[size]));
    std::printf("\n%-40s %d MiB per buffer (memassess uses %d)\n", "copy figure stops changing at", knee,
                MemassessBufferMiB);
    printGoal("ratio 4x size / memassess size", fourTimes, 0.97, 1.03, "within 3 %");
    return 0;
}
