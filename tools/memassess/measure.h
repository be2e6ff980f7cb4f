// The measurement: a team of workers, one pinned to each CPU, each with its own buffers, runs one
// operation at a time in timed repetitions.
//
// The rule for every figure lives here (Team::measure). Every memory figure the commands show is
// taken over whole passes of buffers far past the caches (Phase::whole, the reference tools' rule):
// the workers start together once, then each runs the same number of passes on its own, and the
// figure is all their bytes over the time from the first start to the last end (see cacheRate). A
// cache-sized figure goes over its buffers whole, repeatedly, each worker timing its own
// repetitions from a common start to a common deadline, read by the same rule. Otherwise a
// memory-sized operation (one worker's size sweep) goes round its buffers a chunk at a time, each
// repetition started together, its source leaving the caches once timed. From the repetitions come
// the best one, the sustained figure (the same work for each worker until the last one is done)
// and their spread.
//
// Beside those: STREAM's four kernels by its rules (Team::measureStream), and one worker's latency
// while the others read memory at a rising rate (Team::measureLoadedLatency).
#pragma once

#include "common.h"
#include "kernels.h"
#include "machine.h"
#include "stream.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace memassess {

// A memory repetition handles this much per worker and per buffer, the next chunk of the buffers.
constexpr std::size_t MemoryChunk = 8 * MiB;
// A cache repetition goes over its (small) buffers as often as it takes to handle about this much,
// so that it lasts long beside the clock's resolution and the workers' start.
constexpr std::size_t CacheRepetitionBytes = 8 * MiB;
// The memory footprint, every worker's memory buffers together, is the same for any number of
// workers and split among them: FootprintCacheMultiple times all the caches that may hold their data
// (so that each of a copy's two buffers is four times them, STREAM's rule for its arrays), and at
// least FootprintFloor, so that a pass over it lasts long beside the clock and the workers' start
// even on a small machine. It is at most an eighth of the memory free, so that a report's buffers
// (up to three footprints, see the commands) stay well within it.
constexpr std::size_t FootprintCacheMultiple = 8;
constexpr std::size_t FootprintFloor = 256 * MiB;

struct Footprint
{
    std::size_t bytes = 0;      // both buffers of all workers together
    std::size_t caches = 0;     // the caches it is sized by
    bool boundByMemory = false; // smaller than the rule asks, for the memory free
};

// The footprint for `caches` bytes of caches (cachesInAll) and `available` bytes of free memory
// (0: unknown), in whole huge pages.
Footprint memoryFootprint(std::size_t caches, std::size_t available);

// Each of a worker's two buffers when `footprint` is split among `workers`, in whole huge pages.
std::size_t bufferPerWorker(std::size_t footprint, int workers);

// Dependent loads per latency repetition.
constexpr std::size_t LatencySteps = 1 << 18;
constexpr int MinRepetitions = 8;
constexpr int MaxRepetitions = 1 << 14;

// Latency is one dependent walk over the buffer's lines in random order, in ns per load. A
// ParallelWalk is WalkChains such walks at once, each over its own share of the lines, also in ns
// per load: the CPU overlaps their loads, so each line comes back WalkChains times sooner than in
// one walk, as it does in a stream over a buffer the size of a cache.
enum class Operation { Read, Write, WriteNt, Copy, CopyNt, Latency, ParallelWalk };
constexpr std::size_t WalkChains = 8;

// One figure: an operation over `bytes` of each participating worker's memory.
struct Phase
{
    Operation operation = Operation::CopyNt;
    int participants = 1;       // the first so many workers
    std::size_t bytes = 0;      // per worker: both buffers of a copy together
    double seconds = 0;         // timing budget, after which no repetition starts (once the least have run)
    bool flush = true;          // a memory repetition's source leaves the caches once timed
    int least = MinRepetitions; // repetitions run whatever the budget
    // A repetition is one whole pass over the buffers, never flushed: the reference tools' rule for
    // buffers far past the caches (each pass then reads from memory by itself).
    bool whole = false;
};

// What `measure` finds: the best repetition, and the sustained figure over all of them (all their
// bytes, or loads, over the time from the first one's start to the last one's end; where a memory
// chunk is evicted between repetitions, over their own times only).
struct Rate
{
    double best = 0;
    double sustained = 0;
    // How far the repetitions' own figures spread: the range between the 10th and the 90th
    // percentile of them, in percent of their median.
    double spread = 0;
    int repetitions = 0;
};

// The spread of `values` as Rate::spread states it; 0 for fewer than two values.
double spreadPercent(std::vector<double> values);

struct Worker
{
    int cpu = 0;
    char *memory = nullptr; // both memory buffers, one mapping: source first, then destination
    std::size_t capacity = 0;
    std::string error;
    std::vector<Clock::time_point> starts, ends;  // of each repetition
    std::size_t moved = 0;                        // bytes a streaming worker moved under load
    std::array<const void *, WalkChains> chase{}; // where each walk stopped
};

class Team
{
public:
    Team(const std::vector<int> &cpus, const Kernels &kernels);
    ~Team();
    Team(const Team &) = delete;
    Team &operator=(const Team &) = delete;

    int size() const { return static_cast<int>(m_workers.size()); }

    // Bytes of memory the first worker has mapped (the most of any).
    std::size_t capacity() const { return m_workers.front().capacity; }
    // The start of worker `index`'s buffers (nullptr before allocate).
    const char *memory(int index) const { return m_workers.at(static_cast<std::size_t>(index)).memory; }

    // Each worker maps its `capacities` bytes (the last one given for the workers past them) and
    // fills them with data of its own (never zeros), itself, pinned, so that its pages come from the
    // memory nearest its CPU and no page is first found while timing.
    void allocate(const std::vector<std::size_t> &capacities);

    // MB/s (2^20 bytes) for bandwidth, ns per load for latency.
    Rate measure(const Phase &phase);

    // STREAM on every worker: three arrays of `elements` doubles, each worker's part of each a
    // contiguous chunk as a static schedule splits them, on the pages the system gives a plain
    // program (STREAM's arrays are plain memory), written first by the worker that uses them;
    // StreamTimes iterations of the four kernels, each timed over all workers.
    struct StreamFigure
    {
        StreamKernel kernel = StreamKernel::Copy;
        double bestSeconds = 0, averageSeconds = 0, worstSeconds = 0; // the first iteration left out
        double mbPerSecond = 0;                                       // MB of 2^20 bytes
        double decimalMbPerSecond = 0;                                // MB of 10^6 bytes, as STREAM prints it
        double spread = 0;                                            // of the iterations counted, as Rate's
    };
    struct StreamResult
    {
        std::size_t elements = 0;
        int threads = 0;
        int times = StreamTimes;
        std::vector<StreamFigure> figures; // Copy, Scale, Add, Triad
        bool validates = false;
        StreamValues averageErrors; // each array's average error relative to its expected value
        bool hugePages = false;     // the arrays came on huge pages
    };
    StreamResult measureStream(std::size_t elements);

    // One worker's latency walk over its `walkBytes` while the others read their `streamBytes` at a
    // rising rate: one point per entry of `delays` (a negative one: the others idle; otherwise how
    // long each of them waits after each 64 KiB it reads), each lasting `seconds`.
    struct LoadedPoint
    {
        double delayNs = -1;     // negative: the others idle
        double othersMbPerS = 0; // what the others read together, MB of 2^20 bytes
        double latencyNs = 0;    // the walk's loads over their time
    };
    std::vector<LoadedPoint> measureLoadedLatency(std::size_t walkBytes, std::size_t streamBytes,
                                                  const std::vector<double> &delays, double seconds);

private:
    template <typename Work> void runOnWorkers(int count, Work &&work);
    Rate measureCache(const Phase &phase, std::size_t chunk, std::size_t passes);
    Rate measureWhole(const Phase &phase, std::size_t region);

    Kernels m_kernels;
    std::vector<Worker> m_workers;
};

// A cache-sized phase's figure from its workers' timed repetitions (each worker's own, from a common
// start): `units` bytes (or dependent loads, `latency`) per repetition. Bandwidth is sustained by the
// reference tools' rule for a team, the same work for every worker over the time until the last one
// has done it: every worker's first repetitions, as many as the slowest one finished, from the first
// start to the last of their ends. Latency is the slowest worker's best repetition. Fails when a
// worker timed nothing.
Rate cacheRate(std::span<const Worker> workers, double units, bool latency);

// How far a team's whole passes spread (Rate::spread), each worker running its own: round k is the
// k-th pass of every worker, done when the last of them has ended it, and its figure is the time
// since the round before was done (since the first start, for the first round). A worker that
// lags sets every round's end, so the rounds are what the team's figure saw; pass times pooled
// over the workers would mostly tell how unevenly the memory served them at once.
double roundSpread(std::span<const Worker> workers);

// Whether a run was disturbed, and by what, in one line of English ("" when it was not).
struct Disturbance
{
    bool disturbed = false;
    std::string reason;
};

// A run counts as disturbed when other processes (or the hypervisor) took more than this share of
// the usable CPUs while it prepared, just before measuring: its workers then share their CPUs.
constexpr double BusyShareBound = 0.25;
// ... or when a figure's repetitions spread (Rate::spread, the 10th to the 90th percentile) by
// more than this many percent of their median: on an undisturbed machine they stay well within it.
constexpr double SpreadBoundPercent = 25;

// Disturbed when `othersShare` (see othersShare in machine.h; negative when unknown) is above
// BusyShareBound; `cpus` names how many CPUs in the reason.
Disturbance judgeBusy(double othersShare, std::size_t cpus);

// Disturbed when `rate`'s repetitions spread by more than SpreadBoundPercent; `figure` names it in
// the reason ("memory copy").
Disturbance judgeSpread(const std::string &figure, const Rate &rate);

// The first disturbed one of `findings`, or an undisturbed run.
Disturbance firstDisturbance(const std::vector<Disturbance> &findings);

// What the L3 probe found serving this process: the largest size the cache holds nearly whole,
// and the next size when the cache still holds most of it, with the share of that size's loads
// that went to memory. The share the other programs on a shared machine leave us moves with them,
// so the next size shows how near the edge is: a later run may find it served.
struct L3Found
{
    std::size_t served = 0;        // bytes; 0 when the system names no L3
    std::size_t partial = 0;       // bytes; 0 when the next size mostly comes from memory, or none was probed
    double partialMissPercent = 0; // of the partial size's loads
};

// The part of L3 that serves this process: a shared virtual machine may be given only a few MiB of
// a cache the CPU reports as hundreds (elsewhere: 508 MiB reported, 4 MiB answering in 20 ns, 8 MiB
// already in 120 ns, to one walk). Eight dependent walks at once (ParallelWalk) over doubling
// buffers, from twice L2 up to the reported L3 (within the workers' memory), and over a buffer four
// times the largest for memory's, in seven sweeps; servedL3 reads the answer from them.
L3Found measureL3(Team &team, const Caches &caches, std::size_t workers);

// The L3 served, from `latencies` (ns per load, one list of sweeps per size of `sizes`, then one
// for memory): a size is served while at most 5 % of its loads go to memory, as told from where
// its median lies between the first size's and memory's. The cache ends before the first size that
// is not; that size is held in part when under half its loads go to memory. The largest size is
// served when memory is not clearly slower than the first size.
L3Found servedL3(const std::vector<std::size_t> &sizes, const std::vector<std::vector<double>> &latencies);

// Whether a read over `footprint` bytes (all workers together) flushes what it read once timed. A
// flush keeps a large cache from serving the next round, but it also leaves the caches empty, so the
// next repetition fills free lines instead of pushing others out: where measured, that made a read
// 6 to 15 % faster than a plain stream (and than likwid-bench's load_avx512). Buffers eight times
// the L3 serving this process or more are read as a plain stream; smaller ones, or an L3 not
// measured, keep the flush.
bool flushReads(std::size_t footprint, std::size_t l3Serving);

} // namespace memassess
