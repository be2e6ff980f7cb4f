// "Run Benchmark" in the main window: the checks, a run to its result on the bar, the failures,
// and the window going on while a run is under way.
#include "app/main.h"
#include "bench/engine.h"
#include "support/fakeplatform.h"
#include "support/modalboxes.h"
#include "ui_main.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <sys/resource.h>

namespace {

// A tick counter that moves on by `step` milliseconds at every reading, so that every pass of a
// run measures `step` ms and its speed tells the block count.
class SteppingPlatform : public FakePlatform
{
public:
    std::atomic<std::uint32_t> step{0};
    std::atomic<int> calls{0};
    std::uint32_t tickCount() override
    {
        ++calls;
        return tick += step;
    }
};

// A tick counter that holds the worker at its first reading until the test lets it go.
class GatedPlatform : public SteppingPlatform
{
public:
    QSemaphore entered;
    QSemaphore proceed;
    std::uint32_t tickCount() override
    {
        if (calls.load() == 0 && QThread::currentThread() != qApp->thread()) {
            entered.release();
            proceed.acquire();
        }
        return SteppingPlatform::tickCount();
    }
};

struct Window
{
    // The double must be installed first: the window asks it for everything while it is created.
    explicit Window(FakePlatform &)
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the main window did not show");
    }
    Ui::TAppForm *ui() const { return form.ui(); }
    bool runFinished() const { return ui()->ButtonTest->isEnabled(); }
    void run(const QString &blockSize)
    {
        ui()->SpinEdit1->setText(blockSize);
        ui()->ButtonTest->click();
    }
    TAppForm form;
};

bool waitForRunEnd(Window &window)
{
    return QTest::qWaitFor([&window] { return window.runFinished(); }, 120000);
}

QList<QLabel *> resultLabels(const Window &window)
{
    return {window.ui()->Label6, window.ui()->Label7, window.ui()->Label11, window.ui()->Label13};
}

} // namespace

class BenchRunTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QLocale::setDefault(QLocale::c());
        RepeatCount.store(1);
    }
    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
        RepeatCount.store(2);
        AvailableGB = 0;
    }

    void blockSizeAboveTheAvailableMemoryIsRefused_data()
    {
        QTest::addColumn<QString>("blockSize");
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("refused");
        QTest::newRow("2 with 1.9 GiB available") << QStringLiteral("2") << 1.9 << true;
        QTest::newRow("1 with exactly 1.0 GiB available") << QStringLiteral("1") << 1.0 << false;
        QTest::newRow("before the first memory reading") << QStringLiteral("1") << 0.0 << true;
        QTest::newRow("0.5 is checked as the field's value 1") << QStringLiteral("0.5") << 0.75 << true;
        QTest::newRow("2.5 with 1.9 GiB available") << QStringLiteral("2.5") << 1.9 << true;
    }
    void blockSizeAboveTheAvailableMemoryIsRefused()
    {
        QFETCH(QString, blockSize);
        QFETCH(double, available);
        QFETCH(bool, refused);
        SteppingPlatform fake;
        Window window(fake);
        AvailableGB = available;
        ModalBoxes boxes;
        window.run(blockSize);
        QVERIFY(waitForRunEnd(window));
        if (refused) {
            QCOMPARE(boxes.seen().size(), 1);
            QCOMPARE(boxes.seen()[0].title, QStringLiteral("WARNING"));
            QCOMPARE(boxes.seen()[0].text,
                     QStringLiteral("Block size can't be greater than the available physical memory!"));
            QCOMPARE(boxes.seen()[0].icon, QMessageBox::Warning);
            QCOMPARE(boxes.seen()[0].buttons, QStringList{QStringLiteral("OK")});
            QCOMPARE(fake.calls.load(), 0);
            QCOMPARE(window.ui()->Label6->text(), QStringLiteral("Not tested"));
            QCOMPARE(QApplication::overrideCursor(), nullptr);
        } else {
            QVERIFY(boxes.seen().isEmpty());
            QTRY_COMPARE(window.ui()->Label6->text(), QStringLiteral("0.00 seconds"));
            QCOMPARE(fake.calls.load(), 2);
        }
    }

    void runFillsTheBlocksTheFieldAsksFor_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("blockSize");
        QTest::addColumn<QString>("fieldAfter");
        QTest::addColumn<QString>("maxLabel");
        // Every pass measures 1000 ms, so the speed is the block count.
        QTest::newRow("0.5: 512 blocks") << QStringLiteral("C") << QStringLiteral("0.5")
                                         << QStringLiteral("0.5") << QStringLiteral("512.00 MB/s");
        QTest::newRow("0.0 becomes 1: 1024 blocks") << QStringLiteral("C") << QStringLiteral("0.0")
                                                    << QStringLiteral("1") << QStringLiteral("1024.00 MB/s");
        QTest::newRow("0,0 under a comma locale") << QStringLiteral("de_DE") << QStringLiteral("0,0")
                                                  << QStringLiteral("1") << QStringLiteral("1024,00 MB/s");
    }
    void runFillsTheBlocksTheFieldAsksFor()
    {
        QFETCH(QString, locale);
        QFETCH(QString, blockSize);
        QFETCH(QString, fieldAfter);
        QFETCH(QString, maxLabel);
        QLocale::setDefault(QLocale(locale));
        SteppingPlatform fake;
        fake.step = 1000;
        Window window(fake);
        AvailableGB = 64;
        window.run(blockSize);
        QCOMPARE(window.ui()->SpinEdit1->text(), fieldAfter);
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(window.ui()->Label13->text(), maxLabel);
    }

    void resultIsShownWithItsRating()
    {
        SteppingPlatform fake;
        Window window(fake);
        Ui::TAppForm *ui = window.ui();
        AvailableGB = 64;
        RepeatCount.store(2);

        // 10 blocks in 1 ms a pass: 10000 MB/s, the whole gradient shows.
        fake.step = 1;
        window.run(QStringLiteral("0.01"));
        QVERIFY(!ui->ButtonTest->isEnabled());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(ui->Label6->text(), QStringLiteral("0.00 seconds"));
        QCOMPARE(ui->Label7->text(), QStringLiteral("10000.00 MB/s"));
        QCOMPARE(ui->Label11->text(), QStringLiteral("10000.00 MB/s"));
        QCOMPARE(ui->Label13->text(), QStringLiteral("10000.00 MB/s"));
        for (QLabel *label : resultLabels(window))
            QVERIFY(label->isEnabled());
        QVERIFY(!ui->Label15->isEnabled());
        for (QWidget *button :
             {static_cast<QWidget *>(ui->ButtonShare), static_cast<QWidget *>(ui->ButtonTwitter),
              static_cast<QWidget *>(ui->ButtonFacebook)})
            QVERIFY(button->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // The bar sits docked below the group box, which gave up its height.
        QVERIFY(ui->Panel5->isVisible());
        QCOMPARE(ui->Panel5->geometry(), QRect(0, 309, 485, 25));
        QCOMPARE(ui->GroupBox1->geometry(), QRect(3, 63, 479, 243));
        QCOMPARE(ui->Image1->geometry(), QRect(1, 1, 483, 23));
        QCOMPARE(ui->Image2->width(), 0);
        QCOMPARE(ui->LabelPercent->text(), QStringLiteral("Excellent"));
        // The word is centred on the bar the first time.
        QLabel *word = ui->LabelPercent;
        QCOMPARE(word->size(), word->sizeHint());
        QCOMPARE(word->x(), (483 - word->width()) / 2);
        QCOMPARE(word->y(), (23 - word->height()) / 2);
        const int firstLeft = word->x();
        const int firstWidth = word->width();

        // 10 blocks in 10 ms: 1000 MB/s, two thirds covered; the word keeps its left edge.
        fake.step = 10;
        window.run(QStringLiteral("0.01"));
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(ui->Label6->text(), QStringLiteral("0.02 seconds"));
        QCOMPARE(ui->Label13->text(), QStringLiteral("1000.00 MB/s"));
        QCOMPARE(ui->LabelPercent->text(), QStringLiteral("Very Bad"));
        QCOMPARE(ui->Image2->geometry(), QRect(159, 1, 325, 23));
        // On screen the grey cover hides the green end; the red end shows.
        const QImage bar = ui->Panel5->grab().toImage();
        QCOMPARE(QColor(bar.pixel(470, 3)), QColor(195, 195, 195));
        QCOMPARE(QColor(bar.pixel(10, 3)).red(), 255);
        QCOMPARE(QColor(bar.pixel(10, 3)).blue(), 0);
        QCOMPARE(word->x(), firstLeft);
        QCOMPARE(word->width(), word->sizeHint().width());
        QVERIFY(word->width() != firstWidth);

        // Speed 0: the cover reaches past both ends of the picture.
        fake.step = 0;
        window.run(QStringLiteral("0.01"));
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(ui->Image2->geometry(), QRect(-1, 1, 485, 23));
        QCOMPARE(word->x(), firstLeft);
        // The cover stays inside the frame: the border's left and right columns stay drawn.
        const QImage covered = ui->Panel5->grab().toImage();
        const QColor border(covered.pixel(0, 0));
        QVERIFY(border != QColor(195, 195, 195));
        QCOMPARE(QColor(covered.pixel(0, 12)), border);
        QCOMPARE(QColor(covered.pixel(484, 12)), border);
        QCOMPARE(QColor(covered.pixel(1, 12)), QColor(195, 195, 195));
    }

    void negativeBlockCountIsReportedAndTheWindowStaysUsable()
    {
        SteppingPlatform fake;
        Window window(fake);
        Ui::TAppForm *ui = window.ui();
        AvailableGB = 64;
        ModalBoxes boxes;
        window.run(QStringLiteral("-0.5"));
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("ERROR"));
        QCOMPARE(boxes.seen()[0].text, QStringLiteral("Range check error"));
        QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        for (QLabel *label : resultLabels(window)) {
            QCOMPARE(label->text(), QStringLiteral("Not tested"));
            QVERIFY(!label->isEnabled());
        }
        QVERIFY(ui->Panel5->isHidden());
        QVERIFY(ui->ButtonShare->isHidden());

        fake.step = 10;
        window.run(QStringLiteral("0.01"));
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(ui->Label13->text(), QStringLiteral("1000.00 MB/s"));
        QCOMPARE(boxes.seen().size(), 1);
    }

    void windowGoesOnDuringARun()
    {
        GatedPlatform fake;
        fake.step = 10;
        Window window(fake);
        Ui::TAppForm *ui = window.ui();
        AvailableGB = 64;
        RepeatCount.store(2);
        window.run(QStringLiteral("0.01"));
        // The worker is now held inside its first pass.
        QVERIFY(QTest::qWaitFor([&fake] { return fake.entered.tryAcquire(); }, 10000));
        QVERIFY(!ui->ButtonTest->isEnabled());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // The memory figures keep following the system, the field and the menu stay usable.
        fake.memory.availPhys = 3ull << 30;
        QTRY_COMPARE(ui->Label2->text(), QStringLiteral("3.00 GB"));
        fake.memory.availPhys = 5ull << 30;
        QTRY_COMPARE(ui->Label2->text(), QStringLiteral("5.00 GB"));
        QVERIFY(ui->SpinEdit1->isEnabled());
        QVERIFY(ui->Repeat1->isEnabled());
        // A pass count chosen now counts for the run under way.
        ui->N41->trigger();
        fake.proceed.release();
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(fake.calls.load(), 8);
        QCOMPARE(ui->Label6->text(), QStringLiteral("0.04 seconds"));
    }

    // Memory that cannot be had: the child process runs a real run under an address-space limit.
    void outOfMemoryIsReportedAndTheWindowStaysUsable()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVANE_OUT_OF_MEMORY_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(240000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
};

// The part of the out-of-memory test that runs in the child, under the limit.
class OutOfMemoryChild : public QObject
{
    Q_OBJECT

private slots:
    void outOfMemoryUnderAnAddressSpaceLimit()
    {
        QLocale::setDefault(QLocale::c());
        RepeatCount.store(1);
        SteppingPlatform fake;
        fake.step = 10;
        Window window(fake);
        Ui::TAppForm *ui = window.ui();
        AvailableGB = 64;
        ModalBoxes boxes;

        // Room for the worker thread and a few hundred blocks, not for 4 GiB of them.
        QFile status(QStringLiteral("/proc/self/status"));
        QVERIFY(status.open(QIODevice::ReadOnly));
        quint64 used = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:"))
                used = line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
        }
        QVERIFY(used > 0);
        const rlimit limit{used + (512ull << 20), used + (512ull << 20)};
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);

        window.run(QStringLiteral("4"));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.seen().size(), 1, 60000);
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("ERROR"));
        QCOMPARE(boxes.seen()[0].text, QStringLiteral("Out of memory"));
        QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(ui->Label6->text(), QStringLiteral("Not tested"));
        // The blocks filled before the failure are gone again.
        QVERIFY(BenchBlocks.empty());

        // Still under the limit, a run that fits goes through.
        window.run(QStringLiteral("0.1"));
        QVERIFY(waitForRunEnd(window));
        QCOMPARE(ui->Label13->text(), QStringLiteral("10200.00 MB/s"));
        QCOMPARE(boxes.seen().size(), 1);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet("QUORVANE_OUT_OF_MEMORY_CHILD")) {
        OutOfMemoryChild child;
        return QTest::qExec(&child, argc, argv);
    }
    BenchRunTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "benchrun_test.moc"
