/*
 * Generates the copy, write, read and evict loops for several vector widths and picks one set at
 * run time. chooseKernels asks the CPU what it supports and returns a table of function pointers,
 * through which callers reach the loops without knowing the width. Callers that used the
 * non-temporal entries call finishStores afterwards, on the same thread. The read loops return a
 * value folded from what they loaded, which callers pass on to readSink so that the loads count as
 * used.
 */
#include "kernels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// The one switch between the intrinsics and the C library. The loops and chooseKernels must test
// the same macro, because the functions that chooseKernels names exist only in their own branch.
#define MEMASSESS_X86 1
#endif

namespace memassess {

namespace {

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

// The target attribute compiles each set for its own instruction set whatever the build flags, so
// a set may be called only after the CPU check. A step covers 256, 128 or 64 bytes for widths of
// 64, 32 and 16. The loops test only the start of a step: with AVX-512, 300 bytes would touch 512,
// hence the multiple of 256. The loads and stores are the aligned forms, which fault on a
// misaligned address. The read loops return just the low 64 bits of the folded vectors, a value to
// consume and not a checksum.
MEMASSESS_KERNELS(Avx512, "avx512f", __m512i, 64, _mm512_load_si512, _mm512_store_si512, _mm512_stream_si512,
                  _mm512_xor_si512, _mm512_set1_epi32)
MEMASSESS_KERNELS(Avx2, "avx2", __m256i, 32, _mm256_load_si256, _mm256_store_si256, _mm256_stream_si256,
                  _mm256_xor_si256, _mm256_set1_epi32)
MEMASSESS_KERNELS(Sse2, "sse2", __m128i, 16, _mm_load_si128, _mm_store_si128, _mm_stream_si128, _mm_xor_si128,
                  _mm_set1_epi32)

__attribute__((target("clflushopt"))) void evictOpt(const char *src, std::size_t bytes)
{
    // One flush per 64-byte line. The cast only satisfies the intrinsic's parameter type: a flush
    // writes a modified line back and leaves its contents unchanged.
    for (std::size_t i = 0; i < bytes; i += 64)
        _mm_clflushopt(const_cast<char *>(src + i));
    // CLFLUSHOPT is weakly ordered, so without the fence the caller's next stores could become
    // visible before the flushes are done.
    _mm_sfence();
}

void evictPlain(const char *src, std::size_t bytes)
{
    // CLFLUSH is ordered with respect to other CLFLUSHes, which makes this loop slower than the
    // one above but needs no newer CPU feature.
    for (std::size_t i = 0; i < bytes; i += 64)
        _mm_clflush(src + i);
    // A full fence, so that later loads as well as stores wait for the flushes.
    _mm_mfence();
}
#else
// An empty function rather than a null pointer, so that callers can call evict without testing it.
void evictPlain(const char *, std::size_t) {}

void copyPlain(char *dst, const char *src, std::size_t bytes)
{
    // memcpy requires that the two ranges do not overlap; callers place the target after the whole
    // source range.
    std::memcpy(dst, src, bytes);
}

void writePlain(char *dst, std::size_t bytes)
{
    // Sets every byte to 0x51, whereas the vector loops put 0x51 in each 32-bit element, so the
    // bytes left in a buffer differ between the sets.
    std::memset(dst, 0x51, bytes);
}

std::uint64_t readPlain(const char *src, std::size_t bytes)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes; i += sizeof sum) {
        std::uint64_t word;
        // memcpy reads the word without breaking the aliasing rules on a char buffer; compilers
        // turn it into a plain load.
        std::memcpy(&word, src + i, sizeof word);
        // Every word enters the result, so a caller that uses the result keeps the loads from
        // being optimised away.
        sum ^= word;
    }
    return sum;
}
#endif

#ifdef MEMASSESS_X86
// CLFLUSHOPT is bit 23 of EBX in CPUID leaf 7; read it directly, as clang's __builtin_cpu_supports
// does not know the name.
bool hasClflushopt()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid_count returns 0 when the CPU has no leaf 7, and the && then skips the test of
    // ebx.
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 23)) != 0;
}
#endif

} // namespace

// The initialisers are positional and must follow the field order of Kernels. The two copy
// functions share one signature, as do the two write functions, so swapping a pair would still
// compile and silently exchange cached and non-temporal figures.
Kernels chooseKernels()
{
#ifdef MEMASSESS_X86
    __builtin_cpu_init();
    // Chosen apart from the vector width, since either flush instruction works with any of the
    // sets.
    const auto evict = hasClflushopt() ? evictOpt : evictPlain;
    // Tested from the widest down: a CPU with AVX-512 also has AVX2, so the reverse order would
    // never reach this set.
    if (__builtin_cpu_supports("avx512f"))
        return {"AVX-512", copyNtAvx512, copyAvx512, writeNtAvx512, writeAvx512, readAvx512, evict};
    if (__builtin_cpu_supports("avx2"))
        return {"AVX2", copyNtAvx2, copyAvx2, writeNtAvx2, writeAvx2, readAvx2, evict};
    // The fallback needs no test on x86-64, where SSE2 is part of the base instruction set.
    return {"SSE2", copyNtSse2, copySse2, writeNtSse2, writeSse2, readSse2, evict};
#else
    // Without non-temporal stores of our own both kinds are the library's.
    return {"memcpy", copyPlain, copyPlain, writePlain, writePlain, readPlain, evictPlain};
#endif
}

void finishStores()
{
#ifdef MEMASSESS_X86
    // Non-temporal stores wait in the core's write-combining buffers, and SFENCE drains those of
    // the calling thread only. Each worker therefore has to call this itself, before it reads the
    // clock that ends a repetition; otherwise stores still pending would go untimed.
    _mm_sfence();
#endif
}

// Keeps the read kernels' results alive.
std::atomic<std::uint64_t> readSink{0};

} // namespace memassess
