// The memory assessment's engine, below the program: how its workers meet between repetitions, how
// a team's cache figure is read from their repetitions, and how it reads the L3 serving the process
// from its latency sweeps.
#include "barrier.h"
#include "measure.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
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

// A worker whose repetitions (their lengths in ms) run back to back from a common start.
memassess::Worker timedWorker(const std::vector<double> &repetitionsMs)
{
    const auto at = [](double ms) {
        return memassess::Clock::time_point() + std::chrono::duration_cast<memassess::Clock::duration>(
                                                    std::chrono::duration<double, std::milli>(ms));
    };
    memassess::Worker worker;
    double now = 0;
    for (const double ms : repetitionsMs) {
        worker.starts.push_back(at(now));
        now += ms;
        worker.ends.push_back(at(now));
    }
    return worker;
}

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

    // A cache-sized team's figure: the same work for every worker until the last one has done it, as
    // likwid-bench and STREAM time their threads; 1 MiB per repetition, so 1 ms is 1000 MiB/s.
    void cacheRate_data()
    {
        QTest::addColumn<std::vector<std::vector<double>>>("workers"); // repetition lengths in ms
        QTest::addColumn<double>("sustained");                         // MiB/s
        QTest::addColumn<double>("best");
        QTest::addColumn<int>("repetitions");
        QTest::newRow("one worker") << std::vector<std::vector<double>>{{1, 1, 2, 1}} << 800.0 << 1000.0 << 4;
        QTest::newRow("two alike") << std::vector<std::vector<double>>{{1, 1, 1, 1}, {1, 1, 1, 1}} << 2000.0
                                   << 2000.0 << 4;
        // The slowed worker finished four repetitions in 8 ms, while the other ran eight: the team
        // did four each in 8 ms, not twelve.
        QTest::newRow("one worker slowed")
            << std::vector<std::vector<double>>{{1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2}} << 1000.0 << 1500.0
            << 4;
    }

    void cacheRate()
    {
        QFETCH(std::vector<std::vector<double>>, workers);
        QFETCH(double, sustained);
        QFETCH(double, best);
        QFETCH(int, repetitions);
        std::vector<memassess::Worker> team;
        for (const std::vector<double> &lengths : workers)
            team.push_back(timedWorker(lengths));
        const memassess::Rate rate = memassess::cacheRate(team, double(MiB), false);
        QVERIFY2(std::abs(rate.sustained - sustained) < 0.01 * sustained,
                 qPrintable(QString::number(rate.sustained)));
        QVERIFY2(std::abs(rate.best - best) < 0.01 * best, qPrintable(QString::number(rate.best)));
        QCOMPARE(rate.repetitions, repetitions);
    }

    // Latency is the slowest worker's best repetition, in ns per load.
    void cacheLatencyIsTheSlowestWorkersBest()
    {
        const std::vector<memassess::Worker> team{timedWorker({2, 1, 2}), timedWorker({4, 3, 3})};
        const memassess::Rate rate = memassess::cacheRate(team, 1e6, true);
        QVERIFY2(std::abs(rate.best - 3.0) < 1e-6, qPrintable(QString::number(rate.best)));
    }

    void servedL3_data()
    {
        // ns per load of eight walks at once, as the probe measures them.
        QTest::addColumn<std::vector<std::vector<double>>>("latencies"); // 2, 4, 8, 16 MiB, memory
        QTest::addColumn<std::size_t>("served");
        QTest::addColumn<std::size_t>("partial"); // the next size, held in part
        QTest::addColumn<double>("partialMissPercent");
        const std::vector<double> l3{2.0, 1.9, 2.0, 2.1, 2.0}, memory{25, 24, 26, 25, 27};
        const std::vector<double> past{9.5, 11, 10, 12, 10.5}; // median 10.5: 37 % from memory
        QTest::newRow("step after 8 MiB")
            << std::vector<std::vector<double>>{l3, l3, l3, past, memory} << 8 * MiB << 16 * MiB << 37.0;
        // A tenth of 16 MiB's loads go to memory most of the time: the cache holds it only in part,
        // however well the others left it to us in one sweep.
        QTest::newRow("size held in part")
            << std::vector<std::vector<double>>{l3, l3, l3, {2.1, 4.4, 5.0, 4.6, 6.1}, memory} << 8 * MiB
            << 16 * MiB << 11.3;
        // Others pushed our lines out during one sweep.
        QTest::newRow("one sweep slowed before the step")
            << std::vector<std::vector<double>>{l3, {2.0, 9.0, 2.1, 2.0, 2.1}, l3, past, memory} << 8 * MiB
            << 16 * MiB << 37.0;
        QTest::newRow("step after the first size")
            << std::vector<std::vector<double>>{l3, past, past, past, memory} << 2 * MiB << 4 * MiB << 37.0;
        // Past the step the size mostly comes from memory: nothing is held in part.
        QTest::newRow("straight from the cache to memory")
            << std::vector<std::vector<double>>{l3, l3, l3, {20, 21, 19, 22, 20}, memory} << 8 * MiB
            << std::size_t(0) << 0.0;
        QTest::newRow("served up to the largest size")
            << std::vector<std::vector<double>>{l3, l3, l3, l3, memory} << 16 * MiB << std::size_t(0) << 0.0;
        QTest::newRow("memory hardly slower: no step")
            << std::vector<std::vector<double>>{l3,
                                                l3,
                                                l3,
                                                {2.2, 2.3, 2.2, 2.4, 2.2},
                                                {2.4, 2.5, 2.3, 2.4, 2.5}}
            << 16 * MiB << std::size_t(0) << 0.0;
        QTest::newRow("no memory latency") << std::vector<std::vector<double>>{l3, l3, past, past}
                                           << std::size_t(0) << std::size_t(0) << 0.0;
    }

    void servedL3()
    {
        QFETCH(std::vector<std::vector<double>>, latencies);
        QFETCH(std::size_t, served);
        QFETCH(std::size_t, partial);
        QFETCH(double, partialMissPercent);
        const memassess::L3Found found =
            memassess::servedL3({2 * MiB, 4 * MiB, 8 * MiB, 16 * MiB}, latencies);
        QCOMPARE(found.served, served);
        QCOMPARE(found.partial, partial);
        QVERIFY2(std::abs(found.partialMissPercent - partialMissPercent) < 0.1,
                 qPrintable(QString::number(found.partialMissPercent)));
    }
};

QTEST_GUILESS_MAIN(MemassessEngineTest)
#include "memassessengine_test.moc"
