// The settings store's writes when the disk is full, when something else stands in place of the
// file's lock, and when several programs write at the same moment.
#include "core/scramble.h"
#include "core/settingsstore.h"
#include "support/fulldisk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr char WriterArgument[] = "--write-settings";
constexpr int Writers = 4;
constexpr int WritesEach = 25;

// What an earlier run left: the user's choices and the start count.
const QString StoredUrl = ScrambleText(u"https://quorvane.example.com/get"_s);
const QByteArray StoredSettings = "[Settings]\nShowUpdate=0\nLanguage=Deutsch.lang.txt\nHowMany=17\n"
                                  "InstalledVersion=1.6\nCurrentURL=" +
                                  StoredUrl.toLatin1() + "\n";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Points the settings at `configHome` while it lives.
class ConfigHome
{
public:
    explicit ConfigHome(const QString &configHome) : m_saved(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    }
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", m_saved); }
    ConfigHome(const ConfigHome &) = delete;
    ConfigHome &operator=(const ConfigHome &) = delete;

private:
    QByteArray m_saved;
};

// One program writing its own value over and over, in a process of its own, from the agreed
// moment on, so that all of them meet at the file.
int writeSettings(const QString &title, int writer, qint64 startAt)
{
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::usleep(200);
    SettingsStore store(title);
    if (!store.isOpen())
        return 2;
    const QString name = u"Writer%1"_s.arg(writer);
    for (int i = 1; i <= WritesEach; ++i)
        store.WriteInteger(settings::Section, name, i);
    return 0;
}

} // namespace

class SettingsWriteTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Never the real user's settings: ctest points XDG_CONFIG_HOME into the build tree.
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").contains(u"test-home"_s));
    }

    void fullDiskKeepsEverySetting_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::newRow("no space left") << qint64(0);
        // Room for a small file: a copy of the settings fits, a second one does not.
        QTest::newRow("one block left") << qint64(4096);
    }
    void fullDiskKeepsEverySetting()
    {
        QFETCH(qint64, free);
        FullDisk disk;
        QVERIFY(disk.isValid());
        const ConfigHome home(disk.path());
        const QString title = u"Quorvane Tests - full disk"_s;
        const QString path = SettingsStore::locationFor(title);
        writeBytes(path, StoredSettings);
        SettingsStore store(title);
        QVERIFY(store.isOpen());
        QVERIFY(disk.fill(free));

        // The writes of a start and of the menu item: each is dropped whole.
        store.WriteInteger(settings::Section, settings::HowMany, 18);
        setUpdateNotifications(store, true);
        store.WriteString(settings::Section, u"Language", u"Français.lang.txt"_s);

        QCOMPARE(readAll(path), StoredSettings);
        QCOMPARE(entries(QFileInfo(path).path()), QStringList{QFileInfo(path).fileName()});
        QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), 0);
        QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, 0), 17);

        // With room again, writes go through, the other values kept.
        disk.empty();
        store.WriteInteger(settings::Section, settings::HowMany, 18);
        QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, 0), 18);
        QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, 1), 0);
        QCOMPARE(store.ReadString(settings::Section, u"Language", QString()), u"Deutsch.lang.txt"_s);
        QCOMPARE(entries(QFileInfo(path).path()), QStringList{QFileInfo(path).fileName()});
    }

    void anyRoomLeftGivesTheOldFileOrTheWholeNewOne()
    {
        // From no room at all to room enough, block by block: each write fails somewhere else on
        // its way, and the file is always either as it was or written whole.
        bool dropped = false;
        bool written = false;
        for (qint64 blocks = 0; blocks <= 8; ++blocks) {
            FullDisk disk;
            QVERIFY(disk.isValid());
            if (disk.kind() != FullDisk::Kind::SmallFileSystem)
                QSKIP(qPrintable(u"needs a file system that fills up, not "_s + disk.description()));
            const ConfigHome home(disk.path());
            const QString title = u"Quorvane Tests - room left"_s;
            const QString path = SettingsStore::locationFor(title);
            writeBytes(path, StoredSettings);
            SettingsStore store(title);
            QVERIFY(disk.fill(blocks * 4096));
            store.WriteInteger(settings::Section, settings::HowMany, 18);

            const QByteArray after = readAll(path);
            if (after == StoredSettings) {
                dropped = true;
            } else {
                // QSettings writes the names in its own order.
                QSettings stored(path, QSettings::IniFormat);
                QCOMPARE(stored.allKeys().size(), 5);
                QCOMPARE(stored.value(u"Settings/HowMany"_s).toString(), u"18"_s);
                QCOMPARE(stored.value(u"Settings/ShowUpdate"_s).toString(), u"0"_s);
                QCOMPARE(stored.value(u"Settings/Language"_s).toString(), u"Deutsch.lang.txt"_s);
                QCOMPARE(stored.value(u"Settings/InstalledVersion"_s).toString(), u"1.6"_s);
                QCOMPARE(stored.value(u"Settings/CurrentURL"_s).toString(), StoredUrl);
                written = true;
            }
            QCOMPARE(entries(QFileInfo(path).path()), QStringList{QFileInfo(path).fileName()});
        }
        QVERIFY(dropped);
        QVERIFY(written);
    }

    void eachWriteIsReadBackAtOnce()
    {
        // On a file system without delays (tmpfs), writes of the same size follow each other
        // within a millisecond: each must still be read back, never the one before it.
        FullDisk disk;
        QVERIFY(disk.isValid());
        const ConfigHome home(disk.path());
        const QString title = u"Quorvane Tests - write and read"_s;
        writeBytes(SettingsStore::locationFor(title), StoredSettings);
        SettingsStore store(title);
        for (int i = 0; i < 200; ++i) {
            setUpdateNotifications(store, i % 2 == 1);
            QCOMPARE(store.ReadInteger(settings::Section, settings::ShowUpdate, -1), i % 2);
        }
    }

    void lockThatIsNotFreedHoldsNoWrite_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::newRow("folder in the lock's place") << u"folder"_s;
        QTest::newRow("pipe in the lock's place") << u"pipe"_s;
        QTest::newRow("link to a pipe in the lock's place") << u"link"_s;
        // Another program's lock that it does not let go.
        QTest::newRow("lock that is never freed") << u"held"_s;
    }
    void lockThatIsNotFreedHoldsNoWrite()
    {
        QFETCH(QString, blocker);
        const QString title = u"Quorvane Tests - lock "_s + blocker;
        const QString path = SettingsStore::locationFor(title);
        writeBytes(path, StoredSettings);
        const QString lockPath = path + u".lock"_s;
        const QString pipe = path + u".pipe"_s;
        QFile::remove(lockPath);
        QFile::remove(pipe);
        QDir(lockPath).removeRecursively();
        QLockFile held(lockPath);
        if (blocker == u"folder"_s) {
            QVERIFY(QDir().mkdir(lockPath));
        } else if (blocker == u"pipe"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
        } else if (blocker == u"link"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            QVERIFY(QFile::link(pipe, lockPath));
        } else {
            // Never taken as stale: it is this live process's own.
            held.setStaleLockTime(std::chrono::milliseconds(0));
            QVERIFY(held.tryLock(std::chrono::milliseconds(0)));
        }
        SettingsStore store(title);
        QVERIFY(store.isOpen());

        // The interface thread writes the language choice: the write must end. Should it not, a
        // helper thread frees it by clearing the way, so that the test itself ends.
        std::atomic<bool> written{false};
        std::atomic<bool> rescued{false};
        std::thread rescue([&] {
            const QDeadlineTimer deadline(std::chrono::seconds(20));
            while (!written && !deadline.hasExpired())
                QThread::msleep(10);
            if (written)
                return;
            rescued = true;
            if (blocker == u"held"_s) {
                held.unlock();
            } else if (blocker == u"folder"_s) {
                QDir(lockPath).removeRecursively();
            } else {
                const int fd = ::open(QFile::encodeName(blocker == u"pipe"_s ? lockPath : pipe).constData(),
                                      O_WRONLY | O_NONBLOCK);
                ::close(fd);
            }
        });
        store.WriteString(settings::Section, u"Language", u"Français.lang.txt"_s);
        written = true;
        rescue.join();
        QVERIFY2(!rescued, "the write waited for the lock without end");

        // The write went ahead, and what stood in the lock's place is still there.
        QCOMPARE(store.ReadString(settings::Section, u"Language", QString()), u"Français.lang.txt"_s);
        QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, 0), 17);
        if (blocker == u"folder"_s)
            QVERIFY(QFileInfo(lockPath).isDir());
        else if (blocker != u"held"_s)
            QVERIFY(QFileInfo(lockPath).exists() && !QFileInfo(lockPath).isFile());
        held.unlock();
        QFile::remove(lockPath);
        QFile::remove(pipe);
        QDir(lockPath).removeRecursively();
    }

    void writeOffTheInterfaceThreadWaitsForAnotherProgramsWrite()
    {
        // Another program holds the file's lock for two seconds on a disk slow to sync, and writes
        // what it read at the start with its own change at the end. The update check's write, made
        // meanwhile on its worker, must wait for it rather than go ahead and be undone by it.
        const QString title = u"Quorvane Tests - slow writer"_s;
        const QString path = SettingsStore::locationFor(title);
        writeBytes(path, StoredSettings);
        QLockFile other(path + u".lock"_s);
        QVERIFY(other.tryLock(std::chrono::milliseconds(0)));
        SettingsStore store(title);
        std::unique_ptr<QThread> worker(QThread::create(
            [&store] { store.WriteString(settings::Section, settings::CurrentVersion, u"1.7"_s); }));
        worker->start();
        QThread::sleep(2);
        QByteArray changed = StoredSettings;
        changed.replace("HowMany=17", "HowMany=18");
        writeBytes(path, changed);
        other.unlock();
        QVERIFY(worker->wait(QDeadlineTimer(std::chrono::seconds(30))));

        QCOMPARE(store.ReadString(settings::Section, settings::CurrentVersion, QString()), u"1.7"_s);
        QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, 0), 18);
        QFile::remove(path);
    }

    void writersAtTheSameMomentKeepEachOthersValues()
    {
        const QString title = u"Quorvane Tests - writers at once"_s;
        const QString path = SettingsStore::locationFor(title);
        writeBytes(path, StoredSettings);
        const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 1000;
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int i = 0; i < Writers; ++i) {
            auto program = std::make_unique<QProcess>();
            program->start(
                QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(WriterArgument), title, QString::number(i), QString::number(startAt)});
            programs.push_back(std::move(program));
        }
        for (const auto &program : programs) {
            QVERIFY(program->waitForFinished(60000));
            QCOMPARE(program->exitStatus(), QProcess::NormalExit);
            QCOMPARE(program->exitCode(), 0);
        }

        // Every program's last value is there, and so is everything that was there before.
        QSettings stored(path, QSettings::IniFormat);
        for (int i = 0; i < Writers; ++i)
            QCOMPARE(stored.value(u"Settings/Writer%1"_s.arg(i)).toString(), QString::number(WritesEach));
        QCOMPARE(stored.value(u"Settings/HowMany"_s).toString(), u"17"_s);
        QCOMPARE(stored.value(u"Settings/ShowUpdate"_s).toString(), u"0"_s);
        QCOMPARE(entries(QFileInfo(path).path()).filter(QFileInfo(path).fileName()),
                 QStringList{QFileInfo(path).fileName()});
        QFile::remove(path);
    }

    // The update check's lock: a link that points nowhere is no other instance's lock, and the
    // step goes on unlocked at once rather than after a holder's whole wait.
    void aLinkToNowhereAsTheLockIsPassedAtOnce()
    {
        const QString title = u"Quorvane Tests - lock link to nowhere"_s;
        const QString path = SettingsStore::locationFor(title);
        writeBytes(path, StoredSettings);
        const QString lockPath = path + u".update.lock"_s;
        QFile::remove(lockPath);
        QVERIFY(QFile::link(path + u".nowhere"_s, lockPath));
        const SettingsStore store(title);
        QVERIFY(store.isOpen());
        // Should the lock wait, a helper thread clears the way after five seconds, far less than a
        // holder's wait of ten, so that the test tells the two apart and ends either way.
        std::atomic<bool> passed{false};
        std::atomic<bool> rescued{false};
        std::thread rescue([&] {
            const QDeadlineTimer deadline(std::chrono::seconds(5));
            while (!passed && !deadline.hasExpired())
                QThread::msleep(10);
            if (!passed) {
                rescued = true;
                QFile::remove(lockPath);
            }
        });
        bool locked = true;
        {
            const SettingsLock lock(&store);
            locked = lock.isLocked();
        }
        passed = true;
        rescue.join();
        QVERIFY2(!rescued, "the lock waited for a link that points nowhere");
        QVERIFY(!locked);
        QVERIFY(QFileInfo(lockPath).isSymLink());
        QFile::remove(lockPath);
    }

    // A write killed before its end (at the rename) leaves its scratch folder beside the file; the
    // next start removes it, and nothing else beside the file.
    void aScratchFolderLeftByAKilledWriteGoes()
    {
        const QString title = u"Quorvane Tests - scratch left"_s;
        const QString path = SettingsStore::locationFor(title);
        writeBytes(path, StoredSettings);
        QTemporaryDir left(path + u".XXXXXX"_s);
        QVERIFY(left.isValid());
        left.setAutoRemove(false);
        writeBytes(left.filePath(u"settings.ini"_s), StoredSettings);
        writeBytes(left.filePath(u"check.ini"_s), StoredSettings);
        // Not a write's: another name, and a folder holding something a write never makes.
        const QString other = path + u".keep"_s;
        QVERIFY(QDir().mkpath(other));
        QTemporaryDir foreign(path + u".XXXXXX"_s);
        writeBytes(foreign.filePath(u"notes.txt"_s), "kept\n");

        const SettingsStore store(title);
        QVERIFY(store.isOpen());
        QVERIFY(!QFileInfo::exists(left.path()));
        QVERIFY(QFileInfo(other).isDir());
        QVERIFY(QFileInfo::exists(foreign.filePath(u"notes.txt"_s)));
        QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, 0), 17);
        QDir(other).removeRecursively();
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], WriterArgument) == 0)
        return writeSettings(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                             QByteArray(argv[4]).toLongLong());
    SettingsWriteTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settingswrite_test.moc"
