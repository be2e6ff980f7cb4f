// The benchmark worker: runs the passes of one run and hands the result to the main window.
#pragma once

#include "bench/engine.h"

#include <QLocale>
#include <QString>
#include <QThread>
#include <exception>

// A self-ending worker: it frees itself once its end has been reported on the main thread.
class TMyRamChecker : public QThread
{
    Q_OBJECT

public:
    // `blockSizeText` is the block-size field's text as it reads when the run starts. `tick` is the
    // millisecond counter that times the passes (the system's when empty).
    explicit TMyRamChecker(const QString &blockSizeText, TickFunction tick = {},
                           const QLocale &locale = QLocale());

    // The failure that ended the run, if any, and its message.
    std::exception_ptr FatalException;
    QString fatalMessage() const;

signals:
    // The result of a successful run. Connected with a blocking queued connection, so the worker
    // waits until the main thread has shown it.
    void Synchronize(const TBenchResult &result);
    // On the main thread, after the worker has ended (successfully or not), just before it frees
    // itself.
    void OnTerminate(QObject *Sender);

protected:
    void run() override;

private:
    void RamCheck();
    void reportEnd();

    QString m_blockSizeText;
    TickFunction m_tick;
    QLocale m_locale;
};
