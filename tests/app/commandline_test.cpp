// The command line, answered before anything needs a display: the built program is started for
// real without one.
#include "about/versioninfo.h"
#include "app/commandline.h"
#include "support/builtprogram.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Starts the program with `arguments` in an environment without any display, then with the
// variables of `extra` set.
Run runWithoutDisplay(const QStringList &arguments, const QStringList &extra = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    for (const QString &setting : extra)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(builtProgram(), arguments);
    Run run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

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
        QTest::newRow("unknown options are ignored")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("x"), QStringLiteral("--version")}
            << CommandLineRequest::Version;
        QTest::newRow("the first one wins")
            << QStringList{QStringLiteral("--version"), QStringLiteral("--help")}
            << CommandLineRequest::Version;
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
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables"); // NAME=value
        QTest::addColumn<bool>("available");
        QTest::newRow("none") << QStringList() << QStringList() << false;
        QTest::newRow("empty DISPLAY") << QStringList() << QStringList{QStringLiteral("DISPLAY=")} << false;
        QTest::newRow("X11") << QStringList() << QStringList{QStringLiteral("DISPLAY=:0")} << true;
        QTest::newRow("Wayland") << QStringList() << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")}
                                 << true;
        QTest::newRow("Qt platform chosen")
            << QStringList() << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << true;
        QTest::newRow("-platform argument")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << QStringList() << true;
    }
    void displayComesFromTheEnvironment()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(bool, available);
        const auto variable = [&](const char *name) {
            const QString prefix = QString::fromLatin1(name) + u'=';
            for (const QString &entry : variables) {
                if (entry.startsWith(prefix))
                    return entry.mid(prefix.size()).toLocal8Bit();
            }
            return QByteArray();
        };
        QCOMPARE(displayAvailable(arguments, variable), available);
    }

    void programAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("outStart");
        QTest::addColumn<bool>("errorLine");
        const QString version = QStringLiteral("Quorvane ") + AppVersionText(builtProgram()) +
                                QStringLiteral("\nCopyright (C) DRELLIN\n");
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
        if (errorLine) {
            // One plain line, not Qt's abort with its advice to reinstall.
            QCOMPARE(run.err.count(u'\n'), 1);
            QVERIFY2(run.err.contains(QStringLiteral("graphical display is needed")), qPrintable(run.err));
        } else {
            QCOMPARE(run.err, QString());
        }
    }

    void unreachableDisplayEndsInOneLine_data()
    {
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
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const Run run = runWithoutDisplay({}, display + QStringList{u"XDG_RUNTIME_DIR="_s + runtime.path()});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err.count(u'\n'), 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("quorvane: cannot open the graphical display (")),
                 qPrintable(run.err));
        QCOMPARE(QDir(runtime.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "commandline_test.moc"
