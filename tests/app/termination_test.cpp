// A request from outside to end the program closes its window and ends the event loop, for each
// signal a desktop session or a terminal sends, and again for a later request; and it ends the
// program promptly whatever the program waits for at that moment.
#include "app/main.h"
#include "app/termination.h"
#include "support/fakeplatform.h"
#include "support/modalboxes.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr char WaitArgument[] = "--wait-in";

// The platform double, except that the elevation and the console command run for real, with
// the stand-ins for pkexec and the assessment program that the test puts in place.
class StandInPlatform : public FakePlatform
{
public:
    platform::Elevation runElevated(const std::string &path) override { return m_real->runElevated(path); }
    bool runConsoleCommand(const std::string &command, const std::string &workingFolder,
                           const platform::OutputSink &sink) override
    {
        return m_real->runConsoleCommand(command, workingFolder, sink);
    }

private:
    std::unique_ptr<platform::Platform> m_real = platform::createNative();
};

// The program, in a process of its own, as the entry runs it, brought to wait in `what`: at the
// question before the elevation, in the elevation while pkexec asks for the password, or in the
// assessment. The stand-ins lie in `folder`.
int waitIn(const QString &what, const QString &folder)
{
    StandInPlatform platform;
    platform.assessment = "'" + QFile::encodeName(folder).toStdString() + "/memassess' mem";
    TAppForm form;
    closeOnTerminationRequest(&form);
    form.show();
    std::unique_ptr<ModalBoxes> boxes;
    QTimer noteQuestion;
    if (what == u"question"_s) {
        // Says when the question is shown, and leaves it open.
        QObject::connect(&noteQuestion, &QTimer::timeout, [&noteQuestion] {
            if (QApplication::activeModalWidget()) {
                noteQuestion.stop();
                std::puts("asking");
                std::fflush(stdout);
            }
        });
        noteQuestion.start(10);
    } else if (what == u"elevation"_s) {
        // Yes to the question.
        boxes = std::make_unique<ModalBoxes>();
    }
    QTimer::singleShot(0, &form, [&form, what] {
        if (what == u"assessment"_s)
            form.CheckMemoryBandwidth1Click();
        else
            form.RunasAdministrator1Click();
    });
    return QApplication::exec();
}

// Whether the process `pid` has ended (a zombie that its new parent has not reaped yet counts).
bool hasEnded(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class TerminationTest : public QObject
{
    Q_OBJECT

private slots:
    void closesWindowAndEndsLoop_data();
    void closesWindowAndEndsLoop();
    void endsWhateverItWaitsFor_data();
    void endsWhateverItWaitsFor();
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

void TerminationTest::endsWhateverItWaitsFor_data()
{
    QTest::addColumn<QString>("waitingIn");
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM while pkexec asks for the password") << u"elevation"_s << SIGTERM;
    QTest::newRow("SIGHUP while pkexec asks for the password") << u"elevation"_s << SIGHUP;
    QTest::newRow("SIGTERM at the question before the elevation") << u"question"_s << SIGTERM;
    QTest::newRow("SIGTERM while the assessment runs") << u"assessment"_s << SIGTERM;
}

void TerminationTest::endsWhateverItWaitsFor()
{
    QFETCH(QString, waitingIn);
    QFETCH(int, signal);
    // Stand-ins that note their process and never end by themselves.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray noted = QFile::encodeName(folder.filePath(u"waiting"_s));
    writeScript(folder.filePath(u"pkexec"_s), "echo $$ > '" + noted + "'\nexec sleep 600");
    writeScript(folder.filePath(u"memassess"_s),
                "echo 'Memory Performance'\necho $$ > '" + noted + "'\nexec sleep 600");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PATH"_s, folder.path() + u':' + environment.value(u"PATH"_s));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(WaitArgument), waitingIn, folder.path()});
    QVERIFY(program.waitForStarted());

    qint64 standIn = 0;
    if (waitingIn == u"question"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 30000);
        QCOMPARE(program.readAllStandardOutput().trimmed(), "asking");
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(QFile(QFile::decodeName(noted)).size() > 0, 30000);
        QFile file(QFile::decodeName(noted));
        QVERIFY(file.open(QIODevice::ReadOnly));
        standIn = file.readAll().trimmed().toLongLong();
        QVERIFY(standIn > 0);
    }

    ::kill(static_cast<pid_t>(program.processId()), signal);
    // A program that waits on is still there long after this.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // What it waited for has ended with it.
    if (standIn > 0)
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(standIn), 10000);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], WaitArgument) == 0)
        return waitIn(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TerminationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "termination_test.moc"
