// STREAM's four kernels over three arrays of doubles, as its published rules give them: Copy
// (c = a), Scale (b = q c), Add (c = a + b) and Triad (a = b + q c), q = 3, on arrays that start as
// a = 1, b = 2, c = 0 and whose a is doubled once before the timed iterations; and its check of the
// arrays' final values. The loops are plain C++, compiled as a plain C program's loops are (a
// compiler may vectorise them, or turn the copy into the C library's memcpy, as it does STREAM's
// own), without non-temporal stores of ours.
#pragma once

#include <array>
#include <cstddef>

namespace memassess {

enum class StreamKernel { Copy, Scale, Add, Triad };
constexpr std::array<StreamKernel, 4> StreamKernels = {StreamKernel::Copy, StreamKernel::Scale,
                                                       StreamKernel::Add, StreamKernel::Triad};
constexpr double StreamScalar = 3.0;
// The iterations of each kernel; the first is left out of the figures, as STREAM leaves it out.
constexpr int StreamTimes = 10;
// A result validates when each array's average error, relative to its expected value, is below
// this, as STREAM checks doubles.
constexpr double StreamEpsilon = 1e-13;

// "Copy", "Scale", "Add", "Triad".
const char *streamName(StreamKernel kernel);
// The bytes STREAM counts per element: 16 for Copy and Scale (one array read, one written), 24 for
// Add and Triad (two read, one written).
double streamBytesPerElement(StreamKernel kernel);

// One pass of `kernel` over elements [0, n) of the arrays.
void runStreamKernel(StreamKernel kernel, double *a, double *b, double *c, std::size_t n);

// The arrays' initial values, and a doubled once, over [0, n).
void initialiseStream(double *a, double *b, double *c, std::size_t n);

// The values every element of a, b and c holds after `times` iterations of the four kernels.
struct StreamValues
{
    double a = 0, b = 0, c = 0;
};
StreamValues expectedStreamValues(int times);

// The sums of each array's absolute errors over [0, n) against `expected`.
StreamValues streamErrors(const double *a, const double *b, const double *c, std::size_t n,
                          const StreamValues &expected);

} // namespace memassess
