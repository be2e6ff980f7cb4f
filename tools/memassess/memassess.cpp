// memassess: the machine's sustained memory copy bandwidth, for Quorvane's "Check Memory Bandwidth".
//
// One worker per CPU this process may run on, each pinned to its CPU, copies between two buffers of
// its own that are far larger than the last-level cache, with the widest non-temporal stores the CPU
// has, so that every byte goes to memory and back. All workers copy at once, one chunk of their
// buffers per repetition, going round the buffers for about two seconds; the figure is the best of these
// timed repetitions, counting the bytes read plus the bytes written per second, in MB of 2^20 bytes.
// Short repetitions, many of them, find the moments when every worker had its CPU: on a busy
// machine a long one almost always includes a worker waiting for its CPU.
//
// The output is a few text lines; the sixth holds the figure, after the key "> Memory Performance",
// which is what Quorvane reads.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it and the pages are written by hand
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MEMASSESS_X86 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MiB = std::size_t(1) << 20;
// The smallest pair of buffers a worker copies between, whatever the cache.
constexpr std::size_t MinimumPerWorker = 64 * MiB;
// Buffers are mapped in whole huge pages so that the kernel can back them with them.
constexpr std::size_t Granule = 2 * MiB;
// A repetition copies this much per worker, the next chunk of its buffers. Repetitions go on until
// the deadline, at least this many, at most the number whose timestamps were set aside.
constexpr std::size_t ChunkBytes = 32 * MiB;
constexpr int MinRepetitions = 8;
constexpr int MaxRepetitions = 1 << 14;
// No repetition starts after this point, so that the run ends within 3 s; unless the least have not
// run yet, or the timing has not lasted its least time: when the pages took long to touch (memory
// the system had to find first), a figure from a handful of repetitions would be left to chance.
constexpr double RepetitionDeadlineSeconds = 2.2;
constexpr double MinTimingSeconds = 0.5;

void printHelp()
{
    std::printf("Usage: memassess mem\n"
                "\n"
                "Measures the sustained memory copy bandwidth of the whole machine: one worker per CPU\n"
                "(each pinned to its CPU) copies between two buffers of its own, together at least four\n"
                "times the size of the last-level cache and at least 64 MiB per worker, using the widest\n"
                "non-temporal stores the CPU offers (AVX-512, AVX2 or SSE2). Pages are touched before any\n"
                "timing. Each repetition copies the next chunk (about 32 MiB) of every worker's buffers,\n"
                "all workers at once, timed from the first worker's start to the last one's end.\n"
                "Repetitions go round the buffers until about two seconds after the start (for at least\n"
                "half a second and eight repetitions); the best one is reported.\n"
                "\n"
                "The figure counts the bytes read plus the bytes written per second, in MB of 2^20 bytes\n"
                "(1 MB = 1048576 bytes); a copy of 1 MB therefore counts as 2 MB.\n"
                "\n"
                "The sixth line of the output is \"> Memory Performance\", blanks, and the figure in MB/s.\n"
                "Exit status: 0 on success, 1 when the measurement could not run, 2 on a usage error.\n");
}

[[noreturn]] void fail(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "memassess: %s\n", message.c_str());
    std::exit(1);
}

// --- The copy kernels ----------------------------------------------------------------------
// Each copies `bytes` (a multiple of 256) from `src` to `dst`, both aligned to 64 bytes. The
// stores bypass the caches, so there are no reads for ownership and no dirty lines to evict.

using CopyKernel = void (*)(char *dst, const char *src, std::size_t bytes);

#ifdef MEMASSESS_X86
__attribute__((target("avx512f"))) void copyAvx512(char *dst, const char *src, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 256) {
        const __m512i a = _mm512_load_si512(src + i);
        const __m512i b = _mm512_load_si512(src + i + 64);
        const __m512i c = _mm512_load_si512(src + i + 128);
        const __m512i d = _mm512_load_si512(src + i + 192);
        _mm512_stream_si512(reinterpret_cast<__m512i *>(dst + i), a);
        _mm512_stream_si512(reinterpret_cast<__m512i *>(dst + i + 64), b);
        _mm512_stream_si512(reinterpret_cast<__m512i *>(dst + i + 128), c);
        _mm512_stream_si512(reinterpret_cast<__m512i *>(dst + i + 192), d);
    }
    _mm_sfence();
}

__attribute__((target("avx2"))) void copyAvx2(char *dst, const char *src, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 256) {
        for (std::size_t k = 0; k < 256; k += 128) {
            const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i *>(src + i + k));
            const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i *>(src + i + k + 32));
            const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i *>(src + i + k + 64));
            const __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i *>(src + i + k + 96));
            _mm256_stream_si256(reinterpret_cast<__m256i *>(dst + i + k), a);
            _mm256_stream_si256(reinterpret_cast<__m256i *>(dst + i + k + 32), b);
            _mm256_stream_si256(reinterpret_cast<__m256i *>(dst + i + k + 64), c);
            _mm256_stream_si256(reinterpret_cast<__m256i *>(dst + i + k + 96), d);
        }
    }
    _mm_sfence();
}

__attribute__((target("sse2"))) void copySse2(char *dst, const char *src, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 64) {
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(src + i + 16));
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i *>(src + i + 32));
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i *>(src + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i *>(dst + i + 48), d);
    }
    _mm_sfence();
}
#else
void copyPlain(char *dst, const char *src, std::size_t bytes)
{
    std::memcpy(dst, src, bytes);
}
#endif

struct Kernel
{
    CopyKernel copy;
    const char *name;
};

Kernel chooseKernel()
{
#ifdef MEMASSESS_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return {copyAvx512, "AVX-512"};
    if (__builtin_cpu_supports("avx2"))
        return {copyAvx2, "AVX2"};
    return {copySse2, "SSE2"};
#else
    return {copyPlain, "memcpy"};
#endif
}

// --- The machine ---------------------------------------------------------------------------

// The CPUs this process may run on (all online CPUs unless its affinity was narrowed).
std::vector<int> usableCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
        }
    }
    return cpus;
}

// Size in bytes of a cache as the kernel writes it ("512K", "32M").
std::size_t parseCacheSize(const std::string &text)
{
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    switch (*end) {
    case 'K':
        return value << 10;
    case 'M':
        return value << 20;
    case 'G':
        return value << 30;
    default:
        return value;
    }
}

// The size of the largest (last-level) data or unified cache of CPU `cpu`; 0 when unknown.
std::size_t lastLevelCacheSize(int cpu)
{
    std::size_t best = 0;
    int bestLevel = 0;
    for (int index = 0; index < 16; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/index" +
                                   std::to_string(index) + "/";
        std::ifstream levelFile(folder + "level"), typeFile(folder + "type"), sizeFile(folder + "size");
        int level = 0;
        std::string type, size;
        if (!(levelFile >> level) || !(typeFile >> type) || !(sizeFile >> size))
            break;
        if (type == "Instruction")
            continue;
        if (level >= bestLevel) {
            bestLevel = level;
            best = parseCacheSize(size);
        }
    }
    if (best > 0)
        return best;
    // Without the kernel's description the C library asks the CPU itself.
    for (const int name : {_SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long size = sysconf(name);
        if (size > 0)
            return static_cast<std::size_t>(size);
    }
    return 0;
}

// Memory the system can give without swapping, in bytes; 0 when unknown.
std::size_t availableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    unsigned long long kib = 0;
    std::string unit;
    while (meminfo >> name >> kib) {
        std::getline(meminfo, unit);
        if (name == "MemAvailable:")
            return static_cast<std::size_t>(kib) * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    return pages > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

std::size_t roundUp(std::size_t value, std::size_t granule)
{
    return (value + granule - 1) / granule * granule;
}

// --- The measurement -----------------------------------------------------------------------

// A barrier whose waiters spin instead of sleeping: a worker goes on the moment the last one
// arrives, without waiting to be woken, so that the workers start each repetition together.
class SpinBarrier
{
public:
    explicit SpinBarrier(int count) : m_count(count) {}

    // `last` runs on the last worker to arrive, before any worker goes on.
    template <typename Last> void arriveAndWait(Last &&last)
    {
        const unsigned generation = m_generation.load(std::memory_order_acquire);
        if (m_arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == m_count) {
            last();
            m_arrived.store(0, std::memory_order_relaxed);
            m_generation.fetch_add(1, std::memory_order_release);
            return;
        }
        for (unsigned spins = 1; m_generation.load(std::memory_order_acquire) == generation; ++spins) {
#ifdef MEMASSESS_X86
            _mm_pause();
#endif
            // A worker that waits long (its partner was preempted) leaves the CPU to others.
            if (spins % 4096 == 0)
                sched_yield();
        }
    }

private:
    const int m_count;
    std::atomic<int> m_arrived{0};
    std::atomic<unsigned> m_generation{0};
};

struct Worker
{
    int cpu = 0;
    char *memory = nullptr; // both buffers, one mapping: source first, then destination
    std::string error;
    std::vector<Clock::time_point> starts, ends; // of each repetition
};

struct Run
{
    std::size_t half = 0;  // bytes of each of a worker's two buffers
    std::size_t chunk = 0; // bytes a worker copies in one repetition
    std::size_t chunks = 0;
    int maxRepetitions = 0;
    Clock::time_point deadline;
    Clock::time_point timingStart;
    CopyKernel copy = nullptr;
    int done = 0; // repetitions finished by every worker
    bool stop = false;
    std::atomic<bool> failed{false};
};

// Each repetition copies the next chunk of every worker's buffers, so that a chunk comes back only
// after all the others have passed through the cache. All workers start a repetition together;
// it lasts from the first start to the last end.
void workerMain(Run &run, Worker &worker, SpinBarrier &barrier)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(worker.cpu, &set);
    if (const int rc = pthread_setaffinity_np(pthread_self(), sizeof set, &set); rc != 0) {
        worker.error = "cannot pin a worker to CPU " + std::to_string(worker.cpu) + ": " + std::strerror(rc);
    } else {
        // Mapped and touched by the pinned worker itself, so that its pages come from the memory
        // nearest its CPU.
        void *memory =
            mmap(nullptr, 2 * run.half, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            worker.error = "cannot allocate " + std::to_string(2 * run.half / MiB) +
                           " MiB for the copy buffers: " + std::strerror(errno);
        } else {
            worker.memory = static_cast<char *>(memory);
            // Huge pages spare the copy most of its page-table walks. The pages are then written
            // once, by the kernel when it can do it for the whole range, by hand otherwise.
            (void)madvise(memory, 2 * run.half, MADV_HUGEPAGE);
            if (madvise(memory, 2 * run.half, MADV_POPULATE_WRITE) != 0)
                std::memset(worker.memory, 0, 2 * run.half);
        }
    }
    if (!worker.error.empty())
        run.failed = true;

    const auto decide = [&run] {
        const Clock::time_point now = Clock::now();
        if (run.done == 0)
            run.timingStart = now;
        const bool late = now > run.deadline && run.done >= MinRepetitions &&
                          now - run.timingStart >= std::chrono::duration<double>(MinTimingSeconds);
        run.stop = run.failed || run.done >= run.maxRepetitions || late;
    };
    for (;;) {
        barrier.arriveAndWait(decide);
        if (run.stop)
            break;
        const std::size_t offset = static_cast<std::size_t>(run.done) % run.chunks * run.chunk;
        const Clock::time_point start = Clock::now();
        run.copy(worker.memory + run.half + offset, worker.memory + offset, run.chunk);
        worker.starts.push_back(start);
        worker.ends.push_back(Clock::now());
        barrier.arriveAndWait([&run] { ++run.done; });
    }
    if (worker.memory)
        munmap(worker.memory, 2 * run.half);
}

std::string formatMiB(std::size_t bytes)
{
    return std::to_string((bytes + MiB / 2) / MiB) + " MiB";
}

int assess()
{
    const Clock::time_point start = Clock::now();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Quorvane memory assessment\n");

    const std::vector<int> cpus = usableCpus();
    if (cpus.empty())
        fail("cannot find the CPUs this process may run on");
    std::printf("> Workers: %zu, one pinned to each CPU\n", cpus.size());

    // The buffers of all workers together are at least four times the last-level cache, which the
    // workers share, so that nothing is still cached when a repetition comes back to a chunk.
    const std::size_t cache = lastLevelCacheSize(cpus.front());
    const std::size_t available = availableMemory();
    const std::size_t usable = available / 4 * 3;
    const std::size_t perWorker =
        roundUp(std::max(MinimumPerWorker, (4 * cache + cpus.size() - 1) / cpus.size()), 2 * Granule);
    const std::size_t total = perWorker * cpus.size();
    if (available > 0 && total > usable)
        fail("not enough free memory for the copy buffers: " + formatMiB(total) + " needed, " +
             formatMiB(available) + " available");
    std::printf("> Buffers: 2 x %s per worker (last-level cache %s)\n", formatMiB(perWorker / 2).c_str(),
                cache ? formatMiB(cache).c_str() : "unknown");

    const Kernel kernel = chooseKernel();
    std::printf("> Copy: %s non-temporal stores, pages touched first\n", kernel.name);

    Run run;
    run.half = perWorker / 2;
    run.chunks = std::max<std::size_t>(1, run.half / ChunkBytes);
    run.chunk = run.half / run.chunks / 256 * 256;
    run.maxRepetitions = MaxRepetitions;
    run.deadline = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(RepetitionDeadlineSeconds));
    run.copy = kernel.copy;
    SpinBarrier barrier(static_cast<int>(cpus.size()));

    std::vector<Worker> workers(cpus.size());
    std::vector<std::thread> threads;
    std::printf("> Timing the copy in repetitions of %s per worker, keeping the best\n",
                formatMiB(run.chunk).c_str());
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        workers[i].cpu = cpus[i];
        workers[i].starts.reserve(static_cast<std::size_t>(run.maxRepetitions));
        workers[i].ends.reserve(static_cast<std::size_t>(run.maxRepetitions));
        try {
            threads.emplace_back(workerMain, std::ref(run), std::ref(workers[i]), std::ref(barrier));
        } catch (const std::system_error &error) {
            // The workers already started wait at the barrier for ever: end here.
            fail(std::string("cannot start a worker: ") + error.what());
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const Worker &worker : workers) {
        if (!worker.error.empty())
            fail(worker.error);
    }

    // Bytes read plus bytes written by all workers in one repetition, over the time from the first
    // worker's start to the last one's end.
    const double bytesPerRepetition = 2.0 * static_cast<double>(run.chunk) * static_cast<double>(cpus.size());
    double best = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(run.done); ++k) {
        Clock::time_point first = workers.front().starts[k], last = workers.front().ends[k];
        for (const Worker &worker : workers) {
            first = std::min(first, worker.starts[k]);
            last = std::max(last, worker.ends[k]);
        }
        const double seconds = std::chrono::duration<double>(last - first).count();
        if (seconds > 0)
            best = std::max(best, bytesPerRepetition / static_cast<double>(MiB) / seconds);
    }
    if (best <= 0)
        fail("the copy could not be timed");

    std::printf("> Memory Performance                 %.2f MB/s\n", best);
    std::printf("> Run time: %.2f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printHelp();
        return 0;
    }
    if (argc != 2 || std::strcmp(argv[1], "mem") != 0) {
        std::fprintf(stderr, "Usage: memassess mem\n       memassess --help\n");
        return 2;
    }
    return assess();
}
