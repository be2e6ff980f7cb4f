// What differs between the systems memassess runs on, each with its half: os_linux.cpp (the kernel's
// files under /proc and /sys, sched_setaffinity, mmap and madvise, a futex) and os_win.cpp (the
// Win32 calls for the same). The kernels, the measurement's rule and the output are shared and
// speak to the system only through these.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace memassess {

#ifdef _WIN32
// The characters a program's path is split at, to name it as it was called, and the ending its
// file name has that the name it is called by leaves out.
constexpr const char *PathSeparators = "\\/";
constexpr const char *ProgramSuffix = ".exe";
#else
constexpr const char *PathSeparators = "/";
constexpr const char *ProgramSuffix = "";
#endif

#ifdef _WIN32
// Windows' own high-resolution counter (QueryPerformanceCounter), which the C++ library's
// steady_clock reaches only through the C library's emulation of POSIX clocks.
struct PerformanceClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<PerformanceClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};
using Clock = PerformanceClock;
#else
using Clock = std::chrono::steady_clock;
#endif

// The CPUs this process may run on (all online CPUs unless its affinity was narrowed), numbered as
// the system numbers them; on Windows, group by group (group 0's first, then group 1's).
std::vector<int> usableCpus();

// Pins the calling thread to CPU `cpu` (one of usableCpus()); what went wrong, "" when it is pinned.
std::string pinCurrentThread(int cpu);

struct Caches
{
    std::size_t l1 = 0, l2 = 0, l3 = 0; // bytes; 0 when not found
    const char *source = "none";
};

// The data caches of CPU `cpu`: from the system's description, failing that from the C library or
// the CPU itself.
Caches findCaches(int cpu);

// All the data caches that may hold the data of workers on `cpus`, in bytes: every L1d, L2 and L3
// of theirs added up, a cache shared by several of them counted once. Where the system describes
// none, the caches of the first CPU as `fallback` gives them: L1d and L2 for each CPU, L3 once.
std::size_t cachesInAll(const std::vector<int> &cpus, const Caches &fallback);
#ifndef _WIN32
// The same from the kernel's description under `cpuFolder` (/sys/devices/system/cpu above).
std::size_t cachesInAll(const std::vector<int> &cpus, const Caches &fallback, const std::string &cpuFolder);
#endif

// Memory the system can give without swapping, in bytes; 0 when unknown.
std::size_t availableMemory();

// What the system's `reason` for error `code` (an errno value) means where the process's memory
// limit is what it met: a thread's stack or a buffer that does not fit under the limit (ulimit -v on
// Linux) is refused as EAGAIN or ENOMEM, whose own texts ("Resource temporarily unavailable") do not
// say so. `reason` itself where there is no such limit.
std::string withMemoryLimit(int code, const std::string &reason);

// Maps `bytes` starting on a huge-page boundary and writes each page once, on the calling thread
// (so that its pages come from the memory nearest the caller's CPU); asks for huge pages when
// `huge`, and otherwise leaves the pages to the system's default, as a plain program's memory is.
// nullptr, with `error` said, when the memory cannot be had.
char *mapMemory(std::size_t bytes, bool huge, std::string &error);
void unmapMemory(char *memory, std::size_t bytes);

// Whether this process holds any memory on huge pages now (its buffers, once written); what the
// system offers when that cannot be read.
bool hugePagesInUse();

// Whether the mapping that holds `address` has any of its memory on huge pages now; false when that
// cannot be read.
bool hugePagesAt(const void *address);

// What the system's huge pages are, as the output names buffers on them.
#ifdef _WIN32
constexpr const char *HugePagesKind = "on large pages";
#else
constexpr const char *HugePagesKind = "on transparent huge pages";
#endif

// Why the buffers are not on huge pages where the system could give them, for the output ("" when
// there is nothing to say, as on Linux, where the kernel decides).
std::string hugePagesNote();

// A waiter sleeps until `value` is no longer `old` (at once when it already is not); wakeAll wakes
// every one sleeping on `value`, after it has changed.
void waitWhileEqual(const std::atomic<unsigned> &value, unsigned old);
void wakeAll(std::atomic<unsigned> &value);

// What names the machine a run was made on.
struct MachineInfo
{
    std::string cpuModel;        // "" when unknown
    int cores = 0;               // physical cores, as the system counts them; 0 when unknown
    int threads = 0;             // logical CPUs online
    int usableCpus = 0;          // CPUs this process may run on
    std::size_t memoryBytes = 0; // installed memory the system uses (MemTotal); 0 when unknown
    std::string kernel;          // "Linux 6.1.0-28-amd64 x86_64": system, release, machine
};

MachineInfo describeMachine();

// How much CPU time the usable CPUs have given so far: to everyone (what the system counts as busy
// on them, time the hypervisor stole included where it is counted) and to this process. Two samples
// tell how much of the CPUs others took in between.
struct CpuTimes
{
    bool known = false;       // the system's counts could be read
    double busySeconds = 0;   // all processes on the CPUs, stolen time included
    double ownSeconds = 0;    // this process, every thread of it, user and system time
    Clock::time_point when{}; // when the sample was taken
};

CpuTimes sampleCpuTimes(const std::vector<int> &cpus);

// `now` in local time, and the offset of `local` (a localTime) from UTC as "+0100".
std::tm localTime(std::time_t now);
std::string utcOffset(const std::tm &local);

// Whether the process has a standard output at all (a closed one would also let the next file opened
// take its number).
bool standardOutputOpen();

} // namespace memassess
