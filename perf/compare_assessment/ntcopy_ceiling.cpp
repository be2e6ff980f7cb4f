// ntcopy_ceiling: the plainest non-temporal copy from all CPUs, as the ceiling memassess is held to.
//
//   ntcopy_ceiling [MiB per buffer] [seconds]     (64 and 1 by default)
//
// One thread per CPU this process may run on, pinned to it, maps two buffers of its own and writes
// every page before any timing. Then all threads copy their whole source buffer to their destination
// with non-temporal stores, together, pass after pass; a pass lasts from the first thread's start to
// the last one's end. Prints the best pass as "ceiling <MB/s>": bytes read plus bytes written per
// second, MB of 2^20 bytes, as memassess counts them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

__attribute__((target("avx512f"))) void copy512(char *dst, const char *src, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 64)
        _mm512_stream_si512(reinterpret_cast<__m512i *>(dst + i), _mm512_load_si512(src + i));
    _mm_sfence();
}

__attribute__((target("avx2"))) void copy256(char *dst, const char *src, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; i += 32)
        _mm256_stream_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_load_si256(reinterpret_cast<const __m256i *>(src + i)));
    _mm_sfence();
}

std::atomic<int> arrived{0};
std::atomic<int> generation{0};
std::atomic<bool> stop{false};

// All threads leave together; the last to arrive decides whether there is another pass.
void barrier(int threads, Clock::time_point deadline, int passes)
{
    const int seen = generation.load();
    if (arrived.fetch_add(1) + 1 == threads) {
        arrived = 0;
        stop = passes >= 3 && Clock::now() > deadline;
        generation.fetch_add(1);
        return;
    }
    while (generation.load() == seen)
        _mm_pause();
}

} // namespace

int main(int argc, char **argv)
{
    const std::size_t half = std::size_t(argc > 1 ? std::max(1, std::atoi(argv[1])) : 64) << 20;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    __builtin_cpu_init();
    const auto copy = __builtin_cpu_supports("avx512f") ? copy512 : copy256;

    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    const int threads = static_cast<int>(cpus.size());

    std::vector<std::vector<Clock::time_point>> starts(cpus.size()), ends(cpus.size());
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            cpu_set_t mine;
            CPU_ZERO(&mine);
            CPU_SET(cpus[t], &mine);
            pthread_setaffinity_np(pthread_self(), sizeof mine, &mine);
            void *memory =
                mmap(nullptr, 2 * half, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) {
                failed = true;
                memory = nullptr;
            } else {
                madvise(memory, 2 * half, MADV_HUGEPAGE);
                std::memset(memory, 1, 2 * half);
            }
            char *src = static_cast<char *>(memory);
            for (int pass = 0;; ++pass) {
                barrier(threads, deadline, pass);
                if (stop || failed)
                    break;
                const Clock::time_point start = Clock::now();
                copy(src + half, src, half);
                starts[t].push_back(start);
                ends[t].push_back(Clock::now());
            }
            if (memory)
                munmap(memory, 2 * half);
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    if (failed) {
        std::fprintf(stderr, "ntcopy_ceiling: cannot allocate the buffers\n");
        return 1;
    }
    double best = 0;
    for (std::size_t pass = 0; pass < starts[0].size(); ++pass) {
        Clock::time_point first = starts[0][pass], last = ends[0][pass];
        for (int t = 0; t < threads; ++t) {
            first = std::min(first, starts[t][pass]);
            last = std::max(last, ends[t][pass]);
        }
        const double taken = std::chrono::duration<double>(last - first).count();
        best = std::max(best, 2.0 * double(half) * threads / double(1 << 20) / taken);
    }
    std::printf("ceiling %.2f MB/s (%d threads, 2 x %zu MiB each, %zu passes)\n", best, threads, half >> 20,
                starts[0].size());
    return 0;
}
