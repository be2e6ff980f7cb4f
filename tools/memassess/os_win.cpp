#include "os.h"

#include "common.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <io.h>
#include <mutex>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <psapi.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace memassess {

namespace {

// The system's text for `error` (GetLastError), without its line end.
std::string systemMessage(DWORD error)
{
    char *text = nullptr;
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : "error " + std::to_string(error);
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// The records of one kind of GetLogicalProcessorInformationEx, one after the other in `buffer`.
std::vector<char> processorRecords(LOGICAL_PROCESSOR_RELATIONSHIP relation)
{
    DWORD length = 0;
    ::GetLogicalProcessorInformationEx(relation, nullptr, &length);
    std::vector<char> buffer(length);
    if (length == 0 ||
        !::GetLogicalProcessorInformationEx(
            relation, reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX *>(buffer.data()), &length))
        return {};
    buffer.resize(length);
    return buffer;
}

template <typename Each> void forEachRecord(const std::vector<char> &buffer, Each &&each)
{
    for (std::size_t at = 0; at + sizeof(DWORD) * 2 <= buffer.size();) {
        const auto *record =
            reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX *>(buffer.data() + at);
        if (record->Size == 0)
            break;
        each(*record);
        at += record->Size;
    }
}

struct Processor
{
    WORD group = 0;
    BYTE number = 0; // within its group
};

// Every active logical processor, group by group: a CPU's number in memassess is its place here.
const std::vector<Processor> &processors()
{
    static const std::vector<Processor> all = [] {
        std::vector<Processor> found;
        forEachRecord(processorRecords(RelationGroup),
                      [&found](const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX &r) {
                          for (WORD group = 0; group < r.Group.ActiveGroupCount; ++group) {
                              const KAFFINITY mask = r.Group.GroupInfo[group].ActiveProcessorMask;
                              for (BYTE number = 0; number < sizeof(KAFFINITY) * 8; ++number) {
                                  if (mask & (KAFFINITY(1) << number))
                                      found.push_back({group, number});
                              }
                          }
                      });
        if (found.empty()) {
            // A system without the call's group records: the one group the process sees.
            DWORD_PTR process = 0, system = 0;
            if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) {
                for (BYTE number = 0; number < sizeof(DWORD_PTR) * 8; ++number) {
                    if (system & (DWORD_PTR(1) << number))
                        found.push_back({0, number});
                }
            }
        }
        return found;
    }();
    return all;
}

bool inMask(const GROUP_AFFINITY &mask, const Processor &processor)
{
    return mask.Group == processor.group && (mask.Mask & (KAFFINITY(1) << processor.number)) != 0;
}

struct CacheRecord
{
    int level = 0;
    std::size_t bytes = 0;
    GROUP_AFFINITY cpus{};
};

// The data and unified caches of levels 1 to 3, each once, as the system describes them.
const std::vector<CacheRecord> &dataCaches()
{
    static const std::vector<CacheRecord> all = [] {
        std::vector<CacheRecord> found;
        forEachRecord(processorRecords(RelationCache),
                      [&found](const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX &r) {
                          const CACHE_RELATIONSHIP &cache = r.Cache;
                          if (cache.Type == CacheInstruction || cache.Level < 1 || cache.Level > 3)
                              return;
                          found.push_back({cache.Level, cache.CacheSize, cache.GroupMask});
                      });
        return found;
    }();
    return all;
}

// Large pages: the account must hold the right to lock pages in memory, and the process must have
// it enabled; what stands in their way otherwise, for the output.
struct LargePages
{
    std::size_t size = 0; // 0: none to be had
    std::string obstacle; // why there are none
};

const LargePages &largePages()
{
    static const LargePages pages = [] {
        LargePages found;
        const SIZE_T minimum = ::GetLargePageMinimum();
        if (minimum == 0) {
            found.obstacle = "the system offers no large pages";
            return found;
        }
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            found.obstacle = "the process's rights cannot be read: " + systemMessage(::GetLastError());
            return found;
        }
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        const bool named =
            ::LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privileges.Privileges[0].Luid);
        // AdjustTokenPrivileges succeeds without enabling a privilege the account does not hold,
        // and says so only in the last error.
        const bool enabled = named &&
                             ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                             ::GetLastError() == ERROR_SUCCESS;
        ::CloseHandle(token);
        if (!enabled)
            found.obstacle =
                "this account does not hold SeLockMemoryPrivilege, the right to lock pages in memory "
                "that large pages need";
        else
            found.size = minimum;
        return found;
    }();
    return pages;
}

std::mutex pagesLock;
int largeMappings = 0;       // mappings on large pages now
std::string pagesObstacle;   // why the last mapping that asked for large pages has none
std::vector<void *> largeAt; // where those mappings start

bool holdsLargePages(const void *address)
{
    for (const void *start : largeAt) {
        MEMORY_BASIC_INFORMATION info{};
        if (::VirtualQuery(address, &info, sizeof info) && info.AllocationBase == start)
            return true;
    }
    return false;
}

std::uint64_t ticks(const FILETIME &time)
{
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The CPU's own name for itself, where the system's description has none.
std::string cpuBrand()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned regs[12] = {};
    unsigned top = __get_cpuid_max(0x80000000, nullptr);
    if (top < 0x80000004)
        return {};
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002 + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                    &regs[leaf * 4 + 3]);
    std::string brand(reinterpret_cast<const char *>(regs), sizeof regs);
    brand.resize(brand.find('\0') == std::string::npos ? brand.size() : brand.find('\0'));
    return brand;
#else
    return {};
#endif
}

std::string trimmed(std::string text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    text.erase(0, begin);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

std::string cpuModel()
{
    wchar_t name[256] = {};
    DWORD size = sizeof name;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                       L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) == ERROR_SUCCESS) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
        std::string text(bytes > 0 ? std::size_t(bytes) : 0, '\0');
        if (bytes > 0 && ::WideCharToMultiByte(CP_UTF8, 0, name, -1, text.data(), bytes, nullptr, nullptr)) {
            text.resize(std::size_t(bytes) - 1);
            if (!trimmed(text).empty())
                return trimmed(text);
        }
    }
    return trimmed(cpuBrand());
}

// "Windows 10.0.19045 x86_64": the real version, from the kernel's own RtlGetVersion (GetVersionExW
// answers what the program's manifest lets it know); under Wine, with Wine's version and its host.
std::string systemName()
{
    std::string name = "Windows";
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return name;
    using RtlGetVersionFunction = LONG(WINAPI *)(RTL_OSVERSIONINFOW *);
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void *>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtlGetVersion && rtlGetVersion(&version) == 0)
        name += " " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
                "." + std::to_string(version.dwBuildNumber);
    SYSTEM_INFO system{};
    ::GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        name += " x86_64";
        break;
    case PROCESSOR_ARCHITECTURE_ARM64:
        name += " aarch64";
        break;
    case PROCESSOR_ARCHITECTURE_INTEL:
        name += " i686";
        break;
    default:
        break;
    }
    using WineVersion = const char *(CDECL *)();
    using WineHost = void(CDECL *)(const char **, const char **);
    const auto wineVersion =
        reinterpret_cast<WineVersion>(reinterpret_cast<void *>(::GetProcAddress(ntdll, "wine_get_version")));
    const auto wineHost = reinterpret_cast<WineHost>(
        reinterpret_cast<void *>(::GetProcAddress(ntdll, "wine_get_host_version")));
    if (wineVersion) {
        name += std::string(" (Wine ") + wineVersion();
        const char *sysname = nullptr, *release = nullptr;
        if (wineHost)
            wineHost(&sysname, &release);
        if (sysname && release)
            name += std::string(" on ") + sysname + " " + release;
        name += ")";
    }
    return name;
}

} // namespace

PerformanceClock::time_point PerformanceClock::now() noexcept
{
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value{};
        ::QueryPerformanceFrequency(&value);
        return value.QuadPart > 0 ? value.QuadPart : 1;
    }();
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    // Whole seconds apart from the rest, so that the product stays far within 64 bits.
    const std::int64_t seconds = counter.QuadPart / frequency, rest = counter.QuadPart % frequency;
    return time_point(duration(seconds * 1000000000 + rest * 1000000000 / frequency));
}

std::vector<int> usableCpus()
{
    const std::vector<Processor> &all = processors();
    std::vector<int> cpus;
    // A process whose affinity was narrowed (start /affinity, a job) runs within one group, on the
    // processors its mask names; otherwise every processor is its own, in any group (a thread may
    // be placed in any group with SetThreadGroupAffinity). On a system of one group the mask says
    // it all.
    DWORD_PTR process = 0, system = 0;
    bool narrowed = ::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != system;
    USHORT groups[8] = {};
    if (narrowed && ::GetActiveProcessorGroupCount() > 1) {
        USHORT groupCount = 8;
        narrowed = ::GetProcessGroupAffinity(::GetCurrentProcess(), &groupCount, groups) && groupCount == 1;
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!narrowed || (all[i].group == groups[0] && (process & (DWORD_PTR(1) << all[i].number))))
            cpus.push_back(static_cast<int>(i));
    }
    return cpus;
}

std::string pinCurrentThread(int cpu)
{
    const std::vector<Processor> &all = processors();
    if (cpu < 0 || std::size_t(cpu) >= all.size())
        return "cannot pin a worker to CPU " + std::to_string(cpu) + ": the system has no such CPU";
    GROUP_AFFINITY affinity{};
    affinity.Group = all[std::size_t(cpu)].group;
    affinity.Mask = KAFFINITY(1) << all[std::size_t(cpu)].number;
    if (::SetThreadGroupAffinity(::GetCurrentThread(), &affinity, nullptr))
        return {};
    const DWORD error = ::GetLastError();
    // A system without processor groups still pins within its one group.
    if (affinity.Group == 0 && ::SetThreadAffinityMask(::GetCurrentThread(), DWORD_PTR(affinity.Mask)))
        return {};
    return "cannot pin a worker to CPU " + std::to_string(cpu) + ": " + systemMessage(error);
}

Caches findCaches(int cpu)
{
    Caches caches;
    const std::vector<Processor> &all = processors();
    if (cpu < 0 || std::size_t(cpu) >= all.size())
        return caches;
    for (const CacheRecord &cache : dataCaches()) {
        if (!inMask(cache.cpus, all[std::size_t(cpu)]))
            continue;
        std::size_t *slot = cache.level == 1 ? &caches.l1 : cache.level == 2 ? &caches.l2 : &caches.l3;
        *slot = cache.bytes;
        caches.source = "kernel";
    }
    return caches;
}

std::size_t cachesInAll(const std::vector<int> &cpus, const Caches &fallback)
{
    // Each of the system's records is one cache, whichever CPUs share it.
    const std::vector<Processor> &all = processors();
    std::size_t total = 0;
    for (const CacheRecord &cache : dataCaches()) {
        const bool ours = std::any_of(cpus.begin(), cpus.end(), [&](int cpu) {
            return cpu >= 0 && std::size_t(cpu) < all.size() && inMask(cache.cpus, all[std::size_t(cpu)]);
        });
        if (ours)
            total += cache.bytes;
    }
    if (total > 0)
        return total;
    return (fallback.l1 + fallback.l2) * cpus.size() + fallback.l3;
}

std::size_t availableMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? static_cast<std::size_t>(status.ullAvailPhys) : 0;
}

std::string withMemoryLimit(int, const std::string &reason)
{
    // A job's memory limit is refused as any other lack of memory; the system's text says it.
    return reason;
}

char *mapMemory(std::size_t bytes, bool huge, std::string &error)
{
    // No buffers at all (a command that needs none) ask for no large pages either.
    if (huge && bytes > 0) {
        const LargePages &pages = largePages();
        std::string obstacle = pages.obstacle;
        if (pages.size > 0) {
            // Large pages come whole, locked and already written: the caller's node's memory.
            void *memory = ::VirtualAlloc(nullptr, roundUp(bytes, pages.size),
                                          MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
            if (memory) {
                const std::lock_guard<std::mutex> lock(pagesLock);
                ++largeMappings;
                largeAt.push_back(memory);
                pagesObstacle.clear();
                return static_cast<char *>(memory);
            }
            obstacle = "the system gave no large pages: " + systemMessage(::GetLastError());
        }
        const std::lock_guard<std::mutex> lock(pagesLock);
        pagesObstacle = obstacle;
    }
    // The buffers start on a granule's boundary, as on a system that aligns huge pages: a reservation
    // a granule larger, of which the aligned part is committed.
    char *const reserved =
        static_cast<char *>(::VirtualAlloc(nullptr, bytes + Granule, MEM_RESERVE, PAGE_NOACCESS));
    char *const memory =
        reserved ? reserved + (Granule - reinterpret_cast<std::uintptr_t>(reserved) % Granule) % Granule
                 : nullptr;
    // VirtualAlloc refuses to commit nothing, so no bytes stay only reserved.
    if (!memory || (bytes > 0 && !::VirtualAlloc(memory, bytes, MEM_COMMIT, PAGE_READWRITE))) {
        error =
            "cannot allocate " + formatSize(bytes) + " for the buffers: " + systemMessage(::GetLastError());
        if (reserved)
            ::VirtualFree(reserved, 0, MEM_RELEASE);
        return nullptr;
    }
    // Each page written once, here, so that none is first touched while it is timed.
    for (std::size_t at = 0; at < bytes; at += 4096)
        memory[at] = 0;
    return memory;
}

void unmapMemory(char *memory, std::size_t)
{
    if (!memory)
        return;
    MEMORY_BASIC_INFORMATION info{};
    if (!::VirtualQuery(memory, &info, sizeof info))
        return;
    {
        const std::lock_guard<std::mutex> lock(pagesLock);
        const auto found = std::find(largeAt.begin(), largeAt.end(), info.AllocationBase);
        if (found != largeAt.end()) {
            largeAt.erase(found);
            --largeMappings;
        }
    }
    ::VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
}

bool hugePagesInUse()
{
    const std::lock_guard<std::mutex> lock(pagesLock);
    return largeMappings > 0;
}

bool hugePagesAt(const void *address)
{
    {
        const std::lock_guard<std::mutex> lock(pagesLock);
        if (!holdsLargePages(address))
            return false;
    }
    // What the system says of the page itself, where it says it.
    PSAPI_WORKING_SET_EX_INFORMATION page{};
    page.VirtualAddress = const_cast<void *>(address);
    if (::QueryWorkingSetEx(::GetCurrentProcess(), &page, sizeof page) && page.VirtualAttributes.Valid)
        return page.VirtualAttributes.LargePage != 0;
    return true;
}

std::string hugePagesNote()
{
    const std::lock_guard<std::mutex> lock(pagesLock);
    return largeMappings > 0 || pagesObstacle.empty() ? std::string() : "ordinary pages: " + pagesObstacle;
}

void waitWhileEqual(const std::atomic<unsigned> &value, unsigned old)
{
    // WaitOnAddress may return before the value has changed (it says so), so it is asked again.
    static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned));
    while (value.load(std::memory_order_acquire) == old)
        ::WaitOnAddress(const_cast<std::atomic<unsigned> *>(&value), &old, sizeof old, INFINITE);
}

void wakeAll(std::atomic<unsigned> &value)
{
    ::WakeByAddressAll(&value);
}

MachineInfo describeMachine()
{
    MachineInfo info;
    info.cpuModel = cpuModel();
    forEachRecord(processorRecords(RelationProcessorCore),
                  [&info](const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX &) { ++info.cores; });
    info.threads = static_cast<int>(processors().size());
    info.usableCpus = static_cast<int>(usableCpus().size());
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (::GlobalMemoryStatusEx(&status))
        info.memoryBytes = static_cast<std::size_t>(status.ullTotalPhys);
    info.kernel = systemName();
    return info;
}

CpuTimes sampleCpuTimes(const std::vector<int> &cpus)
{
    CpuTimes sample;
    sample.when = Clock::now();
    // The system counts all of its CPUs together, idle time inside the kernel's; the usable CPUs
    // are given their part of it. Time a hypervisor stole is not counted on Windows.
    FILETIME idle{}, kernel{}, user{}, created{}, exited{}, ownKernel{}, ownUser{};
    const std::size_t all = processors().size();
    if (all == 0 || !::GetSystemTimes(&idle, &kernel, &user) ||
        !::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &ownKernel, &ownUser))
        return sample;
    const double busy = double(ticks(kernel) + ticks(user) - ticks(idle)) / 1e7;
    sample.busySeconds = busy * double(std::min(cpus.size(), all)) / double(all);
    sample.ownSeconds = double(ticks(ownKernel) + ticks(ownUser)) / 1e7;
    sample.known = true;
    return sample;
}

std::tm localTime(std::time_t now)
{
    std::tm local{};
    localtime_s(&local, &now);
    return local;
}

std::string utcOffset(const std::tm &local)
{
    // The same fields read as UTC and as local time: the difference is the offset (summer time
    // included, as the fields carry it).
    std::tm asUtc = local, asLocal = local;
    const long long offset =
        static_cast<long long>(_mkgmtime(&asUtc)) - static_cast<long long>(std::mktime(&asLocal));
    const long long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02lld%02lld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

bool standardOutputOpen()
{
    // -1: the number has no file; -2: it has no stream (a program started without one).
    const intptr_t handle = _get_osfhandle(_fileno(stdout));
    return handle != -1 && handle != -2;
}

} // namespace memassess
