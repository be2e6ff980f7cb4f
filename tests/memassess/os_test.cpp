// The memory assessment engine's system half, run for real on each system (under Wine in the cross
// build): what both halves give the shared engine, in the same shape.
#include "common.h"
#include "machine.h"
#include "os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using memassess::Clock;

// Sorted order alone would let a CPU appear twice. The set drops duplicates, so equal sizes show
// the list is strictly ascending. The machine's thread count may be larger than the usable count,
// since a process can be held to some of the CPUs, but never smaller.
TEST(MemassessCpus, UsableOnesAreDistinctAscendingAndCountedInTheDescription)
{
    const std::vector<int> cpus = memassess::usableCpus();
    ASSERT_FALSE(cpus.empty());
    EXPECT_TRUE(std::is_sorted(cpus.begin(), cpus.end()));
    EXPECT_EQ(std::set<int>(cpus.begin(), cpus.end()).size(), cpus.size());
    const memassess::MachineInfo machine = memassess::describeMachine();
    EXPECT_EQ(machine.usableCpus, int(cpus.size()));
    EXPECT_GE(machine.threads, machine.usableCpus);
    EXPECT_GE(machine.cores, 1);
    EXPECT_LE(machine.cores, machine.threads);
}

// Each pin is made on a short-lived thread, so the test's own thread is never tied to one CPU. The
// join comes before the check, so the result is written before it is read.
TEST(MemassessCpus, AThreadIsPinnedToEachUsableCpuAndRefusedAnUnknownOne)
{
    for (const int cpu : memassess::usableCpus()) {
        // An empty string means success, so the starting text makes sure a result that was never
        // assigned cannot pass.
        std::string error = "not run";
        std::thread([&] { error = memassess::pinCurrentThread(cpu); }).join();
        EXPECT_EQ(error, "") << "CPU " << cpu;
    }
    std::string error;
    // 1 << 20 is 1048576, the number the message must give back.
    std::thread([&] { error = memassess::pinCurrentThread(1 << 20); }).join();
    EXPECT_NE(error.find("cannot pin a worker to CPU 1048576"), std::string::npos) << error;
}

TEST(MemassessCaches, TheFirstCpusAreReportedInOrderAndCountedOnceInAll)
{
    const std::vector<int> cpus = memassess::usableCpus();
    const memassess::Caches caches = memassess::findCaches(cpus.front());
    if (std::string(caches.source) == "none")
        GTEST_SKIP() << "this system describes no caches";
    EXPECT_GT(caches.l1, 0u);
    EXPECT_GE(caches.l2, caches.l1);
    // Zero stands for no third level, and the comparison with L2 would then fail for no reason.
    if (caches.l3 > 0) {
        EXPECT_GE(caches.l3, caches.l2);
    }
    const std::size_t one = memassess::cachesInAll({cpus.front()}, caches);
    EXPECT_EQ(one, caches.l1 + caches.l2 + caches.l3);
    // More CPUs add their own caches, a shared one once: never less, never more than each CPU's
    // caches each.
    const std::size_t all = memassess::cachesInAll(cpus, caches);
    EXPECT_GE(all, one);
    // Say two CPUs each have 32 KiB of L1 and 256 KiB of L2 and share 8192 KiB of L3. One CPU
    // counts 8480, both together 8768, and the limit here is 16960. Counting the shared cache
    // twice would give the limit itself.
    EXPECT_LE(all, one * cpus.size());
}

TEST(MemassessMemory, MappedBuffersAreAlignedWritableAndGiven)
{
    for (const bool huge : {false, true}) {
        // With several granules, the first and last bytes lie in different ones, so the checks
        // below touch both ends of the mapping.
        constexpr std::size_t Bytes = 4 * memassess::Granule;
        std::string error;
        char *memory = memassess::mapMemory(Bytes, huge, error);
        ASSERT_NE(memory, nullptr) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % memassess::Granule, 0u);
        // Fresh memory must read as zero at both ends. The write that follows shows the last byte
        // is writable as well.
        EXPECT_EQ(memory[0], 0);
        EXPECT_EQ(memory[Bytes - 1], 0);
        memory[Bytes - 1] = 1;
        if (huge) {
            // Either the buffers are on huge pages, or the output can say why not (or the system
            // decides, as Linux does, and there is nothing to say).
            const std::string note = memassess::hugePagesNote();
            if (memassess::hugePagesInUse()) {
                EXPECT_EQ(note, "");
            } else if (!note.empty()) {
                EXPECT_EQ(note.rfind("ordinary pages: ", 0), 0u) << note;
            }
        }
        // The size goes back along with the pointer, the same one the mapping was asked for.
        memassess::unmapMemory(memory, Bytes);
    }
}

// Null is kept for failure, so a request for zero bytes must still return a non-null pointer with
// no error, and that pointer must be accepted by unmapMemory with size 0.
TEST(MemassessMemory, NoBuffersAtAllAreGivenAsWell)
{
    // A team whose command needs no buffers of its own maps none, as STREAM's does.
    for (const bool huge : {false, true}) {
        std::string error;
        char *memory = memassess::mapMemory(0, huge, error);
        EXPECT_NE(memory, nullptr);
        EXPECT_EQ(error, "");
        memassess::unmapMemory(memory, 0);
    }
}

TEST(MemassessMemory, BuffersPastAnyMemoryAreAClearError)
{
    std::string error;
    // 2 to the power 60 bytes is one exbibyte, far more than a machine can supply, so the request
    // must fail with null and a message.
    EXPECT_EQ(memassess::mapMemory(std::size_t(1) << 60, false, error), nullptr);
    EXPECT_EQ(error.rfind("cannot allocate ", 0), 0u) << error;
}

TEST(MemassessMeeting, AWaiterSleepsUntilTheValueChangesAndIsWoken)
{
    std::atomic<unsigned> value{7};
    std::atomic<bool> woken{false};
    auto waiter = std::async(std::launch::async, [&] {
        memassess::waitWhileEqual(value, 7);
        woken = true;
    });
    // A timeout is the wanted result here: after 100 ms with the value still 7, the waiter must
    // not have come back.
    EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout);
    EXPECT_FALSE(woken);
    // The store has to come before the wake. A waiter woken while the value is still 7 would have
    // reason to go on sleeping.
    value.store(8);
    memassess::wakeAll(value);
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(woken);
    // A value already changed: back at once.
    memassess::waitWhileEqual(value, 7);
}

TEST(MemassessClock, IsFineAndKeepsTimeWithTheSystemsSleep)
{
    const Clock::time_point first = Clock::now();
    Clock::time_point next = Clock::now();
    // Spins until the reading changes, so the difference is the smallest step seen, including the
    // cost of the calls. A coarse clock that moves by milliseconds would fail the 100 microsecond
    // limit.
    while (next == first)
        next = Clock::now();
    EXPECT_LT(next - first, 100us);
    const Clock::time_point before = Clock::now();
    std::this_thread::sleep_for(50ms);
    const double slept = memassess::secondsBetween(before, Clock::now());
    // Allows the sleep to look up to 5 ms short; the upper limit is loose so that a busy machine
    // does not fail the test.
    EXPECT_GE(slept, 0.045);
    EXPECT_LT(slept, 2.0);
}

TEST(MemassessCpuTimes, CountThisProcesssWorkAsItsOwn)
{
    const std::vector<int> cpus = memassess::usableCpus();
    const memassess::CpuTimes before = memassess::sampleCpuTimes(cpus);
    ASSERT_TRUE(before.known);
    const Clock::time_point start = Clock::now();
    // Volatile keeps the compiler from removing the additions, so the loop does real work for the
    // 0.3 seconds.
    volatile std::uint64_t spins = 0;
    while (memassess::secondsBetween(start, Clock::now()) < 0.3)
        spins = spins + 1;
    const memassess::CpuTimes after = memassess::sampleCpuTimes(cpus);
    ASSERT_TRUE(after.known);
    // The thread may have had only part of a CPU on a busy machine, never more than all of one.
    const double own = after.ownSeconds - before.ownSeconds;
    EXPECT_GT(own, 0.02);
    // The extra 0.05 covers coarse CPU accounting: over 0.3 seconds of elapsed time, up to 0.35 of
    // own time is accepted.
    EXPECT_LE(own, memassess::secondsBetween(before.when, after.when) + 0.05);
    EXPECT_GE(after.busySeconds, before.busySeconds);
    const double share = memassess::othersShare(before, after, cpus.size());
    EXPECT_GE(share, 0.0);
    EXPECT_LE(share, 1.0);
}

TEST(MemassessDescription, NamesTheSystemTheCpuTheMemoryAndTheDate)
{
    const memassess::MachineInfo machine = memassess::describeMachine();
#ifdef _WIN32
    EXPECT_EQ(machine.kernel.rfind("Windows ", 0), 0u) << machine.kernel;
#else
    EXPECT_EQ(machine.kernel.rfind("Linux ", 0), 0u) << machine.kernel;
#endif
    EXPECT_FALSE(machine.cpuModel.empty());
    EXPECT_NE(machine.cpuModel.back(), ' ');
    EXPECT_GT(machine.memoryBytes, std::size_t(64) << 20);
    EXPECT_GT(memassess::availableMemory(), 0u);
    EXPECT_LE(memassess::availableMemory(), machine.memoryBytes);
    const std::string date = memassess::isoDateTime();
    // The offset needs its sign and colon, as in 2001-02-03T04:05:06+01:00.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << date;
    EXPECT_TRUE(memassess::standardOutputOpen());
}

} // namespace
