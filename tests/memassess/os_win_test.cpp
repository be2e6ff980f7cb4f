// The memory assessment engine's Windows half, run for real (under Wine in the cross build): what
// only Windows has, processor groups and the right to lock pages.
#include "common.h"
#include "os.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every active processor of every group, unless the process was started on fewer (start /affinity;
// under Wine, taskset): then those its mask names.
TEST(MemassessWindowsCpus, EveryActiveProcessorOfEveryGroupIsUsable)
{
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    // Equal masks mean the process was not narrowed. With a system mask of 0b1111 and a process
    // mask of 0b0101, two CPUs are expected. The masks describe a single group, so with several
    // groups the count over all of them is used instead.
    const std::size_t expected = process != system && ::GetActiveProcessorGroupCount() == 1
                                     ? std::size_t(__builtin_popcountll(process))
                                     : std::size_t(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    EXPECT_EQ(memassess::usableCpus().size(), expected);
}

TEST(MemassessWindowsCpus, APinnedThreadHasItsOneProcessorInItsGroup)
{
    const std::vector<int> cpus = memassess::usableCpus();
    // The CPUs are numbered group by group, so that the last one is in the last group.
    WORD group = 0;
    // Counts the processors in the groups already passed, which turns a CPU's overall number into
    // its place within its group.
    DWORD before = 0;
    // With two groups of 64, CPU 127 is not below 64, so the count moves to 64. It is below 128,
    // so the group is 1 and the mask below has bit 127 - 64 = 63 set.
    for (WORD g = 0; g < ::GetActiveProcessorGroupCount(); ++g) {
        const DWORD inGroup = ::GetActiveProcessorCount(g);
        if (DWORD(cpus.back()) < before + inGroup) {
            group = g;
            break;
        }
        before += inGroup;
    }
    GROUP_AFFINITY affinity{};
    std::string error;
    // The affinity is read inside the same thread, because GetCurrentThread stands for whichever
    // thread calls it.
    std::thread([&] {
        error = memassess::pinCurrentThread(cpus.back());
        ::GetThreadGroupAffinity(::GetCurrentThread(), &affinity);
    }).join();
    ASSERT_EQ(error, "");
    EXPECT_EQ(affinity.Group, group);
    EXPECT_EQ(affinity.Mask, KAFFINITY(1) << (DWORD(cpus.back()) - before));
}

TEST(MemassessWindowsCpus, ANarrowedProcessRunsOnItsMasksProcessorsAlone)
{
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    // Both CPUs must be in the system's mask, or setting the process mask to them would fail.
    if (::GetActiveProcessorGroupCount() > 1 || (system & 0b101) != 0b101)
        GTEST_SKIP() << "needs one processor group with CPUs 0 and 2";
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), 0b101));
    // The list is taken while the mask is narrowed and checked only after the old mask is back, so
    // a failed check cannot leave later tests on two CPUs. It must follow the mask of the moment,
    // not one remembered from earlier.
    const std::vector<int> cpus = memassess::usableCpus();
    ::SetProcessAffinityMask(::GetCurrentProcess(), process);
    EXPECT_EQ(cpus, (std::vector<int>{0, 2}));
}

TEST(MemassessWindowsPages, LargePagesOrTheRightTheyNeedIsNamed)
{
    constexpr std::size_t Bytes = 2 * memassess::Granule;
    std::string error;
    char *memory = memassess::mapMemory(Bytes, true, error);
    ASSERT_NE(memory, nullptr) << error;
    if (memassess::hugePagesInUse()) {
        EXPECT_EQ(memassess::hugePagesNote(), "");
    } else {
        const std::string note = memassess::hugePagesNote();
        EXPECT_NE(note.find("SeLockMemoryPrivilege"), std::string::npos) << note;
        EXPECT_FALSE(memassess::hugePagesAt(memory));
    }
    memassess::unmapMemory(memory, Bytes);
    // The state must go back to false once the buffer is unmapped, whichever branch ran above.
    EXPECT_FALSE(memassess::hugePagesInUse());
}

// Both kinds of slash end the folder part, and the ending is dropped whatever its case. A name
// that is nothing but the ending stays whole, as dropping it would leave an empty name.
TEST(MemassessWindowsName, IsTheFileNameAsCalledWithoutItsEnding)
{
    memassess::setProgramName("C:\\Program Files\\Quorvane\\MemAssess.EXE");
    EXPECT_EQ(memassess::programName(), "MemAssess");
    memassess::setProgramName("Z:/build/bin/memassess");
    EXPECT_EQ(memassess::programName(), "memassess");
    memassess::setProgramName(".exe");
    EXPECT_EQ(memassess::programName(), ".exe");
}

TEST(MemassessWindowsTime, TheOffsetFromUtcIsTheSystemsOwn)
{
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    const std::time_t now = std::time(nullptr);
    const std::string offset = memassess::utcOffset(memassess::localTime(now));
    // A zone without daylight saving time reports neither kind, and then the base bias counts
    // alone.
    long bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT   ? zone.DaylightBias
                             : kind == TIME_ZONE_ID_STANDARD ? zone.StandardBias
                                                             : 0);
    // The bias is UTC minus local time, in minutes.
    const long minutes = -bias;
    char expected[16];
    // A bias of -60 with a daylight bias of -60 gives 120 minutes, printed as +0200. A bias of 210
    // gives -0330. The sign is written apart from the digits because -30 / 60 is 0 and would lose
    // it.
    std::snprintf(expected, sizeof expected, "%c%02ld%02ld", minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                  std::labs(minutes) % 60);
    EXPECT_EQ(offset, expected);
}

} // namespace
