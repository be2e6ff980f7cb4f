// The benchmark worker: runs the passes of one run and hands the result to the main window.
#pragma once

#include "bench/engine.h"

#include <QLocale>
#include <QString>
#include <QThread>
#include <exception>

// The message a run's failure is reported with: "Out of memory" for memory that cannot be had,
// the failure's own text otherwise.
QString runFailureMessage(const std::exception_ptr &failure);

// A self-ending worker: it frees itself once its end has been reported on the main thread.
class TMyRamChecker : public QThread
{
    Q_OBJECT

public:
    // `blocks` is the run's block count (MegaByteHesapla as the run starts); a count that cannot be
    // filled ends the run as its failure. `tick` is the millisecond counter that times the passes
    // (the system's when empty); `locale` writes the elapsed time.
    explicit TMyRamChecker(std::int64_t blocks, TickFunction tick = {}, const QLocale &locale = QLocale());

    // The failure that ended the run, if any, and its message.
    std::exception_ptr failure() const { return m_failure; }
    QString fatalMessage() const;

signals:
    // The result of a successful run. Connected with a blocking queued connection, so the worker
    // waits until the main thread has shown it.
    void resultReady(const BenchResult &result);
    // On the main thread, after the worker has ended (successfully or not), just before it frees
    // itself.
    void ended();

protected:
    void run() override;

private:
    void RamCheck();
    void reportEnd();

    std::exception_ptr m_failure;
    std::int64_t m_blocks;
    TickFunction m_tick;
    QLocale m_locale;
};
