// What memassess finds out about the machine it runs on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace memassess {

// The CPUs this process may run on (all online CPUs unless its affinity was narrowed).
std::vector<int> usableCpus();

// Size in bytes of a cache as the kernel writes it ("512K", "32M"); 0 when it is no size.
std::size_t parseCacheSize(const std::string &text);

struct Caches
{
    std::size_t l1 = 0, l2 = 0, l3 = 0; // bytes; 0 when not found
    const char *source = "none";
};

// The data caches of CPU `cpu`: from the kernel's description, failing that from the C library,
// which asks the CPU itself.
Caches findCaches(int cpu);

// Memory the system can give without swapping, in bytes; 0 when unknown.
std::size_t availableMemory();

// Whether the kernel gives transparent huge pages to a mapping that asks for them.
bool hugePagesOffered();

} // namespace memassess
