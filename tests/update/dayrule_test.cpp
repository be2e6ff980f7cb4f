// Programs started at the same moment keep the day rule together: at most five contacts with the
// service a day, and the stored count of the day's contacts is the number of requests the service
// received. The test runs copies of itself as those programs, each running the whole update check
// against the loopback service.
#include "core/appvalues.h"
#include "core/settingsstore.h"
#include "support/fakeplatform.h"
#include "support/loopbackservice.h"
#include "support/storedsettings.h"
#include "support/testcertificates.h"
#include "update/check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr char CheckArgument[] = "--check-once";

// One program's start, in a process of its own: waits for the agreed moment so that all of them
// reach the store together, then runs the check on a thread of its own, as the program's worker
// does (a write off the interface thread waits longer for another program's).
int checkOnce(const QString &title, qint64 startAt)
{
    const FakePlatform platform;
    AppTitle = title;
    AppVersion = u"1.6"_s;
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::usleep(200);
    const std::unique_ptr<QThread> worker(QThread::create([] { TChecker::CheckNow(); }));
    worker->start();
    worker->wait();
    return CheckFinished.load() ? 0 : 2;
}

} // namespace

class DayRuleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startsAtTheSameMomentKeepTheDayRule_data();
    void startsAtTheSameMomentKeepTheDayRule();

private:
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<LoopbackWebService> m_service;
};

void DayRuleTest::initTestCase()
{
    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->errorText()));
    m_service = std::make_unique<LoopbackWebService>(m_certificates->serverChain(),
                                                     m_certificates->serverKey(), 10min);
    QVERIFY(m_service->isListening());
    m_service->setDefaultReply({.body = "<version>1.6</version>\r\n<url>https://downloads.example/q.zip</url>"
                                        "\r\n\r\n<result>1</result>\r\n"});
    // The programs the test starts inherit both.
    qputenv("SSL_CERT_FILE", m_certificates->caFile().toLocal8Bit());
    qputenv("QUORVANE_WEB_HOST", m_service->hostAndPort(true).toUtf8());
}

void DayRuleTest::init()
{
#ifndef Q_OS_WIN
    // Never the real user's settings: ctest points XDG_CONFIG_HOME into the build tree. (The
    // registry keys on Windows are named by the test's own titles.)
    QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").contains(u"test-home"_s));
#endif
    m_service->clear();
    m_service->setDefaultReply({.body = "<version>1.6</version>\r\n<url>https://downloads.example/q.zip</url>"
                                        "\r\n\r\n<result>1</result>\r\n"});
}

void DayRuleTest::startsAtTheSameMomentKeepTheDayRule_data()
{
    QTest::addColumn<int>("starts");
    QTest::addColumn<QString>("lastDay"); // "today", "another day" or empty: no contact stored
    QTest::addColumn<int>("contactsThatDay");
    QTest::addColumn<int>("requests");  // what the service must receive
    QTest::addColumn<bool>("slowSync"); // every fsync of the programs takes 300 ms
    QTest::newRow("2 starts, the first contacts of the day") << 2 << QString() << 0 << 2 << false;
    QTest::newRow("2 starts after four contacts today") << 2 << u"today"_s << 4 << 1 << false;
    QTest::newRow("4 starts after three contacts today") << 4 << u"today"_s << 3 << 2 << false;
    QTest::newRow("4 starts after five contacts today") << 4 << u"today"_s << 5 << 0 << false;
    QTest::newRow("8 starts, the first contacts of the day") << 8 << QString() << 0 << 5 << false;
    QTest::newRow("8 starts after five contacts on another day") << 8 << u"another day"_s << 5 << 5 << false;
    // Each start's write syncs the file and its folder: here the eight starts queue for the store
    // for longer than any one of them holds it, and longer than a waiter once gave the whole queue.
    QTest::newRow("8 starts on a disk slow to sync") << 8 << QString() << 0 << 5 << true;
}

void DayRuleTest::startsAtTheSameMomentKeepTheDayRule()
{
    QFETCH(int, starts);
    QFETCH(QString, lastDay);
    QFETCH(int, contactsThatDay);
    QFETCH(int, requests);
    QFETCH(bool, slowSync);
#ifdef Q_OS_WIN
    if (slowSync)
        QSKIP("the disk slow to sync is strace delaying a Linux program's fsync");
#endif
    const QString strace = QStandardPaths::findExecutable(u"strace"_s);
    if (slowSync && strace.isEmpty())
        QSKIP("strace is not installed");
    const QString title = u"Quorvane Day Rule Test - "_s + QString::fromLatin1(QTest::currentDataTag());
    const QString path = SettingsStore::locationFor(title);
    removeStoredSettings(path);
    if (!lastDay.isEmpty()) {
        SettingsStore store(title);
        QVERIFY(store.isOpen());
        store.WriteString(settings::Section, settings::LastUpdateCheck,
                          lastDay == u"today"_s ? todayText() : u"01/01/2000"_s);
        store.WriteInteger(settings::Section, settings::LastUpdateCheckCount, contactsThatDay);
    }

    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 1500;
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int i = 0; i < starts; ++i) {
        auto program = std::make_unique<QProcess>();
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        const QStringList arguments{QCoreApplication::applicationFilePath(),
                                    QString::fromLatin1(CheckArgument), title, QString::number(startAt)};
        if (slowSync)
            program->start(strace,
                           QStringList{u"-f"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace=fsync,fdatasync"_s,
                                       u"-e"_s, u"inject=fsync,fdatasync:delay_exit=300000"_s} +
                               arguments);
        else
            program->start(arguments.first(), arguments.mid(1));
        programs.push_back(std::move(program));
    }
    for (const auto &program : programs) {
        QVERIFY(program->waitForFinished(120000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }

    QCOMPARE(m_service->requests().size(), requests);
    QSettings stored(path, StoredSettingsFormat);
    const int countedBefore = lastDay == u"today"_s ? contactsThatDay : 0;
    const int countedNow = stored.value(u"Settings/LastUpdateCheckCount"_s).toInt();
    if (requests > 0) {
        QCOMPARE(stored.value(u"Settings/LastUpdateCheck"_s).toString(), todayText());
        QCOMPARE(countedNow, countedBefore + requests);
    } else {
        QCOMPARE(countedNow, contactsThatDay);
    }
    // Every start was counted as well.
    QCOMPARE(stored.value(u"Settings/HowMany"_s).toString(), QString::number(starts));
    removeStoredSettings(path);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], CheckArgument) == 0)
        return checkOnce(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    DayRuleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dayrule_test.moc"
