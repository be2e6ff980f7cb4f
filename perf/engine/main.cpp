// perf_engine [gigabytes] [rounds]
//
// Runs the benchmark's own pass and the bare reference alternately in one process, several rounds,
// and prints both speeds per round and their medians. The last line is "ratio <engine/reference>",
// the median of the rounds' ratios: 1.00 means the benchmark adds nothing to what it measures.
#include "bench/engine.h"
#include "reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double enginePass(std::int64_t blocks)
{
    const std::uint32_t dt = benchPass(blocks, systemTickCount);
    releaseBenchBlocks();
    return passSpeed(blocks, dt);
}

double bareReferencePass(std::int64_t blocks)
{
    return passSpeed(blocks, referencePass(blocks, systemTickCount));
}

} // namespace

int main(int argc, char **argv)
{
    // One line at a time, so that a long run shows its rounds as they end.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const auto blocks = static_cast<std::int64_t>(gigabytes * 1024.0 + 0.5);
    if (blocks <= 0) {
        std::fprintf(stderr, "usage: perf_engine [gigabytes > 0] [rounds]\n");
        return 2;
    }
    std::printf("blocks %lld (%.2f GiB), rounds %d\n", static_cast<long long>(blocks), gigabytes, rounds);

    // One pass of each first, so that neither pays alone for the allocator's first growth.
    enginePass(blocks);
    bareReferencePass(blocks);

    std::vector<double> engine, reference, ratios;
    for (int round = 1; round <= rounds; ++round) {
        // Alternate which goes first, so that neither always runs on the other's leftovers.
        double e = 0, r = 0;
        if (round % 2) {
            e = enginePass(blocks);
            r = bareReferencePass(blocks);
        } else {
            r = bareReferencePass(blocks);
            e = enginePass(blocks);
        }
        engine.push_back(e);
        reference.push_back(r);
        ratios.push_back(r > 0 ? e / r : 0);
        std::printf("round %d: engine %.2f MB/s, reference %.2f MB/s, ratio %.3f\n", round, e, r,
                    ratios.back());
    }
    std::printf("engine median %.2f MB/s\n", median(engine));
    std::printf("reference median %.2f MB/s\n", median(reference));
    std::printf("ratio %.3f\n", median(ratios));
    return 0;
}
