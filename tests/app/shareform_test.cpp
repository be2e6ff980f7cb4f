// The export window and the share buttons, clicked through in the main window after a result.
#include "app/main.h"
#include "app/shareform.h"
#include "app/sharelinks.h"
#include "bench/engine.h"
#include "support/fakeplatform.h"
#include "support/fulldisk.h"
#include "support/readonlyfolder.h"
#include "ui_main.h"
#include "ui_shareform.h"
#include "update/check.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Answers the modal windows that open, one step per window, in order, and notes each one's class.
// A step is repeated while its window stays open, in case the window was not ready for it yet.
class ModalAnswerer : public QObject
{
public:
    using Step = std::function<void(QWidget *)>;
    // The class names in the order the windows appeared. Tests compare this list to show that no
    // unexpected window came up.
    QStringList seen;

    explicit ModalAnswerer(QList<Step> steps) : m_steps(std::move(steps))
    {
        // Polling works because a modal window runs its own event loop, in which this timer keeps
        // firing. The answerer has to be created before the call that opens the window, since that
        // call does not return until the window closes.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (modal != m_current) {
                // A step is dropped only when a different window appears, and not for the first
                // one, when nothing has been seen yet. With two steps, the first window gets step
                // one, the second window drops it and gets step two, and a third would drop that
                // as well and only be noted.
                if (!seen.isEmpty() && !m_steps.isEmpty())
                    m_steps.removeFirst();
                m_current = modal;
                seen << QString::fromLatin1(modal->metaObject()->className());
            }
            if (!m_steps.isEmpty())
                m_steps.first()(modal);
        });
        m_timer.start();
    }

private:
    QList<Step> m_steps;
    // A guarded pointer turns null when its window is deleted, so a later window that happens to
    // get the same address is still taken for a new one.
    QPointer<QWidget> m_current;
    QTimer m_timer;
};

ModalAnswerer::Step saveAs(const QString &path)
{
    // The path is copied into the step, which runs long after this function has returned. A failed
    // QVERIFY in here leaves only the step, not the test function, and the dialog stays open.
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // The name is typed into the dialog's name field in the folder it shows, as a user does.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        name->setText(QFileInfo(path).fileName());
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides its override
    };
}

// Answers the elevation offer with its "No" button.
void declineElevation(QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    QVERIFY(box);
    // The button is found by its text, so its position and role do not matter. If no button has
    // that text, nothing is clicked and the box stays open.
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == QStringLiteral("No"))
            button->click();
    }
}

QList<TFormShare *> exportWindows()
{
    QList<TFormShare *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Qt's list also contains hidden windows, and a closed one stays in it until it is
        // deleted, so only visible windows count as open.
        if (auto *form = qobject_cast<TFormShare *>(w); form && form->isVisible())
            windows << form;
    }
    return windows;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be read apart from one that is empty, and it shows up in
    // the output of a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Tests get their main window from windowAfterARun() and open export windows through
// clickExport(); cleanup() takes everything down after each row, so rows do not affect one
// another.
class ShareFormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_fake;
    // Declared after the double, so it is destroyed before it, in the same order that cleanup()
    // follows.
    std::unique_ptr<TAppForm> m_form;

    // The main window after one benchmark result, shown through its own display step.
    TAppForm &windowAfterARun()
    {
        // The double is created before the form that uses it. cleanup() has emptied both pointers
        // by then, so a double is not replaced underneath a form that is still alive.
        m_fake = std::make_unique<FakePlatform>();
        m_form = std::make_unique<TAppForm>();
        // With both timers stopped, no tick can come between the result and the checks that read
        // the window.
        m_form->TimerRAM->stop();
        m_form->TimerChecker->stop();
        m_form->show();
        BenchResult result;
        // The three speeds differ, so a mixed-up line would be noticed, and two of them have fewer
        // than two decimals: 2890.1 has to appear as 2890.10.
        result.HizMax = 2961.27;
        result.HizMin = 2890.1;
        result.HizAverage = 2925.5;
        result.ElapsedStr = QStringLiteral("3.46");
        m_form->showBenchResult(result);
        return *m_form;
    }

    TFormShare *clickExport(TAppForm &form)
    {
        // Several export windows may be open at once, so the new one is found by comparing the
        // lists before and after the click. If the click opens none, the result is null, which the
        // callers check.
        const QList<TFormShare *> before = exportWindows();
        QTest::mouseClick(form.ui()->ButtonShare, Qt::LeftButton);
        for (TFormShare *window : exportWindows()) {
            if (!before.contains(window))
                return window;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Set before any window exists, so that numbers and texts do not depend on the language of
        // the machine running the tests.
        QLocale::setDefault(QLocale::c());
        // The share addresses are expected to point to this host, see
        // shareButtonsOpenTheSharePages().
        qputenv("QUORVANE_WEB_HOST", "web.example");
    }

    void cleanup()
    {
        // Export windows are top-level windows of their own, so they are deleted explicitly, and
        // before the main window and the double. This runs even when a test stopped early at a
        // failed check.
        for (TFormShare *window : exportWindows())
            delete window;
        m_form.reset();
        m_fake.reset();
        // The repeat count is global and outlives the form. A test that chose 8 would otherwise
        // hand it on to the next one.
        RepeatCount.store(2);
    }

    void exportShowsTheResultAsItStands_data()
    {
        QTest::addColumn<QString>("assessment"); // "", "no rights" or "figure"
        QTest::addColumn<QString>("bandwidthLine");
        QTest::newRow("before any assessment") << QString() << QString();
        QTest::newRow("assessment without rights")
            << QStringLiteral("no rights") << QStringLiteral("Bandwidth: Requires admin rights\r\n");
        QTest::newRow("assessment figure")
            << QStringLiteral("figure") << QStringLiteral("Bandwidth: 20474.59 MB/s\r\n");
    }
    void exportShowsTheResultAsItStands()
    {
        QFETCH(QString, assessment);
        QFETCH(QString, bandwidthLine);
        TAppForm &form = windowAfterARun();
        if (assessment == QStringLiteral("no rights")) {
            m_fake->needsElevation = true;
            // The elevation offer that follows is declined.
            ModalAnswerer decline({declineElevation});
            // The call returns only when the offer has been closed, so the answerer has to exist
            // before it and stay in scope until it is done.
            form.CheckMemoryBandwidth1Click();
        } else if (assessment == QStringLiteral("figure")) {
            // The line ends in a carriage return and a line feed. Neither may stick to the figure,
            // or the bandwidth line of the summary would not match.
            m_fake->consoleOutput = {"> Memory Performance                    20474.59 MB/s\r\n"};
            form.CheckMemoryBandwidth1Click();
        }
        // The field changed after the run: the summary shows what it reads now.
        form.ui()->SpinEdit1->setText(QStringLiteral("3"));
        // This menu entry sets the repeat count to 8, which the summary has to show although the
        // result above was produced before it.
        form.ui()->N81->trigger();

        TFormShare *window = clickExport(form);
        QVERIFY(window);
        const QString text = window->memoText();
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("DRELLIN - Quorvane 1.6"));
        // The date as the system writes it (the update check's day text is the same).
        QVERIFY2(lines.value(1).startsWith(todayText()), qPrintable(lines.value(1)));
        QCOMPARE(text.section(QStringLiteral("\r\n"), 2), QStringLiteral("\r\n"
                                                                         "Block Size: 3 GB\r\n"
                                                                         "Repeat: 8\r\n"
                                                                         "\r\n"
                                                                         "Elapsed Time: 3.46 seconds\r\n"
                                                                         "Speed (Avg): 2925.50 MB/s\r\n"
                                                                         "Speed (Min): 2890.10 MB/s\r\n"
                                                                         "Speed (Max): 2961.27 MB/s\r\n") +
                                                              bandwidthLine);
    }

    void exportWindowsAreIndependentAndFreedWhenClosed()
    {
        TAppForm &form = windowAfterARun();
        // The guarded pointer becomes null when the window is deleted, which is how the test
        // notices below that closing also frees it.
        QPointer<TFormShare> first = clickExport(form);
        QVERIFY(first);
        QVERIFY(!first->isModal());
        QVERIFY(first->isWindow());
        QCOMPARE(first->windowTitle(), QString());
        // The size and the layout inside the window are settled only once it is really on screen,
        // so the measurements wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QCOMPARE(first->size(), QSize(588, 397));
        QCOMPARE(first->ui()->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(!first->ui()->Memo1->isReadOnly());
        QCOMPARE(first->ui()->Button1->text(), QStringLiteral("Save as File..."));
        QCOMPARE(first->ui()->Panel1->height(), 41);
        QCOMPARE(first->ui()->Button1->geometry(), QRect(3, 0, 166, 38));
        const QString firstText = first->memoText();

        // A later result does not reach the open window; the next click opens a second one.
        BenchResult later;
        later.HizMax = later.HizMin = later.HizAverage = 1000;
        later.ElapsedStr = QStringLiteral("9.99");
        form.showBenchResult(later);
        QPointer<TFormShare> second = clickExport(form);
        QVERIFY(second);
        QVERIFY(second != first);
        QCOMPARE(first->memoText(), firstText);
        QVERIFY(second->memoText().contains(QStringLiteral("Elapsed Time: 9.99 seconds\r\n")));

        QVERIFY(first->close());
        // The window is not deleted within close() but later from the event loop, so the check is
        // repeated while events are processed. Testing at once would find it still there.
        QTRY_VERIFY(first.isNull());
        QVERIFY(second);
        QVERIFY(second->isVisible());
    }

    void keyboardMovesOnAndEscapeCloses()
    {
        // Tab leaves the text for the button (no tab character typed), Enter there opens the save
        // dialog, Escape anywhere closes the window.
        TAppForm &form = windowAfterARun();
        QPointer<TFormShare> window = clickExport(form);
        QVERIFY(window);
        QPlainTextEdit *memo = window->ui()->Memo1;
        memo->setFocus();
        const QString before = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Tab);
        QCOMPARE(memo->toPlainText(), before);
        // focusWidget() is the window's own record of the focused child and does not need the
        // window to be the active one.
        QCOMPARE(window->focusWidget(), window->ui()->Button1);
        QCOMPARE(memo->accessibleName(), QStringLiteral("Exported results"));
        // The key goes to the button and not to the text, so the window has to close wherever the
        // focus is.
        QTest::keyClick(window->ui()->Button1, Qt::Key_Escape);
        QTRY_VERIFY(window.isNull());
    }

    void saveWritesTheMemosCurrentText()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("result.txt"));
        {
            // The old file is much longer than the new text, so a save that did not cut it off
            // would leave a tail of "o" behind. The inner block closes it before the save begins.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'o'));
        }
        TAppForm &form = windowAfterARun();
        TFormShare *window = clickExport(form);
        QVERIFY(window);
        // The dialog is given the bare name "result" further down, and this suffix is what turns
        // it into result.txt, the file that already exists.
        QCOMPARE(window->SaveDialog1->defaultSuffix(), QStringLiteral("txt"));
        QCOMPARE(window->SaveDialog1->nameFilters(), QStringList{QStringLiteral("Text File (*.txt)")});
        QCOMPARE(window->SaveDialog1->acceptMode(), QFileDialog::AcceptSave);

        // The user's edit is saved with the rest; the existing file is replaced without a question.
        window->ui()->Memo1->moveCursor(QTextCursor::End);
        // The check mark lies outside Latin-1, so only a Unicode encoding can store it. The single
        // line feed typed here comes back from memoText() as carriage return and line feed.
        window->ui()->Memo1->insertPlainText(QStringLiteral("Notiz: schnell ✓\n"));
        const QString expected = window->memoText();
        QVERIFY(expected.endsWith(QStringLiteral("\r\nNotiz: schnell ✓\r\n")));
        ModalAnswerer answer({saveAs(folder.filePath(QStringLiteral("result")))});
        QTest::mouseClick(window->ui()->Button1, Qt::LeftButton);
        // A question about replacing the file would have been noted as a second window, so one
        // entry shows that none was asked.
        QCOMPARE(answer.seen, QStringList{QStringLiteral("QFileDialog")});
        QCOMPARE(readAll(path), expected.toUtf8());
        QCOMPARE(readAll(path).left(3), expected.toUtf8().left(3)); // no byte-order mark in front
        // The ten are the title, the date, an empty line, block size, repeat, another empty line,
        // the elapsed time and three speeds. No assessment was run, so there is no bandwidth line.
        QCOMPARE(readAll(path).count("\r\n"), 11);                  // ten summary lines and the note
    }

    void cancelledSaveWritesNothing()
    {
        QTemporaryDir folder;
        TAppForm &form = windowAfterARun();
        TFormShare *window = clickExport(form);
        QVERIFY(window);
        // The dialog is pointed at the empty folder, so a file written in spite of the cancel
        // would land where the last check looks.
        window->SaveDialog1->setDirectory(folder.path());
        ModalAnswerer answer({[](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); }});
        window->Button1Click();
        QCOMPARE(answer.seen, QStringList{QStringLiteral("QFileDialog")});
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    void failedSaveIsShownAndKeepsTheWindow_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("reasons"); // the box's text ends with one of them
        QTest::newRow("read-only folder") << u"read-only"_s << QStringList{u"Permission denied"_s};
        // The fall-back of the full disk fixture fails the write with "File too large".
        QTest::newRow("full disk") << u"full"_s
                                   << QStringList{u"No space left on device"_s, u"File too large"_s};
        // In a shared folder (as /tmp), another user's link to one of the user's own files.
        QTest::newRow("link planted in a shared folder")
            << u"planted"_s
            << QStringList{u"It is a link that another user put into a shared folder; it is not followed."_s};
    }
    void failedSaveIsShownAndKeepsTheWindow()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, reasons);
        TAppForm &form = windowAfterARun();
        // Held by a guarded pointer, so the check at the end can tell whether the failed save has
        // destroyed the window.
        QPointer<TFormShare> window = clickExport(form);
        QVERIFY(window);
        const QString text = window->memoText();

        // Where the save goes, and the file of the user's that must keep its bytes.
        std::optional<ReadOnlyFolder> readOnly;
        std::optional<FullDisk> disk;
        QTemporaryDir shared;
        QTemporaryDir home;
        QString path;
        QString kept;
        if (fault == u"read-only"_s) {
            readOnly.emplace();
            QVERIFY(readOnly->isValid());
            path = readOnly->path() + u"/result.txt"_s;
        } else if (fault == u"full"_s) {
            disk.emplace();
            QVERIFY(disk->isValid());
            path = disk->path() + u"/result.txt"_s;
            // Here the file to protect is the very one being replaced: a save that emptied it
            // before finding the disk full would lose the earlier result.
            kept = path;
        } else {
            // The link's target lies in a different folder, so writing through the link would
            // overwrite a file far from the place the user chose. In the read-only row, kept stays
            // empty and there is no such file.
            kept = home.filePath(u"important.txt"_s);
            path = shared.filePath(u"result.txt"_s);
            QVERIFY(QFile::link(kept, path));
            // World-writable with the sticky bit, the same mode as /tmp.
            QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
            // lchown changes the owner of the link itself and leaves its target alone. Giving a
            // file to another user takes root rights, and without them this row fails here.
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        if (!kept.isEmpty()) {
            QFile file(kept);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier result\r\n");
        }
        // The disk is filled only after the earlier result has been written, or there would be no
        // room left for that file.
        if (disk)
            QVERIFY(disk->fill());
        const QString folder = QFileInfo(path).path();
        // Hidden and system entries are listed too, so a temporary file left by the failed save
        // would be found. The list is taken after the filling, so whatever that added counts as
        // already there.
        const QStringList entriesBefore =
            QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);

        QString shown;
        // Two windows are expected, one step for each: the file dialog, then the message, whose
        // text is kept before the box is closed.
        ModalAnswerer answer({saveAs(path), [&shown](QWidget *modal) {
                                  auto *box = qobject_cast<QMessageBox *>(modal);
                                  QVERIFY(box);
                                  shown = box->text();
                                  box->accept();
                              }});
        window->Button1Click();
        QCOMPARE(answer.seen, (QStringList{QStringLiteral("QFileDialog"), QStringLiteral("QMessageBox")}));
        QVERIFY2(shown.startsWith(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\".")),
                 qPrintable(shown));
        // The system's reason comes last in the message. One match is enough, since the full disk
        // can fail in two ways.
        QVERIFY2(std::any_of(reasons.begin(), reasons.end(),
                             [&shown](const QString &reason) { return shown.endsWith(reason); }),
                 qPrintable(shown));
        if (!kept.isEmpty())
            QCOMPARE(readAll(kept), QByteArray("earlier result\r\n"));
        // The folder must look just as before: no half-written file added and nothing removed, the
        // link included.
        QCOMPARE(
            QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            entriesBefore);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->memoText(), text);
    }

    void shareButtonsOpenTheSharePages_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("browser opens") << true;
        QTest::newRow("nothing opens") << false;
    }
    void shareButtonsOpenTheSharePages()
    {
        QFETCH(bool, opens);
        TAppForm &form = windowAfterARun();
        // The declined offer leaves "Requires admin rights" as the bandwidth text, which then has
        // to appear in the shared message.
        m_fake->needsElevation = true;
        ModalAnswerer decline({declineElevation});
        form.CheckMemoryBandwidth1Click();
        // Both rows expect the same two addresses, because the double notes an address whether or
        // not opening it succeeds.
        m_fake->openSucceeds = opens;

        QTest::mouseClick(form.ui()->ButtonTwitter, Qt::LeftButton);
        QTest::mouseClick(form.ui()->ButtonFacebook, Qt::LeftButton);
        const QString page = QStringLiteral("https%3A%2F%2Fweb.example%2Fsoftware%2Fquorvane%2F");
        // The page address is a parameter inside another address, so its colon and slashes are
        // escaped as %3A and %2F. In the message, spaces become plus signs, and the speed is the
        // highest of the three, 2961.27.
        const std::vector<std::string> expected{
            (QStringLiteral("https://") + xShareHost() + QStringLiteral("/share/?url=") + page +
             QStringLiteral("&text=I've+just+run+a+RAM+test+on+my+computer.+Max+Speed%3A+2961.27+MB%2Fs"
                            "+Bandwidth%3A+Requires+admin+rights&via=drellin"))
                .toStdString(),
            (QStringLiteral("https://") + facebookShareHost() + QStringLiteral("/sharer.php?u=") + page)
                .toStdString(),
        };
        QCOMPARE(m_fake->opened, expected);
        // The answerer is still watching during both clicks, so an error box after a failed open
        // would appear here as a second entry.
        QCOMPARE(decline.seen.size(), 1); // the elevation offer only: a failed open shows nothing
        QVERIFY(form.isVisible());
    }
};

QTEST_MAIN(ShareFormTest)
#include "shareform_test.moc"
