// compare_assessment: memassess beside the memory benchmarks of Debian's packages.
//
//   compare_assessment [runs]          (5 runs each by default)
//
// Runs `memassess mem`, mbw's block copy and sysbench's memory write test in turn, alternating, the
// given number of times each, and converts every figure to memassess's convention: bytes read plus
// bytes written per second, in MB of 2^20 bytes. Prints every run, each tool's median and spread,
// memassess run back to back on its own, and as its last line "ratio <memassess median / best peer
// median>" (from the alternating runs). A peer that is not installed is named and skipped.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long long MiB = 1 << 20;

struct Tool
{
    std::string name;
    std::string command;     // run through the shell; every part is ours
    std::string description; // how its figure is taken
    std::regex figure;       // captures the tool's own figure
    double factor = 1;       // to read plus written bytes
    std::vector<double> runs;
    std::vector<double> seconds;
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long long lastLevelCache()
{
    for (const int name : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long size = sysconf(name);
        if (size > 0)
            return size;
    }
    return 32 * MiB;
}

long long powerOfTwoAtLeast(long long value)
{
    long long p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const long long cache = lastLevelCache();
    // The peers' buffers, like memassess's, hold together four times the last-level cache.
    const long long mbwArrayMiB = std::max(256LL, 2 * cache / MiB);
    const long long sysbenchBlock = powerOfTwoAtLeast(std::max(64 * MiB, 4 * cache / cpus));

    std::printf("Comparing memory bandwidth: %d runs each, alternating; figures in MB/s (2^20 bytes), "
                "bytes read plus bytes written\n",
                runs);
    std::vector<Tool> tools;
    tools.push_back({"memassess",
                     quoted(MEMASSESS_PATH) + " mem",
                     "all CPUs, copy with non-temporal stores",
                     std::regex(R"(> Memory Performance +([0-9.]+) MB/s)"),
                     1,
                     {},
                     {}});
    if (const auto mbw = findInPath("mbw")) {
        tools.push_back({"mbw",
                         quoted(*mbw) + " -q -n 3 -t2 " + std::to_string(mbwArrayMiB),
                         "one CPU, block copy of " + std::to_string(mbwArrayMiB) +
                             " MiB arrays; its figure counts the copied bytes once, so x2",
                         std::regex(R"(AVG\s+Method: MCBLOCK.*Copy:\s*([0-9.]+) MiB/s)"),
                         2,
                         {},
                         {}});
    } else {
        std::printf("mbw: not installed (Debian package mbw), skipped\n");
    }
    if (const auto sysbench = findInPath("sysbench")) {
        const std::string block = std::to_string(sysbenchBlock / MiB) + "M";
        tools.push_back(
            {"sysbench",
             quoted(*sysbench) + " memory --threads=" + std::to_string(cpus) +
                 " --memory-oper=write --memory-access-mode=seq --memory-scope=local"
                 " --memory-block-size=" +
                 block + " --memory-total-size=" + std::to_string(8 * cpus * sysbenchBlock / MiB) + "M run",
             std::to_string(cpus) + " threads writing " + block +
                 " blocks; it reads nothing, so its figure is taken as it is",
             std::regex(R"(transferred \(([0-9.]+) MiB/sec\))"),
             1,
             {},
             {}});
    } else {
        std::printf("sysbench: not installed (Debian package sysbench), skipped\n");
    }
    for (const Tool &tool : tools)
        std::printf("  %-10s %s\n  %-10s %s\n", tool.name.c_str(), tool.command.c_str(), "",
                    tool.description.c_str());

    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d:", run);
        for (Tool &tool : tools) {
            double seconds = 0;
            const std::string output = capture(tool.command, seconds);
            std::smatch match;
            if (std::regex_search(output, match, tool.figure)) {
                tool.runs.push_back(std::stod(match[1]) * tool.factor);
                tool.seconds.push_back(seconds);
                std::printf("  %s %.2f (%.2f s)", tool.name.c_str(), tool.runs.back(), seconds);
            } else {
                std::printf("  %s failed", tool.name.c_str());
                std::fprintf(stderr, "%s printed:\n%s\n", tool.name.c_str(), output.c_str());
            }
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    // memassess again, back to back: the memory its previous run gave back is still at hand, which
    // on a virtual machine that returns free memory to its host makes touching the pages far cheaper.
    {
        Tool &own = tools.front();
        std::vector<double> figures, seconds;
        for (int run = 0; run < runs; ++run) {
            double taken = 0;
            const std::string output = capture(own.command, taken);
            std::smatch match;
            if (std::regex_search(output, match, own.figure)) {
                figures.push_back(std::stod(match[1]));
                seconds.push_back(taken);
            }
        }
        if (!figures.empty()) {
            const double middle = median(figures);
            const auto [low, high] = std::minmax_element(figures.begin(), figures.end());
            std::printf("memassess back to back: median %.2f MB/s, spread %.1f %% (min %.2f, max %.2f), "
                        "longest run %.2f s\n",
                        middle, 100 * (*high - *low) / middle, *low, *high,
                        *std::max_element(seconds.begin(), seconds.end()));
        }
    }

    double own = 0;
    double bestPeer = 0;
    std::string bestPeerName;
    for (const Tool &tool : tools) {
        if (tool.runs.empty()) {
            std::printf("%-10s no figure\n", tool.name.c_str());
            continue;
        }
        const double middle = median(tool.runs);
        const auto [low, high] = std::minmax_element(tool.runs.begin(), tool.runs.end());
        std::printf("%-10s median %.2f MB/s, spread %.1f %% (min %.2f, max %.2f), longest run %.2f s\n",
                    tool.name.c_str(), middle, 100 * (*high - *low) / middle, *low, *high,
                    *std::max_element(tool.seconds.begin(), tool.seconds.end()));
        if (tool.name == "memassess")
            own = middle;
        else if (middle > bestPeer) {
            bestPeer = middle;
            bestPeerName = tool.name;
        }
    }
    if (own > 0 && bestPeer > 0) {
        std::printf("best peer: %s\n", bestPeerName.c_str());
        std::printf("ratio %.2f\n", own / bestPeer);
    } else
        std::printf("ratio n/a (%s)\n", own > 0 ? "no peer available" : "memassess gave no figure");
    return 0;
}
