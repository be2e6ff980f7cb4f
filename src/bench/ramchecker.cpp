#include "bench/ramchecker.h"

#include "core/appvalues.h"

#include <new>
#include <stdexcept>

QString runFailureMessage(const std::exception_ptr &failure)
{
    if (!failure)
        return QString();
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return QString::fromLatin1(OutOfMemoryText);
    } catch (const std::length_error &) {
        // A block count beyond what an array can index is memory that cannot be had either.
        return QString::fromLatin1(OutOfMemoryText);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

TMyRamChecker::TMyRamChecker(std::int64_t blocks, TickFunction tick, const QLocale &locale)
    : m_blocks(blocks), m_tick(tick ? std::move(tick) : TickFunction(systemTickCount)), m_locale(locale)
{
    // `finished` comes from the worker's own thread; this object lives on the main thread, so the
    // report and the release run there.
    connect(this, &QThread::finished, this, &TMyRamChecker::reportEnd);
}

QString TMyRamChecker::fatalMessage() const
{
    return runFailureMessage(m_failure);
}

void TMyRamChecker::run()
{
    try {
        RamCheck();
    } catch (...) {
        m_failure = std::current_exception();
        // The blocks filled before the failure would hold what little memory is left while the
        // main thread reports it, so they go now rather than at the next run.
        releaseBenchBlocks();
    }
}

void TMyRamChecker::RamCheck()
{
    BenchResult result;
    const std::int64_t blocks = m_blocks;
    double total = 0.0;
    std::uint32_t elapsed = 0;
    // The pass count is read before every pass: a change from the menu during a run counts.
    for (std::int32_t pass = 1; pass <= RepeatCount.load(); ++pass) {
        const std::uint32_t dt = benchPass(blocks, m_tick);
        elapsed += dt;
        const double speed = passSpeed(blocks, dt);
        if (speed > result.HizMax)
            result.HizMax = speed;
        if (speed < result.HizMin)
            result.HizMin = speed;
        total += speed;
        releaseBenchBlocks();
    }
    result.ElapsedStr = formatZeroDotZeroZero(double(elapsed) / 1000.0, m_locale);
    result.HizAverage = total / RepeatCount.load();
    emit resultReady(result);
}

void TMyRamChecker::reportEnd()
{
    emit ended();
    deleteLater();
}
