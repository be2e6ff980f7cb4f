#include "core/scramble.h"
#include "core/settingsstore.h"

#include "platform/platform.h"
#include "support/unprivilegedaccess.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Each test works on the key of its own title, so that no two tests share a file.
QString titleFor(const char *test)
{
    QString title = u"Quorvane Tests - "_s + QString::fromLatin1(test);
    // currentDataTag() is null in a test without rows. With rows the tag becomes part of the
    // title: row "abc" of readInteger gets "Quorvane Tests - readInteger / abc", hence its own
    // digest and file.
    if (const char *tag = QTest::currentDataTag())
        title += u" / "_s + QString::fromLatin1(tag);
    return title;
}

// GenericConfigLocation follows XDG_CONFIG_HOME at the time of the call. Tests that redirect the
// variable build their path from their own folder instead.
QString iniPathFor(const QString &title)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/QK/ServiceModules/"_s + Md5Hex(title) + u".ini"_s;
}

// Writes the key's file by hand, as an earlier run or another program might have left it.
void writeIni(const QString &title, const QByteArray &content)
{
    const QString path = iniPathFor(title);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Opens the file anew on each call and so shows what is on disk, not what the store holds. A
// missing file gives an empty array, on which the contains() checks fail.
QByteArray readIni(const QString &title)
{
    QFile file(iniPathFor(title));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// As Unix modes this is 0444, the next one 0666 and EnterForAll 0111; the tests combine them, for
// example to 0555 for a folder that can be entered but not changed. On Unix the User flags set the
// same bits as the Owner flags.
constexpr QFileDevice::Permissions ReadOnlyForAll =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ReadUser;
constexpr QFileDevice::Permissions ReadWriteForAll = ReadOnlyForAll | QFileDevice::WriteOwner |
                                                     QFileDevice::WriteGroup | QFileDevice::WriteOther |
                                                     QFileDevice::WriteUser;
constexpr QFileDevice::Permissions EnterForAll =
    QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ExeUser;

} // namespace

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStartCreatesTheKey();
    void readInteger_data();
    void readInteger();
    void readString_data();
    void readString();
    void writesReachTheFileBeforeTheWriterEnds();
    void updateNotificationsClickPair();
    void storeThatCannotBeOpened_data();
    void writingKeepsOneSpellingOfEachName();
    void mergingSpellingsKeepsEachNameOnce_data();
    void mergingSpellingsKeepsEachNameOnce();
    void storeThatCannotBeOpened();
    void storeThatCannotBeWrittenIsRead_data();
    void storeThatCannotBeWrittenIsRead();
    void withoutHomeAndXdgOneHomeForSettingsAndData();
};

// Runs before each test function and each data row; if the check fails, Qt Test skips that
// function or row.
void SettingsStoreTest::init()
{
    // Never the real user's settings: ctest points XDG_CONFIG_HOME into the build tree.
    QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").contains(u"test-home"_s));
}

void SettingsStoreTest::firstStartCreatesTheKey()
{
    const QString title = u"Drellin - Quorvane"_s;
    // The digest is written out here instead of taken from iniPathFor(), so the test also notices
    // a change in Md5Hex or in the folder names.
    const QString expectedPath = qEnvironmentVariable("XDG_CONFIG_HOME") +
                                 u"/QK/ServiceModules/ED1FF585EA983F46E15D89DD2EAA0710.ini"_s;
    QFile::remove(expectedPath);

    SettingsStore store(title);
    QVERIFY(store.isOpen());
    QCOMPARE(store.location(), expectedPath);
    QVERIFY(QFile::exists(expectedPath));
    QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), 1);
    QCOMPARE(store.ReadString(settings::Section, settings::CurrentURL, QString()), QString());
}

void SettingsStoreTest::readInteger_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("expected");
    // The reading test passes 1 as the default, so an expected 1 in these rows means that the
    // stored value was missing or rejected.
    QTest::newRow("empty file") << QByteArray() << 1;
    QTest::newRow("missing in section") << QByteArray("[Settings]\nHowMany=4\n") << 1;
    QTest::newRow("other section only") << QByteArray("[Other]\nShowUpdate=0\n") << 1;
    QTest::newRow("0") << QByteArray("[Settings]\nShowUpdate=0\n") << 0;
    QTest::newRow("2") << QByteArray("[Settings]\nShowUpdate=2\n") << 2;
    QTest::newRow("negative") << QByteArray("[Settings]\nShowUpdate=-7\n") << -7;
    QTest::newRow("largest") << QByteArray("[Settings]\nShowUpdate=2147483647\n") << 2147483647;
    QTest::newRow("abc") << QByteArray("[Settings]\nShowUpdate=abc\n") << 1;
    QTest::newRow("empty text") << QByteArray("[Settings]\nShowUpdate=\n") << 1;
    QTest::newRow("number then letters") << QByteArray("[Settings]\nShowUpdate=12abc\n") << 1;
    QTest::newRow("fraction") << QByteArray("[Settings]\nShowUpdate=1.5\n") << 1;
    // One above 2147483647, the largest int: the default is returned, not a wrapped or clamped
    // number.
    QTest::newRow("beyond 32 bits") << QByteArray("[Settings]\nShowUpdate=2147483648\n") << 1;
    // QSettings splits an unquoted value at commas, so this arrives as a list of two texts and
    // counts as no number.
    QTest::newRow("stored as a list") << QByteArray("[Settings]\nShowUpdate=0, 2\n") << 1;
    QTest::newRow("stored as a number variant")
        << QByteArray("[Settings]\nShowUpdate=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0)\n") << 1;
    // Names match without regard to letter case, as they do in the registry.
    QTest::newRow("name in lower case") << QByteArray("[Settings]\nshowupdate=0\n") << 0;
    QTest::newRow("section in lower case") << QByteArray("[settings]\nShowUpdate=0\n") << 0;
    QTest::newRow("both in capitals") << QByteArray("[SETTINGS]\nSHOWUPDATE=2\n") << 2;
    // The exact spelling wins although it stands later in the file: 0 is read, not 2.
    QTest::newRow("the designed spelling first")
        << QByteArray("[settings]\nshowupdate=2\n[Settings]\nShowUpdate=0\n") << 0;
}

void SettingsStoreTest::readInteger()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, expected);
    const QString title = titleFor("readInteger");
    writeIni(title, ini);
    const SettingsStore store(title);
    QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), expected);
}

void SettingsStoreTest::readString_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray("[Settings]\nShowUpdate=1\n") << QString();
    QTest::newRow("text") << QByteArray("[Settings]\nCurrentVersion=1.7\n") << u"1.7"_s;
    // The quotes keep the comma inside one text; without them, as in the next row, QSettings makes
    // a list of it and the default is returned.
    QTest::newRow("quoted with comma")
        << QByteArray("[Settings]\nCurrentVersion=\"1.7, beta\"\n") << u"1.7, beta"_s;
    QTest::newRow("stored as a list") << QByteArray("[Settings]\nCurrentVersion=1, 7\n") << QString();
    QTest::newRow("stored as bytes") << QByteArray("[Settings]\nCurrentVersion=@ByteArray(1.7)\n")
                                     << QString();
}

void SettingsStoreTest::readString()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    const QString title = titleFor("readString");
    writeIni(title, ini);
    const SettingsStore store(title);
    QCOMPARE(store.ReadString(settings::Section, settings::CurrentVersion, QString()), expected);
}

void SettingsStoreTest::writesReachTheFileBeforeTheWriterEnds()
{
    // The update check writes on its own thread, which ends right after; the values must be in
    // the file by then, in the text form other versions read.
    const QString title = titleFor("writes");
    QFile::remove(iniPathFor(title));
    SettingsStore store(title);
    const QString url = ScrambleText(u"https://quorvane.example.com/get"_s);
    const QString date = u"15.12.2024"_s;
    // The thread uses locals of this test by reference, so it must have ended before they go out
    // of scope; hence the wait() below.
    QThread *writer = QThread::create([&store, &url, &date] {
        store.WriteString(settings::Section, settings::CurrentURL, url);
        store.WriteString(settings::Section, settings::LastUpdateCheck, date);
        store.WriteInteger(settings::Section, settings::HowMany, 17);
        // Umlauts and a comma: the value has to be stored so that it is read back as one text and
        // not, like "1, 7" in readString_data, as a list.
        store.WriteString(settings::Section, settings::CurrentVersion, u"Sürüm 1,7"_s);
    });
    writer->start();
    QVERIFY(writer->wait(10000));
    delete writer;

    const QByteArray ini = readIni(title);
    QVERIFY2(ini.startsWith("[Settings]\n"), ini.constData());
    // The line breaks on both sides make this match a whole line: HowMany=170 would not pass.
    QVERIFY2(ini.contains("\nHowMany=17\n"), ini.constData());
    QVERIFY2(ini.contains("\nCurrentURL=" + url.toLatin1() + '\n'), ini.constData());
    QVERIFY2(ini.contains("\nLastUpdateCheck=15.12.2024\n"), ini.constData());

    const SettingsStore reopened(title);
    QCOMPARE(reopened.ReadString(settings::Section, settings::CurrentURL, QString()), url);
    QCOMPARE(reopened.ReadString(settings::Section, settings::LastUpdateCheck, QString()), date);
    QCOMPARE(reopened.ReadInteger(settings::Section, settings::HowMany, 0), 17);
    QCOMPARE(reopened.ReadString(settings::Section, settings::CurrentVersion, QString()), u"Sürüm 1,7"_s);
}

void SettingsStoreTest::updateNotificationsClickPair()
{
    const QString title = titleFor("click");
    writeIni(title, "[Settings]\nCurrentVersion=1.5\nHowMany=3\n");
    SettingsStore store(title);

    setUpdateNotifications(store, false);
    QVERIFY(readIni(title).contains("\nShowUpdate=0\n"));
    QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), 0);

    setUpdateNotifications(store, true);
    QVERIFY(readIni(title).contains("\nShowUpdate=1\n"));
    QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), 1);

    // Nothing but "ShowUpdate" changed.
    QSettings file(iniPathFor(title), QSettings::IniFormat);
    file.beginGroup(u"Settings"_s);
    QCOMPARE(file.childKeys(), (QStringList{u"CurrentVersion"_s, u"HowMany"_s, u"ShowUpdate"_s}));
    QCOMPARE(file.value(u"CurrentVersion"_s).toString(), u"1.5"_s);
    QCOMPARE(file.value(u"HowMany"_s).toString(), u"3"_s);
    QCOMPARE(file.childGroups(), QStringList());
}

void SettingsStoreTest::storeThatCannotBeOpened_data()
{
    // The row's word picks the branch in the test that puts the obstacle in place: "file" blocks
    // the QK folder, the other three take the place of the key's file.
    QTest::addColumn<QString>("blocker");
    QTest::newRow("a file where the QK folder belongs") << u"file"_s;
    // A pipe would hold the reader until some writer came; a socket or a folder is no settings file.
    QTest::newRow("a pipe as the key's file") << u"pipe"_s;
    QTest::newRow("a socket as the key's file") << u"socket"_s;
    QTest::newRow("a folder as the key's file") << u"folder"_s;
}

void SettingsStoreTest::writingKeepsOneSpellingOfEachName()
{
    // A hand-edited file: the section and a name written in other letter cases.
    const QString title = titleFor("spelling");
    writeIni(title, "[settings]\nshowupdate=0\nHowMany=3\n");
    SettingsStore store(title);
    QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), 0);

    // Writing one name also moves the rest of the section to the designed spelling: HowMany=3 has
    // to go from [settings] to [Settings] with its value.
    setUpdateNotifications(store, true);
    const QByteArray ini = readIni(title);
    QVERIFY2(!ini.contains("[settings]") && !ini.contains("showupdate"), ini.constData());
    QSettings file(iniPathFor(title), QSettings::IniFormat);
    QCOMPARE(file.childGroups(), QStringList{u"Settings"_s});
    file.beginGroup(u"Settings"_s);
    QCOMPARE(file.childKeys(), (QStringList{u"HowMany"_s, u"ShowUpdate"_s}));
    QCOMPARE(file.value(u"ShowUpdate"_s).toString(), u"1"_s);
    QCOMPARE(file.value(u"HowMany"_s).toString(), u"3"_s);
    QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 0), 1);
    QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, 0), 3);
}

void SettingsStoreTest::mergingSpellingsKeepsEachNameOnce_data()
{
    // Hand-edited files that spell the section, and names in it, in several letter cases. Before
    // "ShowUpdate" is written, every other name must end up once in [Settings], holding the value a
    // read gave before the merge.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("expected"); // [Settings] afterwards, "ShowUpdate=1" included
    // The section spelled as designed wins, so 4 is kept and the 3 from [settings] is dropped.
    QTest::newRow("a name in two sections") << QByteArray("[settings]\nhowmany=3\n[Settings]\nHowMany=4\n")
                                            << QStringList{u"HowMany=4"_s, u"ShowUpdate=1"_s};
    // Neither section has the designed spelling. The entry of [SETTINGS] wins, and it keeps its
    // own spelling of the name: HOWMANY=5, not HowMany=5.
    QTest::newRow("a name in two other sections")
        << QByteArray("[SETTINGS]\nHOWMANY=5\n[settings]\nhowmany=3\n")
        << QStringList{u"HOWMANY=5"_s, u"ShowUpdate=1"_s};
    // Inside [Settings] the exact name beats the line before it: HowMany=4 stays, HOWMANY=5 and
    // howMany=3 go.
    QTest::newRow("two spellings in the designed section")
        << QByteArray("[Settings]\nHOWMANY=5\nHowMany=4\n[settings]\nhowMany=3\n")
        << QStringList{u"HowMany=4"_s, u"ShowUpdate=1"_s};
    QTest::newRow("the written name in three spellings")
        << QByteArray("[settings]\nshowupdate=0\n[SETTINGS]\nSHOWUPDATE=0\n[Settings]\nShowupdate=0\n")
        << QStringList{u"ShowUpdate=1"_s};
    QTest::newRow("the language choice in two spellings of its own")
        << QByteArray("[settings]\nlanguage=German.lang.txt\n[Settings]\nLANGUAGE=Italian.lang.txt\n"
                      "Language=French.lang.txt\n")
        << QStringList{u"Language=French.lang.txt"_s, u"ShowUpdate=1"_s};
    // With no designed name to prefer, the entry of [SETTINGS] is kept as it is spelled there.
    // Names unknown to the program must survive a write too.
    QTest::newRow("a name the program does not know")
        << QByteArray("[SETTINGS]\nWindowPlace=1\n[settings]\nwindowplace=2\n")
        << QStringList{u"ShowUpdate=1"_s, u"WindowPlace=1"_s};
}

void SettingsStoreTest::mergingSpellingsKeepsEachNameOnce()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, expected);
    const QString title = titleFor("merging");
    writeIni(title, ini);
    SettingsStore store(title);
    // The value -1 is stored in none of the rows, so an absent HowMany gives -1 before and after,
    // and a value that changes or disappears shows up.
    const int howManyBefore = store.ReadInteger(settings::Section, settings::HowMany, -1);

    setUpdateNotifications(store, true);

    // Only [Settings] is left, and no name stands in it twice in any letter case.
    QSettings file(iniPathFor(title), QSettings::IniFormat);
    QCOMPARE(file.childGroups(), QStringList{u"Settings"_s});
    file.beginGroup(u"Settings"_s);
    QStringList names;
    QStringList items;
    for (const QString &name : file.childKeys()) {
        names << name.toLower();
        items << name + u'=' + file.value(name).toString();
    }
    names.removeDuplicates();
    QCOMPARE(names.size(), items.size());
    QCOMPARE(items, expected);
    QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, -1), howManyBefore);
}

void SettingsStoreTest::storeThatCannotBeWrittenIsRead_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("folderWritable");
    QTest::newRow("a read-only file") << false << true;
    QTest::newRow("a read-only file in a read-only folder") << false << false;
    // The file's own mode allows writing; only the folder admits no new entries. The write has to
    // be dropped all the same.
    QTest::newRow("a writable file in a read-only folder") << true << false;
}

void SettingsStoreTest::storeThatCannotBeWrittenIsRead()
{
    // The user switched notifications off, and the file cannot be written now: the choice holds.
    QFETCH(bool, fileWritable);
    QFETCH(bool, folderWritable);
    // Outside the build tree, where the unprivileged user below can reach it.
    SharedTemporaryFolder configHome(u"ro"_s);
    QVERIFY(configHome.isValid());
    QVERIFY(QFile::setPermissions(configHome.path(), ReadOnlyForAll | EnterForAll | QFileDevice::WriteOwner));
    const QString title = titleFor("read-only");
    const QString folder = configHome.path() + u"/QK/ServiceModules"_s;
    const QString keyFile = folder + u'/' + Md5Hex(title) + u".ini"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(configHome.filePath(u"QK"_s), ReadOnlyForAll | EnterForAll));
    const QByteArray content = "[Settings]\nShowUpdate=0\nHowMany=7\n";
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVERIFY(QFile::setPermissions(keyFile, fileWritable ? ReadWriteForAll : ReadOnlyForAll));
    QVERIFY(QFile::setPermissions(
        folder, ReadOnlyForAll | EnterForAll |
                    (folderWritable ? QFileDevice::WriteOther : QFileDevice::Permissions())));
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
        QFile::setPermissions(folder, ReadWriteForAll | EnterForAll);
        QFile::setPermissions(configHome.filePath(u"QK"_s), ReadWriteForAll | EnterForAll);
    });

    {
        const UnprivilegedFileAccess unprivileged;
        SettingsStore store(title);
        QVERIFY(store.isReadable());
        QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), 0);
        QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, 0), 7);
        // A write is dropped, and the file stays as it was.
        setUpdateNotifications(store, true);
        store.WriteInteger(settings::Section, settings::HowMany, 8);
    }
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void SettingsStoreTest::storeThatCannotBeOpened()
{
    QFETCH(QString, blocker);
    // A short path, whatever the depth of the build tree: a socket's name has 108 bytes at most.
    QTemporaryDir configHome(QDir::tempPath() + u"/s-XXXXXX"_s);
    QVERIFY(configHome.isValid());
    const QString title = titleFor("blocked");
    const QString keyFile = configHome.path() + u"/QK/ServiceModules/"_s + Md5Hex(title) + u".ini"_s;
    const QString blocked = blocker == u"file"_s ? configHome.filePath(u"QK"_s) : keyFile;
    QLocalServer socket;
    if (blocker == u"file"_s) {
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(keyFile).path()));
        if (blocker == u"pipe"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(keyFile).constData(), 0600), 0);
        else if (blocker == u"socket"_s)
            QVERIFY2(socket.listen(keyFile), qPrintable(socket.errorString()));
        else
            QVERIFY(QDir().mkdir(keyFile));
    }
    const QFileInfo before(blocked);
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());

    SettingsStore store(title);
    qputenv("XDG_CONFIG_HOME", savedConfigHome);

    QVERIFY(!store.isOpen());
    QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), 1);
    QCOMPARE(store.ReadString(settings::Section, settings::CurrentURL, u"default"_s), u"default"_s);
    store.WriteInteger(settings::Section, settings::HowMany, 5);
    setUpdateNotifications(store, false);
    QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, 0), 0);
    // What stood there is still there, as it was.
    const QFileInfo after(blocked);
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(QDir(configHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"QK"_s});
}

// With HOME and the XDG variables unset, both the settings and the data folder have to be found
// through the account's entry in the user database, and so in the same home.
void SettingsStoreTest::withoutHomeAndXdgOneHomeForSettingsAndData()
{
    // Nothing is created here: the store is only asked where its key lies (the real user's home).
    const char *const names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QByteArray saved[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = qgetenv(names[i]);
        qunsetenv(names[i]);
    }
    // No check stands between unsetting and restoring, so an early return cannot leave the process
    // without HOME.
    const QString location = SettingsStore::locationFor(u"Quorvane Tests - no home"_s);
    const QString dataHome = QString::fromStdString(platform::createNative()->roamingAppDataFolder());
    for (int i = 0; i < 3; ++i)
        qputenv(names[i], saved[i]);

    const passwd *account = getpwuid(getuid());
    QVERIFY(account && account->pw_dir);
    const QString home = QDir::cleanPath(QFile::decodeName(account->pw_dir));
    QCOMPARE(location, QDir::cleanPath(home + u"/.config/QK/ServiceModules/"_s +
                                       Md5Hex(u"Quorvane Tests - no home"_s) + u".ini"_s));
    QCOMPARE(QDir::cleanPath(dataHome), QDir::cleanPath(home + u"/.local/share"_s));
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settingsstore_test.moc"
