// The "Memory Report" window on the offscreen platform, driven with a stand-in for the assessment
// tool (fakememassess.sh beside this file: a fixed report, slow, failing, malformed or hostile) and
// once with the real tool; and its entry in the main window's drop-down.
#include "app/main.h"
#include "assessment/memoryreport.h"
#include "assessment/reporthistory.h"
#include "assessment/reportwindow.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "support/modalboxes.h"
#include "ui_main.h"
#include "ui_reportwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QString standIn()
{
    return qEnvironmentVariable("QUORVANE_SOURCE_DIR") + u"/tests/assessment/fakememassess.sh"_s;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process `pid` still runs: a zombie that nobody has reaped yet (an orphan in a
// container whose first process reaps none) has ended.
bool isRunning(const QString &pid)
{
    const QByteArray stat = readFile(u"/proc/"_s + pid + u"/stat"_s);
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

// A window with its own history file, already holding one run, and the stand-in in `mode`.
struct Fixture
{
    explicit Fixture(const QString &mode, const QString &tool = standIn())
    {
        qputenv("QUORVANE_FAKE_REPORT", mode.toUtf8());
        qputenv("QUORVANE_FAKE_PID_FILE", folder.filePath(u"pid"_s).toUtf8());
        history = folder.filePath(u"MemoryReports.jsonl"_s);
        QFile file(history);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the history");
        QFile report(qEnvironmentVariable("QUORVANE_SOURCE_DIR") + u"/tests/assessment/memoryreport.json"_s);
        if (!report.open(QIODevice::ReadOnly))
            qFatal("memoryreport.json is missing");
        file.write(QJsonDocument::fromJson(report.readAll()).toJson(QJsonDocument::Compact) + '\n');
        file.close();
        before = readFile(history);
        window = std::make_unique<MemoryReportWindow>(tool, history);
        QSignalSpy read(window.get(), &MemoryReportWindow::historyRead);
        window->show();
        if (!read.wait(10000))
            qFatal("the history was not read");
    }

    Ui::MemoryReportWindow *ui() const { return window->ui(); }
    // Runs the report and waits until the Run button is usable again and, when the report
    // finished, until the history has been read again after it was kept.
    bool runToTheEnd(int timeout = 20000)
    {
        QSignalSpy read(window.get(), &MemoryReportWindow::historyRead);
        ui()->ButtonRun->click();
        if (!QTest::qWaitFor([&] { return ui()->ButtonRun->isEnabled(); }, timeout))
            return false;
        return !ui()->LabelStatus->text().startsWith(u"Finished"_s) || !read.isEmpty() || read.wait(10000);
    }

    QTemporaryDir folder;
    QString history;
    QByteArray before;
    std::unique_ptr<MemoryReportWindow> window;
};

} // namespace

class ReportWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void opensFromTheDropDownBelowTheBandwidthCheck()
    {
        FakePlatform fake;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        const QList<QAction *> items = ui->ButtonTest->menu()->actions();
        QCOMPARE(items.indexOf(ui->MemoryReport1), items.indexOf(ui->CheckMemoryBandwidth1) + 1);
        QVERIFY(ui->File1->actions().contains(ui->MemoryReport1));

        ui->MemoryReport1->trigger();
        auto *window = form.findChild<MemoryReportWindow *>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->runner()->program(),
                 builtProgramFolder() + u'/' +
                     QString::fromStdString(platform::programFileName("memassess")));
        // A second click brings the same window forward.
        ui->MemoryReport1->trigger();
        QCOMPARE(form.findChildren<MemoryReportWindow *>().size(), 1);
        window->close();
    }

    void everyControlHasAName()
    {
        Fixture f(u"good"_s);
        for (QWidget *control : f.window->findChildren<QWidget *>()) {
            if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(f.window.get()) ||
                control->objectName().startsWith(u"qt_"_s) ||
                qobject_cast<QAbstractScrollArea *>(control->parent()) ||
                control->parent()->objectName().startsWith(u"qt_"_s))
                continue;
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
    }

    void aFinishedReportIsShownAndKept()
    {
        Fixture f(u"slow-good"_s);
        QSignalSpy levels(f.window->runner(), &ReportRunner::levelFinished);
        f.ui()->ButtonRun->click();
        QVERIFY(f.ui()->ButtonCancel->isEnabled());
        // The first level shows while the tool still measures.
        QVERIFY(QTest::qWaitFor([&] { return f.ui()->TableLevels->rowCount() == 2; }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return f.ui()->LabelStatus->text() == u"Measuring the curve at 1 MiB"_s; }));
        QCOMPARE(f.ui()->TableLevels->item(0, 2)->text(), QLocale().toString(180000.0, 'f', 0));
        QVERIFY(f.ui()->ButtonRun->isEnabled() == false);
        QSignalSpy kept(f.window.get(), &MemoryReportWindow::historyRead);
        QVERIFY(QTest::qWaitFor([&] { return f.ui()->ButtonRun->isEnabled(); }, 20000));
        QVERIFY(!kept.isEmpty() || kept.wait(10000));
        QCOMPARE(levels.size(), 1);

        QCOMPARE(f.ui()->TableLevels->rowCount(), 8);
        QCOMPARE(f.ui()->TableScaling->rowCount(), 2);
        QVERIFY(f.ui()->LabelMachine->text().contains(u"Intel(R) Xeon(R) Test CPU"_s));
        QVERIFY(f.ui()->LabelMachine->text().contains(u"L3 16 MiB (32 MiB in part)"_s));
        QVERIFY(f.ui()->LabelMachine->text().contains(u"L3 508 MiB"_s));
        QCOMPARE(f.ui()->ChartBandwidth->points().size(), 49);
        QCOMPARE(f.ui()->ProgressBar->value(), f.ui()->ProgressBar->maximum());
        QVERIFY(f.ui()->ButtonExportCsv->isEnabled());

        QCOMPARE(f.window->history().size(), 2);
        QCOMPARE(f.ui()->ListHistory->count(), 2);
        QVERIFY(readFile(f.history).startsWith(f.before));
        QCOMPARE(loadHistory(f.history).runs.size(), 2);
    }

    void badToolsLeaveAClearMessageAndTheHistory_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("tool"); // empty: the stand-in
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << u"good"_s << u"/nonexistent/memassess"_s
                                 << u"The assessment tool could not be started."_s;
        QTest::newRow("fails") << u"fail"_s << QString()
                               << u"The assessment tool failed.\nmemassess: cannot allocate 256 MiB"_s;
        QTest::newRow("crashes") << u"crash"_s << QString() << u"The assessment tool failed."_s;
        QTest::newRow("malformed") << u"malformed"_s << QString()
                                   << u"The assessment tool's report could not be read.\nnot JSON"_s;
        QTest::newRow("NaN") << u"nan"_s << QString() << u"The assessment tool's report could not be read."_s;
        QTest::newRow("huge number") << u"huge"_s << QString()
                                     << u"The assessment tool's report could not be read."_s;
        QTest::newRow("text for a number")
            << u"string"_s << QString()
            << u"The assessment tool's report could not be read.\nlevels[3].one_thread.read_mb_per_s: not a number"_s;
        QTest::newRow("newer schema")
            << u"newer"_s << QString() << u"The assessment tool is newer than this program"_s;
        QTest::newRow("10 MB of output")
            << u"flood"_s << QString() << u"The assessment tool wrote far more than a report"_s;
    }
    void badToolsLeaveAClearMessageAndTheHistory()
    {
        QFETCH(QString, mode);
        QFETCH(QString, tool);
        QFETCH(QString, message);
        Fixture f(mode, tool.isEmpty() ? standIn() : tool);
        QVERIFY(f.runToTheEnd());
        QVERIFY2(f.ui()->LabelStatus->text().startsWith(message), qPrintable(f.ui()->LabelStatus->text()));
        QCOMPARE(readFile(f.history), f.before);
        QCOMPARE(f.ui()->ListHistory->count(), 1);
        QVERIFY(!f.ui()->ButtonCancel->isEnabled());
        QVERIFY(!f.window->runner()->isRunning());
    }

    void floodedErrorStreamStillGivesTheReport()
    {
        Fixture f(u"flood-errors"_s);
        QVERIFY(f.runToTheEnd(60000));
        QVERIFY2(f.ui()->LabelStatus->text().startsWith(u"Finished"_s),
                 qPrintable(f.ui()->LabelStatus->text()));
        QCOMPARE(f.window->history().size(), 2);
    }

    void cancelEndsTheToolAtOnceAndKeepsNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("the tool") << u"slow"_s;
        // A wrapper's child measures: it ends with the wrapper, as the whole process group does.
        QTest::newRow("the child of a wrapper") << u"wrapper"_s;
    }
    void cancelEndsTheToolAtOnceAndKeepsNothing()
    {
        QFETCH(QString, mode);
        Fixture f(mode);
        f.ui()->ButtonRun->click();
        QVERIFY(
            QTest::qWaitFor([&] { return f.ui()->LabelStatus->text() == u"Finding the caches"_s; }, 10000));
        f.ui()->ButtonCancel->click();
        QVERIFY(f.ui()->ButtonRun->isEnabled());
        QVERIFY(!f.window->runner()->isRunning());
        QCOMPARE(f.ui()->LabelStatus->text(), u"Cancelled; nothing was kept."_s);
        // The killed tool's end, arriving later, changes nothing.
        QTest::qWait(300);
        QCOMPARE(f.ui()->LabelStatus->text(), u"Cancelled; nothing was kept."_s);
        QCOMPARE(readFile(f.history), f.before);
        const QString pid = QString::fromLatin1(readFile(f.folder.filePath(u"pid"_s))).trimmed();
        QVERIFY(!pid.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return !isRunning(pid); }, 2000));
    }

    void aHungToolIsStopped()
    {
        Fixture f(u"slow"_s);
        f.window->runner()->setTimeout(500);
        QVERIFY(f.runToTheEnd());
        QVERIFY(f.ui()->LabelStatus->text().startsWith(u"The assessment tool did not finish in time"_s));
        QCOMPARE(readFile(f.history), f.before);
    }

    void historyComparesAndDeletes()
    {
        Fixture f(u"good"_s);
        QVERIFY(f.runToTheEnd());
        QCOMPARE(f.ui()->ListHistory->count(), 2);

        f.ui()->ListHistory->item(0)->setSelected(true);
        f.ui()->ListHistory->item(1)->setSelected(true);
        QTableWidget *compare = f.ui()->TableCompare;
        QCOMPARE(compare->columnCount(), 5);
        QCOMPARE(compare->rowCount(), 1 + 4 * 2 * 4);
        QCOMPARE(compare->item(0, 4)->text(), QLocale().toString(1.0, 'f', 3));

        ModalBoxes boxes;
        boxes.answerNext(u"No"_s);
        f.ui()->ButtonDelete->click();
        QCOMPARE(loadHistory(f.history).runs.size(), 2);
        boxes.answerNext(u"Yes"_s);
        f.ui()->ListHistory->clearSelection();
        f.ui()->ListHistory->item(0)->setSelected(true);
        QSignalSpy read(f.window.get(), &MemoryReportWindow::historyRead);
        f.ui()->ButtonDelete->click();
        QVERIFY(read.wait(10000));
        QCOMPARE(boxes.last().text, u"Delete the chosen runs from the history?"_s);
        QCOMPARE(loadHistory(f.history).runs.size(), 1);
        QCOMPARE(f.ui()->ListHistory->count(), 1);
    }

    // A pipe planted under the history's name holds neither the reading nor the window.
    void aPipeForAHistoryHoldsNothing()
    {
        QTemporaryDir folder;
        const QString history = folder.filePath(u"MemoryReports.jsonl"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(history).constData(), 0600), 0);
        auto window = std::make_unique<MemoryReportWindow>(standIn(), history);
        QSignalSpy read(window.get(), &MemoryReportWindow::historyRead);
        window->show();
        const bool wasRead = read.wait(5000);
        if (!wasRead) {
            // The reading waits for a writer: one comes and goes, so that the test can end.
            QFile writerEnd(history);
            if (writerEnd.open(QIODevice::WriteOnly))
                writerEnd.close();
        }
        QVERIFY(wasRead);
        QVERIFY(!window->ui()->LabelHistoryNotes->isHidden());
        QVERIFY2(window->ui()->LabelHistoryNotes->text().contains(u"It is not a regular file."_s),
                 qPrintable(window->ui()->LabelHistoryNotes->text()));
        window->close();
        window.reset();
    }

    void aDamagedHistoryLineIsNotedAndSkipped()
    {
        QTemporaryDir folder;
        const QString history = folder.filePath(u"MemoryReports.jsonl"_s);
        QFile file(history);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"schema_version\": 1, \"command\": \"rep\n");
        file.close();
        MemoryReportWindow window(standIn(), history);
        QSignalSpy read(&window, &MemoryReportWindow::historyRead);
        QVERIFY(read.wait(10000));
        QCOMPARE(window.ui()->ListHistory->count(), 0);
        QVERIFY(!window.ui()->LabelHistoryNotes->isHidden());
        QVERIFY(window.ui()->LabelHistoryNotes->text().contains(u"line 1: damaged"_s));
    }

    void exports_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("JSON") << u"ButtonExportJson"_s << u"json"_s;
        QTest::newRow("CSV") << u"ButtonExportCsv"_s << u"csv"_s;
        QTest::newRow("PNG") << u"ButtonSavePng"_s << u"png"_s;
        QTest::newRow("SVG") << u"ButtonSaveSvg"_s << u"svg"_s;
    }
    void exports()
    {
        QFETCH(QString, button);
        QFETCH(QString, suffix);
        Fixture f(u"good"_s);
        QVERIFY(f.runToTheEnd());
        QString proposed;
        const QString path = f.folder.filePath(u"saved."_s + suffix);
        f.window->chooseSaveFile = [&](const QString &name, const QString &) {
            proposed = name;
            return path;
        };
        f.window->findChild<QPushButton *>(button)->click();
        QCOMPARE(proposed, u"memory-report-2026-12-17-1605."_s + suffix);
        const QByteArray saved = readFile(path);
        if (suffix == u"json"_s) {
            QCOMPARE(parseMemoryReport(saved).document, f.window->history().last().report.document);
        } else if (suffix == u"csv"_s) {
            QVERIFY(saved.startsWith("key,value\r\ndate,\"2026-12-17T16:05:03+00:00\"\r\n"));
        } else if (suffix == u"png"_s) {
            const QImage image = QImage::fromData(saved, "PNG");
            QCOMPARE(image.size(), QSize(1600, 2400));
        } else {
            QVERIFY(saved.contains("<svg"));
            QVERIFY(saved.contains("L3 16 MiB"));
        }
    }

    // A report of schema 2 draws the latency under load: the others' reads on a linear axis from
    // zero (idle), the latency above them; a report of schema 1 has no such curve.
    void theLatencyUnderLoadIsDrawn()
    {
        Fixture f(u"second-schema"_s);
        QVERIFY(f.runToTheEnd());
        QVERIFY2(f.ui()->LabelStatus->text().startsWith(u"Finished"_s),
                 qPrintable(f.ui()->LabelStatus->text()));
        QCOMPARE(f.ui()->ChartLoaded->points(), (QList<QPointF>{{0, 110}, {40000, 125}, {150000, 260}}));
        QCOMPARE(f.window->history().last().report.schemaVersion, 2);

        Fixture first(u"good"_s);
        QVERIFY(first.runToTheEnd());
        QVERIFY(first.ui()->ChartLoaded->points().isEmpty());
    }

    void aReportOfOneThreadHasOneRowALevel()
    {
        Fixture f(u"one-thread"_s);
        QVERIFY(f.runToTheEnd());
        QCOMPARE(f.ui()->TableLevels->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(f.ui()->TableLevels->item(row, 1)->text(), u"1"_s);
    }

    void theRealTool()
    {
        const QString tool =
            builtProgramFolder() + u'/' + QString::fromStdString(platform::programFileName("memassess"));
        QProcess probe;
        probe.start(tool, {u"mem"_s, u"--json"_s, u"--memory-size"_s, u"64"_s});
        QVERIFY(probe.waitForFinished(60000));
        if (!probe.readAllStandardOutput().contains("\"schema_version\""))
            QSKIP("the built memassess does not yet print schema_version; its report cannot be read yet");
        Fixture f(u"good"_s, tool);
        QVERIFY(f.runToTheEnd(120000));
        QVERIFY2(f.ui()->LabelStatus->text().startsWith(u"Finished"_s),
                 qPrintable(f.ui()->LabelStatus->text()));
        QVERIFY(f.ui()->TableLevels->rowCount() >= 2);
        QVERIFY(!f.ui()->ChartBandwidth->points().isEmpty());
        // The latency under load, from the others idle (at zero) up, where there are others.
        const QList<QPointF> &loaded = f.ui()->ChartLoaded->points();
        if (QThread::idealThreadCount() > 1) {
            QVERIFY(loaded.size() >= 2);
            QCOMPARE(loaded.front().x(), 0.0);
            QVERIFY(loaded.back().x() > 0);
        }
        QCOMPARE(loadHistory(f.history).runs.size(), 2);
    }
};

QTEST_MAIN(ReportWindowTest)
#include "reportwindow_test.moc"
