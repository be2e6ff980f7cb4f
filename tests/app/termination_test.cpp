// A request from outside to end the program closes its window and ends the event loop, for each
// signal a desktop session or a terminal sends, and again for a later request.
#include "app/termination.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <csignal>

class TerminationTest : public QObject
{
    Q_OBJECT

private slots:
    void closesWindowAndEndsLoop_data();
    void closesWindowAndEndsLoop();
};

void TerminationTest::closesWindowAndEndsLoop_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
    // The same signal again: the first request must not have used up the watch.
    QTest::newRow("SIGTERM again") << SIGTERM;
}

void TerminationTest::closesWindowAndEndsLoop()
{
    QFETCH(int, signal);
    QWidget window;
    QVERIFY(closeOnTerminationRequest(&window));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The program's own loop, as the entry runs it: the request must end it with code 0.
    QTimer::singleShot(0, [signal] { std::raise(signal); });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    timeout.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TerminationTest)
#include "termination_test.moc"
