// The command line, answered before anything needs a display: the built program is started for
// real without one.
#include "about/versioninfo.h"
#include "app/commandline.h"
#include "core/scramble.h"
#include "support/builtprogram.h"
#include "update/updateswitch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// `code` keeps -1 when the program did not start or did not end in time, and becomes -2 when it
// ended by a crash. Neither equals the 0 or 1 the tests expect.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Starts the program with `arguments` in an environment without any display, then with the
// variables of `extra` set; through the shell with its standard output redirected when
// `redirection` says how (">/dev/full", ">&-").
Run runWithoutDisplay(const QStringList &arguments, const QStringList &extra = {},
                      const QString &redirection = {})
{
    // Starts from the real environment so that libraries and folders are still found, and takes
    // out only what could lead to a display. `extra` is applied afterwards, so a test can put one
    // of these variables back with its own value.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    // The second section runs from the first '=' to the end, so a value may contain '=' itself:
    // "A=b=c" sets A to "b=c".
    for (const QString &setting : extra)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    // With `sh -c`, the first word after the script becomes $0 and the rest $@, so the program
    // path and arguments pass through quoted and unsplit. exec replaces the shell, which makes the
    // exit status the program's own.
    if (redirection.isEmpty())
        process.start(builtProgram(), arguments);
    else
        process.start(u"/bin/sh"_s,
                      QStringList{u"-c"_s, u"exec \"$0\" \"$@\" "_s + redirection, builtProgram()} +
                          arguments);
    Run run;
    // This is false after a minute without an end and also when the start failed. The second wait
    // lets the killed process finish before QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash, so that case gets a code of its own.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

// Lets the enum serve as a column type in QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(CommandLineRequest)

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void requestIsTheFirstKnownOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLineRequest>("request");
        QTest::newRow("nothing") << QStringList() << CommandLineRequest::Run;
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << CommandLineRequest::Help;
        QTest::newRow("short help") << QStringList{QStringLiteral("-h")} << CommandLineRequest::Help;
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << CommandLineRequest::Version;
        // An unknown argument, with or without dashes, is skipped and does not end the search.
        QTest::newRow("unknown options are ignored")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("x"), QStringLiteral("--version")}
            << CommandLineRequest::Version;
        QTest::newRow("the first one wins")
            << QStringList{QStringLiteral("--version"), QStringLiteral("--help")}
            << CommandLineRequest::Version;
        // Options must match as a whole: "--helpme" is not taken for "--help", and there is no
        // short form "-v".
        QTest::newRow("only unknown ones")
            << QStringList{QStringLiteral("-v"), QStringLiteral("--helpme")} << CommandLineRequest::Run;
    }
    void requestIsTheFirstKnownOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLineRequest, request);
        QCOMPARE(parseCommandLine(arguments), request);
    }

    void displayComesFromTheEnvironment_data()
    {
        QTest::addColumn<QStringList>("variables"); // NAME=value
        QTest::addColumn<bool>("available");
        QTest::newRow("none") << QStringList() << false;
        // A variable that is set but empty counts as not set.
        QTest::newRow("empty DISPLAY") << QStringList{QStringLiteral("DISPLAY=")} << false;
        QTest::newRow("X11") << QStringList{QStringLiteral("DISPLAY=:0")} << true;
        QTest::newRow("Wayland") << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")} << true;
        QTest::newRow("Qt platform chosen")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << true;
    }
    void displayComesFromTheEnvironment()
    {
        QFETCH(QStringList, variables);
        QFETCH(bool, available);
        // Plays the part of the environment, so the test need not change its own. The prefix
        // includes '=', so a longer name with the same beginning does not match. "DISPLAY=:0"
        // gives ":0", and an absent name gives a null array.
        const auto variable = [&](const char *name) {
            const QString prefix = QString::fromLatin1(name) + u'=';
            for (const QString &entry : variables) {
                if (entry.startsWith(prefix))
                    return entry.mid(prefix.size()).toLocal8Bit();
            }
            return QByteArray();
        };
        QCOMPARE(displayAvailable(variable), available);
    }

    void programAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("outStart");
        QTest::addColumn<bool>("errorLine");
        // The whole version, as the package names it, not the window's "major.minor".
        const QString version =
            QStringLiteral("Quorvane " QUORVANE_PROJECT_VERSION "\nCopyright (C) DRELLIN\n");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version << false;
        QTest::newRow("--version after an unknown option")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("--version")} << 0 << version << false;
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                                << QStringLiteral("Usage: quorvane") << false;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("Usage: quorvane")
                            << false;
        QTest::newRow("no options") << QStringList() << 1 << QString() << true;
        QTest::newRow("unknown option only")
            << QStringList{QStringLiteral("--bogus")} << 1 << QString() << true;
        // Qt's own option is ignored like any other: it names no display.
        QTest::newRow("Qt's -platform")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << 1 << QString()
            << true;
    }
    void programAnswersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, outStart);
        QFETCH(bool, errorLine);
        const Run run = runWithoutDisplay(arguments);
        QCOMPARE(run.code, code);
        if (outStart.isEmpty())
            QCOMPARE(run.out, QString());
        else
            QVERIFY2(run.out.startsWith(outStart), qPrintable(run.out));
        // The help ends by naming where faults are reported.
        if (outStart.startsWith(QStringLiteral("Usage:")))
            QVERIFY2(run.out.endsWith(QStringLiteral("Report faults at: " QUORVANE_BUG_ADDRESS "\n")),
                     qPrintable(run.out));
        if (errorLine) {
            // One plain line, not Qt's abort with its advice to reinstall.
            QCOMPARE(run.err.count(u'\n'), 1);
            QVERIFY2(run.err.contains(QStringLiteral("graphical display is needed")), qPrintable(run.err));
        } else {
            QCOMPARE(run.err, QString());
        }
    }

    void answerThatCannotBeWrittenFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("redirection");
        QTest::addColumn<QString>("reason");
        // Two options and two redirections make four rows. Writing to /dev/full fails for lack of
        // space, while `>&-` starts the program with its standard output closed; the two give
        // different system errors.
        for (const char *option : {"--help", "--version"}) {
            const QStringList arguments{QString::fromLatin1(option)};
            QTest::addRow("%s, full disk", option)
                << arguments << u">/dev/full"_s << u"No space left on device"_s;
            QTest::addRow("%s, output closed", option) << arguments << u">&-"_s << u"Bad file descriptor"_s;
        }
    }
    void answerThatCannotBeWrittenFails()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, redirection);
        QFETCH(QString, reason);
        // Goes through the shell because of the redirection. The program's standard output does
        // not reach the test here, so only the code and standard error can be checked.
        const Run run = runWithoutDisplay(arguments, {}, redirection);
        QCOMPARE(run.code, 1);
        // Compared as a whole, so the message must be the only line and must carry the system's
        // reason.
        QCOMPARE(run.err, u"quorvane: cannot write the output: "_s + reason + u'\n');
    }

    // Qt's own options would change the program (a platform, a style, a style sheet, plugins):
    // the program promises to ignore its arguments, and does. Each option here makes Qt fail or
    // complain when it takes it; the program must start as without it, and end cleanly.
    void qtOptionsAreIgnored_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint"); // what Qt would say about the option
        QTest::newRow("-platform") << QStringList{u"-platform"_s, u"quorvane-no-such-platform"_s}
                                   << u"platform"_s;
        QTest::newRow("-style") << QStringList{u"-style"_s, u"quorvane-no-such-style"_s} << u"style"_s;
        QTest::newRow("-stylesheet") << QStringList{u"-stylesheet"_s, u"/nonexistent/quorvane.qss"_s}
                                     << u"quorvane.qss"_s;
        QTest::newRow("-plugin") << QStringList{u"-plugin"_s, u"quorvane-no-such-plugin"_s}
                                 << u"quorvane-no-such-plugin"_s;
    }
    void qtOptionsAreIgnored()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        // Without the update check nothing writes the file that this test waits for, and the wait
        // below could only run out.
        if (!updateCheckBuiltIn())
            QSKIP("the settings file that tells a full start is written by the update check");

        // The user's folders of this test only; the update check goes to a closed local port.
        ProgramHome home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = home.environment();
        environment.insert(u"QUORVANE_WEB_HOST"_s, u"127.0.0.1:9"_s);
        // The file name is the MD5 text of "DRELLIN - Quorvane" and must agree with the one the
        // program derives; otherwise the start is never seen as counted.
        const QString settingsFile =
            home.filePath(u"config/QK/ServiceModules/"_s + Md5Hex(u"DRELLIN - Quorvane"_s) + u".ini"_s);

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(builtProgram(), arguments);
        QVERIFY(program.waitForStarted());
        // The update check's first tick counts the start in the settings file: by then the window
        // is shown and its event loop runs.
        const auto counted = [&] {
            QFile file(settingsFile);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("HowMany=");
        };
        // Waits for either outcome, so a program that ends early is noticed at once instead of
        // after a minute. qWaitFor also runs the event loop, which keeps program.state() up to
        // date.
        QVERIFY2(QTest::qWaitFor([&] { return counted() || program.state() == QProcess::NotRunning; }, 60000),
                 "the program neither started nor ended");
        // Asked again because the wait also ends when the program stops; only the file tells a
        // full start from an early exit.
        const bool started = counted();
        // On Unix this sends SIGTERM. The checks below expect a normal exit with code 0, so the
        // program has to turn the signal into an orderly end.
        program.terminate();
        if (!program.waitForFinished(30000))
            program.kill();
        // Read before the checks so that a failed one can show what the program said.
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(started, qPrintable(err));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The complaint is a fragment such as "platform" and is searched in any letter case, so
        // the test does not depend on Qt's exact wording.
        QVERIFY2(!err.contains(complaint, Qt::CaseInsensitive), qPrintable(err));
    }

    void unreachableDisplayEndsInOneLine_data()
    {
        // Each row names a display, so the check for a missing one passes and the failure comes
        // only when the display is opened.
        QTest::addColumn<QStringList>("display");
        QTest::newRow("X display nobody serves") << QStringList{QStringLiteral("DISPLAY=:4711")};
        QTest::newRow("X display on a host nobody serves")
            << QStringList{QStringLiteral("DISPLAY=127.0.0.1:4711")};
        QTest::newRow("Wayland socket that is not there")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=quorvane-no-such-socket"),
                           QStringLiteral("XDG_SESSION_TYPE=wayland")};
    }
    void unreachableDisplayEndsInOneLine()
    {
        // As over ssh without X forwarding: a display is named but cannot be opened. One plain
        // line and exit code 1, not Qt's plugin list and an abort, and no lock file left behind.
        QFETCH(QStringList, display);
        // A runtime folder of its own starts out empty, so a file found there at the end must come
        // from this run.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const Run run = runWithoutDisplay({}, display + QStringList{u"XDG_RUNTIME_DIR="_s + runtime.path()});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err.count(u'\n'), 1);
        // Only the beginning is fixed, up to the bracket, because the reason inside differs
        // between the rows.
        QVERIFY2(run.err.startsWith(QStringLiteral("quorvane: cannot open the graphical display (")),
                 qPrintable(run.err));
        // Hidden files are listed too, since a name with a leading dot would otherwise go
        // unnoticed.
        QCOMPARE(QDir(runtime.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

// The test itself needs no display either: the programs it starts are separate processes.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "commandline_test.moc"
