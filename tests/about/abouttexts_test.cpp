// The About window's caption, links, licence path and menu guard, without a window.
#include "about/abouttexts.h"
#include "about/menuguard.h"
#include "about/picture.h"

#include <QFileInfo>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;

class AboutTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void caption_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("caption");
        QTest::newRow("English") << u"About %s"_s << u"About Quorvane"_s;
        QTest::newRow("placeholder inside") << u"%s について"_s << u"Quorvane について"_s;
        // Filling the second placeholder too, or dropping it, would fail this row.
        QTest::newRow("only the first is filled") << u"%s %s"_s << u"Quorvane %s"_s;
        // A doubled percent sign becomes a single one and does not use up the name.
        QTest::newRow("escaped percent") << u"100%% %s"_s << u"100% Quorvane"_s;
        QTest::newRow("no placeholder") << u"About"_s << u"About"_s;
        QTest::newRow("lone percent at the end") << u"About %"_s << u"About %"_s;
    }
    void caption()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, caption);
        QCOMPARE(aboutCaption(pattern, u"Quorvane"_s), caption);
    }

    void linksLeadToTheMakersHost()
    {
        // The port has to survive in each address. The host is set before the calls, which read it
        // from the environment.
        qputenv("QUORVANE_WEB_HOST", "quorvane.test:8080");
        QCOMPARE(aboutSiteHost(), u"quorvane.test:8080"_s);
        QCOMPARE(aboutSiteAddress(), u"http://quorvane.test:8080/"_s);
        QCOMPARE(creditsAddress(), u"https://quorvane.test:8080/blog/credits-and-acknowledgements/"_s);
        QCOMPARE(uninstallAddress(), u"http://quorvane.test:8080/blog/how-to-uninstall-drellin-software/"_s);
    }

    void licenceLiesBesideTheProgram()
    {
        // On Windows a path from the root is one on the current drive.
        QCOMPARE(licenseFilePath(u"/opt/quorvane/bin/quorvane"_s),
                 QFileInfo(u"/opt/quorvane/bin/license.txt"_s).absoluteFilePath());
    }

    void menuGuard_data()
    {
        QTest::addColumn<quint32>("closedAt");
        QTest::addColumn<quint32>("clickedAt");
        QTest::addColumn<bool>("sameButton");
        QTest::addColumn<bool>("shows");
        // 99 ticks after the closing still counts as the same click, while 100 ticks, in the next
        // row, no longer does.
        QTest::newRow("the click that closed it") << 1000u << 1099u << true << false;
        QTest::newRow("a later click") << 1000u << 1100u << true << true;
        QTest::newRow("another button") << 1000u << 1010u << false << true;
        // The difference is taken in unsigned 32 bits: 0x20 - 0xFFFFFFF0 wraps to 0x30, 48 ticks,
        // and is suppressed. In the next row 0x80 gives 0x90, 144 ticks, and the menu shows.
        QTest::newRow("across the tick's wrap") << 0xFFFFFFF0u << 0x20u << true << false;
        QTest::newRow("long after, across the wrap") << 0xFFFFFFF0u << 0x80u << true << true;
    }
    void menuGuard()
    {
        QFETCH(quint32, closedAt);
        QFETCH(quint32, clickedAt);
        QFETCH(bool, sameButton);
        QFETCH(bool, shows);
        QWidget button, other;
        QMenu menu;
        MenuGuard guard;
        guard.closed(&button, &menu, closedAt);
        // The call also changes the guard: a refusal clears what closed() recorded, so a repeated
        // call with the same tick answers differently.
        QCOMPARE(guard.mayShow(sameButton ? &button : &other, &menu, clickedAt), shows);
        // A suppressed click forgets the menu: the next click at once shows it again.
        if (!shows)
            QVERIFY(guard.mayShow(&button, &menu, clickedAt));
    }

    void picturesFollowThePixelDensity_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("logo at 96 dpi")
            << u":/pictures/drellin-logo-big-ai-black.svg"_s << QSize(344, 105) << 1.0 << QSize(344, 105);
        // 344 * 1.5 is 516 exactly, while 105 * 1.5 = 157.5 is rounded up to 158.
        QTest::newRow("logo at 144 dpi")
            << u":/pictures/drellin-logo-big-ai-black.svg"_s << QSize(344, 105) << 1.5 << QSize(516, 158);
        QTest::newRow("hidden picture at 192 dpi")
            << u":/pictures/cat.svg"_s << QSize(320, 214) << 2.0 << QSize(640, 428);
        // A missing resource gives a null pixmap, whose size is (0, 0).
        QTest::newRow("no such picture") << u":/pictures/none.svg"_s << QSize(320, 214) << 1.0 << QSize(0, 0);
    }
    void picturesFollowThePixelDensity()
    {
        QFETCH(QString, resource);
        QFETCH(QSize, size);
        QFETCH(qreal, ratio);
        QFETCH(QSize, pixels);
        // The pictures are compiled into a static library, so their resources must be registered
        // before a ":/pictures" path can be found.
        Q_INIT_RESOURCE(resources);
        const QPixmap picture = renderPicture(resource, size, ratio);
        QCOMPARE(picture.size(), pixels);
        if (!picture.isNull()) {
            QCOMPARE(picture.devicePixelRatio(), ratio);
            // Rounding back must restore the size asked for: at 1.5, 158 / 1.5 = 105.33 becomes
            // 105.
            QCOMPARE(picture.deviceIndependentSize().toSize(), size);
        }
    }
};

// The widgets, menu and pixmaps used here need a QApplication even though nothing is shown; this
// macro creates it.
QTEST_MAIN(AboutTextsTest)
#include "abouttexts_test.moc"
