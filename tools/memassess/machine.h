// What memassess finds out about the machine it runs on.
#pragma once

#include "common.h"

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

// All the data caches that may hold the data of workers on `cpus`, in bytes: every L1d, L2 and L3
// of theirs added up, a cache shared by several of them counted once (from the kernel's
// description, under `cpuFolder`, /sys/devices/system/cpu). Where the kernel describes none, the
// caches of the first CPU as `fallback` gives them: L1d and L2 for each CPU, L3 once.
std::size_t cachesInAll(const std::vector<int> &cpus, const Caches &fallback,
                        const std::string &cpuFolder = "/sys/devices/system/cpu");

// The kernel's transparent huge page mode: "always", "madvise", "never", or "unknown".
std::string hugePageMode();

// Memory the system can give without swapping, in bytes; 0 when unknown.
std::size_t availableMemory();

// Whether the kernel gives transparent huge pages to a mapping that asks for them.
bool hugePagesOffered();

// Whether this process holds any memory on transparent huge pages now (its buffers, once written);
// what the kernel offers when that cannot be read.
bool hugePagesInUse();

// Whether the mapping that holds `address` has any of its memory on transparent huge pages now;
// false when that cannot be read.
bool hugePagesAt(const void *address);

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
// How much CPU time the usable CPUs have given so far: to everyone (what the kernel counts as busy on
// them, time the hypervisor stole included) and to this process. Two samples tell how much of the
// CPUs others took in between.
struct CpuTimes
{
    bool known = false;       // the kernel's counts could be read
    double busySeconds = 0;   // all processes on the CPUs, stolen time included
    double ownSeconds = 0;    // this process, every thread of it, user and system time
    Clock::time_point when{}; // when the sample was taken
};

CpuTimes sampleCpuTimes(const std::vector<int> &cpus);

// Busy seconds of `cpus` in the text of /proc/stat: user, nice, system, irq, softirq and steal
// ticks over `ticksPerSecond` (guest time is already counted in user). Negative when a CPU's line
// is missing.
double busySecondsFromStat(const std::string &stat, const std::vector<int> &cpus, double ticksPerSecond);

// The share of `cpus` CPUs' time between two samples that went to other processes or to the
// hypervisor: from 0 (the CPUs were ours or idle) to 1; negative when unknown.
double othersShare(const CpuTimes &from, const CpuTimes &to, std::size_t cpus);

} // namespace memassess
