// A bare pass of the benchmark's method: fresh uninitialised 1 MiB blocks from malloc, each filled
// with 16-bit stores from its last unit to its first, timed like the benchmark's own pass.
#pragma once

#include "bench/engine.h"

#include <cstdint>

// Fills `blocks` blocks between two ticks and returns the ticks between them; frees the blocks
// afterwards, outside the timing.
std::uint32_t referencePass(std::int64_t blocks, const TickFunction &tick);
