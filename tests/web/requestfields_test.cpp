/*
 * Checks the fields that go with web requests and the values they are made from: the web host, the
 * locale name, the machine identifier and the description of the system. Most of these values come
 * from the platform layer, which a fake replaces for the run; the host comes from an environment
 * variable. initTestCase() must set up the fake's system data before the first call of
 * OsDescription(), because that text is kept from then on and turns up again in checkFields(). The
 * tests share the one fake, so each sets the value it depends on, and a test that puts another
 * platform in its place must bring the fake back.
 */
#include "core/webhost.h"
#include "support/fakeplatform.h"
#include "web/requestfields.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A machine whose stored identifier is not text, as a damaged registry value would be.
class UnreadableIdPlatform : public FakePlatform
{
public:
    std::string machineIdentifier() override { throw platform::OsError(13, "MachineGuid is not text"); }
};

// Sets or removes environment variables for one test and puts the old values back afterwards.
class EnvironmentGuard
{
public:
    // Only saves; the test makes its changes afterwards. Whether a variable was set is kept apart
    // from its value, because qgetenv() gives an empty array both for one that is unset and for
    // one that is set to nothing.
    explicit EnvironmentGuard(const QList<QByteArray> &names)
    {
        for (const QByteArray &name : names)
            m_saved.append({name, qEnvironmentVariableIsSet(name.constData()), qgetenv(name.constData())});
    }
    // Runs on the early return of a failed QCOMPARE as well, so one failing row can't change the
    // environment of the next.
    ~EnvironmentGuard()
    {
        for (const Saved &saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name.constData(), saved.value);
            else
                qunsetenv(saved.name.constData());
        }
    }

private:
    struct Saved
    {
        QByteArray name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

} // namespace

class RequestFieldsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void webHost_data();
    void webHost();
    void userLocaleName_data();
    void userLocaleName();
    void userLocaleNameFromTheEnvironment_data();
    void userLocaleNameFromTheEnvironment();
    void machineIdentifierAsStored_data();
    void machineIdentifierAsStored();
    void machineIdentifierThatIsNotText();
    void osDescription_data();
    void osDescription();
    void checkFields();
    void feedbackFields();

private:
    // Its fields are changed from test to test and not reset in between.
    std::unique_ptr<FakePlatform> m_platform;
};

void RequestFieldsTest::initTestCase()
{
    m_platform = std::make_unique<FakePlatform>();
    // Major 6, minor 1, build 76, service pack 0 and 64-bit, in the order that
    // formatOsDescription() takes them too.
    m_platform->os = {"Debian GNU/Linux 12 (bookworm)", 6, 1, 76, 0, true};
    // The system's parts are read once, as at program start, and kept for the whole run.
    QCOMPARE(OsDescription(), u"Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 76, 64-bit Edition)"_s);
}

void RequestFieldsTest::webHost_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("expected");
    const QString builtIn = QString::fromUtf8(QUORVANE_DEFAULT_WEB_HOST);
    QTest::newRow("not set") << false << QString() << builtIn;
    // A variable that is set to nothing counts as not set, and does not give an empty host.
    QTest::newRow("empty") << true << QString() << builtIn;
    QTest::newRow("host and port") << true << u"127.0.0.1:8443"_s << u"127.0.0.1:8443"_s;
    // Blanks around the host are dropped, while blanks inside it, in the last row, make the whole
    // value unusable.
    QTest::newRow("blanks around") << true << u"  service.test  "_s << u"service.test"_s;
    QTest::newRow("IPv6 and port") << true << u"[::1]:8080"_s << u"[::1]:8080"_s;
    // A value that is not just a host with an optional port is rejected as a whole; the part
    // before the slash is not used.
    QTest::newRow("a path is not a host") << true << u"evil.example/x"_s << builtIn;
    // In a URL the text before an at sign is a user name and the host is what follows, so such a
    // value would not mean the host it seems to begin with.
    QTest::newRow("a user is not a host") << true << u"user@evil.example"_s << builtIn;
    QTest::newRow("an empty user is not a host") << true << u"@evil.example"_s << builtIn;
    QTest::newRow("blanks inside") << true << u"evil example"_s << builtIn;
}

void RequestFieldsTest::webHost()
{
    QFETCH(bool, set);
    QFETCH(QString, environment);
    QFETCH(QString, expected);
    // Must come before the variable is touched, as the guard takes its copy on construction.
    EnvironmentGuard guard({"QUORVANE_WEB_HOST"});
    if (set)
        qputenv("QUORVANE_WEB_HOST", environment.toUtf8());
    else
        qunsetenv("QUORVANE_WEB_HOST");
    QCOMPARE(WebHost(), expected);
}

void RequestFieldsTest::userLocaleName_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("expected");
    QTest::newRow("de-DE") << u"de-DE"_s << u"de-DE"_s;
    QTest::newRow("en-US") << u"en-US"_s << u"en-US"_s;
    QTest::newRow("pt-BR") << u"pt-BR"_s << u"pt-BR"_s;
    QTest::newRow("three-letter language") << u"fil-PH"_s << u"fil-PH"_s;
    // Language and region each exist, but the pair must be a known one; the known language alone
    // does not give "de".
    QTest::newRow("unknown pair") << u"de-JP"_s << u"xx"_s;
    QTest::newRow("unknown language") << u"zz-ZZ"_s << u"xx"_s;
    QTest::newRow("none") << u"xx"_s << u"xx"_s;
    QTest::newRow("empty") << QString() << u"xx"_s;
    // A name without a region is not completed from the language, so "de" does not become "de-DE".
    QTest::newRow("language only") << u"de"_s << u"xx"_s;
}

void RequestFieldsTest::userLocaleName()
{
    QFETCH(QString, reported);
    QFETCH(QString, expected);
    // UserLocaleName() asks the platform again at each call, unlike OsDescription(), so a new
    // value takes effect at once.
    m_platform->localeName = reported.toStdString();
    QCOMPARE(UserLocaleName(), expected);
}

void RequestFieldsTest::userLocaleNameFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcTime");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("expected");
    // The formats locale decides; LC_MESSAGES (set to ja_JP by the test) does not.
    QTest::newRow("LANG") << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8") << u"de-DE"_s;
    QTest::newRow("LC_TIME before LANG")
        << QByteArray() << QByteArray("en_GB.UTF-8") << QByteArray("de_DE.UTF-8") << u"en-GB"_s;
    QTest::newRow("LC_ALL first") << QByteArray("fr_CA.UTF-8") << QByteArray("en_GB.UTF-8")
                                  << QByteArray("de_DE.UTF-8") << u"fr-CA"_s;
    // The part from the at sign on is dropped, as is the encoding after the point in the other
    // rows, and the underscore becomes a hyphen.
    QTest::newRow("modifier") << QByteArray() << QByteArray() << QByteArray("ca_ES@valencia") << u"ca-ES"_s;
    // A locale that is set but not known gives "xx", while no locale at all gives "en-US" in the
    // rows below.
    QTest::newRow("unknown") << QByteArray() << QByteArray() << QByteArray("zz_ZZ.UTF-8") << u"xx"_s;
    // No locale of the user's own: English (United States).
    QTest::newRow("C.UTF-8") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << u"en-US"_s;
    // "C" in LC_TIME is an answer and ends the search, so the German LANG behind it is not used.
    QTest::newRow("C") << QByteArray() << QByteArray("C") << QByteArray("de_DE.UTF-8") << u"en-US"_s;
    QTest::newRow("POSIX") << QByteArray("POSIX") << QByteArray() << QByteArray() << u"en-US"_s;
    QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray() << u"en-US"_s;
}

void RequestFieldsTest::userLocaleNameFromTheEnvironment()
{
    // The real platform layer reads the locale environment; the web layer checks the name.
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcTime);
    QFETCH(QByteArray, lang);
    QFETCH(QString, expected);
    EnvironmentGuard guard({"LC_ALL", "LC_TIME", "LC_MESSAGES", "LANG"});
    qputenv("LC_MESSAGES", "ja_JP.UTF-8");
    // An empty column stands for a variable that is not set, so it is removed and not set to an
    // empty text.
    lcAll.isEmpty() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", lcAll);
    lcTime.isEmpty() ? qunsetenv("LC_TIME") : qputenv("LC_TIME", lcTime);
    lang.isEmpty() ? qunsetenv("LANG") : qputenv("LANG", lang);
    // With no platform set, the real layer answers. The fake is put back before the comparison,
    // because a failed QCOMPARE returns at once and would leave the later tests on the real one.
    platform::setCurrent(nullptr);
    const QString name = UserLocaleName();
    platform::setCurrent(m_platform.get());
    QCOMPARE(name, expected);
}

void RequestFieldsTest::machineIdentifierAsStored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("lower-case GUID") << u"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_s;
    // The identifier is passed on unchanged, as neither the braces nor the case are brought to one
    // form.
    QTest::newRow("braces and capitals kept") << u"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"_s;
    // A machine without an identifier gives an empty text and no error, unlike one whose
    // identifier can't be read.
    QTest::newRow("none") << QString();
}

void RequestFieldsTest::machineIdentifierAsStored()
{
    QFETCH(QString, stored);
    m_platform->machineId = stored.toStdString();
    QCOMPARE(MachineIdentifier(), stored);
}

void RequestFieldsTest::machineIdentifierThatIsNotText()
{
    {
        // No setCurrent() call is needed to bring this one into use. The inner block ends its life
        // before the shared fake is made current again, so the order of the two can't be swapped.
        UnreadableIdPlatform unreadable;
        // The error of the platform layer passes through to the caller and is not turned into an
        // empty identifier.
        QVERIFY_THROWS_EXCEPTION(platform::OsError, MachineIdentifier());
    }
    platform::setCurrent(m_platform.get());
}

void RequestFieldsTest::osDescription_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("servicePack");
    QTest::addColumn<bool>("is64Bit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Windows 10") << u"Windows 10"_s << 10 << 0 << 19045 << 0 << true
                                << u"Windows 10 (Version 10.0, Build 19045, 64-bit Edition)"_s;
    // The service pack is named only when there is one: the rows with 0 have no such words in
    // their text.
    QTest::newRow("service pack, 32-bit")
        << u"Windows 7"_s << 6 << 1 << 7601 << 1 << false
        << u"Windows 7 Service Pack 1 (Version 6.1, Build 7601, 32-bit Edition)"_s;
    QTest::newRow("Linux") << u"Debian GNU/Linux 12 (bookworm)"_s << 6 << 1 << 0 << 0 << true
                           << u"Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)"_s;
    // A name is text from the system, not a pattern: placeholders in it stay as they are.
    QTest::newRow("percent signs in the name")
        << u"Odd %1 %2 OS"_s << 1 << 2 << 3 << 4 << true
        << u"Odd %1 %2 OS Service Pack 4 (Version 1.2, Build 3, 64-bit Edition)"_s;
}

void RequestFieldsTest::osDescription()
{
    QFETCH(QString, name);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, build);
    QFETCH(int, servicePack);
    QFETCH(bool, is64Bit);
    QFETCH(QString, expected);
    // The formatting is tested on its own, with the parts passed in, because OsDescription() keeps
    // its first text and could not show more than one system.
    QCOMPARE(formatOsDescription({name.toStdString(), major, minor, build, servicePack, is64Bit}), expected);
}

void RequestFieldsTest::checkFields()
{
    m_platform->localeName = "de-DE";
    // The order of the fields is part of the comparison. The system's text is the one kept since
    // initTestCase(), the locale is the one set above, and the guid is the argument as given.
    const QStringList expected = {
        u"cmd=check"_s,   u"appname=Drellin - Quorvane"_s,
        u"version=1.6"_s, u"os=Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 76, 64-bit Edition)"_s,
        u"local=de-DE"_s, u"guid={0F1E2D3C}"_s};
    QCOMPARE(checkRequestFields(u"Drellin - Quorvane"_s, u"1.6"_s, u"{0F1E2D3C}"_s), expected);
}

void RequestFieldsTest::feedbackFields()
{
    // Nothing about the machine goes with feedback.
    const QStringList expected = {u"cmd=feedback"_s, u"appname=Drellin - Quorvane"_s, u"version=1.6"_s};
    // The function is given neither an identifier nor a locale, and the exact list shows that it
    // adds none by itself.
    QCOMPARE(feedbackRequestFields(u"Drellin - Quorvane"_s, u"1.6"_s), expected);
}

QTEST_GUILESS_MAIN(RequestFieldsTest)
#include "requestfields_test.moc"
