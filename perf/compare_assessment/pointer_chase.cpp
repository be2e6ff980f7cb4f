// pointer_chase: the plainest memory latency, the reference for memassess's latency figure.
//
//   pointer_chase [MiB] [loads]     (64 MiB and 20 million loads by default)
//
// Maps one buffer on transparent huge pages, as memassess does, links its 64-byte lines into one
// cycle in random order, and follows it from one thread: every load needs the one before. Prints
// "chase <ns> ns" per load, the whole walk timed once.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <sys/mman.h>
#include <vector>

int main(int argc, char **argv)
{
    const std::size_t bytes = std::size_t(argc > 1 ? std::max(1, std::atoi(argv[1])) : 64) << 20;
    const std::size_t loads = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20000000;
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "pointer_chase: cannot allocate %zu bytes\n", bytes);
        return 1;
    }
    madvise(memory, bytes, MADV_HUGEPAGE);
    std::memset(memory, 0, bytes);
    char *base = static_cast<char *>(memory);

    const std::size_t lines = bytes / 64;
    std::vector<std::size_t> order(lines);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::shuffle(order.begin(), order.end(), std::mt19937_64(2024));
    for (std::size_t i = 0; i < lines; ++i)
        *reinterpret_cast<void **>(base + order[i] * 64) = base + order[(i + 1) % lines] * 64;

    void *p = base + order[0] * 64;
    // One lap first, so that the walk's own page-table entries and nothing else are warm.
    for (std::size_t i = 0; i < lines; ++i)
        p = *static_cast<void **>(p);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < loads; ++i)
        p = *static_cast<void **>(p);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("chase %.2f ns (%zu MiB, %zu loads, end %p)\n", seconds * 1e9 / double(loads), bytes >> 20,
                loads, p);
    munmap(memory, bytes);
    return 0;
}
