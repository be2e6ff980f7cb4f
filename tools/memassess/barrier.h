// Where the workers meet between repetitions.
#pragma once

#include "common.h"
#include "os.h"

#include <atomic>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace memassess {

// A barrier whose waiters spin for a while, then sleep. On a quiet machine the workers end a
// repetition within a millisecond or two of each other, so a waiter is still spinning when the
// last one arrives and goes on at once: the repetitions start together. When a partner has lost its
// CPU to another program (a build beside the run, a busy hypervisor), a waiter that kept spinning
// would burn its own CPU's share for nothing, and the scheduler would then take the CPU from it
// while it works; asleep, it leaves the CPU to the others and gets it back when it is woken.
class Barrier
{
public:
    // How long a waiter spins before it sleeps: as long as workers that kept their CPUs arrive
    // apart at the end of a pass over memory (0.2 to 2 ms here), since waking costs 50 to 70 µs
    // each time; shorter than the slice a busy scheduler gives each program sharing a CPU.
    static constexpr std::chrono::microseconds SpinTime{2000};

    explicit Barrier(int count) : m_count(count) {}

    // `last` runs on the last worker to arrive, before any worker goes on.
    template <typename Last> void arriveAndWait(Last &&last)
    {
        const unsigned generation = m_generation.load(std::memory_order_acquire);
        if (m_arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == m_count) {
            last();
            m_arrived.store(0, std::memory_order_relaxed);
            m_generation.fetch_add(1, std::memory_order_release);
            wakeAll(m_generation);
            return;
        }
        const Clock::time_point spinUntil = Clock::now() + SpinTime;
        for (unsigned spins = 1; m_generation.load(std::memory_order_acquire) == generation; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
            if (spins % 64 == 0 && Clock::now() > spinUntil) {
                // Returns once the generation has moved on (at once if it already has).
                waitWhileEqual(m_generation, generation);
                return;
            }
        }
    }

private:
    const int m_count;
    std::atomic<int> m_arrived{0};
    std::atomic<unsigned> m_generation{0};
};

} // namespace memassess
