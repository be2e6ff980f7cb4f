// The plain loops that move the bytes. Each handles `bytes` (a multiple of 256) at addresses aligned
// to 64 bytes. The non-temporal stores bypass the caches: no reads for ownership, no dirty lines to
// evict. Those kernels leave their last stores on the way: a repetition ends with finishStores, once,
// however many passes it makes (a fence after each pass of a buffer the size of L1 would time the
// fence's wait as much as the stores).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace memassess {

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

// The widest kernels the CPU offers: AVX-512, AVX2 or SSE2 (the C library's elsewhere).
Kernels chooseKernels();

// Waits until every non-temporal store made so far has reached memory.
void finishStores();

// Keeps the read kernels' results alive.
extern std::atomic<std::uint64_t> readSink;

} // namespace memassess
