// The memory report window's speed on Qt's offscreen platform, with a full report as the test
// fixture has it (4 levels, 49 sweep points):
//   open:    constructing the window with an empty history, showing it and handling the events
//            that follows, until it has painted once; the median of 21 opens after one to warm up.
//   history: loading a history file of 1,000 such runs (about 10 MB) from the page cache and reading
//            every run; the median of 21 loads after one to warm up.
//   window:  opening the window on that 1,000-run history, which it reads in the background, and
//            the time until its list is filled; the medians of 11.
// Each figure is the wall-clock time on this machine and, beside it, the processor time the
// process spent (all its threads), measured in the same run; on a machine shared with other work
// the wall-clock time grows with the load and the processor time much less. The goals are 200 ms
// to open and 100 ms to load the history, wall-clock, on an otherwise idle machine.
#include "assessment/reporthistory.h"
#include "assessment/reportwindow.h"
#include "ui_reportwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Processor time of the whole process, in ms.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Figure
{
    double wallMs;
    double cpuMs;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Also gives the time until the history list is filled in `filled`.
Figure openWindow(const QString &history, Figure &filled)
{
    QElapsedTimer timer;
    const double cpu = cpuMs();
    timer.start();
    {
        MemoryReportWindow window(u"/nonexistent/memassess"_s, history);
        window.show();
        QApplication::processEvents();
        window.grab(); // the first paint, as a screen would need it
        const Figure open{double(timer.nsecsElapsed()) / 1e6, cpuMs() - cpu};
        QEventLoop loop;
        QObject::connect(&window, &MemoryReportWindow::historyRead, &loop, &QEventLoop::quit);
        if (window.ui()->ListHistory->count() == 0 && history.endsWith(u"full.jsonl"_s))
            loop.exec();
        filled = {double(timer.nsecsElapsed()) / 1e6, cpuMs() - cpu};
        return open;
    }
}

// The medians of wall-clock and processor time, each on its own.
Figure median(const std::vector<Figure> &figures)
{
    std::vector<double> wall, cpu;
    for (const Figure &f : figures) {
        wall.push_back(f.wallMs);
        cpu.push_back(f.cpuMs);
    }
    return {median(wall), median(cpu)};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QFile fixture(QStringLiteral(QUORVANE_SOURCE_DIR "/tests/assessment/memoryreport.json"));
    if (!folder.isValid() || !fixture.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "perf_memoryreport: cannot read the fixture or make a temporary folder\n");
        return 1;
    }
    const QByteArray line = QJsonDocument::fromJson(fixture.readAll()).toJson(QJsonDocument::Compact) + '\n';
    const QString empty = folder.filePath(u"empty.jsonl"_s);
    const QString full = folder.filePath(u"full.jsonl"_s);
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < 1000; ++i)
        file.write(line);
    file.close();

    Figure filled{};
    openWindow(empty, filled);
    std::vector<Figure> opens;
    for (int i = 0; i < 21; ++i)
        opens.push_back(openWindow(empty, filled));

    loadHistory(full);
    std::vector<Figure> loads;
    qsizetype runs = 0;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer timer;
        const double cpu = cpuMs();
        timer.start();
        runs = loadHistory(full).runs.size();
        loads.push_back({double(timer.nsecsElapsed()) / 1e6, cpuMs() - cpu});
    }

    std::vector<Figure> fullOpens, fullFilled;
    for (int i = 0; i < 11; ++i) {
        fullOpens.push_back(openWindow(full, filled));
        fullFilled.push_back(filled);
    }

    const Figure open = median(opens), load = median(loads), fullOpen = median(fullOpens),
                 fullList = median(fullFilled);
    std::printf("processors: %d\n", QThread::idealThreadCount());
    std::printf(
        "window open, empty history:     %7.1f ms wall, %7.1f ms processor (median of 21; goal < 200 ms)\n",
        open.wallMs, open.cpuMs);
    std::printf(
        "history load, %lld runs, %.1f MB: %7.1f ms wall, %7.1f ms processor (median of 21; goal < 100 ms)\n",
        static_cast<long long>(runs), double(QFileInfo(full).size()) / 1e6, load.wallMs, load.cpuMs);
    std::printf("window open, 1,000-run history: %7.1f ms wall, %7.1f ms processor (median of 11)\n",
                fullOpen.wallMs, fullOpen.cpuMs);
    std::printf("  ... until its list is filled:  %7.1f ms wall, %7.1f ms processor (median of 11)\n",
                fullList.wallMs, fullList.cpuMs);
    return 0;
}
