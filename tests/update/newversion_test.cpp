// The update notice: its place, texts, countdown, link and dragging, on real offscreen windows.
#include "about/about.h"
#include "app/main.h"
#include "i18n/translateform.h"
#include "i18n/translation.h"
#include "support/fakeplatform.h"
#include "ui_newversion.h"
#include "update/check.h"
#include "update/newversion.h"
#include "update/noticelink.h"
#include "web/feedback.h"
#include "widgets/windowdrag.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The address expected whenever a download address is refused. Its host is the one initTestCase
// puts into QUORVANE_WEB_HOST, so the two have to change together.
const QString MakerSite = u"http://quorvane.test/"_s;

// A notice that has grown to its place and stopped moving.
std::unique_ptr<TNewVer> shownNotice()
{
    // Returns null if the notice does not come to rest within qWaitFor's default time, so each
    // caller checks the pointer before using it.
    auto notice = std::make_unique<TNewVer>();
    const QRect resting = noticeGeometry(QGuiApplication::primaryScreen()->geometry());
    // Being visible is not enough: the window grows to its place and Panel1 slides inside it, so
    // both have to arrive before a test relies on positions.
    if (!QTest::qWaitFor([&] {
            return notice->isVisible() && notice->geometry() == resting &&
                   notice->ui()->Panel1->pos() == QPoint();
        }))
        return nullptr;
    // The condition can first hold while an animation is still running. Two more animation lengths
    // pass before a test clicks, drags or closes the window.
    QTest::qWait(2 * TNewVer::AnimationMs);
    return notice;
}

} // namespace

class NewVersionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placement_data();
    void placement();
    void linkTarget_data();
    void linkTarget();

    void showsItselfInItsPlace();
    void texts_data();
    void texts();
    void focusGoesBackToTheMainWindow();
    void focusStaysWhereTheUserWorks_data();
    void focusStaysWhereTheUserWorks();
    void countdownClosesOnTheEleventhTick();
    void linkLightsUpUnderTheMouse();
    void linkClick_data();
    void linkClick();
    void closeButtonOnlyHides();
    void drag_data();
    void drag();
    void usableWhileAnotherWindowIsModal_data();
    void usableWhileAnotherWindowIsModal();

private:
    // One instance serves all tests. It records the addresses handed over for opening, and init()
    // empties that list before each data row.
    std::unique_ptr<FakePlatform> m_platform;
};

void NewVersionTest::initTestCase()
{
    // Set once for the whole process, so that the fallback address in every row equals MakerSite.
    qputenv("QUORVANE_WEB_HOST", "quorvane.test");
    m_platform = std::make_unique<FakePlatform>();
}

void NewVersionTest::init()
{
    // linkClick and others compare the whole list, so an address left from an earlier row would
    // fail the next one.
    m_platform->opened.clear();
    // Drops the language a previous row may have loaded. The "no language file" row of texts()
    // depends on this, as it loads nothing itself.
    LoadLanguage(u"none.lang.txt"_s);
    AppProduct = u"Quorvane"_s;
    // Product and version together form the end of the link text that texts() expects, "Quorvane
    // 2.1".
    AnnouncedVersion = u"2.1"_s;
    DownloadURL = u"https://downloads.example/quorvane-2.1.zip"_s;
    // The countdown is a global that every shown notice counts down, and
    // countdownClosesOnTheEleventhTick leaves it at 0. Each test therefore starts again from the
    // full eleven ticks.
    CloseCountdown = 11;
}

void NewVersionTest::cleanup()
{
    // Takes the pointer off the notice, whose place starts 5 px below the top of the screen.
    // Otherwise the pointer left by one test could light up the link in the next.
    QCursor::setPos(0, 0);
}

void NewVersionTest::placement_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("notice");
    // The notice keeps 5 px from the right and top edges: 1920 - 320 - 5 = 1595.
    QTest::newRow("1920 px") << QRect(0, 0, 1920, 1080) << QRect(1595, 5, 320, 68);
    QTest::newRow("1024 px") << QRect(0, 0, 1024, 768) << QRect(699, 5, 320, 68);
    // The screen's own left edge has to be added: 1920 + 1280 - 320 - 5 = 2875. A calculation from
    // the width alone would give 955, which lies on the other screen.
    QTest::newRow("primary right of another") << QRect(1920, 0, 1280, 1024) << QRect(2875, 5, 320, 68);
}

void NewVersionTest::placement()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, notice);
    QCOMPARE(noticeGeometry(screen), notice);
}

void NewVersionTest::linkTarget_data()
{
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << u"https://downloads.example/q.zip"_s << u"https://downloads.example/q.zip"_s;
    // Scheme and host are put in small letters, but the path keeps its capitals, because a server
    // may tell them apart.
    QTest::newRow("http in capitals")
        << u"HTTP://DOWNLOADS.EXAMPLE/Q.ZIP"_s << u"http://downloads.example/Q.ZIP"_s;
    // Handed on in one clean form: nothing that could split or quote an argument arrives raw.
    QTest::newRow("blanks") << u"https://downloads.example/q 2.zip?a=b c"_s
                            << u"https://downloads.example/q%202.zip?a=b%20c"_s;
    QTest::newRow("line break and tab")
        << u"https://downloads.example/q\r\n\t.zip"_s << u"https://downloads.example/q%0D%0A%09.zip"_s;
    QTest::newRow("double quotes") << u"https://downloads.example/\"q\".zip"_s
                                   << u"https://downloads.example/%22q%22.zip"_s;
    // The two parts are encoded differently: the host becomes its ASCII form (xn--), while the
    // path becomes percent-encoded UTF-8, where ö is C3 B6 and ß is C3 9F.
    QTest::newRow("letters beyond ASCII")
        << u"https://bücher.example/größe.zip"_s << u"https://xn--bcher-kva.example/gr%C3%B6%C3%9Fe.zip"_s;
    // Encoding must not be applied twice, which would turn %20 into %2520 and name another file.
    QTest::newRow("already encoded stays so")
        << u"https://downloads.example/q%202.zip"_s << u"https://downloads.example/q%202.zip"_s;
    // From here on each address is refused as a whole and replaced by MakerSite; no attempt is
    // made to repair it.
    QTest::newRow("empty") << QString() << MakerSite;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << MakerSite;
    QTest::newRow("file") << u"file:///etc/passwd"_s << MakerSite;
    // A well-formed address with a host, refused for its scheme alone.
    QTest::newRow("ftp") << u"ftp://downloads.example/q.zip"_s << MakerSite;
    QTest::newRow("no host") << u"https:///q.zip"_s << MakerSite;
    QTest::newRow("bare path") << u"/usr/bin/xterm"_s << MakerSite;
    QTest::newRow("option-like") << u"--help https://downloads.example/"_s << MakerSite;
    // The blank is not trimmed away, although the rest would be a valid address.
    QTest::newRow("blank before the scheme") << u" https://downloads.example/"_s << MakerSite;
}

void NewVersionTest::linkTarget()
{
    QFETCH(QString, downloadUrl);
    QFETCH(QString, opened);
    QCOMPARE(noticeLinkTarget(downloadUrl), opened);
}

void NewVersionTest::showsItselfInItsPlace()
{
    // Building the notice is all a caller does. It shows itself later from the event loop, so the
    // checks up to the first QTRY see it still hidden.
    TNewVer notice;
    QVERIFY(!notice.isVisible());
    QVERIFY(notice.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(notice.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // With the countdown at 11, a tick each second keeps the notice up for about eleven seconds.
    QCOMPARE(notice.TimerClose->interval(), 1000);
    QVERIFY(notice.TimerClose->isActive());
    QCOMPARE(notice.TimerLink->interval(), 100);
    QVERIFY(notice.TimerLink->isActive());

    const QRect resting = noticeGeometry(QGuiApplication::primaryScreen()->geometry());
    QTRY_VERIFY(notice.isVisible());
    QVERIFY(!notice.TimerStart->isActive());
    // The window becomes visible before it has its final size, so the place is waited for and not
    // compared at once.
    QTRY_COMPARE(notice.geometry(), resting);
    QTRY_COMPARE(notice.ui()->Panel1->pos(), QPoint());

    // The parts sit where the layout puts them, nothing clipped.
    Ui::TNewVer *ui = notice.ui();
    // The parts fit without overlap: the picture ends at 64, Panel2 runs from 67 to 297, and
    // Panel3 starts there and ends at 319, which leaves one pixel of the 320.
    QCOMPARE(ui->Panel1->geometry(), QRect(0, 0, 320, 68));
    QCOMPARE(ui->Image1->geometry(), QRect(4, 4, 60, 60));
    QCOMPARE(ui->Panel2->geometry(), QRect(67, 1, 230, 66));
    QCOMPARE(ui->Panel3->geometry(), QRect(297, 1, 22, 66));
    QCOMPARE(ui->Button1->geometry(), QRect(0, 0, 22, 22));
    QVERIFY(!ui->Image1->pixmap().isNull());
    QVERIFY(!ui->Button1->icon().isNull());
    // Measured with the font really in use. The heading has to fit on one line, while the link is
    // judged by the height its text needs at the label's width.
    QVERIFY(ui->Label1->fontMetrics().horizontalAdvance(ui->Label1->text()) <= ui->Label1->width());
    QVERIFY(ui->Label1->fontMetrics().height() <= ui->Label1->height());
    QVERIFY(ui->Label2->heightForWidth(ui->Label2->width()) <= ui->Label2->height());
}

void NewVersionTest::texts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("link");
    QTest::newRow("no language file")
        << QString() << u"UPDATE AVAILABLE"_s << u"Click to download Quorvane 2.1"_s;
    QTest::newRow("German") << u"German.lang.txt"_s << u"UPDATE VERFÜGBAR"_s
                            << u"Zum Herunterladen klicken: Quorvane 2.1"_s;
}

void NewVersionTest::texts()
{
    QFETCH(QString, language);
    QFETCH(QString, heading);
    QFETCH(QString, link);
    // Has to come before the notice is built, since its texts are read straight after
    // construction, without the event loop having run.
    if (!language.isEmpty())
        LoadLanguage(language);
    TNewVer notice;
    QCOMPARE(notice.ui()->Label1->text(), heading);
    QCOMPARE(notice.ui()->Label2->text(), link);
}

void NewVersionTest::focusGoesBackToTheMainWindow()
{
    TAppForm form;
    // Keeps the form's own timer from firing while the test waits for the notice.
    form.TimerChecker->stop();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const std::unique_ptr<TNewVer> notice = shownNotice();
    QVERIFY(notice);
    // Activation is reported through the window system, so the main window may become active only
    // after the notice has come to rest.
    QTRY_COMPARE(QApplication::activeWindow(), &form);
}

void NewVersionTest::focusStaysWhereTheUserWorks_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("mainTakesIt");
    QTest::newRow("nothing else open") << u""_s << true;
    QTest::newRow("a window modal to the main window") << u"modal"_s << false;
    QTest::newRow("the export window in use") << u"export"_s << false;
    QTest::newRow("the main window minimised") << u"minimised"_s << false;
}

void NewVersionTest::focusStaysWhereTheUserWorks()
{
    // The notice appears while the user works in `other`: the keyboard goes back to the main
    // window only when that window can take it and nobody else has it.
    QFETCH(QString, other);
    QFETCH(bool, mainTakesIt);
    QWidget main;
    main.setObjectName(u"main"_s);
    main.resize(300, 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // Built in every row but shown only in the "modal" row; while hidden it blocks nothing.
    QDialog modal(&main);
    modal.setWindowModality(Qt::WindowModal);
    // A window of its own: offscreen, a transient window counts as active with its parent.
    QWidget exportWindow;
    exportWindow.setObjectName(u"export"_s);
    QWidget *working = &main;
    if (other == u"modal"_s) {
        modal.show();
        working = &modal;
    } else if (other == u"export"_s) {
        exportWindow.show();
        exportWindow.activateWindow();
        working = &exportWindow;
    } else if (other == u"minimised"_s) {
        main.showMinimized();
        // No window is expected to be active in this row, so there is none to wait for.
        working = nullptr;
    }
    if (working)
        QVERIFY(QTest::qWaitForWindowActive(working));
    // Never shown: the function is asked directly, and no real notice takes part in this test.
    QWidget notice;
    // On failure the message names the window that was active. The dialog has no object name, so a
    // failure with it active shows an empty name.
    QVERIFY2(
        mainWindowMayTakeFocus(&main, &notice) == mainTakesIt,
        qPrintable(QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : u"none"_s));
}

void NewVersionTest::countdownClosesOnTheEleventhTick()
{
    const std::unique_ptr<TNewVer> notice = shownNotice();
    QVERIFY(notice);
    notice->TimerClose->stop(); // the test ticks by hand
    // Ten ticks take the countdown from 11 to 1, one short of closing.
    for (int tick = 1; tick <= 10; ++tick)
        notice->TimerCloseTimer();
    QCOMPARE(CloseCountdown, 1);
    // Longer than a closing animation would take, so a notice that had wrongly begun to close
    // would be hidden by now.
    QTest::qWait(2 * TNewVer::AnimationMs);
    QVERIFY(notice->isVisible());

    // Started again so that the check below proves something: the last tick itself has to stop the
    // timer.
    notice->TimerClose->start();
    notice->TimerCloseTimer();
    QCOMPARE(CloseCountdown, 0);
    QVERIFY(!notice->TimerClose->isActive());
    // It shrinks into its centre, then hides; the window object stays.
    QTRY_VERIFY(!notice->isVisible());
}

void NewVersionTest::linkLightsUpUnderTheMouse()
{
    const std::unique_ptr<TNewVer> notice = shownNotice();
    QVERIFY(notice);
    QLabel *link = notice->ui()->Label2;
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    // With equal colours the checks below would pass without the link ever changing.
    QVERIFY(highlight != text);
    QCOMPARE(link->palette().color(QPalette::WindowText), text);

    // The pointer itself is moved, and the colour has a second to follow, which is ten periods of
    // the notice's 100 ms TimerLink.
    QCursor::setPos(link->mapToGlobal(link->rect().center()));
    QTRY_COMPARE_WITH_TIMEOUT(link->palette().color(QPalette::WindowText), highlight, 1000);
    // The picture belongs to the same notice, so it is leaving the link, not leaving the window,
    // that has to restore the colour.
    QCursor::setPos(notice->ui()->Image1->mapToGlobal(QPoint(30, 30)));
    QTRY_COMPARE_WITH_TIMEOUT(link->palette().color(QPalette::WindowText), text, 1000);
}

void NewVersionTest::linkClick_data()
{
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("opened"); // empty: nothing opened, the notice stays
    QTest::newRow("download address") << u"https://downloads.example/q.zip"_s << int(Qt::LeftButton)
                                      << u"https://downloads.example/q.zip"_s;
    QTest::newRow("no download address") << QString() << int(Qt::LeftButton) << MakerSite;
    QTest::newRow("javascript address") << u"javascript:alert(1)"_s << int(Qt::LeftButton) << MakerSite;
    QTest::newRow("file address") << u"file:///etc/passwd"_s << int(Qt::LeftButton) << MakerSite;
    QTest::newRow("right button") << u"https://downloads.example/q.zip"_s << int(Qt::RightButton)
                                  << QString();
}

void NewVersionTest::linkClick()
{
    QFETCH(QString, downloadUrl);
    QFETCH(int, button);
    QFETCH(QString, opened);
    DownloadURL = downloadUrl;
    const std::unique_ptr<TNewVer> notice = shownNotice();
    QVERIFY(notice);
    QTest::mouseClick(notice->ui()->Label2, Qt::MouseButton(button));
    // The whole list is compared, so a second opening from one click would fail as well. An empty
    // expectation stands for no opening at all.
    std::vector<std::string> expected;
    if (!opened.isEmpty())
        expected.push_back(opened.toStdString());
    QCOMPARE(m_platform->opened, expected);
    // Opening and hiding go together: a left click does both, a right click neither.
    QCOMPARE(notice->isVisible(), opened.isEmpty());
}

void NewVersionTest::closeButtonOnlyHides()
{
    // Held by a plain pointer because the test deletes it by hand, to see the global NewVer reset.
    auto *notice = new TNewVer;
    NewVer = notice;
    QTRY_VERIFY(notice->isVisible());
    QTest::mouseClick(notice->ui()->Button1, Qt::LeftButton);
    // Checked at once, without waiting: the button hides the notice directly, unlike the
    // countdown, which shrinks it first.
    QVERIFY(!notice->isVisible());
    QCOMPARE(NewVer, notice);
    QVERIFY(m_platform->opened.empty());
    delete notice;
    // Destroying the notice has to clear the global, or later users of NewVer would hold a
    // dangling pointer.
    QCOMPARE(NewVer, nullptr);
}

void NewVersionTest::drag_data()
{
    // The object name of the part pressed, looked up with findChild; the point in the next column
    // is in that part's own coordinates.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("picture, left button") << u"Image1"_s << QPoint(30, 30) << int(Qt::LeftButton) << true;
    // x = 65 lies in the gap between the picture, which ends at 64, and Panel2, which starts at
    // 67, so the frame itself is under the mouse.
    QTest::newRow("frame, middle button") << u"Panel1"_s << QPoint(65, 30) << int(Qt::MiddleButton) << true;
    QTest::newRow("frame, right button") << u"Panel1"_s << QPoint(65, 30) << int(Qt::RightButton) << false;
    QTest::newRow("heading") << u"Label1"_s << QPoint(10, 8) << int(Qt::LeftButton) << true;
    QTest::newRow("strip under the button") << u"Panel3"_s << QPoint(10, 40) << int(Qt::LeftButton) << true;
    QTest::newRow("link") << u"Label2"_s << QPoint(200, 30) << int(Qt::LeftButton) << false;
    QTest::newRow("text panel") << u"Panel2"_s << QPoint(1, 1) << int(Qt::LeftButton) << false;
}

void NewVersionTest::drag()
{
    QFETCH(QString, part);
    QFETCH(QPoint, at);
    QFETCH(int, button);
    QFETCH(bool, moves);
    // Without a download address a click on the link would open MakerSite, so the empty list
    // checked at the end still shows whether the drag counted as a click.
    DownloadURL.clear();
    const std::unique_ptr<TNewVer> notice = shownNotice();
    QVERIFY(notice);
    // The countdown could otherwise close the notice in the middle of the drag.
    notice->TimerClose->stop();
    auto *handle = notice->findChild<QWidget *>(part);
    QVERIFY(handle);
    const QPoint start = notice->pos();

    // Two moves of a drag: the window follows the mouse's whole travel on the screen, step by step.
    // The events carry positions in the handle's coordinates, which move with the window.
    const QPoint pressed = handle->mapToGlobal(at);
    QTest::mousePress(handle, Qt::MouseButton(button), {}, at);
    QTest::mouseMove(handle, handle->mapFromGlobal(pressed + QPoint(30, 10)));
    // Mapped anew for each event. If the window followed the first move by (30, 10), this point is
    // at + (-5, 7) in the handle; if it stayed, it is at + (25, 17).
    QTest::mouseMove(handle, handle->mapFromGlobal(pressed + QPoint(25, 17)));
    QTest::mouseRelease(handle, Qt::MouseButton(button), {}, handle->mapFromGlobal(pressed + QPoint(25, 17)));
    // The travel is the distance from the press to the last position, not the sum of both moves,
    // which would be (55, 27).
    const QPoint expected = start + (moves ? QPoint(25, 17) : QPoint());
    QTRY_COMPARE(notice->pos(), expected);
    QVERIFY(!notice->drag()->dragging);

    // Once released, the mouse moves on alone.
    QTest::mouseMove(handle, at + QPoint(60, 60));
    QTest::qWait(50);
    QCOMPARE(notice->pos(), expected);
    QVERIFY(m_platform->opened.empty());
}

void NewVersionTest::usableWhileAnotherWindowIsModal_data()
{
    QTest::addColumn<QString>("modal");
    QTest::addColumn<QString>("action");
    // Three windows times three actions give nine rows, with names such as "feedback, link".
    for (const QString &modal : {u"feedback"_s, u"about"_s, u"language"_s}) {
        for (const QString &action : {u"link"_s, u"close"_s, u"drag"_s})
            QTest::addRow("%s, %s", qPrintable(modal), qPrintable(action)) << modal << action;
    }
}

void NewVersionTest::usableWhileAnotherWindowIsModal()
{
    // The main window's modal windows are open when the notice appears; the notice answers the
    // mouse all the same. The events go through the window system, where a blocked window would
    // drop them.
    QFETCH(QString, modal);
    QFETCH(QString, action);
    QWidget main;
    main.resize(300, 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Turns null if the dialog is destroyed on closing, so neither the guard nor the final delete
    // touches a dead object.
    QPointer<QDialog> dialog;
    if (modal == u"feedback"_s)
        dialog = new TFeedbackForm(&main);
    else if (modal == u"about"_s)
        dialog = new TAboutBox(&main);
    else
        dialog = new TTranslateForm(&main);

    bool checked = false;
    // Queued before exec(), which does not return until the dialog closes. The steps run inside
    // the dialog's own event loop, while it is modal.
    QTimer::singleShot(0, &main, [&] {
        // A failed check returns from the lambda early. The guard closes the dialog on that path
        // too, or exec() would never return.
        const auto closeDialog = qScopeGuard([&] {
            if (dialog)
                dialog->close();
        });
        // Makes sure a modal window really is in force; without one the row would prove nothing.
        QCOMPARE(QApplication::activeModalWidget(), dialog.data());
        const std::unique_ptr<TNewVer> notice = shownNotice();
        QVERIFY(notice);
        notice->TimerClose->stop();
        QWindow *window = notice->windowHandle();
        QVERIFY(window);
        // Events sent to a QWindow carry window coordinates, so a point in a part has to be mapped
        // first.
        const auto inWindow = [&notice](QWidget *part, QPoint at) { return part->mapTo(notice.get(), at); };
        if (action == u"link"_s) {
            QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(notice->ui()->Label2, QPoint(150, 20)));
            QCOMPARE(m_platform->opened, std::vector<std::string>{DownloadURL.toStdString()});
            QVERIFY(!notice->isVisible());
        } else if (action == u"close"_s) {
            const QWidget *button = notice->ui()->Button1;
            QTest::mouseClick(window, Qt::LeftButton, {},
                              inWindow(notice->ui()->Button1, button->rect().center()));
            QVERIFY(!notice->isVisible());
        } else {
            const QPoint start = notice->pos();
            const QPoint at = inWindow(notice->ui()->Image1, QPoint(30, 30));
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            // The window has followed the mouse: it is released where it was pressed, in the
            // window's own coordinates.
            QTest::mouseMove(window, at + QPoint(30, 10));
            QTest::mouseRelease(window, Qt::LeftButton, {}, at);
            QTRY_COMPARE(notice->pos(), start + QPoint(30, 10));
        }
        // Reached only if no check above failed. A failure inside the lambda leaves only the
        // lambda, so the outer function needs this flag to notice it.
        checked = true;
    });
    dialog->exec();
    delete dialog.data();
    QVERIFY(checked);
}

QTEST_MAIN(NewVersionTest)
#include "newversion_test.moc"
