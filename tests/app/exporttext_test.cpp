// The result summary: its lines, its date line in the user's locale, and the file it is saved to.
#include "app/exporttext.h"
#include "support/readonlyfolder.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Gives the fields of one finished run, with just the bandwidth left to the caller. summaryLines
// spells out the same figures in its expected text, so a value changed here has to change there as
// well.
ExportFields resultFields(const QString &bandwidth)
{
    ExportFields fields;
    fields.appTitle = QStringLiteral("DRELLIN - Quorvane");
    fields.appVersion = QStringLiteral("1.6");
    // Month, day, hour, minute and second include single digits on purpose of the check: 7 March
    // 14:03:05 has to come out padded as 03/07/24 14:03:05.
    fields.now = QDateTime(QDate(2024, 3, 7), QTime(14, 3, 5));
    fields.blockSizeText = QStringLiteral("2");
    fields.repeatCount = 4;
    fields.elapsed = QStringLiteral("3.46 seconds");
    fields.speedAvg = QStringLiteral("2961.27 MB/s");
    fields.speedMin = QStringLiteral("2890.10 MB/s");
    fields.speedMax = QStringLiteral("3012.55 MB/s");
    fields.bandwidth = bandwidth;
    return fields;
}

// A file that cannot be opened yields a marker text instead of an empty array, so a comparison
// tells a missing file from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed check in here marks the test as failed but returns from this helper alone; the calling
// test goes on. The file is closed on return, so the bytes are written out before the code under
// test looks at them.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Limits the size of files this process may write, as a full disk would, for its lifetime.
class FileSizeLimit
{
public:
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead, which is what the save has to handle. The
    // signal is therefore set first and the limit lowered afterwards.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Lowers the soft limit and keeps the hard one, so the destructor can raise it again
        // without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse: the old limit returns while the signal is still ignored, so
    // there is no moment with the low limit and the default handler together.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would put the saved state back a second time when it is destroyed, possibly while
    // another object still relies on its limit.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

// The variables that choose the date and time formats, kept for the tests' end.
constexpr const char *LocaleVariables[] = {"LC_ALL", "LC_TIME", "LC_MESSAGES", "LANG"};

} // namespace

// Checks the summary text, its date line and the saving of the file. The results depend on the
// process environment, so initTestCase records the locale variables once, init sets a known locale
// before each test row, and cleanup puts the recorded values back after it. The save tests work in
// temporary folders and look at the whole folder afterwards, not just at the target file.
class ExportTextTest : public QObject
{
    Q_OBJECT

private slots:
    // Appends in the order of LocaleVariables, because cleanup matches values to names by index.
    void initTestCase()
    {
        for (const char *name : LocaleVariables)
            m_saved.append(qgetenv(name));
    }
    // LC_ALL outranks the other locale variables, so the date in summaryLines does not depend on
    // the machine. dateLine replaces this setting with its own.
    void init() { qputenv("LC_ALL", "C"); }
    void cleanup()
    {
        // A null array stands for a variable that was not set at the start; it is removed again,
        // since setting it to an empty text would be a different state.
        for (qsizetype i = 0; i < m_saved.size(); ++i)
            m_saved[i].isNull() ? qunsetenv(LocaleVariables[i]) : qputenv(LocaleVariables[i], m_saved[i]);
    }

    // The bandwidth line is left out altogether for "Not tested". Other texts are passed through
    // unchanged, whether a figure or a message.
    void summaryLines_data()
    {
        QTest::addColumn<QString>("bandwidth");
        QTest::addColumn<QString>("lastLines");
        const QString speeds = QStringLiteral("Elapsed Time: 3.46 seconds\r\n"
                                              "Speed (Avg): 2961.27 MB/s\r\n"
                                              "Speed (Min): 2890.10 MB/s\r\n"
                                              "Speed (Max): 3012.55 MB/s\r\n");
        QTest::newRow("before any assessment") << QStringLiteral("Not tested") << speeds;
        QTest::newRow("assessment without rights")
            << QStringLiteral("Requires admin rights")
            << speeds + QStringLiteral("Bandwidth: Requires admin rights\r\n");
        QTest::newRow("assessment figure")
            << QStringLiteral("20474.59 MB/s") << speeds + QStringLiteral("Bandwidth: 20474.59 MB/s\r\n");
        // Only the exact text means "no assessment yet".
        QTest::newRow("other letter case")
            << QStringLiteral("not tested") << speeds + QStringLiteral("Bandwidth: not tested\r\n");
    }
    void summaryLines()
    {
        QFETCH(QString, bandwidth);
        QFETCH(QString, lastLines);
        // Title and version share the first line with a blank between them, and the unit "GB" is
        // added to the block size text "2". Lines end in CR LF, the last one included.
        const QString expected = QStringLiteral("DRELLIN - Quorvane 1.6\r\n"
                                                "03/07/24 14:03:05\r\n"
                                                "\r\n"
                                                "Block Size: 2 GB\r\n"
                                                "Repeat: 4\r\n"
                                                "\r\n") +
                                 lastLines;
        QCOMPARE(exportText(resultFields(bandwidth)), expected);
    }

    // An empty lcAll or lcTime means that dateLine removes the variable. The expected texts rest
    // on the C formats, which also serve for a locale the system does not have.
    void dateLine_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcTime");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("expected");
        // The system's own formats, as `date +%x` and `date +%X` write them: the C locale writes
        // 03/07/24, where Qt's built-in short date for it would read 7 Mar 2024.
        const QDate day(2024, 3, 7);
        QTest::newRow("C afternoon") << QByteArray("C") << QByteArray() << QDateTime(day, QTime(14, 3, 5))
                                     << QStringLiteral("03/07/24 14:03:05");
        QTest::newRow("C.UTF-8 through LC_TIME")
            << QByteArray() << QByteArray("C.UTF-8") << QDateTime(day, QTime(14, 3, 5))
            << QStringLiteral("03/07/24 14:03:05");
        QTest::newRow("locale that is not installed")
            << QByteArray() << QByteArray("xx_YY.UTF-8") << QDateTime(day, QTime(14, 3, 5))
            << QStringLiteral("03/07/24 14:03:05");
        // A time of exactly 00:00:00.000 is dropped together with the blank before it. The next
        // row shows that the test is on the full time and not on the printed one: one millisecond
        // later the time is written, though it reads 00:00:00.
        QTest::newRow("exactly midnight")
            << QByteArray("C") << QByteArray() << QDateTime(day, QTime(0, 0)) << QStringLiteral("03/07/24");
        QTest::newRow("one millisecond past midnight")
            << QByteArray("C") << QByteArray() << QDateTime(day, QTime(0, 0, 0, 1))
            << QStringLiteral("03/07/24 00:00:00");
        QTest::newRow("one second to midnight")
            << QByteArray("POSIX") << QByteArray() << QDateTime(day, QTime(23, 59, 59))
            << QStringLiteral("03/07/24 23:59:59");
    }
    void dateLine()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcTime);
        QFETCH(QDateTime, when);
        QFETCH(QString, expected);
        // The messages locale does not decide the formats.
        qputenv("LC_MESSAGES", "de_DE.UTF-8");
        qunsetenv("LANG");
        // With an empty lcAll the "C" set by init has to go, or it would override LC_TIME and the
        // row would test nothing but LC_ALL. LANG is removed for the same kind of reason: it would
        // be the fallback when both are unset.
        lcAll.isEmpty() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", lcAll);
        lcTime.isEmpty() ? qunsetenv("LC_TIME") : qputenv("LC_TIME", lcTime);
        QCOMPARE(exportDateTimeText(when), expected);
    }

    // The text must reach the disk as UTF-8 without a byte order mark and with its CR LF pairs
    // untouched. The characters need two and four bytes, the last one being a surrogate pair in
    // the QString.
    void savedFileHasTheTextsExactBytes()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("result.txt"));
        // An earlier, longer file is replaced whole, not overwritten in place.
        writeBytes(path, QByteArray(4096, 'x'));
        const QString text = QStringLiteral("Größe: 2 GB\r\n\r\nÇ 20474.59 MB/s 😀\r\n");
        writeExportFile(path, text);
        // The literal is split after \x9F because a hex escape takes in all hex digits that
        // follow, and the "e" of the word would become part of it.
        QCOMPARE(readAll(path), QByteArray("Gr\xC3\xB6\xC3\x9F"
                                           "e: 2 GB\r\n\r\n\xC3\x87 20474.59 MB/s \xF0\x9F\x98\x80\r\n"));
        // Hidden files are listed too, so a temporary file left beside the result would fail the
        // comparison.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("result.txt")});
    }

    void saveThatCannotCreateTheFileFails_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("missing folder") << QStringLiteral("missing/result.txt");
        QTest::newRow("folder is a file") << QStringLiteral("plain/result.txt");
        QTest::newRow("path is a folder") << QStringLiteral("sub");
        // Someone else's pipe or socket is never replaced, and a pipe never opened.
        QTest::newRow("path is a pipe") << QStringLiteral("pipe");
        QTest::newRow("path is a socket") << QStringLiteral("socket");
        QTest::newRow("path is a link to a pipe") << QStringLiteral("link");
    }
    // Fills a folder with one entry of each kind the rows name, tries to save to the chosen path,
    // and then checks that the whole folder is as it was.
    void saveThatCannotCreateTheFileFails()
    {
        QFETCH(QString, relativePath);
        QTemporaryDir folder;
        writeBytes(folder.filePath(QStringLiteral("plain")), "plain");
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
        // Opening a pipe for writing waits until someone reads from it, so a save that opened this
        // one would hang the test rather than fail it.
        QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(
            QFile::link(folder.filePath(QStringLiteral("pipe")), folder.filePath(QStringLiteral("link"))));
        // Has to live until the checks at the end, because closing the server removes its socket
        // file.
        QLocalServer socket;
        QVERIFY2(socket.listen(folder.filePath(QStringLiteral("socket"))), qPrintable(socket.errorString()));
        const QString path = folder.filePath(relativePath);
        // Caught by hand because the message matters as well: it has to start with the full path
        // in quotes, and its bytes are read as UTF-8.
        try {
            writeExportFile(path, QStringLiteral("text\r\n"));
            QFAIL("the save did not fail");
        } catch (const std::runtime_error &error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"") + path + u'"'),
                     qPrintable(message));
        }
        QCOMPARE(readAll(folder.filePath(QStringLiteral("plain"))), QByteArray("plain"));
        const QStringList entries = {QStringLiteral("link"), QStringLiteral("pipe"), QStringLiteral("plain"),
                                     QStringLiteral("socket"), QStringLiteral("sub")};
        // QDir::System is needed for pipes and sockets to be listed. Sorting by name gives the
        // alphabetical order of the expected list.
        QCOMPARE(
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            entries);
        // The names alone would not reveal a pipe or socket replaced by an ordinary file of the
        // same name, so the kind of each is checked too.
        QVERIFY(!QFileInfo(folder.filePath(QStringLiteral("pipe"))).isFile());
        QVERIFY(!QFileInfo(folder.filePath(QStringLiteral("socket"))).isFile());
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("link"))).isSymLink());
    }

    void saveIntoAReadOnlyFolderFails()
    {
        ReadOnlyFolder folder;
        QVERIFY(folder.isValid());
        const QString path = folder.path() + QStringLiteral("/result.txt");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, writeExportFile(path, QStringLiteral("text\r\n")));
        // A failed save must not leave an empty or partial file behind, hidden ones included.
        QVERIFY(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void saveCutShortLeavesTheOldFileWhole()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("result.txt"));
        writeBytes(path, "earlier result\r\n");
        // One byte per letter in UTF-8 makes 200000 bytes, well over the limit of 65536, so the
        // save cannot complete.
        const QString text = QString(200000, u'a');
        {
            // The disk "fills up" after 64 KiB: the write stops part of the way.
            FileSizeLimit limit(65536);
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, writeExportFile(path, text));
        }
        // Holds only if the new text is kept away from the old file until it has been written in
        // full.
        QCOMPARE(readAll(path), QByteArray("earlier result\r\n"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("result.txt")});
    }

private:
    // One value for each entry of LocaleVariables, in the same order.
    QList<QByteArray> m_saved;
};

QTEST_MAIN(ExportTextTest)
#include "exporttext_test.moc"
