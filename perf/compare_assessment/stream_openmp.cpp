// stream_openmp: STREAM's four kernels as a plain OpenMP program, the way STREAM itself is written
// and built (global arrays of doubles, one `omp parallel for` per kernel with the static schedule,
// -O2 -fopenmp), written here from STREAM's published rules, so that memassess's pinned workers
// can be checked against that shape of program on the same array size and threads.
//
//   stream_openmp ELEMENTS        (threads: OMP_NUM_THREADS, as for STREAM)
//
// Prints one line per kernel, "Copy: <MB/s> <average s> <best s> <worst s>" in STREAM's MB of 10^6
// bytes (16 bytes per element for Copy and Scale, 24 for Add and Triad; the best of ten iterations,
// the first left out), then "threads N" and whether the arrays' final values check out.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// As STREAM's arrays, global and untouched until the program writes them; the largest size this
// program takes (1.6 GB each, address space only until used). One after the other, each 1 KiB
// further from a page boundary than the one before, as STREAM's arrays of a whole million
// elements lie (and memassess's chunks).
constexpr long MaxElements = 200'000'128;
double a[MaxElements], b[MaxElements], c[MaxElements];
constexpr int Times = 10;

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char **argv)
{
    const long n = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    if (n < 1 || n > MaxElements) {
        std::fprintf(stderr, "stream_openmp: ELEMENTS from 1 to %ld\n", MaxElements);
        return 2;
    }
    const double scalar = 3.0;
#pragma omp parallel for schedule(static)
    for (long j = 0; j < n; j++) {
        a[j] = 1.0;
        b[j] = 2.0;
        c[j] = 0.0;
    }
#pragma omp parallel for schedule(static)
    for (long j = 0; j < n; j++)
        a[j] = 2.0 * a[j];

    double times[4][Times];
    for (int k = 0; k < Times; k++) {
        times[0][k] = now();
#pragma omp parallel for schedule(static)
        for (long j = 0; j < n; j++)
            c[j] = a[j];
        times[0][k] = now() - times[0][k];
        times[1][k] = now();
#pragma omp parallel for schedule(static)
        for (long j = 0; j < n; j++)
            b[j] = scalar * c[j];
        times[1][k] = now() - times[1][k];
        times[2][k] = now();
#pragma omp parallel for schedule(static)
        for (long j = 0; j < n; j++)
            c[j] = a[j] + b[j];
        times[2][k] = now() - times[2][k];
        times[3][k] = now();
#pragma omp parallel for schedule(static)
        for (long j = 0; j < n; j++)
            a[j] = b[j] + scalar * c[j];
        times[3][k] = now() - times[3][k];
    }
    const char *names[4] = {"Copy", "Scale", "Add", "Triad"};
    const double bytes[4] = {16.0 * double(n), 16.0 * double(n), 24.0 * double(n), 24.0 * double(n)};
    for (int kernel = 0; kernel < 4; kernel++) {
        double best = 1e30, worst = 0, sum = 0;
        for (int k = 1; k < Times; k++) {
            best = std::min(best, times[kernel][k]);
            worst = std::max(worst, times[kernel][k]);
            sum += times[kernel][k];
        }
        std::printf("%s: %.1f %.6f %.6f %.6f\n", names[kernel], 1e-6 * bytes[kernel] / best,
                    sum / (Times - 1), best, worst);
    }
    // The values every element should hold, and each array's average error against them.
    double ea = 1.0, eb = 2.0, ec = 0.0;
    ea = 2.0 * ea;
    for (int k = 0; k < Times; k++) {
        ec = ea;
        eb = scalar * ec;
        ec = ea + eb;
        ea = eb + scalar * ec;
    }
    double errA = 0, errB = 0, errC = 0;
    for (long j = 0; j < n; j++) {
        errA += std::fabs(a[j] - ea);
        errB += std::fabs(b[j] - eb);
        errC += std::fabs(c[j] - ec);
    }
    const bool validates = errA / double(n) / std::fabs(ea) <= 1e-13 &&
                           errB / double(n) / std::fabs(eb) <= 1e-13 &&
                           errC / double(n) / std::fabs(ec) <= 1e-13;
    std::printf("threads %d\n%s\n", omp_get_max_threads(), validates ? "validates" : "does NOT validate");
    return validates ? 0 : 1;
}
