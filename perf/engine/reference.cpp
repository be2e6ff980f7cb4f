/*
 * Times malloc and fill together and holds the blocks until the second tick, so no malloc can get
 * back memory the same pass has freed.
 */
#include "reference.h"

#include "bench/engine.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// The same code as the benchmark's fill must be: plain 16-bit stores, last unit first.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noinline, optimize("no-tree-vectorize", "no-tree-loop-distribute-patterns")))
#elif defined(__clang__)
__attribute__((noinline))
#endif
void referenceFill(char16_t *units, long long count)
{
#if defined(__clang__)
#pragma clang loop vectorize(disable) interleave(disable) unroll(disable)
#endif
    // The index is signed so that it can drop below zero and end the loop.
    for (long long i = count - 1; i >= 0; --i)
        units[i] = u'V';
}

} // namespace

std::uint32_t referencePass(std::int64_t blocks, const TickFunction &tick)
{
    // Allocated before the first tick, which keeps the table's own cost out of the timing.
    std::vector<char16_t *> refs(static_cast<std::size_t>(blocks), nullptr);
    const std::uint32_t t0 = tick();
    for (std::int64_t j = 0; j < blocks; ++j) {
        auto *units = static_cast<char16_t *>(std::malloc((BlockUnits + 1) * sizeof(char16_t)));
        if (!units)
            throw std::bad_alloc();
        units[BlockUnits] = 0;
        referenceFill(units, BlockUnits);
        refs[static_cast<std::size_t>(j)] = units;
    }
    // Unsigned subtraction survives one wrap of the counter: 0xFFFFFFF0 to 0x10 gives 32.
    const std::uint32_t dt = tick() - t0;
    for (char16_t *units : refs)
        std::free(units);
    return dt;
}
