// "Run as Administrator" and "Online Help", with the platform test double recording what would
// have been started.
#include "app/helplink.h"
#include "app/main.h"
#include "platform/platform.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "ui_main.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives the restart and help commands of TAppForm against FakePlatform, which plays back a set
// outcome and records the programs and addresses it was given. The restart test runs the command
// inside a real event loop: answerNextBox is queued first, the command then opens its modal box,
// and the queued answer fires from that box's own loop. What the boxes showed lands in Question
// records, and the loop's exit code tells whether the program ended or stayed. The help tests
// check the address first as a plain function of product and host, then through the menu item. The
// metatype declaration lets an Elevation value travel in a test data column.
Q_DECLARE_METATYPE(platform::Elevation)

namespace {

// What a message box showed, copied while it was open because the box may be gone once the command
// returns. The captions keep the order of box->buttons().
struct Question
{
    QString title;
    QString text;
    QStringList captions;
};

// Answers the next modal box once it is shown, noting what it asked: "Return" and "Escape" are
// keys, anything else the caption of the button to click.
void answerNextBox(const QString &answer, Question &seen)
{
    // The zero timer fires from the modal box's own event loop, so this must be called before the
    // code that opens the box, which blocks until answered. The answer is copied into the lambda,
    // but seen is held by reference and has to outlive the timer.
    QTimer::singleShot(0, [answer, &seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        // Stays null when no caption equals the answer, which is how "Return" and "Escape" reach
        // the keyboard branch. A caption that no button carries ends there too and is sent as
        // Escape.
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            seen.captions << button->text();
            if (button->text() == answer)
                chosen = button;
        }
        // The key goes to the widget that has the focus inside the box, as a user's key would, so
        // "Return" tests which button is preselected.
        if (chosen)
            QTest::mouseClick(chosen, Qt::LeftButton);
        else
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box,
                            answer == QStringLiteral("Return") ? Qt::Key_Return : Qt::Key_Escape);
    });
}

} // namespace

class ElevationTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs the user's answer with the outcome the double will report. asked tells
    // whether the platform may be reached at all; the "No" and "Escape" rows still carry Started,
    // so a start made despite the refusal would show up in fake.elevated.
    void confirmedRestartEndsTheProgramOnlyOnceTheCopyRuns_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<platform::Elevation>("outcome");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("failure"); // empty: the program ends
        QTest::newRow("Enter: Yes, copy started")
            << QStringLiteral("Return") << platform::Elevation::Started << true << QString();
        QTest::newRow("Yes clicked, copy started")
            << QStringLiteral("Yes") << platform::Elevation::Started << true << QString();
        QTest::newRow("no pkexec") << QStringLiteral("Yes") << platform::Elevation::NoTool << true
                                   << QStringLiteral("The program cannot be restarted with administrator "
                                                     "privileges: pkexec is not installed.");
        QTest::newRow("authentication cancelled")
            << QStringLiteral("Yes") << platform::Elevation::Cancelled << true
            << QStringLiteral("The restart with administrator privileges was cancelled.");
        QTest::newRow("not authorised") << QStringLiteral("Yes") << platform::Elevation::Refused << true
                                        << QStringLiteral("Administrator privileges were refused.");
        QTest::newRow("nobody to ask") << QStringLiteral("Yes") << platform::Elevation::CannotAsk << true
                                       << QStringLiteral("The system could not ask for administrator "
                                                         "privileges: no authentication agent or polkit "
                                                         "service is running.");
        QTest::newRow("elevation failed")
            << QStringLiteral("Yes") << platform::Elevation::Failed << true
            << QStringLiteral("The program could not be restarted with administrator privileges.");
        QTest::newRow("No clicked") << QStringLiteral("No") << platform::Elevation::Started << false
                                    << QString();
        QTest::newRow("Escape") << QStringLiteral("Escape") << platform::Elevation::Started << false
                                << QString();
    }
    void confirmedRestartEndsTheProgramOnlyOnceTheCopyRuns()
    {
        QFETCH(QString, answer);
        QFETCH(platform::Elevation, outcome);
        QFETCH(bool, asked);
        QFETCH(QString, failure);
        // Declared before the form, so the double is in place while the form is built and is
        // destroyed after it.
        FakePlatform fake;
        fake.elevation = outcome;
        TAppForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // The command runs inside the application's own loop, so that ending the program is seen
        // as the loop's end. A command that keeps the program running is followed by exit(42); a
        // loop that nothing ends gives up with 99.
        Question seen;
        Question report;
        // Queued rather than called directly, because an exit requested before exec() has started
        // would have no effect on the loop.
        QTimer::singleShot(0, &form, [&] {
            answerNextBox(answer, seen);
            if (!failure.isEmpty()) {
                // The report comes once the start has failed: answer it when it shows.
                auto *poll = new QTimer(&form);
                // A second answerNextBox queued up front would fire in the first box's loop.
                // Polling every 10 ms instead waits for a box whose text differs from the recorded
                // question, which is the failure report.
                connect(poll, &QTimer::timeout, [&, poll] {
                    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    if (!box || box->text() == seen.text)
                        return;
                    // Stopped before answering, or further ticks while the report is still open
                    // would queue more answers and add its caption twice.
                    poll->stop();
                    answerNextBox(QStringLiteral("OK"), report);
                });
                poll->start(10);
            }
            form.RunasAdministrator1Click();
            // Reached after the command and its boxes are finished. For a confirmed start that
            // succeeded nothing is called here, so the exit code 0 expected below has to come from
            // the form itself.
            if (!failure.isEmpty() || !asked)
                QCoreApplication::exit(42);
        });
        QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
        const int code = QCoreApplication::exec();

        QCOMPARE(seen.text, QStringLiteral("Restart Application with Administrator Privileges?"));
        QCOMPARE(seen.title, QStringLiteral("Confirmation"));
        QCOMPARE(seen.captions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        // After a refusal the double must have recorded nothing and the window must still be
        // showing.
        if (!asked) {
            QVERIFY(fake.elevated.empty());
            QCOMPARE(code, 42);
            QVERIFY(form.isVisible());
            return;
        }
        // Started without arguments: the double receives only the program's own path.
        QCOMPARE(fake.elevated, std::vector<std::string>{builtProgram().toStdString()});
        if (failure.isEmpty()) {
            QCOMPARE(code, 0);
            QVERIFY(!form.isVisible());
        } else {
            // The program stays, with its window usable again, and says why.
            QCOMPARE(code, 42);
            QVERIFY(form.isVisible());
            QVERIFY(form.isEnabled());
            QCOMPARE(report.text, failure);
            QCOMPARE(report.title, QStringLiteral("Run as Administrator"));
            QCOMPARE(report.captions, QStringList{QStringLiteral("OK")});
        }
    }

    // The product is lower-cased and each blank becomes its own hyphen, so "Ram  Test" with two
    // blanks gives "ram--test". Reserved characters are percent-encoded, "?" as %3F and "#" as
    // %23, and an empty product leaves two slashes at the end.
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
    // Both rows expect the same result: one address handed to the platform and no message box,
    // even when the double reports that opening failed.
    void onlineHelpOpensThePageSilently()
    {
        QFETCH(bool, opens);
        FakePlatform fake;
        fake.openSucceeds = opens;
        // Set before the action is triggered, since the expected address has to carry this host
        // and port.
        qputenv("QUORVANE_WEB_HOST", "127.0.0.1:9");
        TAppForm form;
        form.ui()->Help2->trigger();
        // Removed before the checks, because a failing QCOMPARE returns at once and would leave
        // the variable set for whatever runs next.
        qunsetenv("QUORVANE_WEB_HOST");
        QCOMPARE(fake.opened, std::vector<std::string>{"http://127.0.0.1:9/help/quorvane/"});
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(ElevationTest)
#include "elevation_test.moc"
