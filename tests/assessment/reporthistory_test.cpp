// The memory report history shared by two instances of the program, and kept in a data folder
// that other users may be able to write to: nothing kept is lost, and nothing but a regular file the
// user may trust is read or written.
#include "assessment/memoryreport.h"
#include "assessment/reporthistory.h"
#include "support/fulldisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// The unprivileged user that stands for "another user" (the tests run as the superuser).
constexpr uid_t OtherUser = 65534;

QString fixturePath()
{
    return qEnvironmentVariable("QUORVANE_SOURCE_DIR") + u"/tests/assessment/memoryreport.json"_s;
}

QByteArray fixtureLine(const QString &key = {}, int value = 0)
{
    QFile file(fixturePath());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("memoryreport.json is missing");
    QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    if (!key.isEmpty())
        document.insert(key, value);
    return QJsonDocument(document).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString writer()
{
    return QCoreApplication::applicationDirPath() + u"/assessment_historywriter"_s;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Runs `step` on a thread of its own and says whether it ended within `seconds`: a step that waits
// for a pipe's writer must not hold the test for good. `release` frees a step that did not end.
bool endsSoon(const std::function<void()> &step, const std::function<void()> &release, int seconds = 5)
{
    QThread *thread = QThread::create(step);
    thread->start();
    const bool ended = thread->wait(seconds * 1000);
    if (!ended) {
        release();
        thread->wait();
    }
    delete thread;
    return ended;
}

} // namespace

class ReportHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(geteuid() == 0, "links of another user need the superuser to make them"); }

    // Two instances share the data folder: one deletes runs while the other keeps its reports, each
    // delete and append at the same moment as another. Every report kept is there at the end.
    void twoInstancesDeleteAndAppendAtOnce()
    {
        constexpr int Rounds = 150;
        QTemporaryDir folder;
        const QString history = folder.filePath(u"MemoryReports.jsonl"_s);
        QByteArray seeds;
        for (int seed = 0; seed < Rounds; ++seed)
            seeds += fixtureLine(u"test_seed"_s, seed);
        writeBytes(history, seeds);

        QProcess appender;
        QProcess deleter;
        // A delete of this history takes some 12 ms (it is written through to the disk): the appends
        // come as often, each into a delete going on.
        appender.start(writer(), {u"append"_s, history, fixturePath(), QString::number(Rounds), u"12"_s});
        deleter.start(writer(), {u"delete"_s, history, QString::number(Rounds)});
        QVERIFY(appender.waitForFinished(240000));
        QVERIFY(deleter.waitForFinished(240000));
        QVERIFY2(appender.exitCode() == 0, appender.readAllStandardError().constData());
        QVERIFY2(deleter.exitCode() == 0, deleter.readAllStandardError().constData());

        const HistoryLoad load = loadHistory(history);
        QSet<int> kept;
        int seedsLeft = 0;
        for (const HistoryRun &run : load.runs) {
            if (run.report.document.contains(u"test_seed"_s))
                ++seedsLeft;
            else
                kept.insert(run.report.document.value(u"test_round"_s).toInt(-1));
        }
        qInfo("two instances: %d rounds, %lld reports lost", Rounds,
              static_cast<long long>(Rounds - kept.size()));
        QVERIFY(load.notes.isEmpty());
        QCOMPARE(kept.size(), Rounds);
        QCOMPARE(load.runs.size(), Rounds);
        QCOMPARE(seedsLeft, 0);
        QVERIFY(!QFileInfo::exists(history + u".lock"_s));
    }

    // The lock cannot be had: the step says so and changes nothing.
    void aLockThatCannotBeHadChangesNothing_data()
    {
        QTest::addColumn<QString>("standing"); // what stands at the lock's name
        QTest::addColumn<QString>("message");
        QTest::newRow("another instance keeps it") << u"held"_s << u"another instance of the program"_s;
        QTest::newRow("a folder") << u"folder"_s << u"no lock file"_s;
        QTest::newRow("a link to nowhere") << u"dangling"_s << u"no lock file"_s;
    }
    void aLockThatCannotBeHadChangesNothing()
    {
        QFETCH(QString, standing);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString history = folder.filePath(u"MemoryReports.jsonl"_s);
        writeBytes(history, fixtureLine());
        const QByteArray before = readAll(history);
        const QString lockName = history + u".lock"_s;
        // A lock this process keeps stands for another instance's: a second QLockFile is refused.
        QLockFile held(lockName);
        if (standing == u"held"_s)
            QVERIFY(held.tryLock(0));
        else if (standing == u"folder"_s)
            QVERIFY(QDir().mkdir(lockName));
        else
            QVERIFY(QFile::link(folder.filePath(u"nowhere"_s), lockName));

        const MemoryReport report = parseMemoryReport(fixtureLine());
        for (const bool append : {true, false}) {
            try {
                if (append)
                    appendToHistory(history, report);
                else
                    removeFromHistory(history, loadHistory(history).runs[0].line);
                QFAIL("the step went ahead without the lock");
            } catch (const HistoryError &error) {
                QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
            }
            QCOMPARE(readAll(history), before);
        }
    }

    // Links another user put into a shared sticky folder, at the file's name or at a folder on the
    // way, are refused for reading, appending and deleting; the user's own links are followed.
    void linksOnTheWay_data()
    {
        QTest::addColumn<bool>("folderLink"); // the link is a folder on the way, not the file's name
        QTest::addColumn<bool>("linkOfOther");
        QTest::addColumn<bool>("followed");
        QTest::newRow("other user's link at the file's name") << false << true << false;
        QTest::newRow("other user's folder link on the way") << true << true << false;
        QTest::newRow("own link at the file's name") << false << false << true;
        QTest::newRow("own folder link on the way") << true << false << true;
    }
    void linksOnTheWay()
    {
        QFETCH(bool, folderLink);
        QFETCH(bool, linkOfOther);
        QFETCH(bool, followed);
        QTemporaryDir home;
        QTemporaryDir shared;
        QCOMPARE(::chmod(encoded(shared.path()).constData(), 01777), 0);
        // The victim's own file, where the link leads: ~/.bashrc, or a history of the user's.
        const QString victim = home.filePath(u"MemoryReports.jsonl"_s);
        writeBytes(victim, fixtureLine(u"test_seed"_s, 1));
        const QByteArray before = readAll(victim);
        const QString link = shared.filePath(folderLink ? u"data"_s : u"MemoryReports.jsonl"_s);
        QVERIFY(QFile::link(folderLink ? home.path() : victim, link));
        if (linkOfOther)
            QCOMPARE(::lchown(encoded(link).constData(), OtherUser, OtherUser), 0);
        const QString history = folderLink ? link + u"/MemoryReports.jsonl"_s : link;

        const MemoryReport report = parseMemoryReport(fixtureLine());
        if (!followed) {
            QVERIFY_THROWS_EXCEPTION(HistoryError, loadHistory(history));
            QVERIFY_THROWS_EXCEPTION(HistoryError, appendToHistory(history, report));
            QVERIFY_THROWS_EXCEPTION(HistoryError, removeFromHistory(history, before.trimmed()));
            QCOMPARE(readAll(victim), before);
            QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{u"MemoryReports.jsonl"_s});
            return;
        }
        QCOMPARE(loadHistory(history).runs.size(), 1);
        appendToHistory(history, report);
        QVERIFY(removeFromHistory(history, before.trimmed()));
        QCOMPARE(loadHistory(victim).runs.size(), 1);
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // No pipe, device or folder under the history's name is read or written, and none holds the
    // step: a pipe would wait for a writer for good, /dev/zero never ends.
    void nothingButARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << u"pipe"_s;
        QTest::newRow("own link to /dev/zero") << u"zero"_s;
        QTest::newRow("folder") << u"folder"_s;
    }
    void nothingButARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const QString history = folder.filePath(u"MemoryReports.jsonl"_s);
        if (kind == u"pipe"_s)
            QCOMPARE(::mkfifo(encoded(history).constData(), 0600), 0);
        else if (kind == u"zero"_s)
            QVERIFY(QFile::link(u"/dev/zero"_s, history));
        else
            QVERIFY(QDir().mkdir(history));
        // A stuck step is freed by a writer that opens the pipe and goes.
        const auto release = [&] {
            QFile writerEnd(history);
            if (writerEnd.open(QIODevice::WriteOnly))
                writerEnd.close();
        };
        const MemoryReport report = parseMemoryReport(fixtureLine());
        for (const QString &step : {u"load"_s, u"append"_s, u"delete"_s}) {
            std::atomic<bool> refused = false;
            const bool ended = endsSoon(
                [&] {
                    try {
                        if (step == u"load"_s)
                            loadHistory(history);
                        else if (step == u"append"_s)
                            appendToHistory(history, report);
                        else
                            removeFromHistory(history, "{}");
                    } catch (const HistoryError &error) {
                        refused = QString::fromUtf8(error.what()).contains(u"not a regular file"_s);
                    }
                },
                release);
            QVERIFY2(ended, qPrintable(step));
            QVERIFY2(refused, qPrintable(step));
        }
        QCOMPARE(QDir(folder.path())
                     .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"MemoryReports.jsonl"_s});
    }

    // A history far larger than the list can hold is read in part, the newest runs, with a note;
    // in a process whose memory is limited as a small machine's is, it never ends the program.
    void aHugeHistoryIsReadInPart()
    {
        QTemporaryDir folder;
        const QString history = folder.filePath(u"MemoryReports.jsonl"_s);
        const QByteArray line = fixtureLine();
        {
            QFile file(history);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block = line.repeated(1000);
            while (file.size() < 120 * 1024 * 1024)
                QCOMPARE(file.write(block), block.size());
            QVERIFY(file.write(fixtureLine(u"test_round"_s, 7)) > 0);
        }
        QProcess load;
        load.setChildProcessModifier([] {
            const rlimit memory{768ull << 20, 768ull << 20};
            ::setrlimit(RLIMIT_AS, &memory);
        });
        load.start(writer(), {u"load"_s, history});
        QVERIFY(load.waitForFinished(120000));
        QCOMPARE(load.exitStatus(), QProcess::NormalExit);
        QVERIFY2(load.exitCode() == 0, load.readAllStandardError().constData());
        const QList<QByteArray> output = load.readAllStandardOutput().split('\n');
        const qsizetype runs = output.value(0).toLongLong();
        QVERIFY2(runs > 1000 && runs <= HistoryReadBytes / (line.size() - 1), output.value(0).constData());
        QVERIFY2(output.value(1).startsWith("the oldest runs: only the last 16 MiB of the history's 12"),
                 output.value(1).constData());

        const HistoryLoad read = loadHistory(history);
        QCOMPARE(read.runs.last().report.document.value(u"test_round"_s).toInt(), 7);
        // Deleting the newest run keeps every other byte of the file, the part not read included.
        const qint64 size = QFileInfo(history).size();
        QVERIFY(removeFromHistory(history, read.runs.last().line));
        QCOMPARE(QFileInfo(history).size(), size - fixtureLine(u"test_round"_s, 7).size());
    }

    // A full disk: the append takes its part back and says why, in the system's words.
    void aFailedAppendGivesTheReason()
    {
        FullDisk disk;
        QVERIFY(disk.isValid());
        qInfo("%s", qPrintable(disk.description()));
        const QString history = disk.path() + u"/MemoryReports.jsonl"_s;
        writeBytes(history, fixtureLine());
        const QByteArray before = readAll(history);
        QVERIFY(disk.fill(4096));
        try {
            appendToHistory(history, parseMemoryReport(fixtureLine()));
            QFAIL("the append went through on a full disk");
        } catch (const HistoryError &error) {
            const QString text = QString::fromUtf8(error.what());
            QVERIFY2(text.endsWith(disk.kind() == FullDisk::Kind::SmallFileSystem
                                       ? u"No space left on device"_s
                                       : u"File too large"_s),
                     error.what());
        }
        QCOMPARE(readAll(history), before);
    }
};

QTEST_GUILESS_MAIN(ReportHistoryTest)
#include "reporthistory_test.moc"
