// The main window, created with the platform test double.
#include "app/main.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "support/modalboxes.h"
#include "ui_main.h"
#include "update/updateswitch.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// The path of the built program, which carries the real version record.
QStringList visibleTexts(const QMenu *menu)
{
    // Asks the action's own visible flag, which is set without the menu being open, and keeps the
    // menu's order. Separators appear as "-", so a separator left behind by a hidden item shows in
    // the comparison.
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

} // namespace

// The tests create the FakePlatform, set its answers and then create the form. This order matters:
// the form queries the platform while it is being constructed, so an answer set afterwards would
// come too late for the creation steps. The form is destroyed first, while the fake still exists.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // These are globals which creating a form fills, and they outlive it. Without the reset,
    // unreadableVersionRecordStillOpensTheWindow() would find the title of an earlier test where
    // it expects none. RepeatCount is not among them; menusStartAsDesigned() sets it back to 2
    // itself.
    void init()
    {
        AppCompany.clear();
        AppProduct.clear();
        AppTitle.clear();
        AppVersion.clear();
        DataFolder.clear();
        AvailableGB = 0;
    }

    void controlsAreNamedForScreenReaders_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("block-size field") << "SpinEdit1"
                                          << "Block Size (GB):";
        QTest::newRow("split button") << "ButtonTest"
                                      << "Run Benchmark";
        QTest::newRow("export") << "ButtonShare"
                                << "Export";
        QTest::newRow("share on X") << "ButtonTwitter"
                                    << "Share on X";
        QTest::newRow("share on Facebook") << "ButtonFacebook"
                                           << "Share on Facebook";
    }
    void controlsAreNamedForScreenReaders()
    {
        // Unnamed, Qt would fall back to the group box's title "WRITE + READ".
        QFETCH(QString, control);
        QFETCH(QString, name);
        FakePlatform fake;
        TAppForm form;
        // The lookup goes by object name, so renaming a control in the form breaks its row here
        // and not the build.
        QWidget *widget = form.findChild<QWidget *>(control);
        QVERIFY(widget);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // The spin field has more to check than its name: the label must point to it as its buddy,
        // and a screen reader must get its value and upper limit.
        if (control == u"SpinEdit1") {
            QCOMPARE(form.ui()->Label3->buddy(), widget);
            QVERIFY(accessible->valueInterface());
            QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 1);
            QCOMPARE(accessible->valueInterface()->maximumValue().toInt(), 99999);
            // Set through the control, the value must also arrive at the accessible interface that
            // was obtained before the change.
            form.ui()->SpinEdit1->setIntegerValue(7);
            QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 7);
        }
    }

    void ratingWordIsReadableOnADarkPalette()
    {
        // White text of a dark palette on the bar's light colours would be unreadable.
        FakePlatform fake;
        TAppForm form;
        QPalette dark = form.palette();
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        // A form's palette passes down to the child widgets that do not set their own colour, so
        // without a colour of its own the rating label would now have white text.
        form.setPalette(dark);
        // Calculating the rating is the step after which the label must have its black text, so it
        // has to follow the change of palette.
        form.SonucRenkHesapla(2955);
        QCOMPARE(form.ui()->LabelPercent->palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void captionAndIdentityComeFromTheProgramFile()
    {
        FakePlatform fake;
        TAppForm form;
        // The title is the company and the product name joined with " - ". Both come from the
        // record in the built program's file, as does the major.minor version.
        QCOMPARE(form.windowTitle(), QStringLiteral("DRELLIN - Quorvane"));
        QCOMPARE(AppTitle, QStringLiteral("DRELLIN - Quorvane"));
        QCOMPARE(AppVersion, QStringLiteral("1.6"));
    }

    void fileMenuFollowsTheUsersRights_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("fileMenu");
        QTest::newRow("user") << false
                              << QStringList{QStringLiteral("Memory Report..."),
                                             QStringLiteral("Run as Administrator"), QStringLiteral("-"),
                                             QStringLiteral("Exit")};
        // Someone who already has the rights needs no elevation item. Its separator must go with
        // it, or the menu would start a group with nothing before Exit.
        QTest::newRow("administrator")
            << true << QStringList{QStringLiteral("Memory Report..."), QStringLiteral("Exit")};
    }
    void fileMenuFollowsTheUsersRights()
    {
        QFETCH(bool, admin);
        QFETCH(QStringList, fileMenu);
        FakePlatform fake;
        // Has to be set before the form exists, since the menu is arranged during creation.
        fake.admin = admin;
        TAppForm form;
        QCOMPARE(visibleTexts(form.ui()->File1), fileMenu);
    }

    void menusStartAsDesigned()
    {
        FakePlatform fake;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        QVERIFY(ui->N21->isChecked());
        for (QAction *other : {ui->N11, ui->N41, ui->N81, ui->N161})
            QVERIFY(!other->isChecked());
        // RepeatCount must agree with the checked item as soon as the form exists, before anyone
        // has used the menu.
        QCOMPARE(RepeatCount.load(), 2);
        QVERIFY(!ui->Language1->isVisible());
        // The item starts checked but cannot be used yet, directly after creation.
        QVERIFY(ui->UpdateNotifications1->isChecked());
        QVERIFY(!ui->UpdateNotifications1->isEnabled());
        QCOMPARE(ui->Help2->shortcut(), QKeySequence(Qt::Key_F1));
        // Position 2 is the update item and position 3 the separator after it. The remove(2, 2)
        // below takes out both and leaves Online Help, one separator, Feedback and About.
        QStringList help{QStringLiteral("Online Help"),          QStringLiteral("-"),
                         QStringLiteral("Update Notifications"), QStringLiteral("-"),
                         QStringLiteral("Send &Feedback..."),    QStringLiteral("&About...")};
        // A build without the update check leaves out its item and separator.
        if (!updateCheckBuiltIn())
            help.remove(2, 2);
        QCOMPARE(visibleTexts(ui->Help1), help);
        // value(0) gives null for an empty menu, so the comparison fails in that case instead of
        // reading past the end.
        QCOMPARE(ui->ButtonTest->menu()->actions().value(0), ui->CheckMemoryBandwidth1);

        // The repeat items form one radio group that sets the pass count.
        ui->N81->trigger();
        QVERIFY(ui->N81->isChecked());
        QVERIFY(!ui->N21->isChecked());
        QCOMPARE(RepeatCount.load(), 8);
        // Checks the way back and also leaves the global at its starting value for the tests that
        // follow.
        ui->N21->trigger();
        QCOMPARE(RepeatCount.load(), 2);
    }

    void resultAreaStartsUntested()
    {
        FakePlatform fake;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        for (QLabel *label : {ui->Label6, ui->Label7, ui->Label11, ui->Label13, ui->Label15}) {
            QCOMPARE(label->text(), QStringLiteral("Not tested"));
            QVERIFY(!label->isEnabled());
        }
        // Children of a window that is not shown are invisible in any case, so the checks for
        // hidden controls mean something only once the window is really on the screen.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The casts give the list one element type; the controls are of different classes, from
        // which the compiler could not deduce one.
        for (QWidget *hidden :
             {static_cast<QWidget *>(ui->ButtonShare), static_cast<QWidget *>(ui->ButtonTwitter),
              static_cast<QWidget *>(ui->ButtonFacebook), static_cast<QWidget *>(ui->MemoCMD),
              static_cast<QWidget *>(ui->Panel5)})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        QCOMPARE(form.centralWidget()->size(), QSize(485, 334));
        // Together with the size above this gives an even margin: 485 - (3 + 479) = 3 at the right
        // and 334 - (63 + 268) = 3 at the bottom, the same as the 3 at the left.
        QCOMPARE(ui->GroupBox1->geometry(), QRect(3, 63, 479, 268));
        // The rating bar's picture is made in one of the last creation steps. The language file
        // test uses its absence as the sign that this step was skipped.
        QVERIFY(ui->Image1->pixmap().size() == QSize(500, 100));
    }

    void keyboardOrderFollowsTheControls()
    {
        FakePlatform fake;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        const QList<QWidget *> order = {ui->SpinEdit1,     ui->ButtonTest,     ui->ButtonShare,
                                        ui->ButtonTwitter, ui->ButtonFacebook, ui->MemoCMD};
        // Walk the focus chain from the spin field and note the group's controls as they come.
        QList<QWidget *> seen;
        QWidget *w = ui->SpinEdit1;
        // The focus chain is a ring, so the walk would not end by itself if one of the controls
        // were missing; 200 steps is the limit. Other widgets on the way are passed over.
        for (int steps = 0; steps < 200 && seen.size() < order.size(); ++steps, w = w->nextInFocusChain()) {
            if (order.contains(w) && !seen.contains(w))
                seen << w;
        }
        // Compares order and completeness at once: a control that was not met leaves `seen`
        // shorter than `order`.
        QCOMPARE(seen, order);
    }

    void memoryLabelsFollowTheTimer()
    {
        FakePlatform fake;
        TAppForm form;
        Ui::TAppForm *ui = form.ui();
        // Before the first tick the labels still show the text they were designed with and no
        // reading has been stored. The event loop has not run since the form was created, so the
        // timer cannot have fired.
        QCOMPARE(ui->Label9->text(), QStringLiteral("1 GB"));
        QCOMPARE(ui->Label2->text(), QStringLiteral("1 GB"));
        QCOMPARE(AvailableGB, 0.0);
        QCOMPARE(form.TimerRAM->interval(), 100);
        QVERIFY(form.TimerRAM->isActive());

        // The labels are formatted by locale. The C locale fixes the decimal point, or a system
        // set to German could show 7,75 GB.
        QLocale::setDefault(QLocale::c());
        // Calls the handler directly, so the figures can be checked without waiting for the timer.
        form.TimerRAMTimer();
        QCOMPARE(ui->Label9->text(), QStringLiteral("16.00 GB"));
        QCOMPARE(ui->Label2->text(), QStringLiteral("7.75 GB"));
        QCOMPARE(AvailableGB, 7.75);

        // A failed reading shows "Error" and keeps the last available figure.
        fake.memoryOk = false;
        // The label and the global part ways here: the user sees "Error", while AvailableGB stays
        // at 7.75.
        form.TimerRAMTimer();
        QCOMPARE(ui->Label9->text(), QStringLiteral("Error"));
        QCOMPARE(ui->Label2->text(), QStringLiteral("Error"));
        QCOMPARE(AvailableGB, 7.75);

        // The timer itself drives the refresh.
        fake.memoryOk = true;
        // 4294967296 bytes are 4 times 1073741824, so the label must read 4.00 GB.
        fake.memory.availPhys = 4294967296ull;
        // Runs the event loop while it waits, which lets the 100 ms timer fire; 2000 ms leaves
        // room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(ui->Label2->text(), QStringLiteral("4.00 GB"), 2000);
    }

    void dataFolderIsTheProgramFolderWhenWritable()
    {
        QTemporaryDir programFolder;
        FakePlatform fake;
        // Offers a user folder as well, so that the result shows a choice: with a writable program
        // folder this one must not be taken.
        fake.appData = (programFolder.path() + QStringLiteral("/appdata")).toStdString();
        // The probe of the built program's own folder: writable in the build tree.
        TAppForm form;
        // In the system's own spelling, as every path the program hands on.
        QCOMPARE(DataFolder, QDir::toNativeSeparators(qEnvironmentVariable("QUORVANE_PROGRAM_DIR") + u'/'));
        // The write probe must clean up after itself.
        QVERIFY(!QFile::exists(DataFolder + QStringLiteral("chk.tmp")));
        // The folder is probed exactly once, and its path is handed over without the closing
        // separator that DataFolder carries.
        QCOMPARE(fake.probedFolders,
                 std::vector<std::string>{
                     QDir::toNativeSeparators(qEnvironmentVariable("QUORVANE_PROGRAM_DIR")).toStdString()});
    }

    void dataFolderFallsBackToTheUsersFolder_data()
    {
        QTest::addColumn<bool>("leftoverProbe");
        QTest::addColumn<bool>("freshAccount");
        QTest::addColumn<bool>("shared");
        QTest::newRow("program folder not writable") << false << false << false;
        QTest::newRow("leftover chk.tmp in the program folder") << true << false << false;
        // A fresh account has no XDG data folder yet: every level is made.
        QTest::newRow("no data folder yet") << false << true << false;
        // Root, or an elevated copy, may write into an installation's folder: it is not probed.
        QTest::newRow("an installation's folder the user may write") << false << false << true;
    }
    void dataFolderFallsBackToTheUsersFolder()
    {
        QFETCH(bool, leftoverProbe);
        QFETCH(bool, freshAccount);
        QFETCH(bool, shared);
        QTemporaryDir root;
        // A copy of the program in a folder of our own, so that its probe can be made to fail.
        const QString programFolder = root.path() + QStringLiteral("/program");
        QVERIFY(QDir().mkpath(programFolder));
        // The copy brings the version record with it, from which the expected DRELLIN/Quorvane
        // subfolder is made.
        QVERIFY(QFile::copy(builtProgram(), programFolder + QStringLiteral("/quorvane")));
        FakePlatform fake;
        fake.program = (programFolder + QStringLiteral("/quorvane")).toStdString();
        const QString appData =
            root.path() + (freshAccount ? QStringLiteral("/home/.local/share") : QStringLiteral("/appdata"));
        fake.appData = appData.toStdString();
        if (!freshAccount)
            QVERIFY(QDir().mkpath(appData));
        // Three ways to the same fallback: a chk.tmp that is already there, a folder marked as an
        // installation's, and a probe that says the folder is not writable. The form must end up
        // in the user's folder in all of them.
        if (leftoverProbe) {
            QFile leftover(programFolder + QStringLiteral("/chk.tmp"));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        } else if (shared) {
            fake.sharedAnswer = 1;
        } else {
            fake.writableAnswer = 0;
        }
        TAppForm form;
        const QString expected = appData + QStringLiteral("/DRELLIN/Quorvane/");
        QCOMPARE(DataFolder, QDir::toNativeSeparators(expected));
        // It is not enough to name the folder; the form must have created it, along with the
        // missing levels above it in the row for a fresh account.
        QVERIFY(QFileInfo(expected).isDir());
        if (shared)
            QCOMPARE(fake.probedFolders, std::vector<std::string>{});
        // The form may remove a probe file of its own, but not one that it found there.
        if (leftoverProbe)
            QVERIFY(QFile::exists(programFolder + QStringLiteral("/chk.tmp")));
    }

    void unreadableVersionRecordStillOpensTheWindow()
    {
        QTemporaryDir root;
        const QString plain = root.path() + QStringLiteral("/quorvane");
        {
            // The inner block closes the file, so its text is on disk before the form reads it.
            QFile file(plain);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a program");
        }
        FakePlatform fake;
        fake.program = plain.toStdString();
        // For an administrator a complete creation would hide the elevation item. Found visible at
        // the end, it shows that the later steps did not run.
        fake.admin = true;
        // The standard error box appears during creation; the test answers it.
        ModalBoxes boxes;
        // The box is modal and opens inside this constructor, so whatever answers it must exist
        // before; otherwise the test would hang here.
        TAppForm form;
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.last().objectName, QStringLiteral("StandardErrorBox"));
        QVERIFY(!boxes.last().text.isEmpty());
        // The title, the caption and the data folder all stay empty, because the record is read
        // before any of them is set.
        QCOMPARE(form.windowTitle(), QString());
        QCOMPARE(AppTitle, QString());
        QCOMPARE(DataFolder, QString());
        // The later creation steps were skipped: the administrator still sees the elevation item.
        QVERIFY(form.ui()->RunasAdministrator1->isVisible());
    }

    void unreadableLanguageFileIsReportedAndTheWindowOpens_data()
    {
        QTest::addColumn<QString>("kind"); // what stands in the language file's place
#ifndef Q_OS_WIN
        // Linux's files that cannot be read whole: /proc's memory file, a named pipe.
        QTest::newRow("read error") << QStringLiteral("read error");
        QTest::newRow("pipe") << QStringLiteral("pipe");
#endif
        QTest::newRow("over the size limit") << QStringLiteral("too large");
    }
    void unreadableLanguageFileIsReportedAndTheWindowOpens()
    {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString programFolder = root.path() + QStringLiteral("/program");
        QVERIFY(QDir().mkpath(programFolder + QStringLiteral("/Languages")));
        QVERIFY(QFile::copy(builtProgram(), programFolder + QStringLiteral("/quorvane")));
        {
            QFile codes(programFolder + QStringLiteral("/Languages/LanguageCodes.csv"));
            QVERIFY(codes.open(QIODevice::WriteOnly));
            // Maps language 1031, which is German, to its file. The fake platform reports the same
            // number below, which makes the form look for exactly this file.
            codes.write("1031,German.lang.txt\r\n");
        }
        const QString german = programFolder + QStringLiteral("/Languages/German.lang.txt");
#ifndef Q_OS_WIN
        if (kind == u"read error") {
            // Reading this file's first page fails even for root.
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), german));
        } else if (kind == u"pipe") {
            // Opening a pipe for reading normally waits until someone writes to it. Nobody does
            // here, so the form must turn the file down without waiting, or the test hangs.
            QCOMPARE(::mkfifo(QFile::encodeName(german).constData(), 0600), 0);
        } else
#endif
        {
            QFile file(german);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 1 shifted left by 30 is 1 GiB. The size is set without writing data, so the row is
            // quick and takes next to no disk space where sparse files are supported.
            QVERIFY(file.resize(qint64(1) << 30)); // sparse
        }
        FakePlatform fake;
        fake.program = (programFolder + QStringLiteral("/quorvane")).toStdString();
        fake.uiLanguage = 1031;
        ModalBoxes boxes;
        TAppForm form;
        const QString shownText = boxes.last().text;
        // The message must name the file, since a user could not tell from the system's error text
        // alone which one is at fault.
        QVERIFY2(shownText.contains(QStringLiteral("German.lang.txt")), qPrintable(shownText));
        // The steps before the language had their effect: the title is set and the program folder
        // was accepted as the data folder.
        QCOMPARE(form.windowTitle(), QStringLiteral("DRELLIN - Quorvane"));
        QCOMPARE(DataFolder, QDir::toNativeSeparators(programFolder + u'/'));
        // The rating bar was not prepared: the step after the language was skipped.
        QVERIFY(form.ui()->Image1->pixmap().isNull());
    }
};

// Creates a full QApplication, which the widgets need, so this test requires a Qt platform plugin
// that can start.
QTEST_MAIN(MainWindowTest)
#include "main_test.moc"
