// The update check against the loopback web service, each case with a settings file of its own.
#include "app/main.h"
#include "core/scramble.h"
#include "core/settingsstore.h"
#include "support/fakeplatform.h"
#include "support/loopbackservice.h"
#include "support/storedsettings.h"
#include "support/testcertificates.h"
#include "ui_main.h"
#include "update/check.h"
#include "update/newversion.h"

#include <QLockFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#ifndef Q_OS_WIN
#include "support/fulldisk.h"
#include "support/unprivilegedaccess.h"

#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// replyOf() spells the same address out in its bytes, so a change here has to be made there too.
const QString Url = u"https://downloads.example/quorvane-2.0.zip"_s;

// Gives a reply of four lines: version, address, an empty line and the result. The result has to
// stand on the fourth line, and the break after it adds no fifth. The rows with bad replies in
// checkAgainstTheService_data() depart from this shape.
QByteArray replyOf(const QByteArray &version, const QByteArray &result = "1")
{
    return "<version>" + version +
           "</version>\r\n<url>https://downloads.example/quorvane-2.0.zip</url>\r\n"
           "\r\n<result>" +
           result + "</result>\r\n";
}

// Today's date text stands as "<today>" in presets and expectations, and CurrentURL in plain text.
QString expand(QString value)
{
    return value.replace(u"<today>"_s, todayText());
}

// Fills the key of the current AppTitle through the store itself, from items of the form
// name=value. A QVERIFY that fails here returns from this helper only; the test that called it
// runs on, already marked as failed.
void writeSettings(const QStringList &preset)
{
    SettingsStore store(AppTitle);
    QVERIFY(store.isOpen());
    for (const QString &item : preset) {
        const QString name = item.section(u'=', 0, 0);
        QString value = expand(item.section(u'=', 1));
        if (name == settings::CurrentURL)
            value = ScrambleText(value);
        store.WriteString(settings::Section, name, value);
    }
}

// Reads the key with plain QSettings, undoing the scrambling of CurrentURL, and gives sorted
// name=value items. Expected lists must be in the same order: "LastUpdateCheck=" comes before
// "LastUpdateCheckCount=" because '=' sorts before 'C'. A date other than today's stays as it is
// stored, so it does not match "<today>".
QStringList storedSettings()
{
    QSettings file(SettingsStore(AppTitle).location(), StoredSettingsFormat);
    file.beginGroup(settings::Section.toString());
    QStringList items;
    for (const QString &name : file.childKeys()) {
        QString value = file.value(name).toString();
        if (name == settings::CurrentURL)
            value = UnscrambleText(value);
        if (name == settings::LastUpdateCheck && value == todayText())
            value = u"<today>"_s;
        items << name + u'=' + value;
    }
    items.sort();
    return items;
}

QString fieldOf(const RecordedRequest &request, const QString &name)
{
    for (const auto &[key, value] : request.fields)
        if (key == name)
            return value;
    // A field that was not sent differs from one sent empty: earlierErrorKeepsTheReplyUnused()
    // expects an empty guid, which this text would fail.
    return u"<absent>"_s;
}

// One run of the worker, as the timer starts it; true once it has finished and freed itself.
bool runCheck()
{
    // Still true from the run before when a test starts several checks, so it has to be cleared
    // before start().
    CheckFinished = false;
    auto *checker = new TChecker;
    const QPointer<TChecker> alive(checker);
    checker->start();
    // Both conditions are needed: the flag is set while the object may still exist, and a test
    // that went on then could start the next check beside the old one. qWaitFor() runs the event
    // loop while it waits, and gives false after a minute.
    return QTest::qWaitFor([&] { return CheckFinished.load(std::memory_order_acquire) && !alive; }, 60000);
}

} // namespace

// Drives the check in three ways: on its worker thread with runCheck(), directly on the test's
// thread with TChecker::CheckNow(), and through the timer of a TAppForm. The results arrive in
// globals such as NoticePending, DownloadURL and CheckErrorText, which init() resets before each
// case, data rows included. The certificates, the service and the platform are made once and
// shared by all cases.
class CheckTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void extractTag_data();
    void extractTag();
    void splitReplyLines_data();
    void splitReplyLines();
    void errorRecord();
    void noticeRule_data();
    void noticeRule();

    void checkAgainstTheService_data();
    void checkAgainstTheService();
    void sixStartsInOneDay();
    void failedSecureAttemptIsTheResult_data();
    void failedSecureAttemptIsTheResult();
    void earlierErrorKeepsTheReplyUnused();
    void storeThatCannotBeOpenedMakesNoContact_data();
    void storeThatCannotBeOpenedMakesNoContact();
    void aFullDiskKeepsTheDayRule();
    void readOnlySettingsStillGovern_data();
    void readOnlySettingsStillGovern();
    void lockThatCannotBeHad_data();
    void lockThatCannotBeHad();
    void serviceUnreachable();
    void timerAppliesTheResults_data();
    void timerAppliesTheResults();
    void mainThreadNeverWaitsForTheService();

private:
    // Goes into the environment of the whole process. init() points it back at the shared service,
    // so a test that sends the check elsewhere has nothing to restore.
    void useHost(const QString &host) { qputenv("QUORVANE_WEB_HOST", host.toUtf8()); }

    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<LoopbackWebService> m_service;
    std::unique_ptr<FakePlatform> m_platform;
};

void CheckTest::initTestCase()
{
    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->errorText()));
    m_service = std::make_unique<LoopbackWebService>(m_certificates->serverChain(),
                                                     m_certificates->serverKey(), 10min);
    QVERIFY(m_service->isListening());
    // Makes the test CA the one that secure connections trust, so it has to be set before the
    // first request. readOnlySettingsStillGovern() exchanges it for a copy and puts it back.
    qputenv("SSL_CERT_FILE", m_certificates->caFile().toLocal8Bit());
    m_platform = std::make_unique<FakePlatform>();
}

// Brings the shared objects and the globals of the check back to a known start. The order matters
// in one place: AppTitle must have its final value before the key it names is removed.
void CheckTest::init()
{
    m_service->clear();
    m_platform->machineIdFails = false;
    m_platform->opened.clear();
    useHost(m_service->hostAndPort(true));
    AppProduct = u"Quorvane"_s;
    AppVersion = u"1.6"_s;
    // A settings key of its own for every case.
    AppTitle = u"Quorvane Check Test - "_s + QString::fromLatin1(QTest::currentTestFunction());
    // The tag is null in a test without data rows. With one, the title becomes, for example,
    // "Quorvane Check Test - noticeRule / empty", so rows of one test do not share counters.
    if (const char *tag = QTest::currentDataTag())
        AppTitle += u" / "_s + QString::fromLatin1(tag);
    // A run that was broken off may have left this key behind, with a day's count that would
    // change the result.
    removeStoredSettings(SettingsStore(AppTitle).location());
    CheckStarted = 0;
    CheckFinished = false;
    ShowUpdateValue = 0;
    NoticePending = false;
    AnnouncedVersion.clear();
    DownloadURL.clear();
    ClearCheckError();
    HowMany = 0;
    AppSettingsStore.reset();
    CloseCountdown = 11;
}

// Works on the key that AppTitle names at this moment. A test that creates a TAppForm must
// therefore put its own title back, or the key removed here would be the one of the real program.
void CheckTest::cleanup()
{
    // The notice window of a case that showed one. Deleting null does nothing, so cases without a
    // notice need no test for it.
    delete NewVer;
    AppSettingsStore.reset();
    removeStoredSettings(SettingsStore(AppTitle).location());
    // No test may open a browser.
    QCOMPARE(m_platform->opened, std::vector<std::string>{});
}

// The rows expect a value only when the line is exactly one element, from its first character to
// its last. A blank on either side or a missing closing tag gives an empty text, which cannot be
// told from an element that is empty.
void CheckTest::extractTag_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("element") << u"<version>2.0</version>"_s << u"version"_s << u"2.0"_s;
    QTest::newRow("empty value") << u"<url></url>"_s << u"url"_s << QString();
    // The name asked for is lower-cased and then compared with the line as it stands: "Result"
    // finds <result>, but in the next row "result" does not find <Result>.
    QTest::newRow("name is lower-cased") << u"<result>1</result>"_s << u"Result"_s << u"1"_s;
    QTest::newRow("tags in capitals") << u"<Result>1</Result>"_s << u"result"_s << QString();
    QTest::newRow("blank before") << u" <version>2.0</version>"_s << u"version"_s << QString();
    QTest::newRow("blank after") << u"<version>2.0</version> "_s << u"version"_s << QString();
    QTest::newRow("another element") << u"<url>x</url>"_s << u"version"_s << QString();
    QTest::newRow("no closing tag") << u"<version>2.0"_s << u"version"_s << QString();
    QTest::newRow("only the opening tag") << u"<result>"_s << u"result"_s << QString();
    // Only the outer tags are cut off. What lies between them is not parsed, so the inner
    // </url><url> stays in the value.
    QTest::newRow("markup inside the value")
        << u"<url>a</url><url>b</url>"_s << u"url"_s << u"a</url><url>b"_s;
    QTest::newRow("empty line") << QString() << u"version"_s << QString();
    QTest::newRow("empty name") << u"<></>"_s << QString() << QString();
}

void CheckTest::extractTag()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(ExtractTag(line, name), value);
}

// CR LF counts as one break, while CR and LF alone count as one each. A break at the very end
// closes the last line and opens no new one.
void CheckTest::splitReplyLines_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << u"a\r\nb\r\n\r\nd"_s << QStringList{u"a"_s, u"b"_s, QString(), u"d"_s};
    QTest::newRow("LF") << u"a\nb\n\nd"_s << QStringList{u"a"_s, u"b"_s, QString(), u"d"_s};
    QTest::newRow("CR") << u"a\rb\r\rd"_s << QStringList{u"a"_s, u"b"_s, QString(), u"d"_s};
    // The LF ends "a", the CR ends an empty line, and "b" is the third: only the order CR LF makes
    // a pair.
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("break at the end") << u"a\r\n"_s << QStringList{u"a"_s};
    QTest::newRow("empty") << QString() << QStringList{};
}

void CheckTest::splitReplyLines()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, lines);
    // The test slot has the same name and hides the free function inside the class, so the call
    // needs the :: in front.
    QCOMPARE(::splitReplyLines(reply), lines);
}

void CheckTest::errorRecord()
{
    // A text of nothing but blanks and control characters records no error: the flag stays down as
    // well.
    RecordCheckError(u" \t\r\n\x01"_s);
    QVERIFY(!CheckError);
    QCOMPARE(CheckErrorText, QString());
    RecordCheckError(u"first"_s);
    // The blanks around a text that does hold something are kept, and two CRs part it from the one
    // before. failedSecureAttemptIsTheResult() relies on that separator.
    RecordCheckError(u" second "_s);
    QVERIFY(CheckError);
    QCOMPARE(CheckErrorText, u"first\r\r second "_s);
    ClearCheckError();
    QVERIFY(!CheckError);
    QCOMPARE(CheckErrorText, QString());
}

// The rows treat a version as a number with its points taken out, and want a notice when it
// differs from the running one, whether higher or lower. With 1.6 running as 16, "1.10" gives 110
// and "1.0" gives 10, and both are announced. A text that gives no number, such as "2.0 beta" or
// "..", announces nothing.
void CheckTest::noticeRule_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<int>("showUpdate");
    QTest::addColumn<QString>("prevDay");
    QTest::addColumn<int>("dayCount");
    QTest::addColumn<bool>("notice");
    const QString today = u"15/12/2026"_s;
    QTest::newRow("another version") << u"2.0"_s << 1 << today << 1 << true;
    QTest::newRow("the running version") << u"1.6"_s << 1 << today << 1 << false;
    QTest::newRow("an older version") << u"1.0"_s << 1 << today << 1 << true;
    QTest::newRow("1.10 reads as 110") << u"1.10"_s << 1 << today << 1 << true;
    QTest::newRow("2.0 beta") << u"2.0 beta"_s << 1 << today << 1 << false;
    QTest::newRow("1.2b") << u"1.2b"_s << 1 << today << 1 << false;
    QTest::newRow("empty") << QString() << 1 << today << 1 << false;
    QTest::newRow("only points") << u".."_s << 1 << today << 1 << false;
    // Without its point this is 2147483648, one more than a signed 32-bit number holds, so it
    // counts as no version. The next row is the largest that fits.
    QTest::newRow("beyond 32 bits") << u"2147483.648"_s << 1 << today << 1 << false;
    QTest::newRow("largest 32-bit number") << u"2147483.647"_s << 1 << today << 1 << true;
    QTest::newRow("notifications off") << u"2.0"_s << 0 << today << 1 << false;
    // Only the value 1 allows the notice. A check with 2 still asks the service, as the row of the
    // same name in checkAgainstTheService_data() shows.
    QTest::newRow("ShowUpdate 2") << u"2.0"_s << 2 << today << 1 << false;
    QTest::newRow("third contact today") << u"2.0"_s << 1 << today << 3 << true;
    QTest::newRow("fourth contact today") << u"2.0"_s << 1 << today << 4 << false;
    // The limit of three notices holds within one day. The last contact was on the 14th and today
    // is the 15th, so a count of 4 does not stop the notice.
    QTest::newRow("first contact after another day") << u"2.0"_s << 1 << u"14/12/2026"_s << 4 << true;
}

void CheckTest::noticeRule()
{
    QFETCH(QString, announced);
    QFETCH(int, showUpdate);
    QFETCH(QString, prevDay);
    QFETCH(int, dayCount);
    QFETCH(bool, notice);
    // The running version and today's date are fixed, so the result does not hang on the clock.
    // The date has to be the one the data rows call today.
    QCOMPARE(noticeWanted(announced, u"1.6"_s, showUpdate, prevDay, u"15/12/2026"_s, dayCount), notice);
}

// Each row gives the key before the check, the service's reply, and all that must follow from
// them. The stored column is the whole key afterwards, in the sorted order of storedSettings(), so
// an entry too many fails the row just as a missing one does.
void CheckTest::checkAgainstTheService_data()
{
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("howmanyField"); // empty: no request is sent
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("downloadUrl");
    QTest::addColumn<QString>("errorText");

    const QString invalid = u"INVALIDSERVERRESPONSE"_s;
    // What a check leaves when it made its contact but could not use the reply: the start and the
    // contact are counted all the same.
    const QStringList counted = {u"HowMany=1"_s, u"InstalledVersion=1.6"_s, u"LastUpdateCheck=<today>"_s,
                                 u"LastUpdateCheckCount=1"_s};
    // What it leaves after a good reply. The two added entries stand first because the comparison
    // is with a sorted list.
    const QStringList taken = QStringList{u"CurrentURL="_s + Url, u"CurrentVersion=2.0"_s} + counted;

    // With no ShowUpdate in the key the check acts as if it were on, and it does not write the
    // entry itself.
    QTest::newRow("first start") << QStringList{} << replyOf("2.0") << u"1"_s << true << taken << Url
                                 << QString();
    // The start is counted, 4 becoming 5, though no request goes out. No date or contact count
    // appears, and the address stored earlier is still offered for download.
    QTest::newRow("notifications off") << QStringList{u"ShowUpdate=0"_s, u"HowMany=4"_s,
                                                      u"InstalledVersion=1.6"_s, u"CurrentURL=https://old/"_s}
                                       << replyOf("2.0") << QString() << false
                                       << QStringList{u"CurrentURL=https://old/"_s, u"HowMany=5"_s,
                                                      u"InstalledVersion=1.6"_s, u"ShowUpdate=0"_s}
                                       << u"https://old/"_s << QString();
    QTest::newRow("ShowUpdate 2") << QStringList{u"ShowUpdate=2"_s} << replyOf("2.0") << u"1"_s << false
                                  << taken + QStringList{u"ShowUpdate=2"_s} << Url << QString();
    // The start count belongs to one program version: 7 starts of 1.5 are dropped, and the first
    // start of 1.6 sends and stores 1.
    QTest::newRow("another program version ran before")
        << QStringList{u"HowMany=7"_s, u"InstalledVersion=1.5"_s} << replyOf("2.0") << u"1"_s << true << taken
        << Url << QString();
    // A count below zero is not carried on: -3 leads to 1, not to -2.
    QTest::newRow("negative start count") << QStringList{u"HowMany=-3"_s, u"InstalledVersion=1.6"_s}
                                          << replyOf("2.0") << u"1"_s << true << taken << Url << QString();
    QTest::newRow("same version") << QStringList{} << replyOf("1.6") << u"1"_s << false
                                  << QStringList{u"CurrentURL="_s + Url, u"CurrentVersion=1.6"_s} + counted
                                  << Url << QString();
    // A result of 0 is accepted like 1. The announced version is lower than the running one and
    // still raises the notice, because it is different.
    QTest::newRow("older version") << QStringList{} << replyOf("1.0", "0") << u"1"_s << true
                                   << QStringList{u"CurrentURL="_s + Url, u"CurrentVersion=1.0"_s} + counted
                                   << Url << QString();
    QTest::newRow("ERROR reply") << QStringList{} << QByteArray("ERROR\r\n<result>1</result>") << u"1"_s
                                 << false << counted << QString() << invalid;
    // The break after the address and the one after the empty line give three lines in all, so
    // there is no fourth to hold the result.
    QTest::newRow("three lines") << QStringList{}
                                 << QByteArray(
                                        "<version>2.0</version>\r\n<url>https://x.example/</url>\r\n\r\n")
                                 << u"1"_s << false << counted << QString() << invalid;
    QTest::newRow("result 2") << QStringList{} << replyOf("2.0", "2") << u"1"_s << false << counted
                              << QString() << invalid;
    QTest::newRow("Result in capitals")
        << QStringList{} << QByteArray("<version>2.0</version>\r\n\r\n\r\n<Result>1</Result>") << u"1"_s
        << false << counted << QString() << invalid;
    // The reply is valid and is stored as it came; only the notice is withheld, since the version
    // does not read as a number.
    QTest::newRow("2.0 beta") << QStringList{} << replyOf("2.0 beta") << u"1"_s << false
                              << QStringList{u"CurrentURL="_s + Url, u"CurrentVersion=2.0 beta"_s} + counted
                              << Url << QString();
    // The blank spoils the version element alone. An empty version is stored, the address is still
    // taken, and no error is recorded because the result on the fourth line is good.
    QTest::newRow("blank before the version element")
        << QStringList{}
        << QByteArray(" <version>2.0</version>\n<url>https://x.example/</url>\n\n<result>1</result>")
        << u"1"_s << false << QStringList{u"CurrentURL=https://x.example/"_s, u"CurrentVersion="_s} + counted
        << u"https://x.example/"_s << QString();
    // Split at single CRs, the lines are the version, an empty one, "nothing" and the result. The
    // second line holds no url element, so the address is empty, yet the notice is raised.
    QTest::newRow("no url element") << QStringList{}
                                    << QByteArray("<version>2.0</version>\r\rnothing\r<result>1</result>")
                                    << u"1"_s << true
                                    << QStringList{u"CurrentURL="_s, u"CurrentVersion=2.0"_s} + counted
                                    << QString() << QString();
    // Contacts and notices have different limits: with 3 counted today, the fourth contact is made
    // and its reply stored, but the notice ended with the third.
    QTest::newRow("fourth contact of the day")
        << QStringList{u"LastUpdateCheck=<today>"_s, u"LastUpdateCheckCount=3"_s} << replyOf("2.0") << u"1"_s
        << false
        << QStringList{u"CurrentURL="_s + Url,    u"CurrentVersion=2.0"_s,      u"HowMany=1"_s,
                       u"InstalledVersion=1.6"_s, u"LastUpdateCheck=<today>"_s, u"LastUpdateCheckCount=4"_s}
        << Url << QString();
    // The limit of five is reached, so the service is not asked and the count stays at 5. The
    // start itself is still counted in HowMany.
    QTest::newRow("five contacts today already")
        << QStringList{u"LastUpdateCheck=<today>"_s, u"LastUpdateCheckCount=5"_s} << replyOf("2.0")
        << QString() << false
        << QStringList{u"HowMany=1"_s, u"InstalledVersion=1.6"_s, u"LastUpdateCheck=<today>"_s,
                       u"LastUpdateCheckCount=5"_s}
        << QString() << QString();
    // An old date makes the five contacts void: the count begins again at 1 under today's date.
    QTest::newRow("five contacts on another day")
        << QStringList{u"LastUpdateCheck=01/01/2000"_s, u"LastUpdateCheckCount=5"_s} << replyOf("2.0")
        << u"1"_s << true << taken << Url << QString();
}

void CheckTest::checkAgainstTheService()
{
    QFETCH(QStringList, preset);
    QFETCH(QByteArray, reply);
    QFETCH(QString, howmanyField);
    QFETCH(bool, notice);
    QFETCH(QStringList, stored);
    QFETCH(QString, downloadUrl);
    QFETCH(QString, errorText);
    writeSettings(preset);
    m_service->addReply({.body = reply});

    QVERIFY(runCheck());

    const QList<RecordedRequest> requests = m_service->requests();
    // An empty howmany column stands for no request at all, and the details below are looked at
    // only when there is one.
    QCOMPARE(requests.size(), howmanyField.isEmpty() ? 0 : 1);
    if (!requests.isEmpty()) {
        QCOMPARE(requests[0].target, "/php/check2.php");
        QVERIFY(requests[0].secure);
        QCOMPARE(fieldOf(requests[0], u"howmany"_s), howmanyField);
    }
    QCOMPARE(NoticePending, notice);
    QCOMPARE(storedSettings(), stored);
    QCOMPARE(DownloadURL, downloadUrl);
    QCOMPARE(CheckErrorText, errorText);
    QCOMPARE(CheckError, !errorText.isEmpty());
    // The store outlives the worker that opened it: runCheck() returns after the worker is gone,
    // and the store is still there.
    QVERIFY(AppSettingsStore);
}

void CheckTest::sixStartsInOneDay()
{
    m_service->setDefaultReply({.body = replyOf("2.0")});
    // Five contacts are allowed in a day, so the sixth start adds no request. Notices come with
    // the first three only.
    const QList<int> requestsAfter = {1, 2, 3, 4, 5, 5};
    const QList<bool> noticeAfter = {true, true, true, false, false, false};
    for (int start = 0; start < 6; ++start) {
        // Nothing in runCheck() takes the notice back, so the one from the third start would
        // otherwise be seen again after the fourth.
        NoticePending = false;
        QVERIFY(runCheck());
        QCOMPARE(m_service->requests().size(), requestsAfter[start]);
        QCOMPARE(NoticePending, noticeAfter[start]);
    }
    // The first request names every field in order; the fifth counts five starts.
    const QList<RecordedRequest> requests = m_service->requests();
    QStringList names;
    for (const auto &field : requests[0].fields)
        names << field.first;
    QCOMPARE(names, (QStringList{u"cmd"_s, u"appname"_s, u"version"_s, u"os"_s, u"local"_s, u"guid"_s,
                                 u"howmany"_s}));
    QCOMPARE(fieldOf(requests[0], u"cmd"_s), u"check"_s);
    // The service is told the title of this case, which also names its settings key, and not
    // AppProduct.
    QCOMPARE(fieldOf(requests[0], u"appname"_s), AppTitle);
    QCOMPARE(fieldOf(requests[0], u"version"_s), u"1.6"_s);
    QCOMPARE(fieldOf(requests[0], u"os"_s),
             u"Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)"_s);
    QCOMPARE(fieldOf(requests[0], u"local"_s), u"en-US"_s);
    QCOMPARE(fieldOf(requests[0], u"guid"_s), u"{00000000-0000-0000-0000-000000000000}"_s);
    QCOMPARE(fieldOf(requests[4], u"howmany"_s), u"5"_s);
    QVERIFY(storedSettings().contains(u"LastUpdateCheckCount=5"_s));
    // The sixth start made no contact but was still counted, so HowMany runs ahead of
    // LastUpdateCheckCount.
    QVERIFY(storedSettings().contains(u"HowMany=6"_s));
}

void CheckTest::failedSecureAttemptIsTheResult_data()
{
    QTest::addColumn<QString>("peer");
    // A plain-only service where the secure one belongs (what anyone on the way can arrange by
    // resetting the secure port), and a service whose certificate no trusted CA signed.
    QTest::newRow("plain only") << u"plain"_s;
    QTest::newRow("untrusted certificate") << u"stranger"_s;
}

// Both services would answer with a good reply announcing 2.0. If a request got through to either,
// it would be recorded there and the notice raised, so the empty results below show that the
// attempt ended before any request was sent.
void CheckTest::failedSecureAttemptIsTheResult()
{
    QFETCH(QString, peer);
    std::unique_ptr<LoopbackWebService> stranger;
    if (peer == u"stranger"_s) {
        stranger = std::make_unique<LoopbackWebService>(m_certificates->strangerChain(),
                                                        m_certificates->strangerKey(), 1min);
        stranger->setDefaultReply({.body = replyOf("2.0")});
        useHost(stranger->hostAndPort(true));
    } else {
        useHost(m_service->hostAndPort(false));
    }
    m_service->setDefaultReply({.body = replyOf("2.0")});
    writeSettings({u"CurrentURL=https://old/"_s});

    QVERIFY(runCheck());

    // Nothing reached any listener, and nothing in clear was tried after the failure.
    QVERIFY(m_service->requests().isEmpty());
    if (stranger)
        QVERIFY(stranger->requests().isEmpty());
    QVERIFY2(CheckErrorText.startsWith(u"HTTPS Response:\r"_s), qPrintable(CheckErrorText));
    // RecordCheckError() puts two CRs between errors, so their absence shows that a single one was
    // recorded: no second attempt failed after the first.
    QVERIFY2(!CheckErrorText.contains(u"\r\r"_s), qPrintable(CheckErrorText));
    QVERIFY(!NoticePending);
    QCOMPARE(AnnouncedVersion, QString());
    // The stored address stays on offer, and the contact is counted although it failed, so
    // failures use up the day's five as well.
    QCOMPARE(DownloadURL, u"https://old/"_s);
    QCOMPARE(storedSettings(),
             (QStringList{u"CurrentURL=https://old/"_s, u"HowMany=1"_s, u"InstalledVersion=1.6"_s,
                          u"LastUpdateCheck=<today>"_s, u"LastUpdateCheckCount=1"_s}));
}

void CheckTest::earlierErrorKeepsTheReplyUnused()
{
    // The machine identifier could not be read: the request goes out without it, and the error
    // keeps the secure answer unused.
    m_platform->machineIdFails = true;
    m_service->addReply({.body = replyOf("2.0")});

    QVERIFY(runCheck());

    const QList<RecordedRequest> requests = m_service->requests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests[0].secure);
    // The field is sent with no value. Had it been left out, fieldOf() would give "<absent>".
    QCOMPARE(fieldOf(requests[0], u"guid"_s), QString());
    QCOMPARE(CheckErrorText, u"Error: GUID generate problem!"_s);
    QVERIFY(!NoticePending);
    QCOMPARE(AnnouncedVersion, QString());
    // The reply is dropped before anything of it is stored, not merely kept from raising the
    // notice.
    QVERIFY(!storedSettings().contains(u"CurrentVersion=2.0"_s));
}

void CheckTest::storeThatCannotBeOpenedMakesNoContact_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("a file where the folder belongs") << u"folder"_s;
    QTest::newRow("a pipe as the key's file") << u"pipe"_s;
}

void CheckTest::storeThatCannotBeOpenedMakesNoContact()
{
#ifdef Q_OS_WIN
    QSKIP("a key that cannot be opened is made of Linux's INI file: a file where its folder belongs, a pipe "
          "in its place");
#else
    // Reads give their defaults and writes are dropped, nothing was raised, and the day's contact
    // cannot be counted: no start asks the service, however many there are.
    QFETCH(QString, blocker);
    QTemporaryDir configHome(qEnvironmentVariable("XDG_CACHE_HOME") + u"/check-XXXXXX"_s);
    QVERIFY(configHome.isValid());
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // Puts the variable back even when a QVERIFY returns early. Being declared after configHome it
    // runs first, so the folder is removed only when the variable no longer names it.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfigHome); });
    // Repeats how the store builds its path from the title. The blocker has to lie exactly there,
    // or the store would open normally and the test would check nothing.
    const QString keyFile = configHome.path() + u"/QK/ServiceModules/"_s + Md5Hex(AppTitle) + u".ini"_s;
    if (blocker == u"folder"_s) {
        // A plain file named QK keeps the folders below it from being created.
        QFile file(configHome.filePath(u"QK"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(keyFile).path()));
        // Opening a pipe for reading waits until someone writes to it. A check that tried it would
        // hang here, and runCheck() would give false.
        QCOMPARE(::mkfifo(QFile::encodeName(keyFile).constData(), 0600), 0);
    }
    m_service->setDefaultReply({.body = replyOf("2.0")});

    // Seven starts are more than the five contacts a day allows, so the zero below cannot come
    // from the day rule alone.
    for (int start = 0; start < 7; ++start)
        QVERIFY(runCheck());

    QVERIFY(AppSettingsStore);
    QVERIFY(!AppSettingsStore->isOpen());
    QCOMPARE(m_service->requests().size(), 0);
    QCOMPARE(CheckErrorText, QString());
    QVERIFY(!NoticePending);
    // The pipe must still be a pipe: the store may not have replaced it with a file of its own.
    if (blocker == u"pipe"_s)
        QVERIFY(QFileInfo(keyFile).exists() && !QFileInfo(keyFile).isFile());
#endif
}

// The first two rows forbid the contact by what the key holds. The third allows it, so there only
// the failure to store the count stops the check.
void CheckTest::readOnlySettingsStillGovern_data()
{
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<int>("requests");
    QTest::newRow("notifications off") << QStringList{u"ShowUpdate=0"_s} << 0;
    QTest::newRow("five contacts today already")
        << QStringList{u"LastUpdateCheck=<today>"_s, u"LastUpdateCheckCount=5"_s} << 0;
    // Seven starts on one day, none of which can count its contact: none asks.
    QTest::newRow("notifications on")
        << QStringList{u"ShowUpdate=1"_s, u"HowMany=4"_s, u"InstalledVersion=1.6"_s} << 0;
}

void CheckTest::readOnlySettingsStillGovern()
{
#ifdef Q_OS_WIN
    QSKIP("a key readable but not writable is a read-only INI file, read as another Linux user");
#else
    // A settings file the user can read but not write: what it holds still decides whether the
    // service is contacted, and it stays as it was.
    QFETCH(QStringList, preset);
    QFETCH(int, requests);
    // The settings and the test CA lie where the unprivileged user can reach them: outside the
    // build tree, which may sit in a folder only its owner can enter.
    const SharedTemporaryFolder readable(u"check-ro"_s);
    QVERIFY(readable.isValid());
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", readable.filePath(u"config"_s).toLocal8Bit());
    const auto restoreConfigHome = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfigHome); });
    QVERIFY(QDir().mkpath(readable.filePath(u"config"_s)));
    QVERIFY(QFile::setPermissions(readable.filePath(u"config"_s),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
    m_service->setDefaultReply({.body = replyOf("2.0")});
    writeSettings(preset);
    const QString keyFile = SettingsStore(AppTitle).location();
    // Has to come after writeSettings(), which still needs to write the file. From here on it is
    // readable for everyone and writable for no one.
    QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther | QFileDevice::ReadUser));
    const QStringList before = storedSettings();
    // The unprivileged user must be able to read the test CA to reach the service.
    const QString caFile = readable.filePath(u"ca.pem"_s);
    QVERIFY(QFile::copy(m_certificates->caFile(), caFile));
    QVERIFY(QFile::setPermissions(caFile,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    qputenv("SSL_CERT_FILE", caFile.toLocal8Bit());
    const auto restoreCa =
        qScopeGuard([&] { qputenv("SSL_CERT_FILE", m_certificates->caFile().toLocal8Bit()); });

    {
        // On this thread: the check runs here, as the unprivileged user.
        const UnprivilegedFileAccess unprivileged;
        // CheckNow() runs the check without a thread of its own, because the changed file access
        // belongs to the calling thread. The block ends before the comparisons, which read with
        // the usual rights again.
        for (int start = 0; start < 7; ++start)
            TChecker::CheckNow();
    }

    QVERIFY(CheckFinished.load());
    // A key that cannot be written is not reported as an error of the check; the check only stays
    // away from the service.
    QVERIFY2(CheckErrorText.isEmpty(), qPrintable(CheckErrorText));
    QCOMPARE(m_service->requests().size(), requests);
    QCOMPARE(storedSettings(), before);
    if (requests > 0)
        QCOMPARE(fieldOf(m_service->requests()[0], u"howmany"_s), u"5"_s);
#endif
}

void CheckTest::aFullDiskKeepsTheDayRule()
{
#ifdef Q_OS_WIN
    QSKIP("a disk that fills up is a Linux tmpfs or file size limit (support/fulldisk.h)");
#else
    // The settings file lies on a file system with no room left: no start can count its contact,
    // so none makes one, and the file keeps every byte.
    FullDisk disk;
    QVERIFY(disk.isValid());
    qInfo("%s", qPrintable(disk.description()));
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", disk.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfigHome); });
    m_service->setDefaultReply({.body = replyOf("2.0")});
    // A count of 2 is below both daily limits and ShowUpdate is on, so nothing in the key forbids
    // a contact. The file must be written before fill() takes the remaining room.
    writeSettings({u"ShowUpdate=1"_s, u"LastUpdateCheck=<today>"_s, u"LastUpdateCheckCount=2"_s});
    const QStringList before = storedSettings();
    QVERIFY(disk.fill());

    for (int start = 0; start < 7; ++start)
        QVERIFY(runCheck());

    QCOMPARE(m_service->requests().size(), 0);
    QCOMPARE(storedSettings(), before);
    // Lets go of the store while its file system is still there; the disk object ends with this
    // function.
    AppSettingsStore.reset();
#endif
}

void CheckTest::lockThatCannotBeHad_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("a pipe") << u"pipe"_s;
    QTest::newRow("a folder") << u"folder"_s;
    QTest::newRow("a link to a device") << u"device"_s;
    QTest::newRow("a link to nowhere") << u"dangling"_s;
    QTest::newRow("a lock that another instance never lets go") << u"held"_s;
}

void CheckTest::lockThatCannotBeHad()
{
#ifdef Q_OS_WIN
    QSKIP("what stands in the lock's place (a pipe, a device link, a dangling link) beside Linux's INI file");
#else
    // The lock of the day rule cannot be had: something that can never be taken stands in its
    // place, or another instance holds it and never lets go. The check goes on without it (at once,
    // or when its time is up), contacts the service, and the menu item comes back. The window's
    // own steps never wait for it meanwhile.
    QFETCH(QString, blocker);
    m_service->setDefaultReply({.body = replyOf("2.0")});
    const QString title = AppTitle;
    writeSettings({});
    // The check must build the same name for its lock. A different one would leave the blocker
    // unnoticed and the test would pass without meeting it.
    const QString lockPath = SettingsStore(AppTitle).location() + u".update.lock"_s;
    // Clears what an earlier run may have left. QFile::remove() takes files, pipes and links, and
    // the next line takes a folder.
    QFile::remove(lockPath);
    QDir(lockPath).removeRecursively();
    if (blocker == u"pipe"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
    else if (blocker == u"folder"_s)
        QVERIFY(QDir().mkdir(lockPath));
    else if (blocker == u"device"_s)
        QVERIFY(QFile::link(u"/dev/zero"_s, lockPath));
    else if (blocker == u"dangling"_s)
        QVERIFY(QFile::link(lockPath + u".nowhere"_s, lockPath));
    QLockFile held(lockPath);
    if (blocker == u"held"_s) {
        // The object exists in every row, but a QLockFile creates its file only when it locks, so
        // it does not disturb the other blockers. The 0 given to tryLock() means a single attempt
        // without waiting.
        held.setStaleLockTime(0);
        QVERIFY(held.tryLock(0));
    }
    // Declared before the form, so the window is gone by the time the blocker is removed, even
    // when a check above returns early.
    const auto removeBlocker = qScopeGuard([&] {
        QFile::remove(lockPath);
        QDir(lockPath).removeRecursively();
    });
    TAppForm form;
    AppTitle = title;
    QAction *item = form.ui()->UpdateNotifications1;
    // Waits for the timer of the window to start the check, so that the language is set after the
    // check began.
    QTRY_COMPARE_WITH_TIMEOUT(CheckStarted, 1, 10000);
    // A language chosen while the check may wait for the lock is kept at once.
    form.SetLanguageFile(u"German.lang.txt"_s);
    QVERIFY(storedSettings().contains(u"Language=German.lang.txt"_s));

    // The item is enabled again once the window has applied the end of the check. The time allowed
    // has to cover the row in which the check waits for the lock before it gives up.
    QTRY_VERIFY_WITH_TIMEOUT(item->isEnabled(), 30000);
    QCOMPARE(m_service->requests().size(), 1);
    QVERIFY(storedSettings().contains(u"LastUpdateCheckCount=1"_s));
    QVERIFY(NewVer);
    // What stood there is still there.
    QVERIFY(QFileInfo(lockPath).exists() || QFileInfo(lockPath).isSymLink());
#endif
}

void CheckTest::serviceUnreachable()
{
    // Nothing listens on this port, so the connection fails and the check ends with an error
    // instead of a reply.
    useHost(u"127.0.0.1:"_s + QString::number(closedPort()));
    writeSettings({u"CurrentURL=https://old/"_s});

    QVERIFY(runCheck());

    QVERIFY(!NoticePending);
    QVERIFY2(CheckErrorText.startsWith(u"HTTPS Response:\r"_s), qPrintable(CheckErrorText));
    // The day's count was advanced before the attempt; the stored address is still offered.
    QCOMPARE(storedSettings(),
             (QStringList{u"CurrentURL=https://old/"_s, u"HowMany=1"_s, u"InstalledVersion=1.6"_s,
                          u"LastUpdateCheck=<today>"_s, u"LastUpdateCheckCount=1"_s}));
    QCOMPARE(DownloadURL, u"https://old/"_s);
}

// The column "checked" is the mark on the menu item. It follows the setting and not the outcome:
// it is set with ShowUpdate 2 and when the service is out of reach, although neither shows a
// notice.
void CheckTest::timerAppliesTheResults_data()
{
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("notice");
    QTest::newRow("another version offered") << QStringList{} << true << 1 << true << true;
    QTest::newRow("notifications off") << QStringList{u"ShowUpdate=0"_s} << true << 0 << false << false;
    QTest::newRow("ShowUpdate 2") << QStringList{u"ShowUpdate=2"_s} << true << 1 << true << false;
    QTest::newRow("service unreachable") << QStringList{} << false << 0 << true << false;
}

void CheckTest::timerAppliesTheResults()
{
    QFETCH(QStringList, preset);
    QFETCH(bool, reachable);
    QFETCH(int, requests);
    QFETCH(bool, checked);
    QFETCH(bool, notice);
    if (!reachable)
        useHost(u"127.0.0.1:"_s + QString::number(closedPort()));
    m_service->setDefaultReply({.body = replyOf("2.0")});
    // The window reads the real program's identity; the check of this case keeps a key of its own.
    const QString title = AppTitle;
    TAppForm form;
    AppTitle = title;
    writeSettings(preset);
    QAction *item = form.ui()->UpdateNotifications1;
    QVERIFY(!item->isEnabled());

    // The first tick, about a second after creation, starts the check; a later one applies it.
    QTRY_VERIFY_WITH_TIMEOUT(item->isEnabled(), 30000);
    // The timer has done its work once the results are applied, and it started one check, not one
    // with every tick.
    QVERIFY(!form.TimerChecker->isActive());
    QCOMPARE(CheckStarted, 1);
    QCOMPARE(m_service->requests().size(), requests);
    QCOMPARE(item->isChecked(), checked);
    QCOMPARE(NewVer != nullptr, notice);
    // The window may exist before it is shown, so its visibility gets time to follow.
    if (notice)
        QTRY_VERIFY(NewVer->isVisible());
}

void CheckTest::mainThreadNeverWaitsForTheService()
{
    // A service that takes the request and never answers.
    auto silent = std::make_unique<LoopbackWebService>(m_certificates->serverChain(),
                                                       m_certificates->serverKey(), 2min);
    silent->setDefaultReply({.silent = true});
    useHost(silent->hostAndPort(true));
    const QString title = AppTitle;
    TAppForm form;
    AppTitle = title;
    QAction *item = form.ui()->UpdateNotifications1;

    // From here the worker is known to be waiting for its reply, which is the state the test is
    // about.
    QVERIFY(QTest::qWaitFor([&] { return !silent->requests().isEmpty(); }, 10000));
    // The window's own timers go on while the worker waits for the reply.
    int ticks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&ticks] { ++ticks; });
    // At 20 ms about 25 ticks fit into the 500 ms below. Five are enough to pass, which leaves
    // room for a slow machine while a blocked main thread would still fall short.
    probe.start(20);
    QTest::qWait(500);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    // The check is still under way: the menu item stays disabled and the timer keeps running to
    // look for the end.
    QVERIFY(!CheckFinished.load());
    QVERIFY(!item->isEnabled());
    QVERIFY(form.TimerChecker->isActive());

    // The service goes away: the attempt fails, and the window applies the end of the check.
    silent.reset();
    QTRY_VERIFY_WITH_TIMEOUT(item->isEnabled(), 30000);
    QVERIFY(CheckErrorText.startsWith(u"HTTPS Response:\r"_s));
    QVERIFY(!NewVer);
}

// Supplies main() with the application object that the windows and timers need. The moc include
// after it is required because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(CheckTest)
#include "check_test.moc"
