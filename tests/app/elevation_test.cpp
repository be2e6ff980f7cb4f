// "Run as Administrator" and "Online Help", with the platform test double recording what would
// have been started.
#include "app/helplink.h"
#include "app/main.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "support/modalboxes.h"
#include "ui_main.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {} // namespace

class ElevationTest : public QObject
{
    Q_OBJECT

private slots:
    void confirmedRestartEndsTheProgram_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("restartStarts");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("Enter: Yes, restart started") << QStringLiteral("Return") << true << true;
        QTest::newRow("Enter: Yes, restart refused or failed") << QStringLiteral("Return") << false << true;
        QTest::newRow("Yes clicked") << QStringLiteral("Yes") << true << true;
        QTest::newRow("No clicked") << QStringLiteral("No") << true << false;
        QTest::newRow("Escape") << QStringLiteral("Escape") << true << false;
    }
    void confirmedRestartEndsTheProgram()
    {
        QFETCH(QString, answer);
        QFETCH(bool, restartStarts);
        QFETCH(bool, restarted);
        FakePlatform fake;
        fake.elevateSucceeds = restartStarts;
        TAppForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // The command runs inside the application's own loop, so that ending the program is seen
        // as the loop's end. A command that keeps the program running is followed by exit(42); a
        // loop that nothing ends gives up with 99.
        ModalBoxes boxes;
        boxes.answerNext(answer);
        QTimer::singleShot(0, &form, [&] {
            form.RunasAdministrator1Click();
            if (!restarted)
                QCoreApplication::exit(42);
        });
        QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
        const int code = QCoreApplication::exec();

        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Restart Application with Administrator Privileges?"));
        QCOMPARE(boxes.last().title, QStringLiteral("Confirmation"));
        QCOMPARE(boxes.last().buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        if (restarted) {
            // Started without arguments: the double receives only the program's own path.
            QCOMPARE(fake.elevated, std::vector<std::string>{builtProgram().toStdString()});
            QCOMPARE(code, 0);
            QVERIFY(!form.isVisible());
        } else {
            QVERIFY(fake.elevated.empty());
            QCOMPARE(code, 42);
            QVERIFY(form.isVisible());
        }
    }

    void helpAddressIsBuiltFromTheProduct_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::newRow("one word") << QStringLiteral("Quorvane") << QStringLiteral("maker.example")
                                  << QStringLiteral("http://maker.example/help/quorvane/");
        QTest::newRow("two words") << QStringLiteral("Memory Bench") << QStringLiteral("maker.example")
                                   << QStringLiteral("http://maker.example/help/memory-bench/");
        QTest::newRow("every blank") << QStringLiteral("Ram  Test") << QStringLiteral("maker.example")
                                     << QStringLiteral("http://maker.example/help/ram--test/");
        QTest::newRow("host with port") << QStringLiteral("Quorvane") << QStringLiteral("127.0.0.1:8080")
                                        << QStringLiteral("http://127.0.0.1:8080/help/quorvane/");
        QTest::newRow("characters of a URL are encoded")
            << QStringLiteral("A?B#C") << QStringLiteral("maker.example")
            << QStringLiteral("http://maker.example/help/a%3Fb%23c/");
        QTest::newRow("no product") << QString() << QStringLiteral("maker.example")
                                    << QStringLiteral("http://maker.example/help//");
    }
    void helpAddressIsBuiltFromTheProduct()
    {
        QFETCH(QString, product);
        QFETCH(QString, host);
        QFETCH(QString, address);
        QCOMPARE(onlineHelpAddress(product, host), address);
    }

    void onlineHelpOpensThePageSilently_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("page opened") << true;
        QTest::newRow("no browser") << false;
    }
    void onlineHelpOpensThePageSilently()
    {
        QFETCH(bool, opens);
        FakePlatform fake;
        fake.openSucceeds = opens;
        qputenv("QUORVANE_WEB_HOST", "127.0.0.1:9");
        TAppForm form;
        form.ui()->Help2->trigger();
        qunsetenv("QUORVANE_WEB_HOST");
        QCOMPARE(fake.opened, std::vector<std::string>{"http://127.0.0.1:9/help/quorvane/"});
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(ElevationTest)
#include "elevation_test.moc"
