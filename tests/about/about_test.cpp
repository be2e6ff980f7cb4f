// The About window on real offscreen windows: texts, layout, the rain on screen, the hidden
// picture, the Info menu and its guard, links, the licence, closing and dragging.
#include "about/about.h"
#include "about/menuguard.h"
#include "app/main.h"
#include "i18n/translation.h"
#include "support/fakeplatform.h"
#include "ui_about.h"
#include "ui_main.h"
#include "widgets/windowdrag.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// An About window shown on the screen; it frees itself when it closes.
QPointer<TAboutBox> shownBox()
{
    // The QPointer turns null when the window is destroyed, which is how the tests see that
    // closing it also freed it.
    QPointer<TAboutBox> box = new TAboutBox;
    box->show();
    // Layout, grabbing and mouse events need a window that is really up. On a timeout the caller
    // gets null and fails at its own QVERIFY(box).
    if (!QTest::qWaitForWindowExposed(box))
        return nullptr;
    return box;
}

// Answers the next modal box or popup with `answer` once it shows.
void whenShown(std::function<QWidget *()> find, std::function<void(QWidget *)> answer)
{
    // Polls from whatever event loop is running, because the caller is blocked inside the menu's
    // or modal box's own loop until that closes. So this must be called before the click or
    // trigger that opens it. Callers' answers capture locals by reference, so the awaited widget
    // has to appear before the calling test returns.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, find, answer] {
        if (QWidget *w = find()) {
            // Stopped before the answer runs, so an answer that spins the event loop is not
            // entered twice. The deletion is deferred because the timer is still emitting its
            // signal and owns the running lambda.
            timer->stop();
            timer->deleteLater();
            answer(w);
        }
    });
    timer->start();
}

} // namespace

// A slot with a _data partner runs once for each of its rows, and init() runs before each of those
// runs. The platform fake is shared by them all, so what a test changes there lasts until init()
// or another test sets it again.
class AboutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The site label and the link addresses expected below are built on this host.
        qputenv("QUORVANE_WEB_HOST", "quorvane.test");
        m_platform = std::make_unique<FakePlatform>();
        // Kept because licence() points the fake at a program in a temporary folder; init() puts
        // this path back.
        m_program = m_platform->program;
        // The main window reads the program's identity, as it does at start-up.
        TAppForm form;
    }
    void init()
    {
        // links() and licence() compare the whole list with a single entry, so an address left by
        // an earlier row would fail them.
        m_platform->opened.clear();
        m_platform->program = m_program;
        // Undoes the language a row of texts() loaded. The English row shows that this name yields
        // the English texts, which licence() relies on for its message.
        LoadLanguage(u"none.lang.txt"_s);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts"); // caption, OK, Info, the three menu items
        QTest::newRow("English") << u"none.lang.txt"_s << QStringList{u"About Quorvane"_s,
                                                                      u"OK"_s,
                                                                      u"Info"_s,
                                                                      u"Acknowledgements..."_s,
                                                                      u"How to uninstall..."_s,
                                                                      u"License..."_s};
        QTest::newRow("German") << u"German.lang.txt"_s << QStringList{u"Über Quorvane"_s,
                                                                       u"OK"_s,
                                                                       u"Info"_s,
                                                                       u"Danksagungen..."_s,
                                                                       u"Anleitung zur Deinstallation..."_s,
                                                                       u"Lizenz..."_s};
    }
    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        // Loaded before the window is built, so the texts are those the window takes on at
        // construction.
        LoadLanguage(language);
        auto *box = new TAboutBox;
        Ui::TAboutBox *ui = box->ui();
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into several macro arguments.
        QCOMPARE(
            (QStringList{box->windowTitle(), ui->BitBtn1->text(), ui->BitBtn2->text(), ui->Credits1->text(),
                         ui->Howtouninstall1->text(), ui->LicensePrivacyPolicy1->text()}),
            texts);
        // The name, version and site are the same in both languages, so they are checked outside
        // the row's texts.
        QCOMPARE(ui->Label2->text(), u"Quorvane 1.6"_s);
        QCOMPARE(ui->Label5->text(), u"quorvane.test"_s);
        QCOMPARE(ui->Label5->toolTip(), u"http://quorvane.test/"_s);
        // This box was never shown, so it is deleted directly instead of being closed.
        delete box;
    }

    void layout()
    {
        const QPointer<TAboutBox> box = shownBox();
        QVERIFY(box);
        Ui::TAboutBox *ui = box->ui();
        // The expected places follow from this size. The panel is centred: (446 - 350) / 2 = 48
        // across and (374 - 291) / 2 = 41.5, taken as 42, down. The hidden picture's panel is too:
        // (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77.
        QCOMPARE(box->size(), QSize(446, 374));
        QVERIFY(box->windowFlags().testFlag(Qt::Tool));
        QVERIFY(box->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(ui->Panel1->geometry(), QRect(48, 42, 350, 291));
        QCOMPARE(ui->Image2->geometry(), QRect(3, 4, 344, 105));
        QCOMPARE(ui->Image1->geometry(), QRect(10, 123, 32, 32));
        QCOMPARE(ui->Label2->geometry(), QRect(49, 122, 290, 40));
        QCOMPARE(ui->BitBtn1->geometry(), QRect(49, 226, 122, 33));
        QCOMPARE(ui->BitBtn2->geometry(), QRect(177, 226, 122, 33));
        QCOMPARE(ui->Label5->geometry(), QRect(4, 274, 342, 13));
        QCOMPARE(ui->PanelEgg->geometry(), QRect(61, 77, 324, 220));
        QVERIFY(!ui->PanelEgg->isVisible());
        QCOMPARE(ui->Label2->font().pixelSize(), 16);
        QCOMPARE(ui->BitBtn1->font().pixelSize(), 16);
        QVERIFY(ui->Label5->font().underline());
        QCOMPARE(ui->Label5->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QCOMPARE(ui->Image2->pixmap().size(), QSize(344, 105));
        QCOMPARE(ui->ImageEgg->pixmap().size(), QSize(320, 214));
        QVERIFY(!ui->Image1->pixmap().isNull());
        // Centred on the screen.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Whole-pixel rounding explains the tolerance. QRect::center() of an even side lies one
        // pixel short of half, so a 446 by 374 frame moved to the centre minus (223, 187) is off
        // by one on each axis, 2 in Manhattan length.
        QVERIFY((box->frameGeometry().center() - centre).manhattanLength() <= 2);
        box->close();
        // The window may be deleted only from the event loop, so the check keeps that loop running
        // until the pointer clears.
        QTRY_VERIFY(!box);
    }

    void rainShowsInTheMarginsAndThePanelCoversTheMiddle()
    {
        const QPointer<TAboutBox> box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->tmTimer->interval(), 50);
        // 446 / 8 gives 55 whole columns, and two drops for each make 110.
        QCOMPARE(AboutRain.DropCount, 2 * (446 / 8));
        // Gives the drops time to light characters in the margin before the screen is grabbed.
        QTRY_VERIFY(AboutRain.FrameCounter >= 20);
        // What the screen shows of the window: the rain's characters are drawn straight onto it.
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(box->winId()).toImage();
        // Also confirms that one grabbed pixel is one window pixel, so the coordinates used below
        // need no scaling.
        QCOMPARE(shown.size(), QSize(446, 374));
        // Counts pixels in the 48 columns left of the panel, which starts at x = 48. The threshold
        // on green leaves out the black background and very dark pixels.
        int lit = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < 48; ++x)
                lit += shown.pixelColor(x, y).green() > 40;
        }
        QVERIFY2(lit > 50, qPrintable(QString::number(lit)));
        // The content panel is painted over it, as it paints itself.
        const QImage panel = box->ui()->Panel1->grab().toImage().convertToFormat(shown.format());
        // QImage equality also demands equal formats, hence the conversion of the panel's own
        // picture above.
        QCOMPARE(shown.copy(box->ui()->Panel1->geometry()), panel);

        // A resize starts the rain again with new drops on the same grid.
        const quint32 before = AboutRain.FrameCounter;
        box->setFixedSize(500, 400);
        // The grid stays that of the original 446 by 374 window: 55 columns and 374 / 12 = 31
        // rows. One taken from the new size would have 500 / 8 = 62 columns and 400 / 12 = 33
        // rows.
        QCOMPARE(AboutRain.matrixWidth, 446 / 8);
        QCOMPARE(AboutRain.matrixHeight, 374 / 12);
        QCOMPARE(AboutRain.DropCount, 2 * (446 / 8));
        // The counter may go on but must not fall back, so a restart does not reset it.
        QVERIFY(AboutRain.FrameCounter >= before);
        box->close();
        QTRY_VERIFY(!box);
    }

    void hiddenPicture()
    {
        const QPointer<TAboutBox> box = shownBox();
        QVERIFY(box);
        Ui::TAboutBox *ui = box->ui();
        QTest::mouseDClick(ui->Image1, Qt::LeftButton, {}, QPoint(16, 16));
        QVERIFY(ui->PanelEgg->isVisible());
        QVERIFY(box->TimerEgg->isActive());
        QCOMPARE(box->TimerEgg->interval(), 5);
        // Double-clicks while the panel slides change nothing.
        QTRY_VERIFY(ui->Panel1->x() > 60);
        QTest::mouseDClick(ui->ImageEgg, Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(ui->PanelEgg->isVisible());
        // Read before the double-click, as the slide may advance while the event is handled: the
        // position may grow, but a jump back to 48 would fail the check.
        const int x = ui->Panel1->x();
        QTest::mouseDClick(ui->Image1, Qt::LeftButton, {}, QPoint(16, 16));
        QVERIFY(ui->Panel1->x() >= x);
        QVERIFY(box->TimerEgg->isActive());
        // It stops once past the client width, in steps of 5 from 48.
        QTRY_VERIFY_WITH_TIMEOUT(!box->TimerEgg->isActive(), 5000);
        // 80 steps of 5 from 48 give 448, the first position beyond the client width of 446; the
        // step before, 443, is still inside it.
        QCOMPARE(ui->Panel1->pos(), QPoint(448, 42));
        QVERIFY(ui->PanelEgg->isVisible());
        // A double-click on the picture covers it again, the panel centred.
        QTest::mouseDClick(ui->ImageEgg, Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(!ui->PanelEgg->isVisible());
        QCOMPARE(ui->Panel1->pos(), QPoint(48, 42));
        box->close();
    }

    // The menu is closed at tick 1000 in both rows, so the second click comes 50 ticks later,
    // which is suppressed, or 100 ticks later, which shows the menu.
    void infoMenuGuard_data()
    {
        QTest::addColumn<quint32>("secondClickAt");
        QTest::addColumn<bool>("secondShows");
        QTest::newRow("the click that closes it") << 1050u << false;
        QTest::newRow("a click later") << 1100u << true;
    }
    void infoMenuGuard()
    {
        QFETCH(quint32, secondClickAt);
        QFETCH(bool, secondShows);
        const QPointer<TAboutBox> box = shownBox();
        QVERIFY(box);
        QPushButton *button = box->ui()->BitBtn2;
        int shows = 0;
        QPoint shownAt;
        connect(box->PopupMenu1, &QMenu::aboutToShow, box, [&] { ++shows; });
        // Arranged before each click that opens the menu, since the click returns only after the
        // menu has closed.
        const auto closeMenu = [&] {
            whenShown([] { return QApplication::activePopupWidget(); },
                      [&](QWidget *popup) {
                          shownAt = popup->pos();
                          // Set before close(), so that the closing is recorded at 1000, the
                          // moment the rows' ticks are measured from.
                          m_platform->tick = 1000;
                          popup->close();
                      });
        };

        m_platform->tick = 900;
        closeMenu();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(shows, 1);
        // The menu's top left corner meets the button's bottom left corner.
        QCOMPARE(shownAt, button->mapToGlobal(QPoint(0, button->height())));

        m_platform->tick = secondClickAt;
        // Without a menu to close, the timer of whenShown() would go on polling and take the next
        // popup that appears.
        if (secondShows)
            closeMenu();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(shows, secondShows ? 2 : 1);
        // A suppressed click forgot the menu: the next one, at the same tick, shows it.
        if (!secondShows) {
            closeMenu();
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(shows, 2);
        }
        box->close();
    }

    void links_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("address");
        QTest::newRow("acknowledgements")
            << u"Credits1"_s << u"https://quorvane.test/blog/credits-and-acknowledgements/"_s;
        QTest::newRow("uninstalling")
            << u"Howtouninstall1"_s << u"http://quorvane.test/blog/how-to-uninstall-drellin-software/"_s;
        QTest::newRow("site") << u"Label5"_s << u"http://quorvane.test/"_s;
    }
    void links()
    {
        QFETCH(QString, action);
        QFETCH(QString, address);
        const QPointer<TAboutBox> box = shownBox();
        QVERIFY(box);
        // A press on the link must open the address and not start a drag, so the window has to
        // stay where it is.
        const QPoint at = box->pos();
        // The two menu items are actions, found by object name. Label5 is a widget, so this lookup
        // gives null and it is clicked instead, at (171, 6), the middle of its 342 by 13 area.
        if (auto *item = box->findChild<QAction *>(action))
            item->trigger();
        else
            QTest::mouseClick(box->findChild<QWidget *>(action), Qt::LeftButton, {}, QPoint(171, 6));
        // Comparing the whole list also shows that the address was opened exactly once.
        QCOMPARE(m_platform->opened, std::vector<std::string>{address.toStdString()});
        QCOMPARE(box->pos(), at);
        box->close();
    }

    void licence_data()
    {
        QTest::addColumn<QString>("beside"); // what lies beside the program as "license.txt"
        QTest::addColumn<bool>("opens");
        QTest::newRow("present") << u"file"_s << true;
        QTest::newRow("missing") << u"nothing"_s << false;
        QTest::newRow("a folder of that name") << u"folder"_s << false;
    }
    void licence()
    {
        QFETCH(QString, beside);
        QFETCH(bool, opens);
        QTemporaryDir folder;
        const QString licence = folder.filePath(u"license.txt"_s);
        if (beside == u"file"_s) {
            QFile file(licence);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Licence\n");
        } else if (beside == u"folder"_s) {
            QVERIFY(QDir(folder.path()).mkdir(u"license.txt"_s));
        }
        const QPointer<TAboutBox> box = shownBox();
        QVERIFY(box);
        // Changed while the window is already open, so the licence has to be looked for when the
        // item is triggered. No program file is created: only its folder counts.
        m_platform->program = folder.filePath(u"quorvane"_s).toStdString();
        QString text, title;
        if (!opens) {
            // Arranged before the trigger, which blocks while the message is open. Another kind of
            // modal widget is closed as well, but leaves both texts empty, so the comparisons
            // below fail instead of the test hanging.
            whenShown([] { return QApplication::activeModalWidget(); },
                      [&](QWidget *w) {
                          if (auto *message = qobject_cast<QMessageBox *>(w)) {
                              text = message->text();
                              title = message->windowTitle();
                              QCOMPARE(message->icon(), QMessageBox::Critical);
                              QCOMPARE(message->buttons().size(), 1);
                          }
                          w->close();
                      });
        }
        box->ui()->LicensePrivacyPolicy1->trigger();
        if (opens) {
            // The path is handed over with the platform's separators, backslashes on Windows.
            QCOMPARE(m_platform->opened,
                     std::vector<std::string>{QDir::toNativeSeparators(licence).toStdString()});
        } else {
            QVERIFY(m_platform->opened.empty());
            QCOMPARE(text, u"File not found!"_s);
            QCOMPARE(title, u"License"_s);
        }
        // Neither opening the licence nor dismissing the message may close the About window.
        QVERIFY(box);
        box->close();
    }

    void closing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key"); // 0: a click
        QTest::newRow("OK clicked") << u"BitBtn1"_s << 0;
        QTest::newRow("Escape on OK") << u"BitBtn1"_s << int(Qt::Key_Escape);
        QTest::newRow("Escape on Info") << u"BitBtn2"_s << int(Qt::Key_Escape);
    }
    void closing()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        const QPointer<TAboutBox> box = shownBox();
        QVERIFY(box);
        auto *target = box->findChild<QPushButton *>(button);
        // The key is sent to the button itself, so Escape has to close the window from either one.
        if (key)
            QTest::keyClick(target, Qt::Key(key));
        else
            QTest::mouseClick(target, Qt::LeftButton);
        QTRY_VERIFY(!box);
    }

    void aboutCommandShowsItModallyAndFreesIt()
    {
        TAppForm form;
        QPointer<TAboutBox> seen;
        bool modal = false;
        whenShown([] { return QApplication::activeModalWidget(); },
                  [&](QWidget *w) {
                      // The trigger below returns only when the modal window is gone, so
                      // everything about it is noted here, inside its loop. A window of another
                      // type gives null and is closed, to let the trigger return.
                      seen = qobject_cast<TAboutBox *>(w);
                      modal = w->isModal();
                      if (seen)
                          seen->ui()->BitBtn1->click();
                      else
                          w->close();
                  });
        form.ui()->About1->trigger();
        QVERIFY(modal);
        QTRY_VERIFY(!seen);
    }

    // Left and middle buttons drag and the right one does not. The link is left out because a
    // press there belongs to the address.
    void drag_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("background") << u"AboutBox"_s << QPoint(10, 10) << int(Qt::LeftButton) << true;
        QTest::newRow("panel, middle button")
            << u"Panel1"_s << QPoint(5, 200) << int(Qt::MiddleButton) << true;
        QTest::newRow("panel, right button")
            << u"Panel1"_s << QPoint(5, 200) << int(Qt::RightButton) << false;
        QTest::newRow("icon") << u"Image1"_s << QPoint(16, 16) << int(Qt::LeftButton) << true;
        QTest::newRow("name") << u"Label2"_s << QPoint(20, 10) << int(Qt::LeftButton) << true;
        QTest::newRow("logo") << u"Image2"_s << QPoint(100, 50) << int(Qt::LeftButton) << true;
        QTest::newRow("hidden picture") << u"ImageEgg"_s << QPoint(100, 100) << int(Qt::LeftButton) << true;
        QTest::newRow("link") << u"Label5"_s << QPoint(3, 6) << int(Qt::LeftButton) << false;
    }
    void drag()
    {
        QFETCH(QString, part);
        QFETCH(QPoint, at);
        QFETCH(int, button);
        QFETCH(bool, moves);
        const QPointer<TAboutBox> box = shownBox();
        QVERIFY(box);
        if (part == u"ImageEgg"_s) {
            // Uncover the picture first.
            box->Image1DblClick();
            // Waits for the slide to end, so the panel is past the window's edge and no longer
            // moving when the picture is pressed.
            QTRY_VERIFY_WITH_TIMEOUT(!box->TimerEgg->isActive(), 5000);
        }
        // findChild() searches only descendants, so the window itself is matched by its object
        // name.
        QWidget *handle = part == box->objectName() ? box.data() : box->findChild<QWidget *>(part);
        QVERIFY(handle);
        const QPoint start = box->pos();
        // Kept in global coordinates because the handle travels with the window. After the first
        // move the window lies (30, 10) further on, so the global offset (25, 17) is then the
        // local point at + (-5, 7); a local point reused unchanged would drift.
        const QPoint pressed = handle->mapToGlobal(at);
        QTest::mousePress(handle, Qt::MouseButton(button), {}, at);
        QTest::mouseMove(handle, handle->mapFromGlobal(pressed + QPoint(30, 10)));
        // Goes back in x on purpose. The window must follow the offset from the press and end at
        // (25, 17); adding up the two offsets would give (55, 27).
        QTest::mouseMove(handle, handle->mapFromGlobal(pressed + QPoint(25, 17)));
        QTest::mouseRelease(handle, Qt::MouseButton(button), {},
                            handle->mapFromGlobal(pressed + QPoint(25, 17)));
        QTRY_COMPARE(box->pos(), start + (moves ? QPoint(25, 17) : QPoint()));
        // The release has to end the drag, also where none began.
        QVERIFY(!box->drag()->dragging);
        box->close();
    }

private:
    // Created once in initTestCase(). init() resets its opened list and program path but not its
    // tick, so a test that depends on the tick sets it itself.
    std::unique_ptr<FakePlatform> m_platform;
    std::string m_program;
};

// The class is declared with Q_OBJECT in a .cpp file, so its moc output has to be included here,
// after the definition.
QTEST_MAIN(AboutTest)
#include "about_test.moc"
