// The memory assessment's engine, below the program: how its workers meet between repetitions, how
// a team's figure and its spread are read from their repetitions, how it reads the L3 serving the
// process from its latency sweeps, how the footprint is sized by the caches, and STREAM's kernels
// and check.
#include "barrier.h"
#include "measure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

    // Whole passes, each worker its own: a round is done when its last worker has ended it. One
    // worker that lost its CPU for a moment slows one round, not the figure's spread of the rest;
    // workers that merely differ in speed spread nothing.
    void roundSpread_data()
    {
        QTest::addColumn<std::vector<std::vector<double>>>("workers"); // pass lengths in ms
        QTest::addColumn<double>("spread");                            // percent
        QTest::newRow("even") << std::vector<std::vector<double>>{{2, 2, 2, 2, 2}, {2, 2, 2, 2, 2}} << 0.0;
        QTest::newRow("one slower all along")
            << std::vector<std::vector<double>>{{2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}} << 0.0;
        // Rounds of 2, 2, 4, 2 and 2 ms: the 10th to 90th percentile of their rates is half the median.
        QTest::newRow("one pass slowed")
            << std::vector<std::vector<double>>{{2, 2, 2, 2, 2}, {2, 2, 4, 2, 2}} << 30.0;
    }

    void roundSpread()
    {
        QFETCH(std::vector<std::vector<double>>, workers);
        QFETCH(double, spread);
        std::vector<memassess::Worker> team;
        for (const std::vector<double> &lengths : workers)
            team.push_back(timedWorker(lengths));
        const double found = memassess::roundSpread(team);
        QVERIFY2(std::abs(found - spread) < 0.5, qPrintable(QString::number(found)));
    }

    // The footprint: eight times the caches (each of a copy's buffers four times them), at least
    // 256 MiB, at most an eighth of the free memory, in whole huge pages; split among the workers
    // the same whatever their number.
    void memoryFootprint_data()
    {
        QTest::addColumn<std::size_t>("caches");
        QTest::addColumn<std::size_t>("available");
        QTest::addColumn<std::size_t>("bytes");
        QTest::addColumn<bool>("bound");
        QTest::newRow("15 CPUs of a shared EPYC")
            << 48848 * std::size_t(1024) << 16384 * MiB << 382 * MiB << false;
        QTest::newRow("a small machine: the floor") << 4 * MiB << 8192 * MiB << 256 * MiB << false;
        QTest::newRow("a workstation") << 323 * MiB << 131072 * MiB << 2584 * MiB << false;
        QTest::newRow("little memory free") << 323 * MiB << 8192 * MiB << 1024 * MiB << true;
        QTest::newRow("free memory unknown") << 64 * MiB << std::size_t(0) << 512 * MiB << false;
    }

    void memoryFootprint()
    {
        QFETCH(std::size_t, caches);
        QFETCH(std::size_t, available);
        QFETCH(std::size_t, bytes);
        QFETCH(bool, bound);
        const memassess::Footprint footprint = memassess::memoryFootprint(caches, available);
        QCOMPARE(footprint.bytes, bytes);
        QCOMPARE(footprint.boundByMemory, bound);
        QCOMPARE(footprint.caches, caches);
        // Split: each of a worker's two buffers, in whole huge pages, never less than its share.
        for (const int workers : {1, 2, 15, 128}) {
            const std::size_t buffer = memassess::bufferPerWorker(footprint.bytes, workers);
            QCOMPARE(buffer % (2 * MiB), std::size_t(0));
            QVERIFY(2 * buffer * std::size_t(workers) >= footprint.bytes);
            QVERIFY(2 * buffer * std::size_t(workers) < footprint.bytes + 4 * MiB * std::size_t(workers));
        }
    }

#ifndef Q_OS_WIN // the kernel's description of the caches is Linux's, files under /sys
    // All the caches of the CPUs used: each shared one once, from the kernel's description.
    void cachesInAll()
    {
        QTemporaryDir folder;
        // Two CPUs with L1d and L2 of their own, one L3 for both, an instruction cache left out.
        const auto cache = [&](int cpu, int index, const char *level, const char *type, const char *size,
                               const char *shared) {
            const QString path = folder.filePath(u"cpu%1/cache/index%2"_qs.arg(cpu).arg(index));
            QVERIFY(QDir().mkpath(path));
            const std::pair<const char *, const char *> files[] = {
                {"level", level}, {"type", type}, {"size", size}, {"shared_cpu_list", shared}};
            for (const auto &[name, value] : files) {
                QFile file(path + u'/' + QLatin1String(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(value);
                file.write("\n");
            }
        };
        for (const int cpu : {0, 1}) {
            const QByteArray own = QByteArray::number(cpu);
            cache(cpu, 0, "1", "Data", "48K", own.constData());
            cache(cpu, 1, "1", "Instruction", "32K", own.constData());
            cache(cpu, 2, "2", "Unified", "1024K", own.constData());
            cache(cpu, 3, "3", "Unified", "32768K", "0-1");
        }
        const std::string root = folder.path().toStdString();
        QCOMPARE(memassess::cachesInAll({0, 1}, {}, root), (2 * 48 + 2 * 1024 + 32768) * std::size_t(1024));
        QCOMPARE(memassess::cachesInAll({1}, {}, root), (48 + 1024 + 32768) * std::size_t(1024));
        // Without the kernel's description: the first CPU's caches, L3 once.
        memassess::Caches fallback;
        fallback.l1 = 32 * 1024;
        fallback.l2 = MiB;
        fallback.l3 = 8 * MiB;
        QCOMPARE(memassess::cachesInAll({0, 1, 2}, fallback, root + "/none"),
                 3 * (32 * 1024 + MiB) + 8 * MiB);
    }
#endif

    // The buffers a team measures on hold data of their own from the start, never the zeros the
    // system hands out (lines of zeros may cross between memory and the cores faster than any real
    // data), and each worker's differs from the others'.
    void buffersHoldNoZeroLines()
    {
        std::vector<int> which = memassess::usableCpus();
        which.resize(std::min<std::size_t>(which.size(), 2));
        QVERIFY(!which.empty());
        const int cpus = int(which.size());
        memassess::Team team(which, memassess::chooseKernels());
        team.allocate({4 * MiB + 4096});
        QCOMPARE(team.capacity(), 4 * MiB + 4096);
        const auto words = [&](int worker) {
            const auto *memory = reinterpret_cast<const std::uint64_t *>(team.memory(worker));
            return std::vector<std::uint64_t>(memory, memory + team.capacity() / 8);
        };
        const std::vector<std::uint64_t> first = words(0);
        for (std::size_t line = 0; line < first.size(); line += 8) {
            bool zero = true, repeated = false;
            for (std::size_t i = line; i < line + 8; ++i) {
                zero = zero && first[i] == 0;
                repeated = repeated || (i > line && first[i] == first[i - 1]);
            }
            QVERIFY2(!zero && !repeated, qPrintable(QStringLiteral("line %1").arg(line / 8)));
        }
        if (cpus > 1)
            QVERIFY(words(1) != first);
    }

    // STREAM's kernels, run the way the report runs them (every kernel in turn, ten times, on
    // chunks of the arrays), end with the values its check expects; a damaged element is found.
    void streamKernelsEndAsTheCheckExpects()
    {
        constexpr std::size_t n = 1000;
        std::vector<double> a(n), b(n), c(n);
        memassess::initialiseStream(a.data(), b.data(), c.data(), n);
        for (int k = 0; k < memassess::StreamTimes; ++k)
            for (const memassess::StreamKernel kernel : memassess::StreamKernels)
                for (std::size_t from = 0; from < n; from += 300)
                    memassess::runStreamKernel(kernel, a.data() + from, b.data() + from, c.data() + from,
                                               std::min<std::size_t>(300, n - from));
        const memassess::StreamValues expected = memassess::expectedStreamValues(memassess::StreamTimes);
        memassess::StreamValues errors = memassess::streamErrors(a.data(), b.data(), c.data(), n, expected);
        QCOMPARE(errors.a, 0.0);
        QCOMPARE(errors.b, 0.0);
        QCOMPARE(errors.c, 0.0);
        c[517] += 1;
        errors = memassess::streamErrors(a.data(), b.data(), c.data(), n, expected);
        QCOMPARE(errors.c, 1.0);
        QCOMPARE(memassess::streamBytesPerElement(memassess::StreamKernel::Copy), 16.0);
        QCOMPARE(memassess::streamBytesPerElement(memassess::StreamKernel::Triad), 24.0);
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
