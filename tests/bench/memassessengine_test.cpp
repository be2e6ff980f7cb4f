// The memory assessment's engine, below the program: how its workers meet between repetitions, and
// how it reads the L3 serving the process from its latency sweeps.
#include "barrier.h"
#include "measure.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

constexpr std::size_t MiB = std::size_t(1) << 20;

} // namespace

class MemassessEngineTest : public QObject
{
    Q_OBJECT

private slots:
    // A worker whose partner has lost its CPU sleeps instead of spinning through its own CPU's time.
    void waiterSleepsWhileItsPartnerIsAway()
    {
        memassess::Barrier barrier(2);
        double waiterCpu = 0;
        std::thread waiter([&] {
            const double before = threadCpuSeconds();
            barrier.arriveAndWait([] {});
            waiterCpu = threadCpuSeconds() - before;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        barrier.arriveAndWait([] {});
        waiter.join();
        QVERIFY2(waiterCpu < 0.05, qPrintable(QStringLiteral("the waiter used %1 s of CPU").arg(waiterCpu)));
    }

    // Every worker passes each meeting once, only after the last has arrived and its work has run;
    // more workers than CPUs, so that waiters go to sleep as well as spin.
    void everyWorkerPassesEachMeetingOnceAfterTheLast()
    {
        constexpr int Workers = 4;
        constexpr int Meetings = 1000;
        memassess::Barrier barrier(Workers);
        int lastRan = 0; // written only by the last to arrive, read after the barrier
        std::atomic<int> faults{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < Workers; ++w) {
            workers.emplace_back([&] {
                for (int meeting = 0; meeting < Meetings; ++meeting) {
                    barrier.arriveAndWait([&] { ++lastRan; });
                    if (lastRan != meeting + 1)
                        faults.fetch_add(1);
                    // Nobody may run the next meeting's work before everyone has read this one's.
                    barrier.arriveAndWait([] {});
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        QCOMPARE(faults.load(), 0);
        QCOMPARE(lastRan, Meetings);
    }

    void servedL3_data()
    {
        QTest::addColumn<std::vector<std::vector<double>>>("latencies"); // 2, 4, 8, 16 MiB, memory
        QTest::addColumn<std::size_t>("served");
        const std::vector<double> l3{17, 18, 17, 19, 17}, memory{280, 270, 290, 265, 300};
        const std::vector<double> past{150, 160, 155, 149, 158};
        QTest::newRow("step after 4 MiB")
            << std::vector<std::vector<double>>{l3, l3, past, past, memory} << 4 * MiB;
        // Others rested during one sweep: the cache held 8 MiB then, and that is its size.
        QTest::newRow("one sweep sped past the step")
            << std::vector<std::vector<double>>{l3, l3, {125, 45, 130, 120, 128}, past, memory} << 8 * MiB;
        // Others pushed our lines out during all sweeps but one.
        QTest::newRow("size slowed in most sweeps")
            << std::vector<std::vector<double>>{l3, {18, 95, 90, 88, 97}, past, past, memory} << 4 * MiB;
        // A size far past the cache is never served, however quick its quickest sweep: a quarter of
        // its loads still go to memory.
        QTest::newRow("quickest sweep still past the bound")
            << std::vector<std::vector<double>>{l3, l3, {95, 90, 88, 100, 93}, past, memory} << 4 * MiB;
        // The first size and memory are read from their typical sweeps: one quick sweep of memory
        // does not move the bound.
        QTest::newRow("one quick sweep of memory")
            << std::vector<std::vector<double>>{l3, l3, {40, 60, 55, 52, 58}, past, {280, 270, 60, 265, 300}}
            << 8 * MiB;
        QTest::newRow("step after the first size")
            << std::vector<std::vector<double>>{l3, past, past, past, memory} << 2 * MiB;
        QTest::newRow("served up to the largest size")
            << std::vector<std::vector<double>>{l3, l3, l3, l3, memory} << 16 * MiB;
        QTest::newRow("memory hardly slower: no step")
            << std::vector<std::vector<double>>{l3,
                                                l3,
                                                {22, 23, 22, 24, 22},
                                                {23, 24, 23, 22, 24},
                                                {24, 25, 23, 24, 25}}
            << 16 * MiB;
        QTest::newRow("no memory latency")
            << std::vector<std::vector<double>>{l3, l3, past, past} << std::size_t(0);
    }

    void servedL3()
    {
        QFETCH(std::vector<std::vector<double>>, latencies);
        QFETCH(std::size_t, served);
        QCOMPARE(memassess::servedL3({2 * MiB, 4 * MiB, 8 * MiB, 16 * MiB}, latencies), served);
    }
};

QTEST_GUILESS_MAIN(MemassessEngineTest)
#include "memassessengine_test.moc"
