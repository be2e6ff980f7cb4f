// What memassess finds out about the machine it runs on.
#pragma once

#include "common.h"
#include "os.h"

#include <cstddef>
#include <string>
#include <vector>

namespace memassess {

// Size in bytes of a cache as the kernel writes it ("512K", "32M"); 0 when it is no size.
std::size_t parseCacheSize(const std::string &text);

// Now in ISO 8601, local time with its offset: "2026-12-17T16:05:03+00:00".
std::string isoDateTime();
// The share of `cpus` CPUs' time between two samples that went to other processes or to the
// hypervisor: from 0 (the CPUs were ours or idle) to 1; negative when unknown.
double othersShare(const CpuTimes &from, const CpuTimes &to, std::size_t cpus);

} // namespace memassess
