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

// Whether this process holds any memory on transparent huge pages now (its buffers, once written);
// what the kernel offers when that cannot be read.
bool hugePagesInUse();

// What names the machine a run was made on.
struct MachineInfo
{
    std::string cpuModel;        // "" when unknown
    int cores = 0;               // physical cores, as the kernel counts them; 0 when unknown
    int threads = 0;             // logical CPUs online
    int usableCpus = 0;          // CPUs this process may run on
    std::size_t memoryBytes = 0; // installed memory the system uses (MemTotal); 0 when unknown
    std::string kernel;          // "Linux 6.1.0-28-amd64 x86_64": system, release, machine
};

MachineInfo describeMachine();

// The number of physical cores among the online CPUs: distinct (package, core) pairs of the kernel's
// topology files under `cpuFolder` (/sys/devices/system/cpu); 0 when it describes none.
int countCores(const std::string &cpuFolder);

// Now in ISO 8601, local time with its offset: "2026-12-17T16:05:03+00:00".
std::string isoDateTime();

} // namespace memassess
