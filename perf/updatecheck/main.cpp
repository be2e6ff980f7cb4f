// Prints how long the window's thread is held up while an update check waits for a service that
// answers after a delay: with the check on its worker (as the program runs it) and, side by side,
// with the same check run on the window's thread. Per-user folders are temporary.
//
//   perf_updatecheck [delay-ms] [runs]
#include "app/main.h"
#include "core/settingsstore.h"
#include "support/loopbackservice.h"
#include "support/testcertificates.h"
#include "update/check.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Figures
{
    qint64 checkMs = 0;    // from the start of the check to its end
    qint64 longestGap = 0; // the longest pause between two ticks of a 5 ms timer on the window's thread
};

// Runs one check while a 5 ms timer on this thread notes the longest pause between its ticks.
Figures measure(bool onWorker)
{
    QFile::remove(SettingsStore(AppTitle).location());
    CheckFinished = false;
    Figures figures;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { figures.longestGap = std::max(figures.longestGap, sinceTick.restart()); });
    ticker.start(5);
    sinceTick.start();
    QElapsedTimer check;
    check.start();
    if (onWorker) {
        auto *checker = new TChecker;
        const QPointer<TChecker> alive(checker);
        checker->start();
        while (!CheckFinished.load(std::memory_order_acquire))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        figures.checkMs = check.elapsed();
        while (alive)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    } else {
        TChecker::CheckNow();
        figures.checkMs = check.elapsed();
    }
    // The pause the window's thread sat in the check is seen by the first tick after it.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    figures.longestGap = std::max(figures.longestGap, sinceTick.elapsed());
    return figures;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_s).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(u"data"_s).toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int delayMs = argc > 1 ? std::max(0, atoi(argv[1])) : 500;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    TestCertificates certificates;
    if (!certificates.isValid()) {
        std::fprintf(stderr, "no test certificates: %s\n", qPrintable(certificates.errorText()));
        return 1;
    }
    qputenv("SSL_CERT_FILE", certificates.caFile().toLocal8Bit());
    LoopbackWebService service(certificates.serverChain(), certificates.serverKey());
    service.setDefaultReply({.body =
                                 "<version>2.0</version>\r\n<url>https://downloads.example/q.zip</url>\r\n"
                                 "\r\n<result>1</result>",
                             .delay = std::chrono::milliseconds(delayMs)});
    qputenv("QUORVANE_WEB_HOST", service.hostAndPort(true).toUtf8());
    AppTitle = u"Quorvane Perf - update check"_s;
    AppProduct = u"Quorvane"_s;
    AppVersion = u"1.6"_s;

    std::printf("update check against a service answering after %d ms, %d runs each (medians)\n", delayMs,
                runs);
    std::printf("%-28s %12s %26s\n", "check runs on", "check (ms)", "longest pause of window (ms)");
    // Alternated, so that both see the same machine load.
    QList<qint64> checkMs[2], gapMs[2];
    for (int run = 0; run < runs; ++run) {
        for (int onWorker = 1; onWorker >= 0; --onWorker) {
            const Figures figures = measure(onWorker == 1);
            checkMs[onWorker].append(figures.checkMs);
            gapMs[onWorker].append(figures.longestGap);
        }
    }
    std::printf("%-28s %12lld %26lld\n", "its worker (the program)", median(checkMs[1]), median(gapMs[1]));
    std::printf("%-28s %12lld %26lld\n", "the window's thread (ref.)", median(checkMs[0]), median(gapMs[0]));
    std::printf("requests served: %lld\n", static_cast<long long>(service.requests().size()));
    QFile::remove(SettingsStore(AppTitle).location());
    return 0;
}
