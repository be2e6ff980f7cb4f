#include "measure.h"

#include "barrier.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

namespace memassess {

namespace {

void pinTo(Worker &worker)
{
    worker.error = pinCurrentThread(worker.cpu);
}

// Links the cache lines of the first `bytes` (at least `chains` lines) of `memory` into `chains`
// cycles, each in random order (the lines left over by an uneven split go into none), so that every
// load depends on the previous one of its walk and no prefetcher can guess the next; the walks
// start at the returned lines.
std::array<const void *, WalkChains> buildChase(char *memory, std::size_t bytes, unsigned seed,
                                                std::size_t chains)
{
    const std::size_t lines = bytes / 64;
    const std::size_t each = lines / chains;
    std::vector<std::uint32_t> order(lines);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    const auto line = [&](std::size_t i) { return memory + std::size_t(order[i]) * 64; };
    std::array<const void *, WalkChains> heads{};
    for (std::size_t chain = 0; chain < chains; ++chain) {
        const std::size_t first = chain * each;
        for (std::size_t i = 0; i < each; ++i) {
            char *next = line(first + (i + 1) % each);
            std::memcpy(line(first + i), &next, sizeof next);
        }
        heads[chain] = line(first);
    }
    return heads;
}

// Fills the buffers with data that is neither zero nor the same in any two neighbouring words. The
// system hands out pages of zeros, and where measured (a shared AMD EPYC guest) lines of zeros
// crossed between memory and the cores half as fast again as other data: one worker's copy moved
// 1.55 times as much from zeroed buffers as from filled ones, which no program's own data would see.
// likwid-bench and STREAM, too, time their kernels on arrays of numbers they wrote first.
void fillBuffers(char *memory, std::size_t bytes, unsigned seed)
{
    std::uint64_t *const words = reinterpret_cast<std::uint64_t *>(memory);
    const std::size_t count = bytes / sizeof(std::uint64_t);
    const std::uint64_t base = 0x243F6A8885A308D3ull ^ seed;
    for (std::size_t i = 0; i < count; ++i)
        words[i] = base + (i + 1) * 0x9E3779B97F4A7C15ull;
}

bool isWalk(Operation operation)
{
    return operation == Operation::Latency || operation == Operation::ParallelWalk;
}

// Links the worker's walks over the phase's buffer, when the phase walks.
void prepareWalks(Worker &worker, const Phase &phase)
{
    if (isWalk(phase.operation))
        worker.chase = buildChase(worker.memory, phase.bytes, 12345u + unsigned(worker.cpu),
                                  phase.operation == Operation::Latency ? 1 : WalkChains);
}

// Whether `operation`'s stores go around the caches, so that a repetition ends with finishStores.
bool storesNonTemporal(Operation operation)
{
    return operation == Operation::WriteNt || operation == Operation::CopyNt;
}

// One pass of a bandwidth operation over `bytes` (a latency repetition is timed on its own).
void runPass(const Kernels &kernels, Operation operation, char *source, char *target, std::size_t bytes,
             std::uint64_t &sink)
{
    switch (operation) {
    case Operation::Read:
        sink ^= kernels.read(source, bytes);
        break;
    case Operation::Write:
        kernels.write(source, bytes);
        break;
    case Operation::WriteNt:
        kernels.writeNt(source, bytes);
        break;
    case Operation::Copy:
        kernels.copy(target, source, bytes);
        break;
    case Operation::CopyNt:
        kernels.copyNt(target, source, bytes);
        break;
    case Operation::Latency:
    case Operation::ParallelWalk:
        break;
    }
}

// LatencySteps dependent loads, shared out among the first `Chains` of the worker's walks from where
// they stopped: one load of each walk per step, written out so that the walks' loads stand side by
// side and the CPU overlaps them.
template <std::size_t Chains> void walk(Worker &worker)
{
    std::array<const void *, WalkChains> at = worker.chase;
    const auto step = [&at]<std::size_t... Chain>(std::index_sequence<Chain...>)
    {
        ((at[Chain] = *static_cast<const void *const *>(at[Chain])), ...);
    };
    for (std::size_t done = 0; done < LatencySteps; done += Chains)
        step(std::make_index_sequence<Chains>{});
    worker.chase = at;
}

// One timed repetition: LatencySteps dependent loads from where the worker's walks stopped, or
// `passes` passes of a bandwidth operation over `bytes`, its non-temporal stores finished.
void runRepetition(const Kernels &kernels, Operation operation, Worker &worker, char *source, char *target,
                   std::size_t bytes, std::size_t passes, std::uint64_t &sink)
{
    if (operation == Operation::Latency) {
        walk<1>(worker);
        return;
    }
    if (operation == Operation::ParallelWalk) {
        walk<WalkChains>(worker);
        return;
    }
    for (std::size_t pass = 0; pass < passes; ++pass)
        runPass(kernels, operation, source, target, bytes, sink);
    if (storesNonTemporal(operation))
        finishStores();
}

} // namespace

template <typename Work> void Team::runOnWorkers(int count, Work &&work)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        try {
            threads.emplace_back([this, i, &work] {
                Worker &worker = m_workers[i];
                pinTo(worker);
                if (worker.error.empty())
                    work(worker);
            });
        } catch (const std::system_error &error) {
            // The workers already started may wait at a barrier for ever: end here.
            fail("cannot start a worker: " + withMemoryLimit(error.code().value(), error.what()));
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < count; ++i) {
        if (!m_workers[i].error.empty())
            fail(m_workers[i].error);
    }
}

Team::Team(const std::vector<int> &cpus, const Kernels &kernels) : m_kernels(kernels), m_workers(cpus.size())
{
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        m_workers[i].cpu = cpus[i];
        m_workers[i].starts.reserve(MaxRepetitions);
        m_workers[i].ends.reserve(MaxRepetitions);
    }
}

Team::~Team()
{
    for (Worker &worker : m_workers)
        unmapMemory(worker.memory, worker.capacity);
}

void Team::allocate(const std::vector<std::size_t> &capacities)
{
    runOnWorkers(size(), [&capacities, this](Worker &worker) {
        const auto index = static_cast<std::size_t>(&worker - m_workers.data());
        const std::size_t capacity =
            capacities.empty() ? 0 : capacities[std::min(index, capacities.size() - 1)];
        worker.memory = mapMemory(capacity, true, worker.error);
        worker.capacity = worker.memory ? capacity : 0;
        if (worker.memory)
            fillBuffers(worker.memory, capacity, static_cast<unsigned>(worker.cpu));
    });
}

// MB/s (2^20 bytes) for bandwidth, ns per load for latency.

Rate Team::measure(const Phase &phase)
{
    // Memory sizes go round their buffers a chunk at a time, so that a chunk comes back only after
    // all the others have passed through the caches; cache sizes go over theirs whole, repeatedly.
    const bool copy = phase.operation == Operation::Copy || phase.operation == Operation::CopyNt;
    const std::size_t region = copy ? phase.bytes / 2 : phase.bytes;
    const std::size_t chunk =
        std::max<std::size_t>(256, std::min(region, phase.whole ? region : MemoryChunk) / 256 * 256);
    const std::size_t chunks = std::max<std::size_t>(1, region / chunk);
    if (phase.whole)
        return measureWhole(phase, region);
    if (region <= MemoryChunk)
        return measureCache(phase, chunk,
                            std::max<std::size_t>(1, CacheRepetitionBytes / (copy ? 2 * chunk : chunk)));
    // From here on each repetition is one chunk per worker.
    const bool evictSource = phase.flush && region > MemoryChunk && phase.operation != Operation::Write &&
                             phase.operation != Operation::WriteNt && !isWalk(phase.operation);

    Barrier barrier(phase.participants);
    int done = 0;
    bool stop = false;
    Clock::time_point deadline;
    const auto decide = [&] {
        const Clock::time_point now = Clock::now();
        if (done == 0)
            deadline = now + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(phase.seconds));
        stop = done >= MaxRepetitions || (now > deadline && done >= phase.least);
    };
    const Kernels kernels = m_kernels;
    runOnWorkers(phase.participants, [&, region, chunk, chunks, evictSource](Worker &worker) {
        worker.starts.clear();
        worker.ends.clear();
        prepareWalks(worker, phase);
        std::uint64_t sink = 0;
        for (;;) {
            barrier.arriveAndWait(decide);
            if (stop)
                break;
            const std::size_t offset = static_cast<std::size_t>(done) % chunks * chunk;
            char *const source = worker.memory + offset;
            char *const target = worker.memory + region + offset;
            const Clock::time_point start = Clock::now();
            runRepetition(kernels, phase.operation, worker, source, target, chunk, 1, sink);
            worker.starts.push_back(start);
            worker.ends.push_back(Clock::now());
            // A memory figure reads from memory: the chunk just read leaves the caches (untimed),
            // however large the cache, so the buffers need not outgrow it.
            if (evictSource)
                kernels.evict(source, chunk);
            barrier.arriveAndWait([&done] { ++done; });
        }
        readSink.fetch_xor(sink, std::memory_order_relaxed);
    });

    // Repetition k lasts from the first worker's start to the last one's end.
    const double units = isWalk(phase.operation)
                             ? double(LatencySteps)
                             : double(phase.participants) * double(copy ? 2 * chunk : chunk);
    double best = 0, total = 0;
    int timed = 0;
    std::vector<double> rates;
    rates.reserve(static_cast<std::size_t>(done));
    for (std::size_t k = 0; k < static_cast<std::size_t>(done); ++k) {
        Clock::time_point first = m_workers.front().starts[k], last = m_workers.front().ends[k];
        for (int i = 0; i < phase.participants; ++i) {
            first = std::min(first, m_workers[i].starts[k]);
            last = std::max(last, m_workers[i].ends[k]);
        }
        const double seconds = secondsBetween(first, last);
        if (seconds <= 0)
            continue;
        best = std::max(best, units / seconds);
        rates.push_back(units / seconds);
        total += seconds;
        ++timed;
    }
    if (best <= 0 || total <= 0)
        fail("the measurement could not be timed");
    // Sustained: all the repetitions' bytes over the time from the first one's start to the last one's
    // end, waits between them included, as a reference tool times its passes; on a busy machine a
    // worker waiting for its CPU between repetitions slows the figure as it slows theirs. Where the
    // source is evicted between repetitions, that untimed work is left out: their own times only.
    if (!evictSource) {
        Clock::time_point first = m_workers.front().starts.front(), last = m_workers.front().ends.back();
        for (int i = 0; i < phase.participants; ++i) {
            first = std::min(first, m_workers[i].starts.front());
            last = std::max(last, m_workers[i].ends.back());
        }
        total = std::max(total, secondsBetween(first, last));
    }
    const double sustained = units * timed / total;
    const double spread = spreadPercent(std::move(rates));
    if (isWalk(phase.operation))
        return {1e9 / best, 1e9 / sustained, spread, timed};
    return {best / double(MiB), sustained / double(MiB), spread, timed};
}

// A cache-sized figure: the workers start together, then each goes round its own buffers in timed
// repetitions until the common deadline, without waiting for the others between repetitions. A
// repetition here takes tens of microseconds, so lining the workers up before each one (as memory
// repetitions are) would time the barrier as much as the cache; each thread runs its share without
// meeting the others, as likwid-bench's threads do, and cacheRate reads the figure as it does.
Rate Team::measureCache(const Phase &phase, std::size_t chunk, std::size_t passes)
{
    const bool copy = phase.operation == Operation::Copy || phase.operation == Operation::CopyNt;
    Barrier barrier(phase.participants);
    Clock::time_point deadline;
    const auto setDeadline = [&] {
        deadline = Clock::now() +
                   std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(phase.seconds));
    };
    const Kernels kernels = m_kernels;
    runOnWorkers(phase.participants, [&, chunk, passes](Worker &worker) {
        worker.starts.clear();
        worker.ends.clear();
        prepareWalks(worker, phase);
        char *const source = worker.memory;
        char *const target = worker.memory + chunk;
        std::uint64_t sink = 0;
        barrier.arriveAndWait(setDeadline);
        for (int done = 0; done < MaxRepetitions; ++done) {
            const Clock::time_point start = Clock::now();
            if (done >= phase.least && start > deadline)
                break;
            runRepetition(kernels, phase.operation, worker, source, target, chunk, passes, sink);
            worker.starts.push_back(start);
            worker.ends.push_back(Clock::now());
        }
        readSink.fetch_xor(sink, std::memory_order_relaxed);
    });

    const bool latency = isWalk(phase.operation);
    const double units = latency ? double(LatencySteps) : double(passes) * double(copy ? 2 * chunk : chunk);
    return cacheRate(std::span(m_workers).first(static_cast<std::size_t>(phase.participants)), units,
                     latency);
}

// A memory figure over whole passes, as likwid-bench times a team: the workers start together once,
// then each runs the same number of whole passes on its own, and the figure is all their bytes over
// the time from the first one's start to the last one's end (cacheRate). Meeting after every pass
// cost more than a short pass itself (a footprint of 512 MiB in all on 15 CPUs read a quarter of
// likwid-bench's figure, with spreads of 43 to 91 %), and a worker slowed for a moment held back
// every pass; now it holds back the figure once. One pass from a common start, before, warms the
// buffers and the page tables and tells how many passes fill the phase's time. A worker that
// passes twice that time (a machine slowed since) stops early, once the least have run; the figure
// is then the passes every worker ran.
Rate Team::measureWhole(const Phase &phase, std::size_t region)
{
    const bool copy = phase.operation == Operation::Copy || phase.operation == Operation::CopyNt;
    Barrier barrier(phase.participants);
    std::vector<double> warmUp(static_cast<std::size_t>(phase.participants), 0);
    int passes = phase.least;
    Clock::time_point deadline;
    const auto plan = [&] {
        const double pass = *std::max_element(warmUp.begin(), warmUp.end());
        if (pass > 0)
            passes =
                std::clamp(static_cast<int>(std::ceil(phase.seconds / pass)), phase.least, MaxRepetitions);
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(4 * phase.seconds));
    };
    const Kernels kernels = m_kernels;
    runOnWorkers(phase.participants, [&, region](Worker &worker) {
        worker.starts.clear();
        worker.ends.clear();
        prepareWalks(worker, phase);
        char *const source = worker.memory;
        char *const target = worker.memory + region;
        std::uint64_t sink = 0;
        const auto index = static_cast<std::size_t>(&worker - m_workers.data());
        barrier.arriveAndWait([] {});
        const Clock::time_point warm = Clock::now();
        runRepetition(kernels, phase.operation, worker, source, target, region, 1, sink);
        warmUp[index] = secondsBetween(warm, Clock::now());
        barrier.arriveAndWait(plan);
        for (int done = 0; done < passes; ++done) {
            const Clock::time_point start = Clock::now();
            if (done >= phase.least && start > deadline)
                break;
            runRepetition(kernels, phase.operation, worker, source, target, region, 1, sink);
            worker.starts.push_back(start);
            worker.ends.push_back(Clock::now());
        }
        readSink.fetch_xor(sink, std::memory_order_relaxed);
    });
    const bool latency = isWalk(phase.operation);
    const double units = latency ? double(LatencySteps) : double(copy ? 2 * region : region);
    const auto workers =
        std::span<const Worker>(m_workers).first(static_cast<std::size_t>(phase.participants));
    Rate rate = cacheRate(workers, units, latency);
    if (!latency)
        rate.spread = roundSpread(workers);
    return rate;
}

double roundSpread(std::span<const Worker> workers)
{
    std::size_t fewest = MaxRepetitions;
    for (const Worker &worker : workers)
        fewest = std::min(fewest, worker.starts.size());
    if (workers.empty() || fewest == 0)
        return 0;
    Clock::time_point previous = workers.front().starts.front();
    for (const Worker &worker : workers)
        previous = std::min(previous, worker.starts.front());
    std::vector<double> rates;
    for (std::size_t k = 0; k < fewest; ++k) {
        Clock::time_point last = workers.front().ends[k];
        for (const Worker &worker : workers)
            last = std::max(last, worker.ends[k]);
        const double seconds = secondsBetween(previous, last);
        if (seconds > 0)
            rates.push_back(1 / seconds);
        previous = std::max(previous, last);
    }
    return spreadPercent(std::move(rates));
}

Team::StreamResult Team::measureStream(std::size_t elements)
{
    const auto threads = static_cast<std::size_t>(size());
    StreamResult result;
    result.elements = elements;
    result.threads = size();
    // Each worker's chunk of the three arrays, as a static schedule splits a loop over `elements`:
    // the first `elements % threads` workers take one element more. The three chunks lie one after
    // the other in the worker's memory, each 1 KiB further from a page boundary than the last, as
    // STREAM's arrays lie at no common offset within a page (loads and stores at the same offset
    // of different pages would wait for each other).
    struct Chunk
    {
        char *memory = nullptr;
        std::size_t bytes = 0;
        double *a = nullptr, *b = nullptr, *c = nullptr;
        std::size_t n = 0;
        StreamValues errors;
    };
    std::vector<Chunk> chunks(threads);
    const std::size_t each = elements / threads, extra = elements % threads;
    // times[k][kernel][worker]: that worker's start and end.
    const int times = result.times;
    std::vector<std::array<std::vector<std::pair<Clock::time_point, Clock::time_point>>, 4>> timed(
        static_cast<std::size_t>(times));
    for (auto &iteration : timed)
        for (auto &kernel : iteration)
            kernel.resize(threads);
    const StreamValues expected = expectedStreamValues(times);
    Barrier barrier(size());
    runOnWorkers(size(), [&](Worker &worker) {
        const auto index = static_cast<std::size_t>(&worker - m_workers.data());
        Chunk &chunk = chunks[index];
        chunk.n = each + (index < extra ? 1 : 0);
        const std::size_t array = roundUp(chunk.n * sizeof(double), 4096);
        chunk.bytes = roundUp(3 * array + 3 * KiB, Granule);
        chunk.memory = mapMemory(chunk.bytes, false, worker.error);
        // A worker that cannot have its memory still meets the others, so that none waits for ever;
        // the run then fails with its message.
        if (chunk.memory) {
            chunk.a = reinterpret_cast<double *>(chunk.memory);
            chunk.b = reinterpret_cast<double *>(chunk.memory + array + KiB);
            chunk.c = reinterpret_cast<double *>(chunk.memory + 2 * array + 2 * KiB);
            initialiseStream(chunk.a, chunk.b, chunk.c, chunk.n);
        }
        for (int k = 0; k < times; ++k) {
            for (std::size_t kernel = 0; kernel < StreamKernels.size(); ++kernel) {
                barrier.arriveAndWait([] {});
                const Clock::time_point start = Clock::now();
                if (chunk.memory)
                    runStreamKernel(StreamKernels[kernel], chunk.a, chunk.b, chunk.c, chunk.n);
                timed[std::size_t(k)][kernel][index] = {start, Clock::now()};
            }
        }
        if (chunk.memory)
            chunk.errors = streamErrors(chunk.a, chunk.b, chunk.c, chunk.n, expected);
    });
    result.hugePages = chunks.front().memory && hugePagesAt(chunks.front().memory);
    StreamValues errors;
    for (Chunk &chunk : chunks) {
        errors.a += chunk.errors.a;
        errors.b += chunk.errors.b;
        errors.c += chunk.errors.c;
        unmapMemory(chunk.memory, chunk.bytes);
    }
    // STREAM's check: each array's average error, relative to the value it should hold.
    const auto relative = [&](double sum, double value) { return sum / double(elements) / std::fabs(value); };
    result.averageErrors = {relative(errors.a, expected.a), relative(errors.b, expected.b),
                            relative(errors.c, expected.c)};
    result.validates = result.averageErrors.a <= StreamEpsilon && result.averageErrors.b <= StreamEpsilon &&
                       result.averageErrors.c <= StreamEpsilon;
    // Each kernel's iteration is timed as STREAM times its parallel loop: from the moment the team
    // finished the kernel before (STREAM's clock is read right after the loop before it joined) to
    // the last worker's end, so that a worker which lost its CPU between two kernels, or starts late,
    // counts in the time as a late thread counts in STREAM's. The very first kernel, from the first
    // start; the first iteration is left out in any case.
    std::vector<std::array<Clock::time_point, 4>> finished(static_cast<std::size_t>(times));
    for (int k = 0; k < times; ++k) {
        for (std::size_t kernel = 0; kernel < StreamKernels.size(); ++kernel) {
            const auto &workers = timed[std::size_t(k)][kernel];
            Clock::time_point last = workers.front().second;
            for (const auto &span : workers)
                last = std::max(last, span.second);
            finished[std::size_t(k)][kernel] = last;
        }
    }
    for (std::size_t kernel = 0; kernel < StreamKernels.size(); ++kernel) {
        StreamFigure figure;
        figure.kernel = StreamKernels[kernel];
        std::vector<double> seconds;
        for (int k = 1; k < times; ++k) {
            const Clock::time_point from =
                kernel > 0 ? finished[std::size_t(k)][kernel - 1] : finished[std::size_t(k) - 1].back();
            seconds.push_back(secondsBetween(from, finished[std::size_t(k)][kernel]));
        }
        figure.bestSeconds = *std::min_element(seconds.begin(), seconds.end());
        figure.worstSeconds = *std::max_element(seconds.begin(), seconds.end());
        figure.averageSeconds = std::accumulate(seconds.begin(), seconds.end(), 0.0) / double(seconds.size());
        if (figure.bestSeconds <= 0)
            fail("the STREAM kernels could not be timed");
        const double bytes = streamBytesPerElement(figure.kernel) * double(elements);
        figure.mbPerSecond = bytes / figure.bestSeconds / double(MiB);
        figure.decimalMbPerSecond = bytes / figure.bestSeconds / 1e6;
        std::vector<double> rates;
        for (const double s : seconds)
            rates.push_back(bytes / s);
        figure.spread = spreadPercent(std::move(rates));
        result.figures.push_back(figure);
    }
    return result;
}

std::vector<Team::LoadedPoint> Team::measureLoadedLatency(std::size_t walkBytes, std::size_t streamBytes,
                                                          const std::vector<double> &delays, double seconds)
{
    // Each of the others reads this much between two waits.
    constexpr std::size_t Piece = 64 * KiB;
    const std::size_t pieces = std::max<std::size_t>(1, streamBytes / Piece);
    std::vector<LoadedPoint> points;
    const Kernels kernels = m_kernels;
    Barrier barrier(size());
    std::atomic<bool> stop{false};
    std::size_t point = 0;
    Clock::time_point began, ended;
    std::size_t loads = 0;
    runOnWorkers(size(), [&](Worker &worker) {
        const bool walker = &worker == &m_workers.front();
        if (walker)
            worker.chase = buildChase(worker.memory, std::min(walkBytes, worker.capacity), 4242u, 1);
        std::uint64_t sink = 0;
        for (std::size_t p = 0; p < delays.size(); ++p) {
            const double delay = delays[p];
            barrier.arriveAndWait([&] {
                stop.store(false, std::memory_order_relaxed);
                point = p;
                began = Clock::now();
            });
            if (walker) {
                // Walks until the point's time is up, then stops the others.
                std::size_t done = 0;
                do {
                    walk<1>(worker);
                    done += LatencySteps;
                } while (secondsBetween(began, Clock::now()) < seconds);
                ended = Clock::now();
                loads = done;
                stop.store(true, std::memory_order_release);
            } else {
                worker.moved = 0;
                std::size_t at = 0;
                const auto wait = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double, std::nano>(std::max(0.0, delay)));
                while (delay >= 0 && !stop.load(std::memory_order_acquire)) {
                    sink ^= kernels.read(worker.memory + at * Piece, Piece);
                    worker.moved += Piece;
                    at = (at + 1) % pieces;
                    if (delay > 0) {
                        const Clock::time_point until = Clock::now() + wait;
                        while (Clock::now() < until && !stop.load(std::memory_order_relaxed)) {
#if defined(__x86_64__) || defined(__i386__)
                            _mm_pause();
#endif
                        }
                    }
                }
            }
            barrier.arriveAndWait([&] {
                LoadedPoint result;
                result.delayNs = delays[point];
                const double span = secondsBetween(began, ended);
                double moved = 0;
                for (std::size_t i = 1; i < m_workers.size(); ++i)
                    moved += double(m_workers[i].moved);
                result.othersMbPerS = span > 0 ? moved / span / double(MiB) : 0;
                result.latencyNs = loads > 0 ? 1e9 * span / double(loads) : 0;
                points.push_back(result);
            });
        }
        readSink.fetch_xor(sink, std::memory_order_relaxed);
    });
    return points;
}

Footprint memoryFootprint(std::size_t caches, std::size_t available)
{
    Footprint footprint;
    footprint.caches = caches;
    footprint.bytes = roundUp(std::max(FootprintCacheMultiple * caches, FootprintFloor), Granule);
    if (available > 0 && footprint.bytes > available / 8) {
        footprint.bytes = std::max(Granule, roundDown(available / 8, Granule));
        footprint.boundByMemory = true;
    }
    return footprint;
}

std::size_t bufferPerWorker(std::size_t footprint, int workers)
{
    return roundUp(footprint / 2 / std::size_t(std::max(1, workers)), Granule);
}

Rate cacheRate(std::span<const Worker> workers, double units, bool latency)
{
    std::size_t fewest = MaxRepetitions;
    for (const Worker &worker : workers)
        fewest = std::min(fewest, worker.starts.size());
    if (workers.empty() || fewest == 0)
        fail("the measurement could not be timed");
    std::vector<double> rates;
    double best = 0, slowestBest = 0, slowestSustained = 0;
    Clock::time_point first = workers.front().starts.front(), last = workers.front().ends[fewest - 1];
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const Worker &worker = workers[i];
        double own = 0;
        for (std::size_t k = 0; k < worker.starts.size(); ++k) {
            const double seconds = secondsBetween(worker.starts[k], worker.ends[k]);
            if (seconds <= 0)
                continue;
            own = std::max(own, units / seconds);
            rates.push_back(units / seconds);
        }
        const double ownTime = secondsBetween(worker.starts.front(), worker.ends.back());
        if (own <= 0 || ownTime <= 0)
            fail("the measurement could not be timed");
        // Bandwidth: the workers' best repetitions together; latency: the slowest worker's.
        best += own;
        slowestBest = i == 0 ? own : std::min(slowestBest, own);
        const double ownSustained = units * double(worker.starts.size()) / ownTime;
        slowestSustained = i == 0 ? ownSustained : std::min(slowestSustained, ownSustained);
        first = std::min(first, worker.starts.front());
        last = std::max(last, worker.ends[fewest - 1]);
    }
    const double spread = spreadPercent(std::move(rates));
    const int repetitions = static_cast<int>(fewest);
    if (latency)
        return {1e9 / slowestBest, 1e9 / slowestSustained, spread, repetitions};
    // Sustained, as the reference tools time a team: the same work for every worker (the
    // repetitions the slowest one finished), from the first one's start until the last one has done
    // it. A worker that lost its CPU for a while holds the team's figure back as a slow thread holds
    // back likwid-bench's and STREAM's; the repetitions others ran meanwhile are left out.
    const double sustained = double(workers.size()) * double(fewest) * units / secondsBetween(first, last);
    return {best / double(MiB), sustained / double(MiB), spread, repetitions};
}

namespace {

// The value at `fraction` (0 to 1) of the way through `sorted`, between neighbours where it falls
// between them; `sorted` is not empty.
double percentile(const std::vector<double> &sorted, double fraction)
{
    const double position = fraction * double(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(position);
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (position - double(low));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return percentile(values, 0.5);
}

} // namespace

double spreadPercent(std::vector<double> values)
{
    if (values.size() < 2)
        return 0;
    std::sort(values.begin(), values.end());
    const double middle = percentile(values, 0.5);
    return middle > 0 ? 100 * (percentile(values, 0.9) - percentile(values, 0.1)) / middle : 0;
}

Disturbance judgeBusy(double othersShare, std::size_t cpus)
{
    if (othersShare <= BusyShareBound)
        return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  "other programs used %.0f %% of the %zu CPU%s before measuring (bound %.0f %%)",
                  100 * othersShare, cpus, cpus == 1 ? "" : "s", 100 * BusyShareBound);
    return {true, text};
}

Disturbance judgeSpread(const std::string &figure, const Rate &rate)
{
    if (rate.spread <= SpreadBoundPercent)
        return {};
    char text[200];
    std::snprintf(text, sizeof text, "the %s's %d repetitions spread by %.0f %% (bound %.0f %%)",
                  figure.c_str(), rate.repetitions, rate.spread, SpreadBoundPercent);
    return {true, text};
}

Disturbance firstDisturbance(const std::vector<Disturbance> &findings)
{
    for (const Disturbance &finding : findings) {
        if (finding.disturbed)
            return finding;
    }
    return {};
}

L3Found measureL3(Team &team, const Caches &caches, std::size_t workers)
{
    if (caches.l3 <= caches.l2)
        return {};
    // Sweeps up the sizes, each repetition short, the sweeps one after the other so that they see
    // different moments of the machine; servedL3 reads each size's typical one.
    constexpr int Sweeps = 7;
    constexpr double ProbeSeconds = 0.01;
    constexpr int ProbeRepetitions = 1;
    const std::size_t upTo = std::min({caches.l3, team.capacity() / 2, 32 * MiB * workers});
    std::vector<std::size_t> sizes;
    for (std::size_t bytes = std::max(2 * caches.l2, MiB); bytes <= upTo; bytes *= 2)
        sizes.push_back(bytes);
    if (sizes.empty())
        return {};
    // Memory's latency, on buffers four times the largest size probed (as far as the workers' memory
    // reaches): the level the cache's latency is told from.
    const std::size_t reference = std::min(team.capacity(), 4 * sizes.back());
    std::vector<std::vector<double>> latencies(sizes.size() + 1);
    for (int sweep = 0; sweep < Sweeps; ++sweep) {
        for (std::size_t i = 0; i <= sizes.size(); ++i) {
            const std::size_t bytes = i < sizes.size() ? sizes[i] : reference;
            latencies[i].push_back(
                team.measure({Operation::ParallelWalk, 1, bytes, ProbeSeconds, true, ProbeRepetitions}).best);
        }
    }
    return servedL3(sizes, latencies);
}

L3Found servedL3(const std::vector<std::size_t> &sizes, const std::vector<std::vector<double>> &latencies)
{
    if (sizes.empty() || latencies.size() != sizes.size() + 1)
        return {};
    // The L3 of a shared machine serves us as much as the other programs on it leave us: their
    // lines push ours out between two visits to a line. In one walk a line of 8 MiB came back every
    // 3 ms, and whether the cache held it changed from moment to moment and from one minute to the
    // next (8 MiB: 2 to 39 % of its loads from memory, run by run). Eight walks at once
    // (Operation::ParallelWalk) come back eight times sooner, as a stream over a buffer the size of
    // the cache does, and leave the others less time: measured beside the same neighbours, 8 MiB
    // then read under 1 % of its loads from memory in every sweep, where one walk read 3 to 42 %.
    // The step moved up to the next size, which the cache holds only in part: 16 MiB read 10 to 59 %
    // from memory in its typical sweep beside those neighbours, 3 to 23 % when they were quieter,
    // minutes later, and 1 to 8 % the next day; 32 MiB read 59 % or more.
    //
    // Each size is judged by its typical (median) sweep. A size is served while at most MissShare
    // of its loads go to memory, as told from where its time per load lies between the first
    // size's and memory's: the cache holds it nearly whole, and one it holds only in part is not
    // served. (The share the others leave still moves over minutes: with the quieter neighbours,
    // 16 MiB came under the bound in 6 of 15 probes.) The cache ends before the first size past that.
    // Without a clear step (memory less than 1.5 times the first size), the whole range probed is
    // served. The first size past the served ones is named as held in part while under PartShare of
    // its loads go to memory: a user comparing runs then sees that the edge lies there.
    constexpr double MissShare = 0.05;
    constexpr double PartShare = 0.5;
    const double first = median(latencies.front());
    const double memory = median(latencies.back());
    if (first <= 0 || memory < 1.5 * first)
        return {sizes.back()};
    const auto missShare = [&](std::size_t k) { return (median(latencies[k]) - first) / (memory - first); };
    L3Found found;
    std::size_t i = 0;
    for (; i < sizes.size() && missShare(i) <= MissShare; ++i)
        found.served = sizes[i];
    if (i < sizes.size() && missShare(i) < PartShare) {
        found.partial = sizes[i];
        found.partialMissPercent = 100 * missShare(i);
    }
    return found;
}

bool flushReads(std::size_t footprint, std::size_t l3Serving)
{
    return l3Serving == 0 || footprint < 8 * l3Serving;
}

} // namespace memassess
