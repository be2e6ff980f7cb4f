// A second program that changes a memory report history at the same time as another: the test of
// the history's lock starts two of these at once.
//
//   assessment_historywriter append <history> <report.json> <count> <pause>
//     appends <count> copies of the report, each with its own "test_round" (0, 1, ...), pausing
//     from 0 to twice <pause> milliseconds (at random) before each, so that the appends spread over
//     the other program's deletes as a user's reports would, not all before its first one
//   assessment_historywriter delete <history> <count>
//     deletes <count> runs that carry "test_seed", one delete at a time, each after a fresh reading
//   assessment_historywriter load <history>
//     reads the history and prints the number of runs, then each note on a line of its own
//
// Exits 0 when every step went through, 1 with the reason on its error stream otherwise.
#include "assessment/memoryreport.h"
#include "assessment/reporthistory.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    try {
        if (arguments.size() == 6 && arguments[1] == u"append") {
            QFile file(arguments[3]);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("the report cannot be read");
            const MemoryReport report = parseMemoryReport(file.readAll());
            const int pause = arguments[5].toInt();
            for (int round = 0; round < arguments[4].toInt(); ++round) {
                QThread::msleep(QRandomGenerator::global()->bounded(2 * pause + 1));
                MemoryReport each = report;
                each.document.insert(QStringLiteral("test_round"), round);
                appendToHistory(arguments[2], each);
            }
            return 0;
        }
        if (arguments.size() == 3 && arguments[1] == u"load") {
            const HistoryLoad load = loadHistory(arguments[2]);
            std::printf("%lld\n", static_cast<long long>(load.runs.size()));
            for (const QString &note : load.notes)
                std::printf("%s\n", note.toUtf8().constData());
            return 0;
        }
        if (arguments.size() == 4 && arguments[1] == u"delete") {
            for (int deleted = 0; deleted < arguments[3].toInt();) {
                bool removed = false;
                for (const HistoryRun &run : loadHistory(arguments[2]).runs) {
                    if (run.report.document.contains(QStringLiteral("test_seed"))) {
                        removed = removeFromHistory(arguments[2], run.line);
                        break;
                    }
                }
                if (!removed)
                    throw std::runtime_error("no seeded run left to delete");
                ++deleted;
            }
            return 0;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: append <history> <report.json> <count> <pause> | delete <history> <count> | load "
                 "<history>\n");
    return 1;
}
