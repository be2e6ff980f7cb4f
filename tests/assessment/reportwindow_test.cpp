// The "Memory Report" window on the offscreen platform, driven with a stand-in for the assessment
// tool (fakememassess.sh beside this file: a fixed report, slow, failing, malformed or hostile) and
// once with the real tool; and its entry in the main window's drop-down.
#include "app/main.h"
#include "assessment/memoryreport.h"
#include "assessment/reporthistory.h"
#include "assessment/reportquality.h"
#include "assessment/reportwindow.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "support/modalboxes.h"
#include "ui_main.h"
#include "ui_reportwindow.h"
#include "widgets/contrast.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// An unset variable yields an empty string, so the path would then begin at /tests and the tool
// could not be started.
QString standIn()
{
    return qEnvironmentVariable("QUORVANE_SOURCE_DIR") + u"/tests/assessment/fakememassess.sh"_s;
}

// A file that cannot be opened gives the same empty array as an empty file. isRunning() relies on
// that for a process that is gone, and fixtureLine() turns it into a fatal error.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process `pid` still runs: a zombie that nobody has reaped yet (an orphan in a
// container whose first process reaps none) has ended.
bool isRunning(const QString &pid)
{
    // The line reads "pid (name) state ...", and the name may itself hold spaces or brackets, so
    // the search is for the last bracket. In "123 (sh) S 1" it stands at 7 and the state letter
    // two further on, at 9. A process that is gone has no such file: the text is empty, the index
    // is -1 and the answer is false.
    const QByteArray stat = readFile(u"/proc/"_s + pid + u"/stat"_s);
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) != "Z";
}

// The fixture report with each piece of text in `changes` replaced by its partner (every
// occurrence), as one line of a history; fails the test when a piece is not there.
QByteArray fixtureLine(const QList<std::pair<QByteArray, QByteArray>> &changes = {})
{
    // The changes are made to the raw text before it is parsed, so each piece must match the
    // spacing of the file, such as the blank after a colon. The compact form then drops the line
    // breaks, which a history with one run a line needs. No newline is added here: whoever writes
    // the line adds it.
    QByteArray json =
        readFile(qEnvironmentVariable("QUORVANE_SOURCE_DIR") + u"/tests/assessment/memoryreport.json"_s);
    if (json.isEmpty())
        qFatal("memoryreport.json is missing");
    for (const auto &[from, to] : changes) {
        // The pairs are applied in order, so a later pair sees the text as the earlier ones left
        // it. A piece that is not found stops the whole test program, because a test on an
        // unchanged report would prove nothing.
        if (!json.contains(from))
            qFatal("%s is not in the fixture", from.constData());
        json.replace(from, to);
    }
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
}

// A run 25 s after the fixture's, in the same minute, disturbed by the tool, with 2 threads reading
// L1 slower than one and a write figure spread past the bound.
QByteArray disturbedLine()
{
    // One thread reads L1 at 180000 MB/s in the fixture, so 100000 with 2 threads is the
    // implausible figure. The spread of 85.7 lies past the 25 % bound and is shown rounded, as 86
    // %. The tests rely on these numbers, so a change here has to be carried into them.
    return fixtureLine(
        {{"16:05:03", "16:05:28"},
         {"\"read_mb_per_s\": 351000.0", "\"read_mb_per_s\": 100000.0"},
         {"\"disturbed\": false", "\"disturbed\": true"},
         {"\"disturbed_reason\": \"\"",
          "\"disturbed_reason\": \"the memory copy's 10 repetitions spread by 86 % (bound 25 %)\""},
         {"\"write_spread_percent\": 1.4", "\"write_spread_percent\": 85.7"}});
}

// A window with its own history file, already holding `lines` (one run by default), and the
// stand-in in `mode`.
struct Fixture
{
    // The constructor returns only when the window has read its history, so a test can use the
    // list at once. The mode and the pid file's path go to the tool through the environment, which
    // belongs to the whole process: the Fixture made last decides for the runs started after it.
    explicit Fixture(const QString &mode, const QString &tool = standIn(), QList<QByteArray> lines = {})
    {
        qputenv("QUORVANE_FAKE_REPORT", mode.toUtf8());
        qputenv("QUORVANE_FAKE_PID_FILE", folder.filePath(u"pid"_s).toUtf8());
        history = folder.filePath(u"MemoryReports.jsonl"_s);
        QFile file(history);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the history");
        // Without lines given the history holds one run, which is why tests that add a report
        // expect 2 afterwards.
        if (lines.isEmpty())
            lines << fixtureLine();
        for (const QByteArray &line : lines)
            file.write(line + '\n');
        // Closing writes out what is still buffered. Without it `before`, and the window's own
        // reading, could miss the end of the file.
        file.close();
        before = readFile(history);
        // The reading does not wait for show(), so the spy is connected right after the
        // constructor, before an event loop runs and the signal could pass unseen.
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
        // The spy is made before the click, so that a reading which ends while the button is still
        // awaited is counted too. True means that the run ended, not that it succeeded: a failing
        // tool gives true as well, and the caller has to look at the status text. When a report is
        // already running, Run is disabled, the click does nothing and the method just waits for
        // that report.
        QSignalSpy read(window.get(), &MemoryReportWindow::historyRead);
        ui()->ButtonRun->click();
        // The condition is checked at once, before any event is handled, so it depends on Run
        // being disabled within the click itself.
        if (!QTest::qWaitFor([&] { return ui()->ButtonRun->isEnabled(); }, timeout))
            return false;
        // A run that failed or was stopped keeps nothing and is not followed by a new reading;
        // waiting for one would use up the 10 s and return false. After a finished run the signal
        // may have come already, and wait() counts only signals that arrive during the wait, hence
        // the look at the spy first.
        return !ui()->LabelStatus->text().startsWith(u"Finished"_s) || !read.isEmpty() || read.wait(10000);
    }

    // Members are destroyed in reverse order, so the window goes before the folder that holds its
    // history. Keep the folder declared above the window.
    QTemporaryDir folder;
    QString history;
    // The bytes of the history as the window first found them; tests compare the file with them to
    // show that nothing was written, or that a report was only added behind them.
    QByteArray before;
    std::unique_ptr<MemoryReportWindow> window;
};

} // namespace

class ReportWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The fake platform is declared before the form, so it is in place while the form is built and
    // outlives it. The same action object is looked for in the button's drop-down and in the File
    // menu, so one trigger stands for both entries.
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
        // The form has to look for the tool in the folder of the built programs, under the file
        // name the platform gives it; a bare name would be searched for on the PATH.
        QCOMPARE(window->runner()->program(),
                 builtProgramFolder() + u'/' +
                     QString::fromStdString(platform::programFileName("memassess")));
        // A second click brings the same window forward.
        ui->MemoryReport1->trigger();
        // Counting the form's children shows that the second trigger made no second window, even a
        // hidden one.
        QCOMPARE(form.findChildren<MemoryReportWindow *>().size(), 1);
        window->close();
    }

    // Walks through the window's widgets and asks for a spoken name on each one the keyboard can
    // reach. Left out are widgets that take no focus or are hidden, and the inner parts Qt makes
    // itself, such as the viewport and headers of a scroll area, whose owner carries the name.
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

    // Follows one report from the click to the file: the first level while the tool still
    // measures, then the finished tables, then the run in the list and on the disk. The slow mode
    // leaves time to see the state in between.
    void aFinishedReportIsShownAndKept()
    {
        Fixture f(u"slow-good"_s);
        QSignalSpy levels(f.window->runner(), &ReportRunner::levelFinished);
        f.ui()->ButtonRun->click();
        QVERIFY(f.ui()->ButtonCancel->isEnabled());
        // The first level shows while the tool still measures.
        QVERIFY(QTest::qWaitFor([&] { return f.ui()->TableLevels->rowCount() == 2; }, 10000));
        // The status names the step under way, so reaching this text shows that the tool is past
        // its first level but not at the end. The read figure checked next has no spread yet, as
        // that comes with the finished report.
        QVERIFY(QTest::qWaitFor(
            [&] { return f.ui()->LabelStatus->text() == u"Measuring the curve at 1 MiB"_s; }));
        QCOMPARE(f.ui()->TableLevels->item(0, 3)->text(), QLocale().toString(180000.0, 'f', 0));
        QVERIFY(f.ui()->ButtonRun->isEnabled() == false);
        // Made while the report is still running, so it sees the reading that follows the keeping
        // and not the one at the opening of the window.
        QSignalSpy kept(f.window.get(), &MemoryReportWindow::historyRead);
        QVERIFY(QTest::qWaitFor([&] { return f.ui()->ButtonRun->isEnabled(); }, 20000));
        // The signal may have arrived during the wait above, and wait() alone would then look for
        // a second one and time out.
        QVERIFY(!kept.isEmpty() || kept.wait(10000));
        QCOMPARE(levels.size(), 1);

        // Four levels, each with one row for 1 thread and one for all threads: 4 * 2 = 8. The live
        // table had 2 rows after the first level by the same count.
        QCOMPARE(f.ui()->TableLevels->rowCount(), 8);
        QCOMPARE(f.ui()->TableScaling->rowCount(), 2);
        QVERIFY(f.ui()->LabelMachine->text().contains(u"Intel(R) Xeon(R) Test CPU"_s));
        QVERIFY(f.ui()->LabelSetup->text().contains(u"L3 16 MiB (32 MiB in part)"_s));
        QVERIFY(f.ui()->LabelSetup->text().contains(u"L3 508 MiB"_s));
        QVERIFY(f.ui()->LabelSetup->text().contains(
            u"SIMD: AVX-512, on huge pages\nBuffers: 256 MiB per thread"_s));
        QVERIFY(f.ui()->LabelLegend->text().contains(u"\"In part\""_s));
        // The finished report's figures carry their spread; the sizes are per thread.
        QCOMPARE(f.ui()->TableLevels->item(0, 3)->text(),
                 QLocale().toString(180000.0, 'f', 0) + u" ±1.1 %"_s);
        QCOMPARE(f.ui()->TableLevels->item(0, 1)->text(), u"24 KiB"_s);
        // Level, size and threads take columns 0 to 2; the six figures follow, with the read
        // figure in column 3 and the write figure in column 4.
        QCOMPARE(f.ui()->TableLevels->columnCount(), 3 + 6);
        QCOMPARE(f.ui()->ChartBandwidth->points().size(), 49);
        QCOMPARE(f.ui()->ProgressBar->value(), f.ui()->ProgressBar->maximum());
        QVERIFY(f.ui()->ButtonExportCsv->isEnabled());

        QCOMPARE(f.window->history().size(), 2);
        QCOMPARE(f.ui()->ListHistory->count(), 2);
        // Keeping a report adds to the end of the file, so the earlier bytes must still stand at
        // its start, unchanged.
        QVERIFY(readFile(f.history).startsWith(f.before));
        QCOMPARE(loadHistory(f.history).runs.size(), 2);
    }

    // One row for each way a tool can go wrong. The message is compared as the beginning of the
    // status text, so a row may leave out details that follow, as the NaN and huge number rows do.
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
        // The text names the place in the document, level 3 counted from zero, so that a user can
        // find the value that is not a number.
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
        // Only the end of the run is awaited here: runToTheEnd() is true for a failed tool too,
        // and the status text below tells the outcome.
        QVERIFY(f.runToTheEnd());
        QVERIFY2(f.ui()->LabelStatus->text().startsWith(message), qPrintable(f.ui()->LabelStatus->text()));
        // The whole file is compared byte by byte, so even a partly written line or a changed
        // newline would be found.
        QCOMPARE(readFile(f.history), f.before);
        QCOMPARE(f.ui()->ListHistory->count(), 1);
        QVERIFY(!f.ui()->ButtonCancel->isEnabled());
        QVERIFY(!f.window->runner()->isRunning());
    }

    // A pipe that nobody empties fills up and holds its writer. The error stream therefore has to
    // be read along with the output, or the tool would never come to its report.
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
    // No event loop runs between the click on Cancel and the checks after it, so cancelling has to
    // set the window and the runner back within the click. Only the end of the process is given
    // time, as a killed process may take a moment to go.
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
        // The limit is set before the run starts and is far shorter than the 20 s runToTheEnd()
        // waits, so it is the runner that ends the tool and not the test that gives up.
        f.window->runner()->setTimeout(500);
        QVERIFY(f.runToTheEnd());
        QVERIFY(f.ui()->LabelStatus->text().startsWith(u"The assessment tool did not finish in time"_s));
        QCOMPARE(readFile(f.history), f.before);
    }

    // Chooses two runs, then one, then two again, to see the comparison come and go, and then
    // deletes: first with the answer No, which must leave both runs, then with Yes for a single
    // one.
    void historyComparesAndDeletes()
    {
        Fixture f(u"good"_s);
        QVERIFY(f.runToTheEnd());
        QCOMPARE(f.ui()->ListHistory->count(), 2);

        f.ui()->ListHistory->item(0)->setSelected(true);
        f.ui()->ListHistory->item(1)->setSelected(true);
        QTableWidget *compare = f.ui()->TableCompare;
        QCOMPARE(compare->columnCount(), 5);
        // One row stands first, then 4 levels times 2 thread counts times 6 figures: 1 + 48 = 49
        // rows.
        QCOMPARE(compare->rowCount(), 1 + 4 * 2 * 6);
        QCOMPARE(compare->item(0, 4)->text(), u"no change"_s);
        // One run chosen: no comparison is left standing.
        f.ui()->ListHistory->item(1)->setSelected(false);
        QCOMPARE(compare->rowCount(), 0);
        QVERIFY(f.ui()->LabelSummary->isHidden());
        f.ui()->ListHistory->item(1)->setSelected(true);

        ModalBoxes boxes;
        // The answer is set before the click, because the click does not return until the question
        // has been answered.
        boxes.answerNext(u"No"_s);
        f.ui()->ButtonDelete->click();
        QCOMPARE(loadHistory(f.history).runs.size(), 2);
        boxes.answerNext(u"Yes"_s);
        // Both runs are still chosen from the comparison; without clearing, the Yes would delete
        // both and the count of 1 below would fail.
        f.ui()->ListHistory->clearSelection();
        f.ui()->ListHistory->item(0)->setSelected(true);
        // The list is filled again from the file after a delete, so the counts below are right
        // only once this signal has come. The spy has to exist before the click.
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
        // The window is built by hand, since Fixture would write a regular file under this name
        // and end the whole program if the history were not read.
        auto window = std::make_unique<MemoryReportWindow>(standIn(), history);
        QSignalSpy read(window.get(), &MemoryReportWindow::historyRead);
        window->show();
        // The result is kept rather than checked at once. A failed check leaves the test on the
        // spot, with a reader still stuck in the pipe and nobody to free it.
        const bool wasRead = read.wait(5000);
        if (!wasRead) {
            // The reading waits for a writer: one comes and goes, so that the test can end.
            QFile writerEnd(history);
            // Opening the pipe for writing lets a reader's waiting open go through, and closing it
            // gives that reader the end of the file.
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
        // The window is never shown, so the history must be read without show(). It is also why
        // the note is tested with isHidden(): isVisible() would be false for each child of a
        // window that is not shown.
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
    // Each row presses one button, found by its object name, and reads the saved file back. The
    // proposed name is built from the run's date and time: 2026-12-17 16:05:03 gives
    // 2026-12-17-160503.
    void exports()
    {
        QFETCH(QString, button);
        QFETCH(QString, suffix);
        Fixture f(u"good"_s);
        QVERIFY(f.runToTheEnd());
        QString proposed;
        const QString path = f.folder.filePath(u"saved."_s + suffix);
        // Stands in for the file dialog, which would otherwise wait for a user. It notes the
        // proposed name but returns a path of its own, so the name and the saving are tested
        // apart.
        f.window->chooseSaveFile = [&](const QString &name, const QString &) {
            proposed = name;
            return path;
        };
        f.window->findChild<QPushButton *>(button)->click();
        QCOMPARE(proposed, u"memory-report-2026-12-17-160503."_s + suffix);
        const QByteArray saved = readFile(path);
        // The parsed documents are compared, not the bytes, because the export may be laid out
        // differently from the line in the history.
        if (suffix == u"json"_s) {
            QCOMPARE(parseMemoryReport(saved).document, f.window->history().last().report.document);
        } else if (suffix == u"csv"_s) {
            QVERIFY(
                saved.startsWith("date,cpu_model,disturbed,disturbed_reason,part,level,threads,size_bytes,"));
        } else if (suffix == u"png"_s) {
            const QImage image = QImage::fromData(saved, "PNG");
            QCOMPARE(image.size(), QSize(1600, 2520));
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
        // Each point is the others' read rate and the latency at that rate: 110 with the others
        // idle, 260 at 150000.
        QCOMPARE(f.ui()->ChartLoaded->points(), (QList<QPointF>{{0, 110}, {40000, 125}, {150000, 260}}));
        QCOMPARE(f.window->history().last().report.schemaVersion, 2);

        QVERIFY(!f.ui()->ChartLoaded->description().contains(u"Not measured"_s));

        // Without the curve, the chart says so in place of a blank grid, to the eye and in words;
        // while a report runs it stays a grid, as its curve may still come.
        Fixture first(u"good"_s);
        QVERIFY(first.runToTheEnd());
        QVERIFY(first.ui()->ChartLoaded->points().isEmpty());
        QVERIFY(first.ui()->ChartLoaded->description().endsWith(u". Not measured in this report."_s));
        // The description is checked right after the click, before the tool's output can have been
        // handled, so it shows the state of a report that has only begun.
        first.ui()->ButtonRun->click();
        QVERIFY(!first.ui()->ChartLoaded->description().contains(u"Not measured"_s));
        // The report is seen to its end, so that the Fixture does not go while its tool is still
        // running.
        QVERIFY(QTest::qWaitFor([&] { return first.ui()->ButtonRun->isEnabled(); }, 20000));
    }

    void aReportOfOneThreadHasOneRowALevel()
    {
        Fixture f(u"one-thread"_s);
        QVERIFY(f.runToTheEnd());
        // With one thread, "1 thread" and "all threads" are the same measurement, so the four
        // levels give 4 rows and not 8.
        QCOMPARE(f.ui()->TableLevels->rowCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(f.ui()->TableLevels->item(row, 2)->text(), u"1"_s);
        // The line break belongs to the check: with it, "1 threads" would not match.
        QVERIFY(f.ui()->LabelSetup->text().contains(u"Measured with: 1 thread\n"_s));
    }

    // Both runs come from the file and no tool is started, so all that is shown here is worked out
    // from the stored report. The runs are chosen alone first, then together.
    void storedRunsCarryTheirQuality()
    {
        // A clean run, and a disturbed, implausible one 25 s later in the same minute.
        Fixture f(u"good"_s, standIn(), {fixtureLine(), disturbedLine()});
        // The file holds the older run first and the list shows the newest first, so item 0 is the
        // second line of the file.
        QListWidget *list = f.ui()->ListHistory;
        QCOMPARE(list->count(), 2);
        // Newest first; the two names differ though the runs share their minute.
        QListWidgetItem *disturbed = list->item(0), *clean = list->item(1);
        QVERIFY2(disturbed->text().contains(u"disturbed"_s), qPrintable(disturbed->text()));
        QVERIFY(!clean->text().contains(u"disturbed"_s));
        // The runs were made at 16:05:03 and 16:05:28. A name that stopped at the minute would be
        // the same for both, so the seconds are shown.
        QVERIFY(disturbed->text().contains(u":28"_s));
        QVERIFY(clean->text().contains(u":03"_s));
        QVERIFY(disturbed->data(Qt::AccessibleTextRole).toString().contains(u"repetitions spread by 86 %"_s));

        // The status line and the report follow the run chosen.
        disturbed->setSelected(true);
        // The stored reason says "(bound 25 %)" and the window "(the bound is 25 %)": the stored
        // text is put into the user's wording when it is shown, not when it is kept.
        QVERIFY2(f.ui()->LabelStatus->text().contains(
                     u"Disturbed: the memory copy: its 10 repetitions spread by 86 % (the bound is 25 %)"_s),
                 qPrintable(f.ui()->LabelStatus->text()));
        QVERIFY(!f.ui()->LabelQuality->isHidden());
        QVERIFY(
            f.ui()->LabelQuality->text().contains(u"L1: With 2 threads slower than with 1 thread (read)"_s));
        QTableWidget *levels = f.ui()->TableLevels;
        // Row 1 is L1 with all threads, the one that cannot be right; row 0, the single thread it
        // is measured against, stays unmarked.
        QVERIFY(levels->item(1, 0)->text().startsWith(u"\u26a0"_s));
        QVERIFY(levels->item(1, 0)->toolTip().contains(u"slower than with 1 thread (read)"_s));
        QVERIFY(!levels->item(0, 0)->text().startsWith(u"\u26a0"_s));
        // The write figure past the bound: marked, its spread in the tool tip and for a reader.
        QTableWidgetItem *write = levels->item(0, 4);
        // A figure past the bound shows the sign in place of its spread, so the number has to be
        // found in the tool tip and in the text for screen readers.
        QCOMPARE(write->text(), QLocale().toString(95000.0, 'f', 0) + u" \u26a0"_s);
        QCOMPARE(write->toolTip(), u"Spread ± 86 %: past the 25 % bound, not to be trusted"_s);
        QVERIFY(write->data(Qt::AccessibleTextRole).toString().contains(u"MB/s, Spread ± 86 %"_s));
        // The first run is let go before the second is chosen; with both chosen the window would
        // show a comparison instead of the clean run alone.
        disturbed->setSelected(false);
        clean->setSelected(true);
        QVERIFY(!f.ui()->LabelStatus->text().contains(u"Disturbed"_s));
        QVERIFY(f.ui()->LabelQuality->isHidden());

        // Compared: the change in words, each column marked, from the older run to the newer.
        disturbed->setSelected(true);
        QTableWidget *compare = f.ui()->TableCompare;
        // The older run stands in column 2 and the newer in column 3, the direction in which the
        // change is counted.
        QVERIFY(compare->horizontalHeaderItem(3)->text().contains(u"disturbed"_s));
        QVERIFY(!compare->horizontalHeaderItem(2)->text().contains(u"disturbed"_s));
        QVERIFY(compare->horizontalHeaderItem(3)->toolTip().startsWith(u"Disturbed: "_s));
        const QString summary = f.ui()->LabelSummary->text();
        QVERIFY2(summary.startsWith(u"From "_s + clean->data(Qt::UserRole + 2).toString() + u" to "_s),
                 qPrintable(summary));
        // The altered read figure belongs to L1, so the memory's own line in the summary still
        // reads "no change".
        QVERIFY(summary.contains(u"Memory performance: no change"_s));
        QVERIFY(
            summary.contains(u"\u26a0 "_s + disturbed->data(Qt::UserRole + 2).toString() + u": Disturbed"_s));
        // L1 read with all threads: 351000 to 100000, far outside both spreads.
        const int l1AllRead = 1 + 6;
        // Row 0 stands before the figures and rows 1 to 6 are L1 with one thread, so row 7 is the
        // first figure of L1 with all threads.
        QCOMPARE(compare->item(l1AllRead, 0)->text(), u"L1, Read MB/s"_s);
        // (100000 - 351000) / 351000 is -71.5 %, shown as -72 %.
        QCOMPARE(compare->item(l1AllRead, 4)->text(), u"-72 % slower"_s);
        QVERIFY(compare->item(l1AllRead, 4)->toolTip().isEmpty());
        // Unchanged figures are within the spread, and greyed.
        QCOMPARE(compare->item(1, 4)->toolTip(), u"within the runs' spread"_s);
        // Both curves in the charts, each named.
        QCOMPARE(f.ui()->ChartBandwidth->series().size(), 2);
        QVERIFY(!f.ui()->ChartBandwidth->series()[1].name.isEmpty());
    }

    // Opened runs are listed, drawn and removed like kept ones, but they live in the window only.
    // The test therefore compares the history and the opened file with their earlier bytes after
    // each step that could have written to them.
    void reportsFromOtherMachinesAreOpenedBesideTheHistory()
    {
        Fixture f(u"good"_s);
        // An export of another machine (indented, as Export JSON writes it), a rack's history file
        // of two runs, and a file that is no report.
        const QString exported = f.folder.filePath(u"build-07.json"_s);
        QFile file(exported);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument::fromJson(fixtureLine({{"Intel(R) Xeon(R) Test CPU @ 2.00GHz", "AMD EPYC 7B13"},
                                                 {"16:05:03", "09:12:44"}}))
                .toJson(QJsonDocument::Indented));
        file.close();
        QVERIFY(QDir(f.folder.path()).mkdir(u"rack-3"_s));
        // The file has the usual history name, which would tell nothing about the machine, so the
        // list shows its folder's name, rack-3. The exported file is shown by its own name,
        // build-07.
        const QString rack = f.folder.filePath(u"rack-3/MemoryReports.jsonl"_s);
        QFile rackFile(rack);
        QVERIFY(rackFile.open(QIODevice::WriteOnly));
        rackFile.write(fixtureLine({{"16:05:03", "17:00:00"}}) + '\n' + disturbedLine() + "\nnot json\n");
        rackFile.close();
        const QString junk = f.folder.filePath(u"notes.txt"_s);
        QFile junkFile(junk);
        QVERIFY(junkFile.open(QIODevice::WriteOnly));
        junkFile.write("hello\n");
        junkFile.close();

        QString filter;
        // Replaces the dialog for choosing files and keeps the filter it was given, so that can be
        // checked too.
        f.window->chooseOpenFiles = [&](const QString &given) {
            filter = given;
            return QStringList{exported, rack, junk};
        };
        f.ui()->ButtonOpen->click();
        QVERIFY(filter.contains(u"*.json"_s));
        // One run from the export and two from the rack's file; the text file gives none. With the
        // window's own run the list has 4.
        QCOMPARE(f.window->opened().size(), 3);
        QCOMPARE(f.ui()->ListHistory->count(), 4);
        QCOMPARE(f.window->history().size(), 1);
        QCOMPARE(readFile(f.history), f.before);
        // The window's own run keeps item 0 although the rack's run of 17:00:00 is later: opened
        // runs follow the history and are not sorted into it.
        QVERIFY(f.ui()->ListHistory->item(1)->text().contains(u"[build-07]"_s));
        QVERIFY(f.ui()->ListHistory->item(2)->text().contains(u"[rack-3]"_s));
        QVERIFY(f.ui()->ListHistory->item(3)->text().contains(u"disturbed"_s));
        QVERIFY(f.ui()->ListHistory->item(1)->toolTip().startsWith(u"AMD EPYC 7B13\nOpened from build-07"_s));
        // What could not be read is named under the list.
        const QString notes = f.ui()->LabelHistoryNotes->text();
        QVERIFY2(notes.contains(u"rack-3: line 3: damaged"_s), qPrintable(notes));
        QVERIFY2(notes.contains(junk + u": line 1: damaged"_s), qPrintable(notes));
        // The runs just opened are chosen: three machines' curves overlaid.
        QCOMPARE(f.ui()->ListHistory->selectedItems().size(), 3);
        QCOMPARE(f.ui()->ChartBandwidth->series().size(), 3);
        QCOMPARE(f.ui()->ChartLatency->series().size(), 3);

        // Dropped on the window, the same file is listed once; a file of this machine's history
        // is not listed twice either.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(exported), QUrl::fromLocalFile(f.history)});
        // The event is sent straight to the window, with no drag before it. It only points to the
        // data, which therefore has to live until sendEvent() returns.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.window.get(), &drop);
        QCOMPARE(f.ui()->ListHistory->count(), 4);

        // Deleting an opened run takes it off the list, and leaves every file as it was.
        const QByteArray rackBefore = readFile(rack);
        f.ui()->ListHistory->clearSelection();
        // Item 2 is a run from the rack's file. After the Yes, two of the three opened runs are
        // left.
        f.ui()->ListHistory->item(2)->setSelected(true);
        ModalBoxes boxes;
        boxes.answerNext(u"Yes"_s);
        f.ui()->ButtonDelete->click();
        QCOMPARE(f.window->opened().size(), 2);
        QCOMPARE(readFile(rack), rackBefore);
        QCOMPARE(readFile(f.history), f.before);
    }

    // Five runs, a minute apart, are all chosen. The charts draw four curves and say so in a note,
    // while the table stays empty, as it compares exactly two runs.
    void moreThanFourRunsOverlayFour()
    {
        QList<QByteArray> lines;
        for (const QByteArray &time : {"16:05:03", "16:06:03", "16:07:03", "16:08:03", "16:09:03"})
            lines << fixtureLine({{"16:05:03", time}});
        Fixture f(u"good"_s, standIn(), lines);
        f.ui()->ListHistory->selectAll();
        QCOMPARE(f.ui()->ChartBandwidth->series().size(), 4);
        QVERIFY(!f.ui()->LabelChartsNote->isHidden());
        QCOMPARE(f.ui()->TableCompare->rowCount(), 0);
        QVERIFY(f.ui()->LabelSummary->text().startsWith(u"Choose two runs"_s));
    }

    // Follows the bar through its three states: busy while the caches are sought, then a
    // percentage with the time left, then full.
    void progressShowsPercentAndTimeLeft()
    {
        Fixture f(u"steps"_s);
        f.ui()->ButtonRun->click();
        QProgressBar *bar = f.ui()->ProgressBar;
        // Finding the caches: busy, not how far.
        QVERIFY(
            QTest::qWaitFor([&] { return f.ui()->LabelStatus->text() == u"Finding the caches"_s; }, 10000));
        // A maximum of 0 is how Qt's progress bar shows that it is busy without saying how far.
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return bar->text().contains(u"s left"_s); }, 2000));
        // The bar counts in tenths of a percent, so a value of 253 reads as 25 %. No event is
        // handled between the wait and this check, so text and value belong to the same moment.
        QVERIFY2(bar->text().startsWith(QLocale().toString(bar->value() / 10) + u" %"_s),
                 qPrintable(bar->text()));
        QCOMPARE(f.ui()->LabelStatus->text(), u"Measuring L1 with 1 thread"_s);
        // The clock moves the bar on between the tool's steps.
        const int reached = bar->value();
        QVERIFY(QTest::qWaitFor([&] { return bar->value() > reached; }, 3000));
        // Run is still disabled, so the click inside runToTheEnd() starts nothing and the report
        // already going is awaited.
        QVERIFY(f.runToTheEnd());
        QCOMPARE(bar->value(), bar->maximum());
    }

    void aFloodOfProgressEventsIsHeldToTheReportsBounds()
    {
        Fixture f(u"flood-events"_s);
        QSignalSpy levels(f.window->runner(), &ReportRunner::levelFinished);
        f.ui()->ButtonRun->click();
        // The tool has sent 2000 levels and 6000 points when it writes its note, and pauses.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(f.folder.filePath(u"pid"_s)); }, 20000));
        // The runner passes on all 2000 levels; the limit is kept where the window takes them in.
        // The table stops at 8 levels of 2 rows, and the curve at 4096 of the 6000 points sent.
        QVERIFY(QTest::qWaitFor([&] { return levels.size() == 2000; }, 20000));
        QCOMPARE(f.ui()->TableLevels->rowCount(), 2 * 8);
        QCOMPARE(f.ui()->ChartBandwidth->points().size(), 4096);
        // The finished report takes the place of what the events had filled in, so the counts fall
        // back to its own 8 rows and 49 points.
        QVERIFY(f.runToTheEnd());
        QCOMPARE(f.ui()->TableLevels->rowCount(), 8);
        QCOMPARE(f.ui()->ChartBandwidth->points().size(), 49);
    }

    // The two directions are tested in turn: work already going on holds Run back, and work that
    // begins during a report marks the report.
    void theProgramsOwnBenchmarkMakesARunDisturbed()
    {
        Fixture f(u"slow-good"_s);
        // While the benchmark runs, Run waits.
        f.window->setOwnWorkRunning(true);
        QVERIFY(!f.ui()->ButtonRun->isEnabled());
        QVERIFY(f.ui()->LabelStatus->text().contains(u"Run waits"_s));
        f.window->setOwnWorkRunning(false);
        QVERIFY(f.ui()->ButtonRun->isEnabled());
        // A benchmark that starts while the report measures leaves it disturbed, as it is kept.
        QSignalSpy measuring(f.window.get(), &MemoryReportWindow::measuringChanged);
        // Made after the Fixture's first reading, so the signal awaited below is the one that
        // follows the keeping of the new report.
        QSignalSpy read(f.window.get(), &MemoryReportWindow::historyRead);
        f.ui()->ButtonRun->click();
        QCOMPARE(measuring.size(), 1);
        // The work ends again at once. Even so short an overlap must mark the report, so the
        // window has to remember it until the tool is done.
        f.window->setOwnWorkRunning(true);
        f.window->setOwnWorkRunning(false);
        QVERIFY(QTest::qWaitFor([&] { return f.ui()->ButtonRun->isEnabled(); }, 20000));
        QCOMPARE(measuring.size(), 2);
        QVERIFY(read.wait(10000));
        const MemoryReport kept = loadHistory(f.history).runs.last().report;
        QVERIFY(kept.disturbed);
        // The file gets the fixed text of ownWorkReason(), and the status line shows it in the
        // user's wording.
        QCOMPARE(kept.disturbedReason, ownWorkReason());
        QVERIFY(f.ui()->LabelStatus->text().contains(
            u"Disturbed: this program's own benchmark ran while the report measured"_s));
        QVERIFY(f.ui()->ListHistory->item(0)->text().contains(u"disturbed"_s));
    }

    void theMainWindowAsksBeforeDisturbingAReport_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("keeps the report") << u"No"_s;
        QTest::newRow("stops the report") << u"Yes"_s;
    }
    // Starts a report that goes on measuring, then asks the main window for the bandwidth check.
    // No must leave the report running and start nothing; Yes must stop it and let the check
    // begin.
    void theMainWindowAsksBeforeDisturbingAReport()
    {
        QFETCH(QString, answer);
        FakePlatform fake;
        TAppForm form;
        // There is no Fixture here to set the mode, so the test sets it before Run starts the
        // tool.
        qputenv("QUORVANE_FAKE_REPORT", "slow");
        QTemporaryDir folder;
        qputenv("QUORVANE_FAKE_PID_FILE", folder.filePath(u"pid"_s).toUtf8());
        // The window the File menu opens, with the stand-in for the tool.
        auto *window = new MemoryReportWindow(standIn(), folder.filePath(u"MemoryReports.jsonl"_s), &form);
        // The window deletes itself when it is closed, so it is made with new and must not be used
        // after close().
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->ui()->ButtonRun->click();
        QVERIFY(window->isMeasuring());

        ModalBoxes boxes;
        boxes.answerNext(answer);
        form.ui()->CheckMemoryBandwidth1->trigger();
        QCOMPARE(
            boxes.last().text,
            u"The memory report is measuring; measuring anything else now would disturb both. Stop the report?"_s);
        const bool stop = answer == u"Yes"_s;
        QCOMPARE(window->isMeasuring(), !stop);
        // The fake platform records a command instead of running it: one after Yes, none after No.
        QCOMPARE(fake.consoleCommands.size(), stop ? 1u : 0u);
        if (!stop) {
            // The benchmark button has to ask as well. After the No it is still enabled, so no
            // benchmark was started.
            boxes.answerNext(u"No"_s);
            form.ui()->ButtonTest->click();
            QVERIFY(form.ui()->ButtonTest->isEnabled());
            QVERIFY(window->isMeasuring());
        }
        window->close();
    }

    void theWindowIsAWindowToScreenReaders()
    {
        Fixture f(u"good"_s);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(f.window.get());
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), u"Memory Report"_s);
        f.ui()->ListHistory->item(0)->setSelected(true);
        const QString description = f.ui()->ChartBandwidth->accessibleDescription();
        QVERIFY2(description.startsWith(u"Read bandwidth against working-set size. 4 KiB: "_s +
                                        QLocale().toString(180000.0, 'f', 0) + u" MB/s"_s),
                 qPrintable(description));
        QVERIFY(f.ui()->ChartLatency->accessibleDescription().contains(u"256 MiB: 95.0 ns"_s));
        // Esc closes it.
        QTest::keyClick(f.ui()->ListHistory, Qt::Key_Escape);
        // The key went to the list and not to the window, so this also shows that the list lets
        // Esc through to it.
        QVERIFY(!f.window->isVisible());
    }

    // Exports from a dark desktop must come out on white and name the run they show, while the
    // charts on the screen stay dark and readable.
    void exportedChartsAreLightWithTheirRun()
    {
        Fixture f(u"good"_s, standIn(), {disturbedLine()});
        // A dark desktop.
        QPalette dark = f.window->palette();
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
        f.window->setPalette(dark);
        f.ui()->ListHistory->item(0)->setSelected(true);
        QByteArray png, svg;
        // Here the proposed name is used as it is, so the files can only be found below if the
        // name was built from 16:05:28, this run's time.
        f.window->chooseSaveFile = [&](const QString &name, const QString &) {
            return f.folder.filePath(name);
        };
        f.ui()->ButtonSavePng->click();
        f.ui()->ButtonSaveSvg->click();
        const QImage image(f.folder.filePath(u"memory-report-2026-12-17-160528.png"_s));
        // One pixel near the top left corner and one in the middle just above the lower edge: the
        // ground has to be white around the charts too. A file that was not written gives an empty
        // image, and the comparison fails.
        QCOMPARE(image.pixelColor(4, 4), QColor(Qt::white));
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 6), QColor(Qt::white));
        svg = readFile(f.folder.filePath(u"memory-report-2026-12-17-160528.svg"_s));
        QVERIFY(svg.contains("Intel(R) Xeon(R) Test CPU @ 2.00GHz, 2 threads"));
        QVERIFY(svg.contains("disturbed"));
        // The date is written in the locale's short form, so the expected text is made in the same
        // way and not spelled out.
        QVERIFY(svg.contains(
            QLocale().toString(parseMemoryReport(disturbedLine()).date, QLocale::ShortFormat).toUtf8()));
        QVERIFY(svg.contains("<desc>Read bandwidth against working-set size. 4 KiB"));
        // On the dark desktop the curves keep their contrast to the plot.
        const QColor plot = f.ui()->ChartBandwidth->palette().color(QPalette::Base);
        QVERIFY(contrastRatio(seriesColour(0, plot), plot) >= GraphicContrast);
    }

    void menusHaveAccessKeysAndTheFieldIgnoresThem()
    {
        FakePlatform fake;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        QCOMPARE(ui->File1->title(), u"&File"_s);
        QCOMPARE(ui->Settings1->title(), u"&Settings"_s);
        QCOMPARE(ui->Help1->title(), u"&Help"_s);
        QCOMPARE(ui->MemoryReport1->text(), u"Memory Report..."_s);
        // Here the bandwidth check needs no rights: no shield on it.
        QVERIFY(ui->CheckMemoryBandwidth1->icon().isNull());
        ui->SpinEdit1->setText(u"2"_s);
        // A letter pressed with Alt belongs to the menus, so neither key may leave a character in
        // the field, whether or not a menu answers to it.
        QTest::keyClick(ui->SpinEdit1, Qt::Key_X, Qt::AltModifier);
        QTest::keyClick(ui->SpinEdit1, Qt::Key_F, Qt::AltModifier);
        QCOMPARE(ui->SpinEdit1->text(), u"2"_s);
    }

    void theShieldStaysWhereRightsAreNeeded()
    {
        FakePlatform fake;
        // Set before the form is built, as the check below looks at the icon the form has from its
        // start.
        fake.needsElevation = true;
        TAppForm form;
        QVERIFY(!form.ui()->CheckMemoryBandwidth1->icon().isNull());
    }

    void theRealTool()
    {
        const QString tool =
            builtProgramFolder() + u'/' + QString::fromStdString(platform::programFileName("memassess"));
        QProcess probe;
        // A trial run with a small size finds out whether the built tool prints a report the
        // program can read. If it cannot be run, the test fails; if it only lacks the schema
        // number, the test is skipped.
        probe.start(tool, {u"mem"_s, u"--json"_s, u"--memory-size"_s, u"64"_s});
        QVERIFY(probe.waitForFinished(60000));
        if (!probe.readAllStandardOutput().contains("\"schema_version\""))
            QSKIP("the built memassess does not yet print schema_version; its report cannot be read yet");
        Fixture f(u"good"_s, tool);
        QVERIFY(f.runToTheEnd(120000));
        QVERIFY2(f.ui()->LabelStatus->text().startsWith(u"Finished"_s),
                 qPrintable(f.ui()->LabelStatus->text()));
        // Figures and cache levels differ from machine to machine, so only lower bounds are
        // checked.
        QVERIFY(f.ui()->TableLevels->rowCount() >= 2);
        QVERIFY(!f.ui()->ChartBandwidth->points().isEmpty());
        // The latency under load, from the others idle (at zero) up, where there are others.
        const QList<QPointF> &loaded = f.ui()->ChartLoaded->points();
        // With a single processor there are no other threads to make a load, and the chart may
        // stay empty.
        if (QThread::idealThreadCount() > 1) {
            QVERIFY(loaded.size() >= 2);
            QCOMPARE(loaded.front().x(), 0.0);
            QVERIFY(loaded.back().x() > 0);
        }
        QCOMPARE(loadHistory(f.history).runs.size(), 2);
    }
};

// Makes the QApplication that the windows need and then runs the test class.
QTEST_MAIN(ReportWindowTest)
#include "reportwindow_test.moc"
