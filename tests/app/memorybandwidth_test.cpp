// "Check Memory Bandwidth" in the main window: scripted assessment output through the platform test
// double, the elevation branch, and one run of the real assessment program.
#include "app/main.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "support/modalboxes.h"
#include "ui_main.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using Runs = QList<QStringList>; // the pieces each run hands to the control; an empty run fails to start

namespace {

// Output shaped like the assessment program's.
QStringList assessmentOutput(const QString &figure)
{
    // The pieces break in the middle of the word "Copy", and the figure ends the second piece with
    // its newline only in the third. The control therefore has to join pieces as they are and add
    // no line breaks of its own.
    return {QStringLiteral("Memory assessment\n> Workers: 2\n> Buffers: 2 x 64 MiB\n> Cop"),
            QStringLiteral("y: AVX2\n> Timing\n> Memory Performance     ") + figure,
            QStringLiteral("\n> Run time: 1.00 s\n")};
}

// The same, from a run that found itself disturbed: the line comes after the figure.
QStringList disturbedOutput(const QString &figure)
{
    // The last piece already starts with the newline that ends the figure's line. With the new
    // text put before it, that newline ends the "> Disturbed" line instead, and the prepended one
    // ends the figure's line.
    QStringList pieces = assessmentOutput(figure);
    pieces.last().prepend(QStringLiteral("\n> Disturbed: the repetitions of a figure spread by 40 %"));
    return pieces;
}

// The double, but running console commands for real.
class RealConsolePlatform : public FakePlatform
{
public:
    // Goes straight to the native platform, so the canned consoleOutput and consoleStarts play no
    // part here. The command is noted first, before the real run blocks.
    bool runConsoleCommand(const std::string &command, const std::string &workingFolder,
                           const platform::OutputSink &sink) override
    {
        consoleCommands.push_back(command);
        return m_native->runConsoleCommand(command, workingFolder, sink);
    }

private:
    std::unique_ptr<platform::Platform> m_native = platform::createNative();
};

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once for each
// row there. Each row gets its own double and form, so text gathered in the control never carries
// over between rows.
class MemoryBandwidthTest : public QObject
{
    Q_OBJECT

private slots:
    void figureFromEveryRunSoFar_data()
    {
        QTest::addColumn<Runs>("runs");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("one run") << Runs{assessmentOutput(QStringLiteral("20474.59 MB/s"))}
                                 << QStringLiteral("20474.59 MB/s") << true;
        // The output has "mb/s" but the label must read "MB/s", so the unit is normalised and not
        // copied.
        QTest::newRow("lower-case unit") << Runs{assessmentOutput(QStringLiteral("20474.59 mb/s"))}
                                         << QStringLiteral("20474.59 MB/s") << true;
        // Both figures are in the control after the second run; the last one, 200.00, must win
        // over 100.00.
        QTest::newRow("second run decides") << Runs{assessmentOutput(QStringLiteral("100.00 MB/s")),
                                                    assessmentOutput(QStringLiteral("200.00 MB/s"))}
                                            << QStringLiteral("200.00 MB/s") << true;
        // The empty list makes the second run fail to start. It adds no text, so the figure found
        // is still the 100.00 of the first run.
        QTest::newRow("failed start finds the earlier figure again")
            << Runs{assessmentOutput(QStringLiteral("100.00 MB/s")), QStringList{}}
            << QStringLiteral("100.00 MB/s") << true;
        QTest::newRow("failed start, nothing before")
            << Runs{QStringList{}} << QStringLiteral("Not tested") << false;
        // Here the program starts and prints an error only, which must end in the same disabled
        // label as a failed start.
        QTest::newRow("output without a figure")
            << Runs{QStringList{QStringLiteral("memassess: cannot allocate 64 MiB\n")}}
            << QStringLiteral("Not tested") << false;
    }
    void figureFromEveryRunSoFar()
    {
        QFETCH(Runs, runs);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        FakePlatform fake;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        QString everything;
        for (const QStringList &run : runs) {
            fake.consoleStarts = !run.isEmpty();
            // Without this the second run would replay the first run's pieces as well, and the
            // comparison with the gathered text would fail.
            fake.consoleOutput.clear();
            for (const QString &piece : run) {
                fake.consoleOutput.push_back(piece.toStdString());
                everything += piece;
            }
            ui->CheckMemoryBandwidth1->trigger();
            // Checked after each run, including one that fails to start: a wait cursor left on the
            // override stack would stay for the whole application.
            QVERIFY(!QGuiApplication::overrideCursor());
        }
        QCOMPARE(ui->Label15->text(), label);
        QCOMPARE(ui->Label15->isEnabled(), enabled);
        // Every run's output stays in the control.
        QCOMPARE(ui->MemoCMD->toPlainText(), everything);
        // A failed start counts too: the row with 100.00 MB/s and an empty run expects two
        // commands.
        QCOMPARE(fake.consoleCommands.size(), std::size_t(runs.size()));
        for (std::size_t i = 0; i < fake.consoleCommands.size(); ++i) {
            QCOMPARE(fake.consoleCommands[i], fake.assessment);
            // In the system's own spelling: backslashes on Windows.
            QCOMPARE(fake.consoleFolders[i],
                     QDir::toNativeSeparators(builtProgramFolder() + u'/').toStdString());
        }
    }

    void disturbedRunGetsANote_data()
    {
        QTest::addColumn<Runs>("runs");
        QTest::addColumn<bool>("note");
        const QString figure = QStringLiteral("100.00 MB/s");
        QTest::newRow("quiet run") << Runs{assessmentOutput(figure)} << false;
        QTest::newRow("disturbed run") << Runs{disturbedOutput(figure)} << true;
        QTest::newRow("disturbed, then a quiet run")
            << Runs{disturbedOutput(figure), assessmentOutput(figure)} << false;
        QTest::newRow("quiet, then a disturbed run")
            << Runs{assessmentOutput(figure), disturbedOutput(figure)} << true;
        // The figure shown is still the disturbed run's, and so is the note.
        QTest::newRow("disturbed run, then a failed start")
            << Runs{disturbedOutput(figure), QStringList{}} << true;
        // The note belongs to a figure, so this line alone must not show it. The single piece also
        // keeps this row out of the closing check for 100.00 MB/s.
        QTest::newRow("disturbed line without a figure")
            << Runs{QStringList{QStringLiteral("> Disturbed: busy\n")}} << false;
    }
    void disturbedRunGetsANote()
    {
        QFETCH(Runs, runs);
        QFETCH(bool, note);
        FakePlatform fake;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        // isVisible() is true only when all parents are shown too, so without this the rows that
        // expect a note would fail.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const QStringList &run : runs) {
            fake.consoleStarts = !run.isEmpty();
            fake.consoleOutput.clear();
            for (const QString &piece : run)
                fake.consoleOutput.push_back(piece.toStdString());
            ui->CheckMemoryBandwidth1->trigger();
        }
        QCOMPARE(ui->LabelBandwidthNote->isVisible(), note);
        if (note) {
            QCOMPARE(ui->LabelBandwidthNote->text(), QStringLiteral("Disturbed run: check again"));
            // Inside the result box, under the figure, clear of the share buttons.
            QCOMPARE(ui->LabelBandwidthNote->parentWidget(), ui->GroupBox1);
            // A widget's geometry is in its parent's coordinates, so this comparison rests on the
            // parent check just before it.
            QVERIFY(ui->GroupBox1->rect().contains(ui->LabelBandwidthNote->geometry()));
            QVERIFY(!ui->LabelBandwidthNote->geometry().intersects(ui->ButtonShare->geometry()));
        }
        // The figure line itself is unchanged, as export and sharing read it.
        if (runs.first().size() > 1)
            QCOMPARE(ui->Label15->text(), QStringLiteral("100.00 MB/s"));
    }

    void withoutRightsOffersTheElevatedRestart_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }
    void withoutRightsOffersTheElevatedRestart()
    {
        QFETCH(bool, confirm);
        FakePlatform fake;
        fake.needsElevation = true;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        ModalBoxes boxes;
        // Set before the trigger, because the question is modal and the trigger does not return
        // until it is answered.
        boxes.answerNext(confirm ? ModalBoxes::Return : ModalBoxes::Escape);
        // Queued so that it runs inside exec() below; an exit() called before the loop starts
        // would have no effect. Declining leaves the program running, so the test ends the loop
        // itself with 42.
        QTimer::singleShot(0, &form, [&] {
            ui->CheckMemoryBandwidth1->trigger();
            if (!confirm)
                QCoreApplication::exit(42);
        });
        // Ends a loop that nothing else ended; 99 matches neither expected code, so the test fails
        // instead of hanging.
        QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
        const int code = QCoreApplication::exec();

        QCOMPARE(boxes.last().text, QStringLiteral("Restart Application with Administrator Privileges?"));
        QCOMPARE(ui->Label15->text(), QStringLiteral("Requires admin rights"));
        QVERIFY(!ui->Label15->isEnabled());
        QVERIFY(fake.consoleCommands.empty());
        QCOMPARE(fake.elevated.size(), confirm ? 1u : 0u);
        // After a confirmed restart the test does not end the loop, so 0 shows that the program
        // did.
        QCOMPARE(code, confirm ? 0 : 42);
    }

    void realAssessmentShowsAFigure()
    {
#ifdef Q_OS_WIN
        QSKIP("the assessment tool of this test is the Linux one; Windows runs winsat (see tests/install)");
#endif
        RealConsolePlatform real;
        // The single quotes keep a build folder with spaces in its name together as one word of
        // the command.
        real.assessment = "'" + (builtProgramFolder() + QStringLiteral("/memassess")).toStdString() + "' mem";
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        ui->CheckMemoryBandwidth1->trigger();
        // The anchors allow nothing around the figure: "20474.59 MB/s" passes, "Not tested" does
        // not. On failure the message is the program's whole output.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d MB/s$")).match(ui->Label15->text()).hasMatch(),
            qPrintable(ui->MemoCMD->toPlainText()));
        QVERIFY(ui->Label15->isEnabled());
    }
};

QTEST_MAIN(MemoryBandwidthTest)
#include "memorybandwidth_test.moc"
