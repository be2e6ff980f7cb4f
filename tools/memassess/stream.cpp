/*
 * Runs the four kernels over arrays the caller owns and works out, on single values, what they
 * leave behind. The arrays are set once by initialiseStream; each iteration then needs Copy,
 * Scale, Add, Triad in that order, as later kernels read what earlier ones wrote. streamErrors
 * compares the outcome with expectedStreamValues for the same iteration count.
 */
#include "stream.h"

#include <cmath>

namespace memassess {

const char *streamName(StreamKernel kernel)
{
    switch (kernel) {
    case StreamKernel::Copy:
        return "Copy";
    case StreamKernel::Scale:
        return "Scale";
    case StreamKernel::Add:
        return "Add";
    case StreamKernel::Triad:
        return "Triad";
    }
    return "";
}

double streamBytesPerElement(StreamKernel kernel)
{
    return kernel == StreamKernel::Copy || kernel == StreamKernel::Scale ? 16 : 24;
}

// The arrays must not overlap: __restrict lets the compiler assume so.
void runStreamKernel(StreamKernel kernel, double *__restrict a, double *__restrict b, double *__restrict c,
                     std::size_t n)
{
    switch (kernel) {
    case StreamKernel::Copy:
        for (std::size_t j = 0; j < n; ++j)
            c[j] = a[j];
        break;
    case StreamKernel::Scale:
        for (std::size_t j = 0; j < n; ++j)
            b[j] = StreamScalar * c[j];
        break;
    case StreamKernel::Add:
        for (std::size_t j = 0; j < n; ++j)
            c[j] = a[j] + b[j];
        break;
    case StreamKernel::Triad:
        for (std::size_t j = 0; j < n; ++j)
            a[j] = b[j] + StreamScalar * c[j];
        break;
    }
}

void initialiseStream(double *__restrict a, double *__restrict b, double *__restrict c, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j) {
        a[j] = 1.0;
        b[j] = 2.0;
        c[j] = 0.0;
    }
    for (std::size_t j = 0; j < n; ++j)
        a[j] = 2.0 * a[j];
}

StreamValues expectedStreamValues(int times)
{
    // a starts at 2, not 1, because initialiseStream has doubled it.
    StreamValues v{2.0, 2.0, 0.0};
    for (int k = 0; k < times; ++k) {
        // First pass: c = 2, b = 6, c = 8, a = 6 + 24 = 30; a grows fifteenfold each time.
        v.c = v.a;
        v.b = StreamScalar * v.c;
        v.c = v.a + v.b;
        v.a = v.b + StreamScalar * v.c;
    }
    return v;
}

StreamValues streamErrors(const double *a, const double *b, const double *c, std::size_t n,
                          const StreamValues &expected)
{
    StreamValues sum;
    for (std::size_t j = 0; j < n; ++j) {
        // Absolute values keep opposite errors from cancelling.
        sum.a += std::fabs(a[j] - expected.a);
        sum.b += std::fabs(b[j] - expected.b);
        sum.c += std::fabs(c[j] - expected.c);
    }
    return sum;
}

} // namespace memassess
