// The update notice as a Wayland client of a real (headless) compositor, which places every
// window itself: the notice appears whole at once, and keeps the keyboard off itself.
#include "support/fakeplatform.h"
#include "ui_newversion.h"
#include "update/newversion.h"
#include "update/noticelink.h"
#include "widgets/windowsetup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <memory>

class NoticeWaylandTest : public QObject
{
    Q_OBJECT

private slots:
    void runsOnWayland()
    {
        QVERIFY2(QGuiApplication::platformName().startsWith(u"wayland"),
                 qPrintable(QGuiApplication::platformName()));
        QVERIFY(!windowsPlacedByProgram());
    }

    void noticeAppearsWholeAtOnce()
    {
        // No growth from a centre the compositor does not know: the first size it shows at is
        // its own, and it never passes through a smaller one.
        FakePlatform fake;
        QWidget main;
        main.resize(485, 360);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto notice = std::make_unique<TNewVer>();
        notice->TimerClose->stop();
        QSize smallest(10000, 10000);
        QVERIFY(QTest::qWaitFor([&] {
            if (notice->isVisible())
                smallest = smallest.boundedTo(notice->size());
            return notice->isVisible();
        }));
        QVERIFY(QTest::qWaitForWindowExposed(notice.get()));
        for (int i = 0; i < 10; ++i) {
            smallest = smallest.boundedTo(notice->size());
            QTest::qWait(20);
        }
        QCOMPARE(smallest, NoticeClientSize);
        QCOMPARE(notice->ui()->Panel1->pos(), QPoint());
        QVERIFY(notice->findChildren<QVariantAnimation *>().isEmpty());
        QVERIFY(QApplication::activeWindow() != notice.get());
    }

    void noticeClosesWithoutShrinking()
    {
        FakePlatform fake;
        auto notice = std::make_unique<TNewVer>();
        QVERIFY(QTest::qWaitFor([&] { return notice->isVisible(); }));
        QVERIFY(QTest::qWaitForWindowExposed(notice.get()));
        CloseCountdown = 1;
        notice->TimerCloseTimer();
        QVERIFY(!notice->isVisible());
    }
};

QTEST_MAIN(NoticeWaylandTest)
#include "notice_wayland_test.moc"
