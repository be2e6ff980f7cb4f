// memassess: the machine's memory bandwidth, for Quorvane's "Check Memory Bandwidth", and a fuller
// memory report for whoever runs it by hand.
//
// `memassess mem`: one worker per CPU this process may run on, each pinned to its CPU, copies between
// two buffers of its own with the widest non-temporal stores the CPU has, so that every byte goes to
// memory and back. All workers copy at once, one chunk of their buffers per repetition, going round the
// buffers; the figure is the best of these timed repetitions, counting the bytes read plus the bytes
// written per second, in MB of 2^20 bytes. Short repetitions, many of them, find the moments when every
// worker had its CPU: on a busy machine a long one almost always includes a worker waiting for its CPU.
// Read, write and copy bandwidth follow as sustained figures: all the bytes of the timed repetitions
// over all their time, as streaming benchmarks report them.
//
// The buffers are not sized from the cache size the CPU reports: on virtual machines that is often
// the whole socket's, hundreds of MiB that cost seconds to touch. They are sized from measurement
// instead (perf/compare_assessment sweeps the sizes and checks that four times the size gives the
// same figure): where this was measured, a shared virtual machine, the copy figure at 2 x 64 MiB per
// worker was up to 40 % above the memory figure while its neighbours were busy, and flat from
// 2 x 128 MiB to 2 x 512 MiB, so 2 x 128 MiB is used. The source chunk of a memory repetition is also
// evicted from the caches once it is timed, so that a cache larger than the buffers cannot serve it
// the next time round; a read does so only where the buffers are not far larger than the L3 serving
// this process (see flushReads).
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
#include <memory>
#include <numeric>
#include <pthread.h>
#include <random>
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

constexpr std::size_t KiB = std::size_t(1) << 10;
constexpr std::size_t MiB = std::size_t(1) << 20;
// Each worker's memory: two buffers of this size, past the size where the copy figure stopped
// changing where it was measured. Touching them costs well under a second even on memory the system
// must first find.
constexpr std::size_t DefaultMemoryBuffer = 128 * MiB;
// Buffers are mapped in whole huge pages so that the kernel can back them with them.
constexpr std::size_t Granule = 2 * MiB;
// A memory repetition handles this much per worker and per buffer, the next chunk of the buffers.
constexpr std::size_t MemoryChunk = 8 * MiB;
// A cache repetition goes over its (small) buffers as often as it takes to handle about this much,
// so that it lasts long beside the clock's resolution and the workers' start.
constexpr std::size_t CacheRepetitionBytes = 8 * MiB;
// Dependent loads per latency repetition.
constexpr std::size_t LatencySteps = 1 << 18;
constexpr int MinRepetitions = 8;
constexpr int MaxRepetitions = 1 << 14;
// `mem`: the whole run, pages touched included, is planned to end by this time; the copy gets half of
// what is left after touching the pages (at least MinCopySeconds), read and write a quarter each.
constexpr double MemPlanSeconds = 1.7;
constexpr double MinCopySeconds = 0.3;
constexpr double MinOtherSeconds = 0.1;
// `report`: timing per figure.
constexpr double ReportCacheSeconds = 0.08;
constexpr double ReportMemorySeconds = 0.2;
// The figure's column, as the window's key line has always had it.
constexpr int FigureColumn = 37;

const char *const UsageText = "Usage: memassess mem [--json] [--memory-size MIB]\n"
                              "       memassess report [--json] [--memory-size MIB]\n"
                              "       memassess --help\n";

void printHelp()
{
    std::printf(
        "%s"
        "\n"
        "memassess mem\n"
        "  Measures the sustained memory bandwidth of the whole machine in about two seconds, pages\n"
        "  touched included. One worker per CPU (each pinned to its CPU) copies between two buffers\n"
        "  of its own (2 x 128 MiB by default, past the size where the copy figure stops changing),\n"
        "  using the widest non-temporal stores the CPU offers (AVX-512, AVX2 or SSE2). Pages are\n"
        "  touched before any timing. Each repetition copies the next chunk (8 MiB) of every worker's\n"
        "  buffers, all workers at once, timed from the first worker's start to the last one's end;\n"
        "  the best repetition is reported. The sixth line of the output is \"> Memory Performance\",\n"
        "  blanks, and that copy figure in MB/s. Then the sustained figures, all the bytes of the\n"
        "  timed repetitions over all their time, on the same buffers:\n"
        "    > Memory Read    bytes read per second (vector loads)\n"
        "    > Memory Write   bytes written per second (non-temporal stores)\n"
        "    > Memory Copy    bytes read plus bytes written per second of the copy above\n"
        "  and the run time. The copy's chunk leaves the caches once timed, so that the next round\n"
        "  reads it from memory; the read does the same only when the buffers are less than eight\n"
        "  times the L3 serving this process (found by a latency probe), and is otherwise a plain\n"
        "  stream, as a flush would leave free cache lines that make the next chunk faster.\n"
        "\n"
        "memassess report\n"
        "  Everything above, then per size - L1, L2, L3 (from the cache sizes the system reports; L3\n"
        "  also from a probe of how much of it serves this process, as a virtual machine may be\n"
        "  given a small part of it) and memory - with one thread and with all threads: read, write\n"
        "  (regular and non-temporal stores) and copy (regular and non-temporal stores) bandwidth in\n"
        "  MB/s, and latency in ns, taken as a dependent random walk over the buffer's cache lines,\n"
        "  on huge pages where the system gives them. Bandwidth is sustained, latency the best\n"
        "  repetition's. The sizes are per thread. Takes 5 to 20 seconds.\n"
        "\n"
        "Options:\n"
        "  --json             print one JSON document instead of the text; every figure's name ends\n"
        "                     in its unit (_mb_per_s, _ns, _bytes, _s)\n"
        "  --memory-size MIB  size of each of a worker's two memory buffers (default 128), 1 to 65536\n"
        "  -h, --help         this text\n"
        "\n"
        "Bandwidth counts bytes per second in MB of 2^20 bytes (1 MB = 1048576 bytes):\n"
        "the bytes read plus the bytes written, so a copy of 1 MB counts as 2 MB, a read of 1 MB or a\n"
        "write of 1 MB as 1 MB.\n"
        "\n"
        "Exit status: 0 on success, 1 when the measurement could not run, 2 on a usage error.\n",
        UsageText);
}

[[noreturn]] void fail(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "memassess: %s\n", message.c_str());
    std::exit(1);
}

[[noreturn]] void usageError(const std::string &message)
{
    if (!message.empty())
        std::fprintf(stderr, "memassess: %s\n", message.c_str());
    std::fputs(UsageText, stderr);
    std::exit(2);
}

// --- The kernels ---------------------------------------------------------------------------
// Each handles `bytes` (a multiple of 256) at addresses aligned to 64 bytes. The non-temporal
// stores bypass the caches: no reads for ownership, no dirty lines to evict.

struct Kernels
{
    const char *name;
    void (*copyNt)(char *dst, const char *src, std::size_t bytes);
    void (*copy)(char *dst, const char *src, std::size_t bytes);
    void (*writeNt)(char *dst, std::size_t bytes);
    void (*write)(char *dst, std::size_t bytes);
    std::uint64_t (*read)(const char *src, std::size_t bytes);
    void (*evict)(const char *src, std::size_t bytes); // drops the lines from every cache
};

#ifdef MEMASSESS_X86
// One set of kernels per vector width, four vectors per step. The loads are folded into each other so
// that the compiler cannot drop them.
#define MEMASSESS_KERNELS(SUFFIX, TARGET, VEC, WIDTH, LOAD, STORE, STREAM, XOR, SET1)                        \
    __attribute__((target(TARGET))) void copyNt##SUFFIX(char *dst, const char *src, std::size_t bytes)       \
    {                                                                                                        \
        for (std::size_t i = 0; i < bytes; i += 4 * WIDTH) {                                                 \
            const VEC a = LOAD((const VEC *)(src + i));                                                      \
            const VEC b = LOAD((const VEC *)(src + i + WIDTH));                                              \
            const VEC c = LOAD((const VEC *)(src + i + 2 * WIDTH));                                          \
            const VEC d = LOAD((const VEC *)(src + i + 3 * WIDTH));                                          \
            STREAM((VEC *)(dst + i), a);                                                                     \
            STREAM((VEC *)(dst + i + WIDTH), b);                                                             \
            STREAM((VEC *)(dst + i + 2 * WIDTH), c);                                                         \
            STREAM((VEC *)(dst + i + 3 * WIDTH), d);                                                         \
        }                                                                                                    \
        _mm_sfence();                                                                                        \
    }                                                                                                        \
    __attribute__((target(TARGET))) void copy##SUFFIX(char *dst, const char *src, std::size_t bytes)         \
    {                                                                                                        \
        for (std::size_t i = 0; i < bytes; i += 4 * WIDTH) {                                                 \
            const VEC a = LOAD((const VEC *)(src + i));                                                      \
            const VEC b = LOAD((const VEC *)(src + i + WIDTH));                                              \
            const VEC c = LOAD((const VEC *)(src + i + 2 * WIDTH));                                          \
            const VEC d = LOAD((const VEC *)(src + i + 3 * WIDTH));                                          \
            STORE((VEC *)(dst + i), a);                                                                      \
            STORE((VEC *)(dst + i + WIDTH), b);                                                              \
            STORE((VEC *)(dst + i + 2 * WIDTH), c);                                                          \
            STORE((VEC *)(dst + i + 3 * WIDTH), d);                                                          \
        }                                                                                                    \
    }                                                                                                        \
    __attribute__((target(TARGET))) void writeNt##SUFFIX(char *dst, std::size_t bytes)                       \
    {                                                                                                        \
        const VEC v = SET1(0x51);                                                                            \
        for (std::size_t i = 0; i < bytes; i += 4 * WIDTH) {                                                 \
            STREAM((VEC *)(dst + i), v);                                                                     \
            STREAM((VEC *)(dst + i + WIDTH), v);                                                             \
            STREAM((VEC *)(dst + i + 2 * WIDTH), v);                                                         \
            STREAM((VEC *)(dst + i + 3 * WIDTH), v);                                                         \
        }                                                                                                    \
        _mm_sfence();                                                                                        \
    }                                                                                                        \
    __attribute__((target(TARGET))) void write##SUFFIX(char *dst, std::size_t bytes)                         \
    {                                                                                                        \
        const VEC v = SET1(0x51);                                                                            \
        for (std::size_t i = 0; i < bytes; i += 4 * WIDTH) {                                                 \
            STORE((VEC *)(dst + i), v);                                                                      \
            STORE((VEC *)(dst + i + WIDTH), v);                                                              \
            STORE((VEC *)(dst + i + 2 * WIDTH), v);                                                          \
            STORE((VEC *)(dst + i + 3 * WIDTH), v);                                                          \
        }                                                                                                    \
    }                                                                                                        \
    __attribute__((target(TARGET))) std::uint64_t read##SUFFIX(const char *src, std::size_t bytes)           \
    {                                                                                                        \
        VEC a = SET1(0), b = SET1(0), c = SET1(0), d = SET1(0);                                              \
        for (std::size_t i = 0; i < bytes; i += 4 * WIDTH) {                                                 \
            a = XOR(a, LOAD((const VEC *)(src + i)));                                                        \
            b = XOR(b, LOAD((const VEC *)(src + i + WIDTH)));                                                \
            c = XOR(c, LOAD((const VEC *)(src + i + 2 * WIDTH)));                                            \
            d = XOR(d, LOAD((const VEC *)(src + i + 3 * WIDTH)));                                            \
        }                                                                                                    \
        alignas(64) std::uint64_t lanes[8];                                                                  \
        STORE((VEC *)lanes, XOR(XOR(a, b), XOR(c, d)));                                                      \
        return lanes[0];                                                                                     \
    }

MEMASSESS_KERNELS(Avx512, "avx512f", __m512i, 64, _mm512_load_si512, _mm512_store_si512, _mm512_stream_si512,
                  _mm512_xor_si512, _mm512_set1_epi32)
MEMASSESS_KERNELS(Avx2, "avx2", __m256i, 32, _mm256_load_si256, _mm256_store_si256, _mm256_stream_si256,
                  _mm256_xor_si256, _mm256_set1_epi32)
MEMASSESS_KERNELS(Sse2, "sse2", __m128i, 16, _mm_load_si128, _mm_store_si128, _mm_stream_si128, _mm_xor_si128,
                  _mm_set1_epi32)

__attribute__((target("clflushopt"))) void evictOpt(const char *src, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 64)
        _mm_clflushopt(const_cast<char *>(src + i));
    _mm_sfence();
}

void evictPlain(const char *src, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 64)
        _mm_clflush(src + i);
    _mm_mfence();
}
#else
void evictPlain(const char *, std::size_t) {}

void copyPlain(char *dst, const char *src, std::size_t bytes)
{
    std::memcpy(dst, src, bytes);
}

void writePlain(char *dst, std::size_t bytes)
{
    std::memset(dst, 0x51, bytes);
}

std::uint64_t readPlain(const char *src, std::size_t bytes)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes; i += sizeof sum) {
        std::uint64_t word;
        std::memcpy(&word, src + i, sizeof word);
        sum ^= word;
    }
    return sum;
}
#endif

Kernels chooseKernels()
{
#ifdef MEMASSESS_X86
    __builtin_cpu_init();
    const auto evict = __builtin_cpu_supports("clflushopt") ? evictOpt : evictPlain;
    if (__builtin_cpu_supports("avx512f"))
        return {"AVX-512", copyNtAvx512, copyAvx512, writeNtAvx512, writeAvx512, readAvx512, evict};
    if (__builtin_cpu_supports("avx2"))
        return {"AVX2", copyNtAvx2, copyAvx2, writeNtAvx2, writeAvx2, readAvx2, evict};
    return {"SSE2", copyNtSse2, copySse2, writeNtSse2, writeSse2, readSse2, evict};
#else
    // Without non-temporal stores of our own both kinds are the library's.
    return {"memcpy", copyPlain, copyPlain, writePlain, writePlain, readPlain, evictPlain};
#endif
}

// Keeps the read kernels' results alive.
std::atomic<std::uint64_t> readSink{0};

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

struct Caches
{
    std::size_t l1 = 0, l2 = 0, l3 = 0; // bytes; 0 when not found
    const char *source = "none";
};

// The data caches of CPU `cpu`: from the kernel's description, failing that from the C library,
// which asks the CPU itself.
Caches findCaches(int cpu)
{
    Caches caches;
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
        std::size_t *slot = level == 1   ? &caches.l1
                            : level == 2 ? &caches.l2
                            : level == 3 ? &caches.l3
                                         : nullptr;
        if (slot) {
            *slot = parseCacheSize(size);
            caches.source = "kernel";
        }
    }
    if (caches.l1 == 0 && caches.l2 == 0 && caches.l3 == 0) {
        const auto size = [](int name) {
            const long value = sysconf(name);
            return value > 0 ? static_cast<std::size_t>(value) : std::size_t(0);
        };
        caches.l1 = size(_SC_LEVEL1_DCACHE_SIZE);
        caches.l2 = size(_SC_LEVEL2_CACHE_SIZE);
        caches.l3 = size(_SC_LEVEL3_CACHE_SIZE);
        if (caches.l1 || caches.l2 || caches.l3)
            caches.source = "cpu";
    }
    return caches;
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

// Whether the kernel gives transparent huge pages to a mapping that asks for them.
bool hugePagesOffered()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(file, text);
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

std::size_t roundUp(std::size_t value, std::size_t granule)
{
    return (value + granule - 1) / granule * granule;
}

std::size_t roundDown(std::size_t value, std::size_t granule)
{
    return value / granule * granule;
}

std::string formatSize(std::size_t bytes)
{
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " MiB";
    return std::to_string((bytes + KiB / 2) / KiB) + " KiB";
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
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

enum class Operation { Read, Write, WriteNt, Copy, CopyNt, Latency };

// One figure: an operation over `bytes` of each participating worker's memory.
struct Phase
{
    Operation operation = Operation::CopyNt;
    int participants = 1;       // the first so many workers
    std::size_t bytes = 0;      // per worker: both buffers of a copy together
    double seconds = 0;         // timing budget, after which no repetition starts (once the least have run)
    bool flush = true;          // a memory repetition's source leaves the caches once timed
    int least = MinRepetitions; // repetitions run whatever the budget
};

// What `measure` finds: the best repetition, and the sustained figure over all of them (all their
// bytes, or loads, over all their time).
struct Rate
{
    double best = 0;
    double sustained = 0;
};

struct Worker
{
    int cpu = 0;
    char *memory = nullptr; // both memory buffers, one mapping: source first, then destination
    std::size_t capacity = 0;
    std::string error;
    std::vector<Clock::time_point> starts, ends; // of each repetition
    const void *chasePosition = nullptr;
};

void pinTo(Worker &worker)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(worker.cpu, &set);
    if (const int rc = pthread_setaffinity_np(pthread_self(), sizeof set, &set); rc != 0)
        worker.error = "cannot pin a worker to CPU " + std::to_string(worker.cpu) + ": " + std::strerror(rc);
}

// Links the cache lines of the first `bytes` of `memory` into one cycle in random order, so that
// every load depends on the previous one and no prefetcher can guess the next.
const void *buildChase(char *memory, std::size_t bytes, unsigned seed)
{
    const std::size_t lines = bytes / 64;
    std::vector<std::uint32_t> order(lines);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin() + 1, order.end(), std::mt19937(seed));
    for (std::size_t i = 0; i < lines; ++i) {
        char *line = memory + std::size_t(order[i]) * 64;
        char *next = memory + std::size_t(order[(i + 1) % lines]) * 64;
        std::memcpy(line, &next, sizeof next);
    }
    return memory;
}

class Team
{
public:
    Team(const std::vector<int> &cpus, const Kernels &kernels) : m_kernels(kernels), m_workers(cpus.size())
    {
        for (std::size_t i = 0; i < cpus.size(); ++i) {
            m_workers[i].cpu = cpus[i];
            m_workers[i].starts.reserve(MaxRepetitions);
            m_workers[i].ends.reserve(MaxRepetitions);
        }
    }

    ~Team()
    {
        for (Worker &worker : m_workers) {
            if (worker.memory)
                munmap(worker.memory, worker.capacity);
        }
    }

    int size() const { return static_cast<int>(m_workers.size()); }

    // Bytes of memory each worker has mapped.
    std::size_t capacity() const { return m_workers.front().capacity; }

    // Every worker maps `capacity` bytes and writes them once, itself, pinned, so that its pages come
    // from the memory nearest its CPU and no page is first found while timing.
    void allocate(std::size_t capacity)
    {
        runOnWorkers(size(), [capacity](Worker &worker) {
            void *memory =
                mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) {
                worker.error =
                    "cannot allocate " + formatSize(capacity) + " for the buffers: " + std::strerror(errno);
                return;
            }
            worker.memory = static_cast<char *>(memory);
            worker.capacity = capacity;
            // Huge pages spare the measurement most of its page-table walks. The pages are then
            // written once, by the kernel when it can do it for the whole range, by hand otherwise.
            (void)madvise(memory, capacity, MADV_HUGEPAGE);
            if (madvise(memory, capacity, MADV_POPULATE_WRITE) != 0)
                std::memset(worker.memory, 0, capacity);
        });
    }

    // MB/s (2^20 bytes) for bandwidth, ns per load for latency.
    Rate measure(const Phase &phase)
    {
        // Memory sizes go round their buffers a chunk at a time, so that a chunk comes back only after
        // all the others have passed through the caches; cache sizes go over theirs whole, repeatedly.
        const bool copy = phase.operation == Operation::Copy || phase.operation == Operation::CopyNt;
        const std::size_t region = copy ? phase.bytes / 2 : phase.bytes;
        const std::size_t chunk = std::max<std::size_t>(256, std::min(region, MemoryChunk) / 256 * 256);
        const std::size_t chunks = std::max<std::size_t>(1, region / chunk);
        const std::size_t passes =
            std::max<std::size_t>(1, CacheRepetitionBytes / (copy ? 2 * chunk : chunk));
        const std::size_t repetitionPasses = region > MemoryChunk ? 1 : passes;
        const bool evictSource = phase.flush && region > MemoryChunk && phase.operation != Operation::Write &&
                                 phase.operation != Operation::WriteNt &&
                                 phase.operation != Operation::Latency;

        SpinBarrier barrier(phase.participants);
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
        runOnWorkers(phase.participants, [&, region, chunk, chunks, repetitionPasses,
                                          evictSource](Worker &worker) {
            worker.starts.clear();
            worker.ends.clear();
            if (phase.operation == Operation::Latency)
                worker.chasePosition = buildChase(worker.memory, phase.bytes, 12345u + unsigned(worker.cpu));
            std::uint64_t sink = 0;
            for (;;) {
                barrier.arriveAndWait(decide);
                if (stop)
                    break;
                const std::size_t offset = static_cast<std::size_t>(done) % chunks * chunk;
                char *const source = worker.memory + offset;
                char *const target = worker.memory + region + offset;
                const Clock::time_point start = Clock::now();
                for (std::size_t pass = 0; pass < repetitionPasses; ++pass) {
                    switch (phase.operation) {
                    case Operation::Read:
                        sink ^= kernels.read(source, chunk);
                        break;
                    case Operation::Write:
                        kernels.write(source, chunk);
                        break;
                    case Operation::WriteNt:
                        kernels.writeNt(source, chunk);
                        break;
                    case Operation::Copy:
                        kernels.copy(target, source, chunk);
                        break;
                    case Operation::CopyNt:
                        kernels.copyNt(target, source, chunk);
                        break;
                    case Operation::Latency: {
                        const void *position = worker.chasePosition;
                        for (std::size_t step = 0; step < LatencySteps; ++step)
                            position = *static_cast<const void *const *>(position);
                        worker.chasePosition = position;
                        pass = repetitionPasses;
                        break;
                    }
                    }
                }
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
        const double units =
            phase.operation == Operation::Latency
                ? double(LatencySteps)
                : double(phase.participants) * double(repetitionPasses) * double(copy ? 2 * chunk : chunk);
        double best = 0, total = 0;
        int timed = 0;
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
            total += seconds;
            ++timed;
        }
        if (best <= 0 || total <= 0)
            fail("the measurement could not be timed");
        const double sustained = units * timed / total;
        if (phase.operation == Operation::Latency)
            return {1e9 / best, 1e9 / sustained};
        return {best / double(MiB), sustained / double(MiB)};
    }

private:
    template <typename Work> void runOnWorkers(int count, Work &&work)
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
                fail(std::string("cannot start a worker: ") + error.what());
            }
        }
        for (std::thread &thread : threads)
            thread.join();
        for (int i = 0; i < count; ++i) {
            if (!m_workers[i].error.empty())
                fail(m_workers[i].error);
        }
    }

    Kernels m_kernels;
    std::vector<Worker> m_workers;
};

// --- The two commands ----------------------------------------------------------------------

struct Options
{
    bool report = false;
    bool json = false;
    std::size_t memoryBuffer = DefaultMemoryBuffer;
};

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
    return setup;
}

// The six lines the window reads, the sixth with the copy figure.
void printHeader(const Setup &setup, const char *title, double copy)
{
    std::printf("%s\n", title);
    std::printf("> Workers: %zu, one pinned to each CPU\n", setup.cpus.size());
    std::printf("> Buffers: 2 x %s per worker, %s\n", formatSize(setup.buffer).c_str(),
                setup.askedSize ? "as asked" : "past the size where the copy figure stops changing");
    std::printf("> Copy: %s non-temporal stores, pages touched first (%.2f s)\n", setup.kernels.name,
                setup.touchSeconds);
    std::printf("> Timing the copy in repetitions of %s per worker, keeping the best\n",
                formatSize(std::min(setup.buffer, MemoryChunk)).c_str());
    printFigureLine("> Memory Performance", copy);
}

// The part of L3 that serves this process, in bytes: a shared virtual machine may be given only a
// few MiB of a cache the CPU reports as hundreds (here: 508 MiB reported, 4 MiB answering in 20 ns,
// 8 MiB already in 120 ns). Dependent loads over doubling buffers, from twice L2 up to the reported
// L3 (within the workers' memory); the cache ends before the first size whose latency is more than
// twice the first size's. 0 when the system names no L3.
std::size_t measureL3(Team &team, const Caches &caches, std::size_t workers)
{
    if (caches.l3 <= caches.l2)
        return 0;
    constexpr double ProbeSeconds = 0.02;
    const std::size_t upTo = std::min({caches.l3, team.capacity(), 32 * MiB * workers});
    double first = 0;
    std::size_t served = 0;
    for (std::size_t bytes = std::max(2 * caches.l2, MiB); bytes <= upTo; bytes *= 2) {
        const double latency = team.measure({Operation::Latency, 1, bytes, ProbeSeconds, true, 2}).best;
        if (first == 0)
            first = latency;
        else if (latency > 2 * first)
            break;
        served = bytes;
    }
    return served;
}

// Whether a read over `footprint` bytes (all workers together) flushes what it read once timed. A
// flush keeps a large cache from serving the next round, but it also leaves the caches empty, so the
// next repetition fills free lines instead of pushing others out: where measured, that made a read
// 6 to 15 % faster than a plain stream (and than likwid-bench's load_avx512). Buffers eight times
// the L3 serving this process or more are read as a plain stream; smaller ones, or an L3 not
// measured, keep the flush.
bool flushReads(std::size_t footprint, std::size_t l3Serving)
{
    return l3Serving == 0 || footprint < 8 * l3Serving;
}

int assessMemory(const Options &options)
{
    std::unique_ptr<Team> team;
    const Setup setup = prepare(options, team);
    const int all = team->size();
    const std::size_t bytes = 2 * setup.buffer;

    // How the memory is read depends on the L3 serving this process (about 0.1 s to find).
    const bool flush = flushReads(bytes * std::size_t(all), measureL3(*team, setup.caches, std::size_t(all)));
    // The time left after touching the pages: half for the copy, the figure the window shows.
    const double left = MemPlanSeconds - secondsBetween(setup.start, Clock::now());
    const double copySeconds = std::max(MinCopySeconds, left / 2);
    const double otherSeconds = std::max(MinOtherSeconds, left / 4);
    const Rate copyRate = team->measure({Operation::CopyNt, all, bytes, copySeconds});
    const double copy = copyRate.best;
    const double read = team->measure({Operation::Read, all, bytes, otherSeconds, flush}).sustained;
    const double write = team->measure({Operation::WriteNt, all, bytes, otherSeconds}).sustained;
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
    printHeader(setup, "Quorvane memory assessment", copy);
    printFigureLine("> Memory Read", read);
    printFigureLine("> Memory Write", write);
    printFigureLine("> Memory Copy", copyRate.sustained);
    std::printf("> Run time: %.2f s\n", runSeconds);
    return 0;
}

struct Level
{
    const char *name;
    std::size_t bytes; // per thread; 0 when the cache was not found
};

// Sustained bandwidth, best latency; `copyNtBest` is the window's kind of figure.
struct Figures
{
    double read = 0, write = 0, writeNt = 0, copy = 0, copyNt = 0, latency = 0, copyNtBest = 0;
};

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
        const double seconds = i + 1 == levels.size() ? ReportMemorySeconds : ReportCacheSeconds;
        for (const int threads : {1, team->size()}) {
            Figures &f = threads == 1 ? one[i] : every[i];
            const std::size_t bytes = levels[i].bytes;
            const bool flush = flushReads(bytes * std::size_t(threads), l3Serving);
            f.read = team->measure({Operation::Read, threads, bytes, seconds, flush}).sustained;
            f.write = team->measure({Operation::Write, threads, bytes, seconds}).sustained;
            f.writeNt = team->measure({Operation::WriteNt, threads, bytes, seconds}).sustained;
            f.copy = team->measure({Operation::Copy, threads, bytes, seconds}).sustained;
            const Rate copyNt = team->measure({Operation::CopyNt, threads, bytes, seconds});
            f.copyNt = copyNt.sustained;
            f.copyNtBest = copyNt.best;
            f.latency = team->measure({Operation::Latency, threads, bytes, seconds}).best;
        }
    }
    team.reset();
    const double copy = every.back().copyNtBest;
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
    printHeader(setup, "Quorvane memory report", copy);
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

Options parseArguments(int argc, char **argv)
{
    Options options;
    bool command = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printHelp();
            std::exit(0);
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--memory-size") {
            if (i + 1 >= argc)
                usageError("--memory-size needs a size in MiB");
            char *end = nullptr;
            errno = 0;
            const unsigned long long mib = std::strtoull(argv[++i], &end, 10);
            if (errno != 0 || end == argv[i] || *end != '\0' || mib < 1 || mib > 65536)
                usageError(std::string("--memory-size takes a whole number of MiB from 1 to 65536, not \"") +
                           argv[i] + "\"");
            options.memoryBuffer = static_cast<std::size_t>(mib) * MiB;
        } else if (!command && (argument == "mem" || argument == "report")) {
            command = true;
            options.report = argument == "report";
        } else {
            usageError("");
        }
    }
    if (!command)
        usageError("");
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseArguments(argc, argv);
    return options.report ? report(options) : assessMemory(options);
}
