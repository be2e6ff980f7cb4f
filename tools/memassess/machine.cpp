#include "machine.h"

#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <unistd.h>

namespace memassess {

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

std::size_t parseCacheSize(const std::string &text)
{
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    switch (*end) {
    case 'K':
        return value << 10;
    case 'M':
        return value << 20;
    case 'G':
        return value << 30;
    default:
        return value;
    }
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

bool hugePagesOffered()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(file, text);
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

} // namespace memassess
