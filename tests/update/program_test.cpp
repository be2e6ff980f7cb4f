// The real program, started as a user starts it, checks for an update once about a second after
// start-up and leaves its settings behind.
#include "core/scramble.h"
#include "core/settingsstore.h"
#include "support/builtprogram.h"
#include "support/loopbackservice.h"
#include "support/storedsettings.h"
#include "support/testcertificates.h"
#include "update/check.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Gives the first field of that name. A missing field yields a visible marker, which keeps it
// apart from an empty one; its 8 characters also fail the length check on the guid.
QString fieldOf(const RecordedRequest &request, const QString &name)
{
    for (const auto &[key, value] : request.fields)
        if (key == name)
            return value;
    return u"<absent>"_s;
}

} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void checksOnceAfterStartUp();
};

void ProgramTest::checksOnceAfterStartUp()
{
    TestCertificates certificates;
    QVERIFY2(certificates.isValid(), qPrintable(certificates.errorText()));
    LoopbackWebService service(certificates.serverChain(), certificates.serverKey());
    QVERIFY(service.isListening());
    const QString url = u"https://downloads.example/quorvane-2.0.zip"_s;
    service.setDefaultReply(
        {.body = "<version>2.0</version>\r\n<url>" + url.toUtf8() + "</url>\r\n\r\n<result>1</result>"});

    // The user's folders of this test only.
    ProgramHome home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = home.environment();
    environment.insert(u"QUORVANE_WEB_HOST"_s, service.hostAndPort(true));
    environment.insert(u"SSL_CERT_FILE"_s, certificates.caFile());
#ifdef Q_OS_WIN
    // The program's own registry key, which this test empties first: only in the Wine prefix the
    // tests make for themselves (tests/CMakeLists.txt, where no other suite runs beside this one),
    // never a real user's.
    if (!QDir::fromNativeSeparators(qEnvironmentVariable("WINEPREFIX")).endsWith(u"/wine-prefix"_s))
        QSKIP("the program's own registry key is emptied only in the tests' own Wine prefix");
    const QString settingsFile = SettingsStore::locationFor(u"DRELLIN - Quorvane"_s);
    removeStoredSettings(settingsFile);
#else
    const QString settingsFile =
        home.filePath(u"config/QK/ServiceModules/"_s + Md5Hex(u"DRELLIN - Quorvane"_s) + u".ini"_s);
#endif

    for (int start = 1; start <= 2; ++start) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer sinceStart;
        sinceStart.start();
        program.start(builtProgram(), QStringList{});
        QVERIFY(program.waitForStarted());

        QVERIFY(service.waitForRequests(start, 30s));
        // The check waits for the window's first timer tick.
        QVERIFY2(sinceStart.elapsed() >= 900, qPrintable(QString::number(sinceStart.elapsed())));
        const RecordedRequest request = service.requests().last();
        QVERIFY(request.secure);
        QCOMPARE(request.target, "/php/check2.php");
        QCOMPARE(fieldOf(request, u"cmd"_s), u"check"_s);
        QCOMPARE(fieldOf(request, u"appname"_s), u"DRELLIN - Quorvane"_s);
        QCOMPARE(fieldOf(request, u"version"_s), u"1.6"_s);
        QCOMPARE(fieldOf(request, u"howmany"_s), QString::number(start));
        QCOMPARE(fieldOf(request, u"guid"_s).size(), 36);

        // The reply is taken over once it has arrived: the download address is its last value.
        QStringList stored;
        QTRY_VERIFY_WITH_TIMEOUT(
            QSettings(settingsFile, StoredSettingsFormat).contains(u"Settings/CurrentURL"_s), 10000);
        QSettings file(settingsFile, StoredSettingsFormat);
        file.beginGroup(u"Settings"_s);
        for (const QString &name : file.childKeys())
            stored << name + u'=' + file.value(name).toString();
        stored.sort();
        QCOMPARE(stored, (QStringList{u"CurrentURL="_s + ScrambleText(url), u"CurrentVersion=2.0"_s,
                                      u"HowMany="_s + QString::number(start), u"InstalledVersion=1.6"_s,
                                      u"LastUpdateCheck="_s + todayText(),
                                      u"LastUpdateCheckCount="_s + QString::number(start)}));

        // Once per run: the timer has stopped for good.
        QTest::qWait(2500);
        QCOMPARE(service.requests().size(), start);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished());
    }
}

// The test needs an event loop but no windows of its own; the window belongs to the program it
// starts.
QTEST_GUILESS_MAIN(ProgramTest)
#include "program_test.moc"
