#include "os.h"

#include "common.h"
#include "machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it and the pages are written by hand
#endif

namespace memassess {

namespace {

// The kernel's description of the CPUs, their caches and their topology.
constexpr const char *CpuFolder = "/sys/devices/system/cpu";

// The kernel's transparent huge page mode: "always", "madvise", "never", or "unknown".
std::string hugePageMode()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(file, text);
    const std::size_t open = text.find('['), close = text.find(']');
    return open != std::string::npos && close > open ? text.substr(open + 1, close - open - 1) : "unknown";
}

// Whether the kernel gives transparent huge pages to a mapping that asks for them.
bool hugePagesOffered()
{
    const std::string mode = hugePageMode();
    return mode == "always" || mode == "madvise";
}

// The number of physical cores among the online CPUs: distinct (package, core) pairs of the kernel's
// topology files under `cpuFolder`; 0 when it describes none.
int countCores(const std::string &cpuFolder)
{
    std::set<std::pair<long, long>> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        const std::string topology = cpuFolder + "/cpu" + std::to_string(cpu) + "/topology/";
        std::ifstream package(topology + "physical_package_id"), core(topology + "core_id");
        long packageId = 0, coreId = 0;
        // Offline CPUs, and numbers no CPU has, have no topology.
        if (!(package >> packageId) || !(core >> coreId))
            continue;
        cores.emplace(packageId, coreId);
    }
    return static_cast<int>(cores.size());
}

// Busy seconds of `cpus` in the text of /proc/stat: user, nice, system, irq, softirq and steal
// ticks over `ticksPerSecond` (guest time is already counted in user). Negative when a CPU's line
// is missing.
double busySecondsFromStat(const std::string &stat, const std::vector<int> &cpus, double ticksPerSecond)
{
    if (ticksPerSecond <= 0)
        return -1;
    double ticks = 0;
    std::size_t found = 0;
    std::istringstream lines(stat);
    std::string line;
    while (std::getline(lines, line)) {
        // "cpuN user nice system idle iowait irq softirq steal guest guest_nice"
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                           steal = 0;
        if (!(fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq))
            continue;
        fields >> steal; // absent on old kernels
        if (std::find(cpus.begin(), cpus.end(), cpu) == cpus.end())
            continue;
        ticks += double(user + nice + system + irq + softirq + steal);
        ++found;
    }
    return found == cpus.size() && found > 0 ? ticks / ticksPerSecond : -1;
}

} // namespace

std::vector<int> usableCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
        }
    }
    return cpus;
}

std::string pinCurrentThread(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (const int rc = pthread_setaffinity_np(pthread_self(), sizeof set, &set); rc != 0)
        return "cannot pin a worker to CPU " + std::to_string(cpu) + ": " + std::strerror(rc);
    return {};
}

Caches findCaches(int cpu)
{
    Caches caches;
    for (int index = 0; index < 16; ++index) {
        const std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache/index" +
                                   std::to_string(index) + "/";
        std::ifstream levelFile(folder + "level"), typeFile(folder + "type"), sizeFile(folder + "size");
        int level = 0;
        std::string type, size;
        if (!(levelFile >> level) || !(typeFile >> type) || !(sizeFile >> size))
            break;
        if (type == "Instruction")
            continue;
        std::size_t *slot = level == 1   ? &caches.l1
                            : level == 2 ? &caches.l2
                            : level == 3 ? &caches.l3
                                         : nullptr;
        if (slot) {
            *slot = parseCacheSize(size);
            caches.source = "kernel";
        }
    }
    if (caches.l1 == 0 && caches.l2 == 0 && caches.l3 == 0) {
        const auto size = [](int name) {
            const long value = sysconf(name);
            return value > 0 ? static_cast<std::size_t>(value) : std::size_t(0);
        };
        caches.l1 = size(_SC_LEVEL1_DCACHE_SIZE);
        caches.l2 = size(_SC_LEVEL2_CACHE_SIZE);
        caches.l3 = size(_SC_LEVEL3_CACHE_SIZE);
        if (caches.l1 || caches.l2 || caches.l3)
            caches.source = "cpu";
    }
    return caches;
}

std::size_t cachesInAll(const std::vector<int> &cpus, const Caches &fallback)
{
    return cachesInAll(cpus, fallback, CpuFolder);
}

std::size_t cachesInAll(const std::vector<int> &cpus, const Caches &fallback, const std::string &cpuFolder)
{
    // A cache is one per (level, the CPUs sharing it): the same list seen from each of its CPUs.
    std::set<std::pair<int, std::string>> seen;
    std::size_t total = 0;
    for (const int cpu : cpus) {
        for (int index = 0; index < 16; ++index) {
            const std::string folder =
                cpuFolder + "/cpu" + std::to_string(cpu) + "/cache/index" + std::to_string(index) + "/";
            std::ifstream levelFile(folder + "level"), typeFile(folder + "type"), sizeFile(folder + "size"),
                sharedFile(folder + "shared_cpu_list");
            int level = 0;
            std::string type, size, shared;
            if (!(levelFile >> level) || !(typeFile >> type) || !(sizeFile >> size))
                break;
            if (type == "Instruction" || level < 1 || level > 3)
                continue;
            if (!(sharedFile >> shared))
                shared = std::to_string(cpu);
            if (seen.emplace(level, shared).second)
                total += parseCacheSize(size);
        }
    }
    if (total > 0)
        return total;
    return (fallback.l1 + fallback.l2) * cpus.size() + fallback.l3;
}

std::size_t availableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    unsigned long long kib = 0;
    std::string unit;
    while (meminfo >> name >> kib) {
        std::getline(meminfo, unit);
        if (name == "MemAvailable:")
            return static_cast<std::size_t>(kib) * 1024;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    return pages > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

bool hugePagesInUse()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    if (!rollup)
        return hugePagesOffered();
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("AnonHugePages:", 0) == 0)
            return std::strtoull(line.c_str() + 14, nullptr, 10) > 0;
    }
    return false;
}

bool hugePagesAt(const void *address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        // A mapping's first line: "7f0c2a000000-7f0c2c000000 rw-p ..."; its fields follow.
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("AnonHugePages:", 0) == 0)
            return std::strtoull(line.c_str() + 14, nullptr, 10) > 0;
    }
    return false;
}

MachineInfo describeMachine()
{
    MachineInfo info;
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // x86 names it "model name"; some other architectures only "Hardware" or "cpu model".
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        if (key != "model name" && key != "cpu model" && key != "Hardware")
            continue;
        std::size_t begin = line.find_first_not_of(" \t", colon + 1);
        info.cpuModel = begin == std::string::npos ? "" : line.substr(begin);
        while (!info.cpuModel.empty() && info.cpuModel.back() == ' ')
            info.cpuModel.pop_back();
        break;
    }
    info.cores = countCores(CpuFolder);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    info.threads = online > 0 ? static_cast<int>(online) : 0;
    info.usableCpus = static_cast<int>(usableCpus().size());

    std::ifstream meminfo("/proc/meminfo");
    std::string name, unit;
    unsigned long long kib = 0;
    while (meminfo >> name >> kib) {
        std::getline(meminfo, unit);
        if (name == "MemTotal:") {
            info.memoryBytes = static_cast<std::size_t>(kib) * 1024;
            break;
        }
    }
    struct utsname system;
    if (uname(&system) == 0)
        info.kernel = std::string(system.sysname) + " " + system.release + " " + system.machine;
    return info;
}

// Maps `bytes` starting on a huge-page boundary and writes each page once, on the calling thread
// (so that its pages come from the memory nearest the caller's CPU); asks for huge pages when
// `huge`, and otherwise leaves the pages to the system's default, as a plain program's memory is.
// nullptr, with `error` said, when the memory cannot be had.
std::string withMemoryLimit(int code, const std::string &reason)
{
    rlimit limit{};
    if ((code != EAGAIN && code != ENOMEM) || getrlimit(RLIMIT_AS, &limit) != 0 ||
        limit.rlim_cur == RLIM_INFINITY)
        return reason;
    return reason + " (the process's memory limit, ulimit -v, is " +
           std::to_string(static_cast<unsigned long long>(limit.rlim_cur) / MiB) + " MiB)";
}

char *mapMemory(std::size_t bytes, bool huge, std::string &error)
{
    // A huge page covers only a range aligned to its size. Kernels before 6.7 place a large
    // mapping anywhere, which left the start and end of the buffers (the cache sizes are
    // measured at the start) on small pages, as much as the mapping's place made it: the
    // mapping takes one granule more, and keeps the aligned part.
    void *mapped = mmap(nullptr, bytes + Granule, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        const int code = errno;
        error = "cannot allocate " + formatSize(bytes) +
                " for the buffers: " + withMemoryLimit(code, std::strerror(code));
        return nullptr;
    }
    char *const start = static_cast<char *>(mapped);
    const std::size_t head = (Granule - reinterpret_cast<std::uintptr_t>(start) % Granule) % Granule;
    char *const memory = start + head;
    if (head > 0)
        munmap(start, head);
    if (head < Granule)
        munmap(memory + bytes, Granule - head);
    // Huge pages spare the measurement most of its page-table walks. The pages are then written
    // once, by the kernel when it can do it for the whole range, by hand otherwise.
    if (huge)
        (void)madvise(memory, bytes, MADV_HUGEPAGE);
    if (madvise(memory, bytes, MADV_POPULATE_WRITE) != 0)
        std::memset(memory, 0, bytes);
    return memory;
}

void unmapMemory(char *memory, std::size_t bytes)
{
    if (memory)
        munmap(memory, bytes);
}

std::string hugePagesNote()
{
    return {};
}

void waitWhileEqual(const std::atomic<unsigned> &value, unsigned old)
{
    value.wait(old, std::memory_order_acquire);
}

void wakeAll(std::atomic<unsigned> &value)
{
    value.notify_all();
}

CpuTimes sampleCpuTimes(const std::vector<int> &cpus)
{
    CpuTimes sample;
    sample.when = Clock::now();
    std::ifstream file("/proc/stat");
    std::stringstream text;
    text << file.rdbuf();
    sample.busySeconds = busySecondsFromStat(text.str(), cpus, double(sysconf(_SC_CLK_TCK)));
    rusage usage{};
    if (sample.busySeconds < 0 || getrusage(RUSAGE_SELF, &usage) != 0)
        return sample;
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    sample.ownSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    sample.known = true;
    return sample;
}

std::tm localTime(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string utcOffset(const std::tm &local)
{
    char text[16];
    std::strftime(text, sizeof text, "%z", &local);
    return text;
}

bool standardOutputOpen()
{
    return ::fcntl(STDOUT_FILENO, F_GETFD) >= 0;
}

} // namespace memassess
