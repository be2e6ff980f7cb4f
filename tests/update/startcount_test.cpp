// Programs started at the same moment each count their start: the start counter's read and write
// are one step under the settings store's lock. The test runs copies of itself as those programs.
#include "core/settingsstore.h"
#include "support/storedsettings.h"
#include "update/check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr char CountArgument[] = "--count-one-start";
constexpr int Starts = 8;

// One program's start, in a process of its own: waits for the agreed moment so that all of them
// reach the store together, counts, and prints the count it got.
int countOneStart(const QString &title, qint64 startAt)
{
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::usleep(200);
    SettingsStore store(title);
    if (!store.isOpen())
        return 2;
    std::printf("%d\n", countStart(&store, u"1.6"_s));
    return 0;
}

} // namespace

class StartCountTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
#ifndef Q_OS_WIN
        // Never the real user's settings: ctest points XDG_CONFIG_HOME into the build tree. (The
        // registry keys on Windows are named by the test's own titles.)
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").contains(u"test-home"_s));
#endif
    }

    void startsAtTheSameMomentAreAllCounted_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("first"); // the count the first of them gets
        QTest::newRow("first start ever") << QByteArray() << 1;
        QTest::newRow("this version ran before")
            << QByteArray("[Settings]\nHowMany=41\nInstalledVersion=1.6\n") << 42;
        // Only the first of them restarts the count: the others already find this version.
        QTest::newRow("another version ran before")
            << QByteArray("[Settings]\nHowMany=41\nInstalledVersion=1.5\n") << 1;
    }

    void startsAtTheSameMomentAreAllCounted()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, first);
        const QString title =
            u"Quorvane Start Count Test - "_s + QString::fromLatin1(QTest::currentDataTag());
        const QString path = SettingsStore(title).location();
        QVERIFY(writeStoredSettings(path, ini));

        const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 1000;
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int i = 0; i < Starts; ++i) {
            auto program = std::make_unique<QProcess>();
            program->start(QCoreApplication::applicationFilePath(),
                           {QString::fromLatin1(CountArgument), title, QString::number(startAt)});
            programs.push_back(std::move(program));
        }
        QList<int> counts;
        for (const auto &program : programs) {
            QVERIFY(program->waitForFinished(60000));
            QCOMPARE(program->exitStatus(), QProcess::NormalExit);
            QCOMPARE(program->exitCode(), 0);
            counts << program->readAllStandardOutput().trimmed().toInt();
        }

        // Every start got a count of its own, and the last one is stored.
        std::sort(counts.begin(), counts.end());
        QList<int> expected;
        for (int i = 0; i < Starts; ++i)
            expected << first + i;
        QCOMPARE(counts, expected);
        QSettings stored(path, StoredSettingsFormat);
        QCOMPARE(stored.value(u"Settings/HowMany"_s).toString(), QString::number(first + Starts - 1));
        QCOMPARE(stored.value(u"Settings/InstalledVersion"_s).toString(), u"1.6"_s);
        removeStoredSettings(path);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], CountArgument) == 0)
        return countOneStart(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong());
    StartCountTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "startcount_test.moc"
