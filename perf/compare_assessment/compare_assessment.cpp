// compare_assessment: memassess against the reference memory benchmarks, all in one run.
//
//   compare_assessment [runs] [--bandwidth-only | --report-only | --engine-only]
//                                  (5 rounds by default; --bandwidth-only stops after the bandwidth
//                                  rounds and their summary, --report-only runs the report rounds alone,
//                                  --engine-only the engine's rounds alone)
//
// Every figure is converted to memassess's convention: bytes per second in MB of 2^20 bytes, a copy
// counting the bytes read plus the bytes written. In each round the tools run one after the other,
// so that a change in the machine's speed touches all of them alike; every ratio is taken round by
// round and its median printed beside its goal. memassess's figures are sustained over whole passes,
// likwid-bench's rule, so likwid-bench is the reference:
//
//   memassess mem copy (line 6) / likwid-bench copy_mem_avx512 (or _avx)        0.90 to 1.15
//   memassess mem read / load_avx512, write / store_mem_avx512                  within 10 %
//   memassess report rows / likwid-bench's matching kernel, same size/threads   within 10 %
//   memassess report twice in a row, row by row                                 within 10 % where
//                                                   likwid-bench's kernel agrees with itself within 10 %
//                                                   (its runs of a row as far apart as the reports)
//   the L3 serving the process, as memassess report finds it                    the same every run
//   memassess report's memory latency / pointer_chase on the same buffer size   within 15 %
//   memassess mem / report run time                                             <= 2 s / <= 20 s
//
// The engine's rounds (first, and alone with --engine-only), all alternating in one run, the order
// turned every round:
//
//   memassess mem copy / likwid-bench copy_mem on mem's footprint and threads      0.90 to 1.15
//   memassess mem --memory-size S (512 MiB in all) / copy_mem on the same          0.90 to 1.15
//   memassess stream, each kernel / stream_openmp (STREAM's shape of program:
//     OpenMP, static schedule, -O2) on the same array size and threads             within 5 %
//   memassess stream Copy / likwid-bench copy, Triad / likwid-bench stream (STREAM's triad), the
//     same arrays and threads, MB of 10^6 bytes                                    printed beside
//   memassess mem's run time on resident pages, and on fresh ones (15 s after 4 GiB were written
//     and freed, when a shared guest has handed them back to its host)             <= 2 s
//   every tool's spread over the rounds, beside the others'
//
// The best-pass ceiling (ntcopy_ceiling), mbw and sysbench are printed beside them, with every tool's
// spread over the rounds. Then the buffer size sweep: the size past which the copy figure stops
// changing, and the figure at four times memassess's size against the figure at its size, in pairs
// run back to back (goal within 3 %), beside likwid-bench's copy_mem in the same pairs: where the
// machine's own figure changes with the size, memassess's ratio is judged against likwid-bench's.
// The machine's load (/proc/loadavg) is printed with every round.
// A tool that is not installed is named and skipped.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr double MiB = 1 << 20;
constexpr double LikwidMB = 1e6 / MiB; // likwid-bench's MB are 10^6 bytes
// How long memassess report times each figure of a cache level and of memory.
constexpr double ReportCacheSeconds = 0.08;
constexpr double ReportMemorySeconds = 0.2;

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

// Put before a likwid-bench command, so that its vectors come on transparent huge pages, as
// memassess's buffers do: the C library's allocator then asks for them (madvise) on every large
// mapping. Both tools then walk the same page tables, which in a virtual machine are nested.
constexpr char LikwidHugePages[] = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1 ";

// The kernel's transparent huge page mode: "always", "madvise" or "never".
std::string hugePageMode()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(file, text);
    const std::size_t open = text.find('['), close = text.find(']');
    return open != std::string::npos && close > open ? text.substr(open + 1, close - open - 1) : "unknown";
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

// The engine's rounds: see the top of the file.
void engineRounds(int runs, const std::string &memassess, long cpus, const std::optional<std::string> &likwid)
{
    double taken = 0;
    const std::string probe = capture(memassess + " mem --json", taken);
    const auto footprint = search(probe, std::regex(R"("memory_footprint_bytes": ([0-9]+))"));
    const auto elements =
        search(capture(memassess + " stream --json", taken), std::regex(R"("array_elements": ([0-9]+))"));
    if (!footprint || !elements) {
        std::printf("engine: memassess printed no footprint or no STREAM array size; skipped\n");
        return;
    }
    // The small footprint of the earlier runs that fell far below likwid-bench: about 512 MiB in all.
    const long long smallMiB = std::max(1LL, static_cast<long long>(std::lround(256.0 / double(cpus))));
    const double smallFootprint = double(2 * smallMiB * cpus) * MiB;
    const long long n = static_cast<long long>(*elements);
    std::printf(
        "\nengine: %ld threads; mem's footprint %.0f MiB in all, the small one %.0f MiB (--memory-size "
        "%lld); STREAM's arrays %lld elements (%s)\n",
        cpus, *footprint / MiB, smallFootprint / MiB, smallMiB, n, load().c_str());
    const std::regex likwidFigure(R"(MByte/s:\s+([0-9.]+))");
    // mem's figure, in bytes per second, for how long likwid-bench's runs last.
    const double expected =
        search(probe, std::regex(R"("memory_performance_mb_per_s": ([0-9.]+))")).value_or(1e5) * MiB;
    // likwid-bench's figure for `kernel` on `bytes` in all: at least ten passes, and as many as last
    // `seconds` at mem's figure, so that it spans as many moments of a busy machine as memassess does
    // (ten passes of 420 MiB take 20 ms, a few of the scheduler's time slices).
    // `hugePages`: on transparent huge pages, as mem's buffers are; STREAM's arrays are plain memory.
    const auto likwidRun = [&](const std::string &kernel, double bytes, double seconds,
                               bool hugePages) -> std::optional<double> {
        if (!likwid)
            return std::nullopt;
        const long long passes = std::max(10LL, static_cast<long long>(seconds * expected / bytes));
        double ran = 0;
        return search(capture((hugePages ? LikwidHugePages : "") + quoted(*likwid) + " -t " + kernel +
                                  " -w N:" + std::to_string(static_cast<long long>(bytes / 1000)) +
                                  "kB:" + std::to_string(cpus) + " -i " + std::to_string(passes),
                              ran),
                      likwidFigure);
    };
    const std::regex window(R"(> Memory Performance +([0-9.]+) MB/s)");
    const char *kernels[] = {"Copy", "Scale", "Add", "Triad"};
    // figure -> values by round
    std::map<std::string, std::vector<double>> values;
    std::vector<double> residentSeconds;
    const std::string suffix = __builtin_cpu_supports("avx512f") ? "avx512" : "avx";
    std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"mem",
         [&] {
             double seconds = 0;
             if (const auto v = search(capture(memassess + " mem", seconds), window)) {
                 values["mem"].push_back(*v);
                 residentSeconds.push_back(seconds);
             }
         }},
        {"likwid copy_mem",
         [&] {
             if (const auto v = likwidRun("copy_mem_" + suffix, *footprint, 0.5, true))
                 values["likwid copy_mem"].push_back(*v * LikwidMB);
         }},
        {"mem small",
         [&] {
             double seconds = 0;
             if (const auto v = search(
                     capture(memassess + " mem --memory-size " + std::to_string(smallMiB), seconds), window))
                 values["mem small"].push_back(*v);
         }},
        {"likwid copy_mem small",
         [&] {
             if (const auto v = likwidRun("copy_mem_" + suffix, smallFootprint, 0.5, true))
                 values["likwid copy_mem small"].push_back(*v * LikwidMB);
         }},
        {"memassess stream",
         [&] {
             double seconds = 0;
             const std::string out = capture(memassess + " stream", seconds);
             for (const char *kernel : kernels)
                 if (const auto v = search(out, std::regex(std::string("\n") + kernel + R"(: +([0-9.]+))")))
                     values[std::string("memassess ") + kernel].push_back(*v);
         }},
        {"stream_openmp",
         [&] {
             double seconds = 0;
             const std::string out = capture("OMP_NUM_THREADS=" + std::to_string(cpus) + " " +
                                                 quoted(STREAM_OPENMP_PATH) + " " + std::to_string(n),
                                             seconds);
             for (const char *kernel : kernels)
                 if (const auto v = search(out, std::regex(std::string(kernel) + R"(: ([0-9.]+))")))
                     values[std::string("openmp ") + kernel].push_back(*v);
         }},
        {"likwid copy, stream",
         [&] {
             // STREAM's arrays: two for a copy, three for its triad; MB of 10^6 bytes as STREAM's; ten
             // passes, as STREAM's ten iterations.
             if (const auto v = likwidRun("copy", 16.0 * double(n), 0, false))
                 values["likwid copy"].push_back(*v);
             if (const auto v = likwidRun("stream", 24.0 * double(n), 0, false))
                 values["likwid stream"].push_back(*v);
         }},
    };
    for (int round = 1; round <= runs; ++round) {
        std::printf("  round %d (%s):", round, load().c_str());
        if (round % 2 == 0)
            std::reverse(steps.begin(), steps.end());
        for (auto &[name, step] : steps) {
            step();
            std::printf(" %s", name.c_str());
            std::fflush(stdout);
        }
        if (round % 2 == 0)
            std::reverse(steps.begin(), steps.end());
        std::printf("\n");
    }
    // Fresh pages: 4 GiB written and freed, then 15 s for the guest to hand them back to its host.
    std::vector<double> freshSeconds;
    for (int round = 0; round < std::min(runs, 5); ++round) {
        const std::size_t bytes = std::size_t(4) << 30;
        if (char *memory = static_cast<char *>(std::malloc(bytes))) {
            std::memset(memory, 1, bytes);
            std::free(memory);
        }
        ::sleep(15);
        double seconds = 0;
        capture(memassess + " mem", seconds);
        freshSeconds.push_back(seconds);
        std::printf("  fresh pages %d: mem %.2f s (%s)\n", round + 1, seconds, load().c_str());
        std::fflush(stdout);
    }

    std::printf("\nengine summary (%s)\n", load().c_str());
    std::printf("%-34s %12s %8s  %s\n", "tool", "median", "spread", "rounds (MB/s: 2^20, STREAM's 10^6)");
    for (const auto &[name, list] : values) {
        std::printf("%-34s %12.1f %7.1f%%  ", name.c_str(), median(list), spread(list));
        for (const double v : list)
            std::printf(" %.0f", v);
        std::printf("\n");
    }
    const auto ratio = [&](const char *what, const std::string &a, const std::string &b, double low,
                           double high, const char *goal) {
        std::vector<double> out;
        const std::vector<double> &x = values[a], &y = values[b];
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            if (y[i] > 0)
                out.push_back(x[i] / y[i]);
        printGoal(what, out, low, high, goal);
    };
    ratio("window copy / copy_mem, same footprint", "mem", "likwid copy_mem", 0.9, 1.15, "0.90 to 1.15");
    ratio("small footprint / copy_mem, same", "mem small", "likwid copy_mem small", 0.9, 1.15,
          "0.90 to 1.15");
    for (const char *kernel : kernels)
        ratio((std::string("STREAM ") + kernel + " / stream_openmp").c_str(),
              std::string("memassess ") + kernel, std::string("openmp ") + kernel, 0.95, 1.05, "within 5 %");
    ratio("STREAM Copy / likwid-bench copy", "memassess Copy", "likwid copy", 0, 1e300,
          "none, printed beside");
    ratio("STREAM Triad / likwid-bench stream", "memassess Triad", "likwid stream", 0, 1e300,
          "none, printed beside");
    const auto longest = [](const std::vector<double> &v) {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    };
    std::printf("%-40s median %.2f s, longest %.2f s over %zu runs (goal <= 2 s)\n",
                "mem run time, resident pages", median(residentSeconds), longest(residentSeconds),
                residentSeconds.size());
    std::printf("%-40s median %.2f s, longest %.2f s over %zu runs (goal <= 2 s: %s)\n",
                "mem run time, fresh pages", median(freshSeconds), longest(freshSeconds), freshSeconds.size(),
                longest(freshSeconds) <= 2 ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    // The bandwidth rounds, the report rounds, and the rounds of the back-to-back runs and the sweep.
    const int bandwidthRuns = only == "--report-only" || only == "--engine-only" ? 0 : runs;
    const int reportRuns = only == "--bandwidth-only" || only == "--engine-only" ? 0 : runs;
    const int laterRuns = only.empty() ? runs : 0;
    const bool engine = only.empty() || only == "--engine-only";
    const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const long long cache = lastLevelCache();
    const std::string memassess = quoted(MEMASSESS_PATH);
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f");

    std::printf("Comparing memory bandwidth: %d rounds; figures in MB/s (2^20 bytes), bytes read plus "
                "bytes written; %s\n",
                runs, load().c_str());
    if (engine)
        engineRounds(runs, memassess, cpus, findInPath("likwid-bench"));
    if (only == "--engine-only")
        return 0;
    // memassess's buffers as it sizes them by the caches: each of a worker's two, in MiB.
    double probeSeconds = 0;
    const int bufferMiB = static_cast<int>(search(capture(memassess + " mem --json", probeSeconds),
                                                  std::regex(R"("buffer_per_worker_bytes": ([0-9]+))"))
                                               .value_or(256.0 * MiB) /
                                           2 / MiB);

    std::vector<Tool> tools;
    tools.push_back({"memassess",
                     memassess + " mem",
                     "all CPUs; copy with non-temporal stores (sustained, the window's figure),"
                     " sustained read and non-temporal write",
                     {{"copy", std::regex(R"(> Memory Performance +([0-9.]+) MB/s)"), 1, {}},
                      {"read", std::regex(R"(> Memory Read +([0-9.]+) MB/s)"), 1, {}},
                      {"write", std::regex(R"(> Memory Write +([0-9.]+) MB/s)"), 1, {}}},
                     {},
                     {}});
    tools.push_back({"ceiling",
                     quoted(NTCOPY_CEILING_PATH) + " " + std::to_string(bufferMiB) + " 1",
                     "ntcopy_ceiling: plainest pinned non-temporal copy, all CPUs, memassess's buffer size",
                     {{"copy", std::regex(R"(ceiling ([0-9.]+) MB/s)"), 1, {}}},
                     {},
                     {}});
    if (const auto likwid = findInPath("likwid-bench")) {
        // The same footprint as memassess's buffers, all CPUs; likwid-bench's size is the total of
        // every thread's vectors, its MB are 10^6 bytes and its copy counts read plus written. Its
        // vectors come on transparent huge pages (LikwidHugePages), as memassess's buffers do; under
        // the mode "madvise" the allocator's tunable reaches them (most of each mapping, all but its
        // unaligned ends, as /proc/<pid>/smaps showed).
        const std::string hugePages = LikwidHugePages;
        if (hugePageMode() == "never")
            std::printf(
                "note: transparent huge pages are \"never\" here, so both tools run on small pages\n");
        const std::string size =
            std::to_string(static_cast<long long>(2 * bufferMiB * cpus * MiB / 1e6)) + "MB";
        // Twenty passes: about as long as memassess times its copy, so that both see the same
        // moments of a busy machine (a hundred took likwid-bench five to fifteen seconds here).
        const std::string workgroup = " -w N:" + size + ":" + std::to_string(cpus) + " -i 20";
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
    for (int round = 1; round <= bandwidthRuns; ++round) {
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

    // --- memassess report, twice in a row, beside likwid-bench's kernels twice in a row ----------
    // Each row of the report (level, threads, figure) against likwid-bench's kernel of the same kind
    // on the same bytes per thread and the same threads; in every round the report runs twice in a
    // row, and so does likwid-bench over all the rows.
    std::vector<double> latencyRatios, reportSeconds;
    std::vector<std::string> l3Found, l3InPart;
    std::map<std::string, std::vector<double>> rowAgreement;    // row -> memassess / likwid, by round
    std::map<std::string, std::vector<double>> ownRepeat;       // row -> |second / first - 1|, by round
    std::map<std::string, std::vector<double>> referenceRepeat; // the same for likwid-bench
    const std::regex memoryLatency(
        R"("level": "memory"[\s\S]*?"one_thread": \{[^}]*"latency_ns": ([0-9.]+))");
    const std::regex levelRow(
        R"re("level": "(\w+)", "size_per_thread_bytes": ([0-9]+),(?:\s*"one_thread_size_bytes": ([0-9]+),)?\s*"one_thread": \{([^}]*)\},\s*"all_threads": \{([^}]*)\})re");
    // The L3 serving the process, as the report found it.
    const std::regex l3Serving(R"("found": \{[^}]*"l3_bytes": ([0-9]+))");
    // The next size, which the cache held in part, and its share of loads from memory.
    const std::regex l3Part(R"("l3_in_part_bytes": ([0-9]+))"),
        l3PartShare(R"("l3_in_part_memory_percent": ([0-9.]+))");
    // memassess walks the whole footprint with one thread.
    const std::string chase = quoted(POINTER_CHASE_PATH) + " " + std::to_string(2 * bufferMiB * cpus);
    const std::string suffix = avx512 ? "avx512" : "avx";
    // The report's figure and likwid-bench's kernel of the same kind.
    const std::vector<std::pair<std::string, std::string>> kinds = {{"read", "load_" + suffix},
                                                                    {"write", "store_" + suffix},
                                                                    {"write_nt", "store_mem_" + suffix},
                                                                    {"copy", "copy_" + suffix},
                                                                    {"copy_nt", "copy_mem_" + suffix}};
    const auto likwid = findInPath("likwid-bench");
    // likwid-bench's figure in MB/s (2^20 bytes) for `kernel` on `bytes` per thread, `threads`
    // threads, `passes` passes (by default enough for about 4 GB, at least ten, and for as long as
    // memassess times the row, `seconds` at its figure `expected`, in MB/s: all threads together
    // handle 4 GB in a few milliseconds at a cache, and a run that short is all one moment of the
    // machine, where memassess's row spans many).
    const auto reference = [&](const std::string &kernel, long long bytes, int threads, long long passes = 0,
                               double seconds = 0, double expected = 0) -> std::optional<double> {
        const long long total = bytes * threads;
        if (passes <= 0)
            passes = std::max({10LL, 4000000000LL / total,
                               static_cast<long long>(seconds * expected * MiB / double(total))});
        double taken = 0;
        const std::string output = capture(
            LikwidHugePages + quoted(*likwid) + " -t " + kernel + " -w N:" + std::to_string(total / 1000) +
                "kB:" + std::to_string(threads) + " -i " + std::to_string(passes),
            taken);
        if (const auto value = search(output, std::regex(R"(MByte/s:\s+([0-9.]+))")))
            return *value * LikwidMB;
        return std::nullopt;
    };
    std::printf(
        "report: memassess report --json twice in a row, then likwid-bench over every row twice in a row%s\n",
        likwid ? "" : " (likwid-bench not installed: rows skipped)");
    for (int round = 1; round <= reportRuns; ++round) {
        double firstTime = 0, secondTime = 0, chaseTime = 0;
        const std::string first = capture(memassess + " report --json", firstTime);
        const std::string second = capture(memassess + " report --json", secondTime);
        const std::string walk = capture(chase, chaseTime);
        reportSeconds.push_back(firstTime);
        reportSeconds.push_back(secondTime);
        for (const std::string *report : {&first, &second}) {
            const auto l3 = search(*report, l3Serving);
            l3Found.push_back(l3 ? std::to_string(static_cast<long long>(*l3) >> 20) + " MiB" : "none");
            const auto part = search(*report, l3Part);
            const auto share = search(*report, l3PartShare);
            l3InPart.push_back(part && *part > 0 ? std::to_string(static_cast<long long>(*part) >> 20) + "/" +
                                                       std::to_string(std::lround(share.value_or(0))) + "%"
                                                 : "-");
        }
        const auto ours = search(first, memoryLatency);
        const auto plain = search(walk, std::regex(R"(chase ([0-9.]+) ns)"));
        std::printf("  round %d (%s): reports %.2f s and %.2f s, L3 serving %s then %s; memory latency %.2f "
                    "ns, pointer_chase %.2f ns\n",
                    round, load().c_str(), firstTime, secondTime, l3Found[l3Found.size() - 2].c_str(),
                    l3Found.back().c_str(), ours.value_or(0), plain.value_or(0));
        if (ours && plain && *plain > 0)
            latencyRatios.push_back(*ours / *plain);
        // row -> figure of each report
        std::map<std::string, std::pair<double, double>> rows;
        std::map<std::string, std::pair<long long, int>> rowSizes;
        for (int which = 0; which < 2; ++which) {
            const std::string &text = which == 0 ? first : second;
            for (auto it = std::sregex_iterator(text.begin(), text.end(), levelRow);
                 it != std::sregex_iterator(); ++it) {
                const std::string level = (*it)[1];
                // Memory's one thread has the whole footprint (schema 2), the others their share.
                const long long shared = std::stoll((*it)[2]);
                const long long alone = (*it)[3].matched ? std::stoll((*it)[3]) : shared;
                for (int part = 4; part <= 5; ++part) {
                    const std::string figures = (*it)[part];
                    const int threads = part == 4 ? 1 : int(cpus);
                    const long long bytes = part == 4 ? alone : shared;
                    for (const auto &[kind, kernel] : kinds) {
                        const auto value =
                            search(figures, std::regex("\"" + kind + R"(_mb_per_s": ([0-9.]+))"));
                        if (!value)
                            continue;
                        const std::string row = level + " " + std::to_string(threads) + "t " + kind;
                        (which == 0 ? rows[row].first : rows[row].second) = *value;
                        rowSizes[row] = {bytes, threads};
                    }
                }
            }
        }
        if (rows.empty())
            std::fprintf(stderr, "report printed:\n%s\n", first.c_str());
        // likwid-bench goes over every row, then over every row again, as the report does twice:
        // each row's two runs are then about as far apart in time as the report's two runs of it, so
        // that a drift of the machine's speed over seconds touches both repeats alike.
        std::map<std::string, std::pair<double, double>> theirs;
        for (int pass = 0; likwid && pass < 2; ++pass) {
            for (const auto &[row, pair] : rows) {
                if (pair.first <= 0 || pair.second <= 0)
                    continue;
                const std::string kind = row.substr(row.rfind(' ') + 1);
                std::string kernel;
                for (const auto &[name, k] : kinds)
                    if (name == kind)
                        kernel = k;
                const bool memoryRow = row.rfind("memory ", 0) == 0;
                const auto value =
                    reference(kernel, rowSizes[row].first, rowSizes[row].second, 0,
                              memoryRow ? ReportMemorySeconds : ReportCacheSeconds, pair.first);
                (pass == 0 ? theirs[row].first : theirs[row].second) = value.value_or(0);
            }
        }
        for (const auto &[row, pair] : rows) {
            if (pair.first <= 0 || pair.second <= 0)
                continue;
            ownRepeat[row].push_back(std::fabs(pair.second / pair.first - 1));
            const auto [a, b] = theirs[row];
            if (a > 0 && b > 0) {
                referenceRepeat[row].push_back(std::fabs(b / a - 1));
                rowAgreement[row].push_back(pair.first / a);
            }
        }
        std::fflush(stdout);
    }

    // --- memassess back to back ---------------------------------------------------------------
    std::vector<double> steady, steadySeconds;
    for (int run = 0; run < std::min(5, laterRuns); ++run) {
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
    for (int round = 1; round <= laterRuns; ++round) {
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
    // figures taken seconds apart are compared. likwid-bench's copy_mem makes the same pairs beside
    // them (the same footprints and bytes moved), so that a change with the size that is the
    // machine's is told from one that is memassess's.
    std::vector<double> likwidFourTimes;
    const auto likwidCopyAt = [&](int size) -> std::optional<double> {
        if (!likwid)
            return std::nullopt;
        return reference("copy_mem_" + suffix, 2LL * size * (1LL << 20), int(cpus), 40 * bufferMiB / size);
    };
    std::printf("  pairs %d : %d MiB (%s), memassess [likwid-bench]:", 4 * bufferMiB, bufferMiB,
                load().c_str());
    for (int pair = 0; pair < 2 * laterRuns; ++pair) {
        std::optional<double> own, larger, theirs, theirsLarger;
        if (pair % 2 == 0) {
            own = copyAt(bufferMiB);
            theirs = likwidCopyAt(bufferMiB);
            larger = copyAt(4 * bufferMiB);
            theirsLarger = likwidCopyAt(4 * bufferMiB);
        } else {
            theirsLarger = likwidCopyAt(4 * bufferMiB);
            larger = copyAt(4 * bufferMiB);
            theirs = likwidCopyAt(bufferMiB);
            own = copyAt(bufferMiB);
        }
        if (own && larger && *own > 0) {
            fourTimes.push_back(*larger / *own);
            std::printf(" %.3f", fourTimes.back());
        }
        if (theirs && theirsLarger && *theirs > 0) {
            likwidFourTimes.push_back(*theirsLarger / *theirs);
            std::printf(" [%.3f]", likwidFourTimes.back());
        }
        std::fflush(stdout);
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
             {"likwid-copy", "copy", "copy", 0.9, 1.15, "0.90 to 1.15"},
             {"likwid-load", "read", "read", 0.9, 1.1, "within 10 %"},
             {"likwid-store", "write", "write", 0.9, 1.1, "within 10 %"},
             {"ceiling", "copy", "copy", 0, huge, "none, a best pass"},
             {"mbw", "copy", "copy", 0, huge, "none, one CPU"},
             {"sysbench", "copy", "copy", 0, huge, "none, writes only"}}) {
        const std::string what = "ratio memassess " + ours + " / " + peer;
        if (const Tool *tool = find(peer))
            printGoal(what.c_str(), ratios(own, ours, *tool, theirs), low, high, goal.c_str());
        else
            std::printf("%-40s n/a (%s not run)\n", what.c_str(), peer.c_str());
    }
    printGoal("ratio memassess latency / pointer_chase", latencyRatios, 0.85, 1.15, "within 15 %");

    // Report rows: agreement with likwid-bench (median of rounds), and the two runs in a row beside
    // likwid-bench's own two runs in a row (the worst round of each, and how many rounds memassess
    // stayed within 10 % where likwid-bench did).
    std::printf("\nreport rows (MB/s ratios; repeat = |second run / first run - 1|, worst round)\n");
    std::printf("%-22s %9s %6s %12s %12s %9s\n", "row", "/likwid", "goal", "repeat ours", "repeat likwid",
                "rounds ok");
    int rowsAgreeing = 0, rowsCompared = 0, repeatOk = 0, repeatJudged = 0, roundsOk = 0, roundsJudged = 0;
    for (const auto &[row, repeats] : ownRepeat) {
        const std::vector<double> &agreement = rowAgreement[row];
        const std::vector<double> &theirs = referenceRepeat[row];
        int ok = 0, judged = 0;
        for (std::size_t r = 0; r < repeats.size() && r < theirs.size(); ++r) {
            if (theirs[r] > 0.10)
                continue;
            ++judged;
            ok += repeats[r] <= 0.10;
        }
        const bool agrees = !agreement.empty() && std::fabs(median(agreement) - 1) <= 0.10;
        rowsCompared += !agreement.empty();
        rowsAgreeing += agrees;
        repeatOk += judged > 0 && ok == judged;
        repeatJudged += judged > 0;
        roundsOk += ok;
        roundsJudged += judged;
        const auto worst = [](const std::vector<double> &values) {
            return values.empty() ? 0.0 : 100 * *std::max_element(values.begin(), values.end());
        };
        std::printf("%-22s %9.3f %6s %10.1f %% %10.1f %% %5d/%d\n", row.c_str(), median(agreement),
                    agreement.empty() ? "n/a"
                    : agrees          ? "met"
                                      : "NOT",
                    worst(repeats), worst(theirs), ok, judged);
    }
    std::printf("%-40s %d of %d rows within 10 %% of likwid-bench\n", "report rows agreeing", rowsAgreeing,
                rowsCompared);
    std::printf("%-40s %d of %d rows (where likwid-bench repeats within 10 %%)\n",
                "report rows repeating within 10 %", repeatOk, repeatJudged);
    // The same by round: a row that once met a moment of the host's that likwid-bench's two runs
    // missed fails the count above for good, however often it repeated.
    std::printf("%-40s %d of %d (row, round) pairs (where likwid-bench repeats within 10 %%)\n",
                "report repeats within 10 %", roundsOk, roundsJudged);
    std::printf("%-40s", "L3 serving the process, every report");
    for (const std::string &found : l3Found)
        std::printf(" %s", found.c_str());
    const bool sameL3 =
        !l3Found.empty() && std::all_of(l3Found.begin(), l3Found.end(),
                                        [&](const std::string &f) { return f == l3Found.front(); });
    if (l3Found.empty())
        std::printf(" n/a (no report run)\n");
    else
        std::printf(" (goal: the same every run: %s)\n", sameL3 ? "met" : "NOT met");
    if (!l3InPart.empty()) {
        std::printf("%-40s", "next size held in part (MiB/% from memory)");
        for (const std::string &part : l3InPart)
            std::printf(" %s", part.c_str());
        std::printf("\n");
    }
    std::printf("%-40s %.2f s (goal <= 20 s)\n", "memassess report longest run",
                reportSeconds.empty() ? 0 : *std::max_element(reportSeconds.begin(), reportSeconds.end()));
    std::printf("%-40s %.1f %% over %zu runs\n", "memassess back-to-back spread", spread(steady),
                steady.size());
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
                bufferMiB);
    printGoal("ratio 4x size / memassess size", fourTimes, 0.97, 1.03, "within 3 %");
    printGoal("likwid-bench's own, same pairs", likwidFourTimes, 0.97, 1.03, "within 3 %");
    // Like for like: where the machine's figure itself changes with the size, memassess's should
    // change as the reference's does.
    if (!fourTimes.empty() && !likwidFourTimes.empty())
        printGoal("memassess's 4x ratio / likwid-bench's", {median(fourTimes) / median(likwidFourTimes)},
                  0.97, 1.03, "within 3 %");
    return 0;
}
