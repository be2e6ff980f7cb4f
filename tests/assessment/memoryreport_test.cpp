// The memory report's logic: reading the tool's document and progress lines, the history file,
// the comparison and the CSV export.
#include "assessment/memoryreport.h"
#include "assessment/reportexport.h"
#include "assessment/reporthistory.h"
#include "assessment/reportimport.h"
#include "support/fulldisk.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Reads the sample report from the source tree, whose root comes from the environment variable, so
// the tests do not depend on the working directory. A missing file ends the whole test program
// through qFatal instead of failing a single test. The file is read anew on each call, so a caller
// may alter the bytes it gets.
QByteArray fixture()
{
    QFile file(qEnvironmentVariable("QUORVANE_SOURCE_DIR") + u"/tests/assessment/memoryreport.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("memoryreport.json is missing");
    return file.readAll();
}

// The fixture with one piece of text replaced; fails the test when the piece is not there.
QByteArray changed(const QByteArray &from, const QByteArray &to)
{
    QByteArray json = fixture();
    // Without this check a piece that is missing from the fixture would leave the document
    // unchanged, and a test would run on the plain fixture without anyone noticing. The
    // replacement below affects every occurrence, so the piece must be long enough to hit just the
    // intended key.
    if (!json.contains(from))
        qFatal("%s is not in the fixture", from.constData());
    return json.replace(from, to);
}

// The fixture as schema 2 writes it: the footprint, the latency under load and STREAM's figures.
QByteArray secondSchema(const QByteArray &loaded = R"([
    {"others_idle": true, "others_read_mb_per_s": 0.00, "latency_ns": 110.5},
    {"others_idle": false, "wait_per_64_kib_ns": 4000, "others_read_mb_per_s": 61000.00, "latency_ns": 131.0},
    {"others_idle": false, "wait_per_64_kib_ns": 0, "others_read_mb_per_s": 180000.00, "latency_ns": 290.0}])",
                        const QByteArray &validates = "true")
{
    // Both arguments are pasted in as raw JSON text, which lets a test supply a value of the wrong
    // type: "yes" with its quotes becomes a JSON string where true or false belongs.
    QByteArray json = changed(R"("schema_version": 1)", R"("schema_version": 2)");
    // The new keys go in just before run_time_s, which is written back at the end, so the fixture
    // must hold that text exactly. The two copy rates are one speed in two units: 100000.00 times
    // 1.048576 (2^20 bytes against 10^6) is 104857.60. Scale and add are left out, so that a
    // kernel without figures can be tested too.
    return json.replace(R"("run_time_s": 14.2,)",
                        R"("memory_footprint_bytes": 440401920, "memory_footprint_rule": "8 times the caches",
                      "loaded_latency": )" +
                            loaded + R"(,
                      "stream": {"array_elements": 26000000, "element_bytes": 8, "threads": 15,
                                 "iterations": 10, "validates": )" +
                            validates + R"(, "copy_mb_per_s": 100000.00, "copy_decimal_mb_per_s": 104857.60,
                                 "triad_mb_per_s": 120000.00},
                      "run_time_s": 14.2,)");
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller that
// needs to tell them apart must check for content it expects.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without it. The class has no fields, so the tests share no state
// and can run alone or in another order.
class MemoryReportTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheWholeReport()
    {
        const MemoryReport r = parseMemoryReport(fixture());
        QCOMPARE(r.schemaVersion, 1);
        QCOMPARE(r.date, QDateTime(QDate(2026, 12, 17), QTime(16, 5, 3), QTimeZone::utc()));
        QCOMPARE(r.machine.cpuModel, u"Intel(R) Xeon(R) Test CPU @ 2.00GHz"_s);
        // 24 GiB, a figure that does not fit in 32 bits.
        QCOMPARE(r.machine.memoryBytes, 25769803776);
        // The size the machine reports (508 MiB) and the sizes the measurement found (16 MiB, and
        // 32 MiB in part) differ widely here, so a mix-up between the two groups would show.
        QCOMPARE(r.reported.l3, 532676608);
        QCOMPARE(r.found.l3, 16777216);
        QCOMPARE(r.found.l3InPart, 33554432);
        QCOMPARE(r.reported.l3InPart, 0);
        QCOMPARE(r.levels.size(), 4);
        // The levels keep the order of the document, from L1 to memory. Other tests rely on this
        // when they use index 3 for memory.
        QCOMPARE(r.levels[3].level, u"memory"_s);
        QCOMPARE(r.levels[0].oneThread.latency, 1.2);
        QCOMPARE(r.levels[1].allThreads.read, 152000.0);
        QCOMPARE(r.scaling.size(), 2);
        QCOMPARE(r.scaling[1].copyNt, 11400.0);
        // A lower bound instead of an exact count, so the curve in the fixture can gain points
        // without breaking this test.
        QVERIFY(r.sweep.size() >= 40);
        QCOMPARE(r.sweep.front().sizeBytes, 4096);
        QCOMPARE(r.memoryPerformance, 15678.12);
        // Unknown keys are kept for the history and the export.
        QVERIFY(r.document.contains(u"some_future_key"_s));
    }

    void readsTheSecondSchema()
    {
        const MemoryReport r = parseMemoryReport(secondSchema());
        QCOMPARE(r.schemaVersion, 2);
        QCOMPARE(r.memoryFootprintBytes, 440401920);
        QCOMPARE(r.memoryFootprintRule, u"8 times the caches"_s);
        QCOMPARE(r.loadedLatency.size(), 3);
        QVERIFY(r.loadedLatency[0].othersIdle);
        QVERIFY(!r.loadedLatency[2].othersIdle);
        QCOMPARE(r.loadedLatency[2].othersRead, 180000.0);
        QCOMPARE(r.loadedLatency[2].latency, 290.0);
        QVERIFY(r.stream.has_value());
        QCOMPARE(r.stream->arrayElements, 26000000);
        QCOMPARE(r.stream->threads, 15);
        QVERIFY(r.stream->validates);
        QCOMPARE(r.stream->copy.decimalRate, 104857.6);
        QCOMPARE(r.stream->triad.rate, 120000.0);
        // The document has no scale figures, and that must read as no value, not as a rate of
        // zero.
        QVERIFY(!r.stream->scale.rate.has_value());
        // What the first schema has is read as before.
        QCOMPARE(r.levels.size(), 4);
        QCOMPARE(r.memoryPerformance, 15678.12);

        // A report of the first schema has none of it.
        const MemoryReport first = parseMemoryReport(fixture());
        // For a first-schema report the additions read as an empty list, no value and 0, so code
        // that shows them can test for these without looking at the schema number.
        QVERIFY(first.loadedLatency.isEmpty());
        QVERIFY(!first.stream.has_value());
        QCOMPARE(first.memoryFootprintBytes, 0);
    }

    void absentFiguresStayAbsent()
    {
        // The piece includes the trailing comma, so the document stays valid JSON once the key is
        // gone. The read rate beside it must survive: one missing figure does not discard its
        // group.
        const MemoryReport r = parseMemoryReport(changed(R"("latency_ns": 95.0,)", ""));
        QVERIFY(!r.levels[3].oneThread.latency.has_value());
        QVERIFY(r.levels[3].oneThread.read.has_value());
    }

    // Each row pairs a broken document with a part of the message it must cause. Checking the
    // message proves that the intended rule refused the document and not some other one that
    // happened to fail first.
    void refusesWhatItCannotTrust_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("named"); // a part of the message
        QTest::newRow("empty") << QByteArray() << u"not JSON"_s;
        QTest::newRow("cut short") << fixture().left(300) << u"not JSON"_s;
        QTest::newRow("a list") << "[1, 2]"_ba << u"not a JSON object"_s;
        QTest::newRow("no schema version") << changed(R"("schema_version": 1,)", "") << u"schema_version"_s;
        QTest::newRow("schema as text")
            << changed(R"("schema_version": 1)", R"("schema_version": "1")") << u"schema_version"_s;
        QTest::newRow("another command")
            << changed(R"("command": "report")", R"("command": "mem")") << u"command"_s;
        QTest::newRow("text for a number")
            << changed(R"("read_mb_per_s": 12000.0)", R"("read_mb_per_s": "fast")")
            << u"read_mb_per_s: not a number"_s;
        QTest::newRow("NaN") << changed(R"("latency_ns": 95.0)", R"("latency_ns": NaN)") << u"not JSON"_s;
        // 1e400 is past the largest double, about 1.8e308, so it already fails as JSON. The 1e15
        // in the next row is a valid double and has to be caught by the report's own range check.
        QTest::newRow("beyond double") << changed(R"(15678.12)", "1e400") << u"not JSON"_s;
        QTest::newRow("beyond any machine") << changed(R"(15678.12)", "1e15") << u"out of range"_s;
        // The message must give the full path to the value, with the list index, so that a user
        // can find it in a long document.
        QTest::newRow("negative") << changed(R"("latency_ns": 1.2)", R"("latency_ns": -1.2)")
                                  << u"levels[0].one_thread.latency_ns: out of range"_s;
        QTest::newRow("fractional size")
            << changed(R"("size_bytes": 4096)", R"("size_bytes": 4096.5)") << u"sweep"_s;
        QTest::newRow("unknown level")
            << changed(R"("level": "L2")", R"("level": "L9")") << u"levels[1].level"_s;
        // Written by hand with a valid version, command and date, so the check on the levels is
        // the one that fails.
        QTest::newRow("levels not a list")
            << R"({"schema_version": 1, "command": "report", "date": "2026-12-17T16:05:03Z", "levels": 5})"_ba
            << u"levels: not a list"_s;
        QTest::newRow("no date") << changed(R"("date": "2026-12-17T16:05:03+00:00")",
                                            R"("date": "yesterday")")
                                 << u"date"_s;
        QByteArray manyPoints =
            R"({"schema_version": 1, "command": "report", "date": "2026-12-17T16:05:03Z", "sweep": [)";
        // The loop writes 5000 points, each followed by a comma. The last point is added after it
        // without one, since JSON allows no trailing comma, which makes 5001.
        for (int i = 0; i < 5000; ++i)
            manyPoints += R"({"size_bytes": 4096},)";
        manyPoints += R"({"size_bytes": 4096}]})";
        QTest::newRow("too many points") << manyPoints << u"too many"_s;
        QTest::newRow("loaded latency below zero")
            << secondSchema(R"([{"others_read_mb_per_s": -5, "latency_ns": 100}])")
            << u"loaded_latency[0].others_read_mb_per_s: out of range"_s;
        QTest::newRow("loaded latency not a list")
            << secondSchema(R"({"latency_ns": 100})") << u"loaded_latency: not a list"_s;
        // An empty list for the loaded latency is accepted, so the parser gets as far as the
        // STREAM check.
        QTest::newRow("STREAM's check as text")
            << secondSchema(R"([])", R"("yes")") << u"stream.validates: not true or false"_s;
        // Leading spaces are legal in JSON and the fixture behind them is valid, so the size of 5
        // MiB is the sole reason to refuse this document.
        QTest::newRow("larger than a report") << QByteArray(5 * 1024 * 1024, ' ') + fixture() << u"4 MiB"_s;
    }
    void refusesWhatItCannotTrust()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, named);
        try {
            parseMemoryReport(json);
            QFAIL("the document was read");
        } catch (const ReportError &error) {
            const QString message = QString::fromStdString(error.what());
            QVERIFY2(message.contains(named), qPrintable(message));
        }
    }

    void newerSchemaIsNamedAsSuch()
    {
        try {
            parseMemoryReport(changed(R"("schema_version": 1)", R"("schema_version": 7)"));
            QFAIL("the document was read");
        } catch (const NewerReportError &error) {
            // The exception carries the schema number, so callers can tell the user which version
            // wrote the report. Schemas 1 and 2 are read; the tests use 3, 7 and 9 as newer ones.
            QCOMPARE(error.schema(), 7);
        }
    }

    void progressLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Stored as an int because -1 has to stand beside the values of the enumeration.
        QTest::addColumn<int>("kind"); // -1: not an event
        QTest::newRow("step")
            << R"({"event": "step", "fraction": 0.35, "stage": "level", "level": "L2", "threads": 2})"_ba
            << int(ProgressEvent::Kind::Step);
        // A level in an event may be incomplete: this one has a single read rate for one thread
        // and is still accepted.
        QTest::newRow("level")
            << R"({"event": "level", "level": {"level": "L1", "one_thread": {"read_mb_per_s": 5}}})"_ba
            << int(ProgressEvent::Kind::Level);
        QTest::newRow("scaling") << R"({"event": "scaling", "row": {"threads": 2, "read_mb_per_s": 5}})"_ba
                                 << int(ProgressEvent::Kind::Scaling);
        QTest::newRow("sweep") << R"({"event": "sweep", "point": {"size_bytes": 4096, "latency_ns": 1}})"_ba
                               << int(ProgressEvent::Kind::Sweep);
        // An event of an unknown kind is skipped even though its fraction is valid, so a tool that
        // reports more does not disturb the reader.
        QTest::newRow("unknown event") << R"({"event": "cooling", "fraction": 0.5})"_ba << -1;
        // Plain text can turn up among the progress lines. Such a line gives no event and throws
        // nothing, unlike a bad report document, which throws ReportError.
        QTest::newRow("error message") << "memassess: cannot allocate"_ba << -1;
        QTest::newRow("fraction past the end") << R"({"event": "step", "fraction": 7})"_ba << -1;
        QTest::newRow("point without a size") << R"({"event": "sweep", "point": {"latency_ns": 1}})"_ba << -1;
        QTest::newRow("broken") << R"({"event": "step", "fraction")"_ba << -1;
    }
    void progressLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        const std::optional<ProgressEvent> event = parseProgressLine(line);
        // Presence is compared first: a row with -1 must give no event, and the kind is looked at
        // just when there is one.
        QCOMPARE(event.has_value(), kind >= 0);
        if (event)
            QCOMPARE(int(event->kind), kind);
    }

    void historyRoundTrips()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"MemoryReports.jsonl"_s);
        const MemoryReport first = parseMemoryReport(fixture());
        const MemoryReport second = parseMemoryReport(changed("15678.12", "16000.5"));
        appendToHistory(path, first);
        appendToHistory(path, second);
        const HistoryLoad load = loadHistory(path);
        QVERIFY(load.notes.isEmpty());
        QCOMPARE(load.runs.size(), 2);
        QCOMPARE(load.runs[0].report.document, first.document);
        QCOMPARE(load.runs[1].report.memoryPerformance, 16000.5);
        // Two runs make two line breaks: a report is stored on a single line, with a break after
        // it, whatever the layout of the document it was read from.
        QCOMPARE(readFile(path).count('\n'), 2);
        QVERIFY(!readFile(path).contains("\n\n"));
    }

    void damagedLinesCostNoOtherRun()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"MemoryReports.jsonl"_s);
        const MemoryReport good = parseMemoryReport(fixture());
        appendToHistory(path, good);
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // This line has no date or figures, yet its note must speak of the newer version. The
        // schema number therefore has to be judged before the rest of the report.
        file.write(R"({"schema_version": 3, "command": "report"})"
                   "\n"
                   "not json at all\n");
        // A line cut short by a crash: no line break at its end.
        file.write(fixture().simplified().left(200));
        file.close();
        // The file now ends in the middle of a line, so appending has to start a new one.
        // Otherwise this run would be glued to the fragment and lost with it, and the load below
        // would find one run instead of two.
        appendToHistory(path, good);

        const HistoryLoad load = loadHistory(path);
        QCOMPARE(load.runs.size(), 2);
        QCOMPARE(load.notes.size(), 3);
        QVERIFY(load.notes[0].startsWith(u"line 2: a report of a newer version (schema 3)"_s));
        QVERIFY(load.notes[1].startsWith(u"line 3: damaged"_s));

        // Deleting a run keeps every other line, the damaged ones as they were.
        QVERIFY(removeFromHistory(path, load.runs[0].line));
        const QByteArray after = readFile(path);
        QVERIFY(after.contains("not json at all"));
        QVERIFY(after.contains(R"("schema_version": 3)"));
        const HistoryLoad reloaded = loadHistory(path);
        QCOMPARE(reloaded.runs.size(), 1);
        QCOMPARE(reloaded.notes.size(), 3);
        // A line that is not in the file is reported by the return value, not by an exception.
        QVERIFY(!removeFromHistory(path, "no such line"));
    }

    void unreadableHistoryIsAnError()
    {
        QTemporaryDir folder;
        // A missing file is an empty history, as on a first start. A path that exists but cannot
        // be read as a file, here a folder, must throw, so that a failed read is not taken for an
        // empty history.
        QVERIFY(loadHistory(folder.filePath(u"none.jsonl"_s)).runs.isEmpty());
        QVERIFY_THROWS_EXCEPTION(HistoryError, loadHistory(folder.path()));
        // Appending creates the file when needed but not the folders above it.
        QVERIFY_THROWS_EXCEPTION(HistoryError, appendToHistory(folder.filePath(u"no/such/folder.jsonl"_s),
                                                               parseMemoryReport(fixture())));
    }

    void fullDiskKeepsTheFile_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("report saved over an earlier one") << u"save"_s;
        QTest::newRow("run deleted from the history") << u"delete"_s;
        // The last block of the file has room for part of the line: what did get written is taken
        // back.
        QTest::newRow("run added to the history") << u"add"_s;
    }
    void fullDiskKeepsTheFile()
    {
        QFETCH(QString, step);
        FullDisk disk;
        QVERIFY(disk.isValid());
        const QString path = disk.path() + u"/MemoryReports.jsonl"_s;
        const MemoryReport report = parseMemoryReport(fixture());
        appendToHistory(path, report);
        appendToHistory(path, parseMemoryReport(changed("15678.12", "16000.5")));
        // The content is taken after both runs are written and before the disk is filled, since
        // the appends themselves need room.
        const QByteArray before = readFile(path);
        QVERIFY(disk.fill());

        try {
            if (step == u"save"_s)
                saveReportFile(path, reportJson(report));
            else if (step == u"delete"_s)
                removeFromHistory(path, loadHistory(path).runs[0].line);
            else
                appendToHistory(path, report);
            QFAIL("the step did not fail");
        } catch (const std::runtime_error &error) {
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(path + u": "_s), error.what());
        }
        QCOMPARE(readFile(path), before);
        // Hidden entries are listed too, so a temporary file left behind by a failed write would
        // show up here.
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"MemoryReports.jsonl"_s});
    }

    void comparisonRatios()
    {
        const MemoryReport first = parseMemoryReport(fixture());
        MemoryReport second =
            parseMemoryReport(changed(R"("read_mb_per_s": 180000.0)", R"("read_mb_per_s": 90000.0)"));
        second.levels.removeLast(); // a run without the memory level
        const QList<ComparisonRow> rows = compareReports(first, second);
        // One row for the headline figure, then 4 levels, 2 thread counts and 6 figures, 49 in
        // all. The memory level still has its rows although the second report lacks it.
        QCOMPARE(rows.size(), 1 + 4 * 2 * 6);
        QVERIFY(rows[0].level.isEmpty());
        QCOMPARE(rows[0].ratio, 1.0);
        QCOMPARE(rows[1].level, u"L1"_s);
        QCOMPARE(rows[1].figure, ReportFigure::Read);
        // The ratio is the second report over the first: 90000 / 180000 = 0.5. A value below 1
        // means the second run had the lower figure.
        QCOMPARE(rows[1].ratio, 0.5);
        QCOMPARE(rows[1].firstSpread, 1.1);
        QCOMPARE(rows[0].firstSpread, std::nullopt);
        // A level takes 2 x 6 = 12 rows. After the headline and the 36 rows of L1, L2 and L3,
        // memory starts at index 37.
        const ComparisonRow &memory = rows[1 + 3 * 12];
        QCOMPARE(memory.level, u"memory"_s);
        QVERIFY(memory.first.has_value());
        QVERIFY(!memory.second.has_value());
        // With one side missing there is no ratio, rather than a zero that would look like a
        // measured result.
        QVERIFY(!memory.ratio.has_value());
    }

    void openedFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("notes");
        QTest::addColumn<QString>("error"); // empty: none
        // The compact form holds no line breaks, so it can serve as one line of a history.
        const QByteArray line = QJsonDocument::fromJson(fixture()).toJson(QJsonDocument::Compact);
        QTest::newRow("an export") << fixture() << 1 << 0 << QString();
        // Two equal lines count as two runs, and the broken third line costs a note, not the whole
        // file.
        QTest::newRow("a history") << line + '\n' + line + "\nbroken\n" << 2 << 1 << QString();
        // When a file yields no run at all, opening it is an error that starts with the path. The
        // reason for the failure then goes into the message instead of into the notes.
        QTest::newRow("a newer export") << changed("\"schema_version\": 1", "\"schema_version\": 9") << 0 << 0
                                        << u"/x/a.json: a report of a newer version (schema 9)"_s;
        QTest::newRow("no report") << QByteArray("hello\n") << 0 << 0 << u"/x/a.json: line 1: damaged"_s;
        QTest::newRow("empty") << QByteArray() << 0 << 0 << u"/x/a.json: no memory report in the file"_s;
    }
    void openedFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, runs);
        QFETCH(int, notes);
        QFETCH(QString, error);
        try {
            const HistoryLoad load = reportsFromBytes(contents, u"/x/a.json"_s);
            // Reaching this line means nothing was thrown, so a row that expects an error fails
            // here. The catch below covers the reverse case, an error where none was expected.
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(load.runs.size(), runs);
            QCOMPARE(load.notes.size(), notes);
            // An opened run is identified as a history's line would be.
            QCOMPARE(load.runs[0].line,
                     QJsonDocument(load.runs[0].report.document).toJson(QJsonDocument::Compact));
        } catch (const HistoryError &e) {
            QVERIFY2(!error.isEmpty() && QString::fromUtf8(e.what()).startsWith(error), e.what());
        }
        // An export takes its origin from its own file name. A history file takes it from the
        // folder, since MemoryReports alone would not tell one machine from another.
        QCOMPARE(originName(u"/reports/build-07.json"_s), u"build-07"_s);
        QCOMPARE(originName(u"/reports/rack-3/MemoryReports.jsonl"_s), u"rack-3"_s);
    }

    void openedFileThatIsNoFile()
    {
        // A pipe would never end a read: it is refused at once, as a folder is.
        QTemporaryDir folder;
        // The pipe has the name of an ordinary export, so the refusal must come from the kind of
        // file and not from its ending.
        const QString pipe = folder.filePath(u"build-07.json"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        for (const QString &path : {pipe, folder.path()}) {
            try {
                // Nothing writes to the pipe, so a plain blocking open for reading would wait for
                // a writer and hang the test. The kind of file has to be checked before that.
                readReportFile(path);
                QFAIL("a pipe or a folder was read");
            } catch (const HistoryError &error) {
                QCOMPARE(QString::fromUtf8(error.what()), path + u": not a file"_s);
            }
        }
    }

    void csvOfTheSecondSchema()
    {
        // STREAM's kernels with their spreads, and the latency under load, as tidy rows too.
        QByteArray json = changed("\"schema_version\": 1", "\"schema_version\": 2");
        json.replace(
            "\"run_time_s\": 14.2,",
            "\"stream\": {\"threads\": 2, \"validates\": true, \"copy_mb_per_s\": 20000.5, "
            "\"copy_spread_percent\": 3.5, \"triad_mb_per_s\": 21000}, "
            "\"loaded_latency\": [{\"others_idle\": true, \"others_read_mb_per_s\": 0, \"latency_ns\": 110}, "
            "{\"others_idle\": false, \"others_read_mb_per_s\": 40000.2, \"latency_ns\": 125.5}], "
            "\"run_time_s\": 14.2,");
        const QString csv = reportCsv(parseMemoryReport(json));
        // The empty cell after the thread count is size_bytes, which does not apply here. A row
        // keeps its place for a value it lacks, so the columns still line up.
        QVERIFY2(csv.contains(u",stream,memory,2,,copy,20000.5,MB/s,3.5\r\n"_s), qPrintable(csv.right(600)));
        QVERIFY(csv.contains(u",stream,memory,2,,triad,21000,MB/s,\r\n"_s));
        // A kernel without a figure gets no row at all, while a missing spread, as for triad
        // above, leaves its cell empty.
        QVERIFY(!csv.contains(u",stream,memory,2,,scale,"_s));
        QVERIFY(
            csv.contains(u",loaded_latency,memory,1,,latency_with_others_reading_0_mb_per_s,110,ns,\r\n"_s));
        // The rate of the other threads becomes part of the operation's name, rounded to a whole
        // number: 40000.2 gives 40000. The latency in the value column keeps its decimals.
        QVERIFY(csv.contains(
            u",loaded_latency,memory,1,,latency_with_others_reading_40000_mb_per_s,125.5,ns,\r\n"_s));
    }

    void csvExport()
    {
        // A spreadsheet may run a cell that starts with an equals sign as a formula. The model
        // name is replaced by such a text to check that the export puts an apostrophe in front of
        // it.
        const MemoryReport r =
            parseMemoryReport(changed(R"("cpu_model": "Intel(R) Xeon(R) Test CPU @ 2.00GHz")",
                                      "\"cpu_model\": \"=HYPERLINK(\\\"x\\\")\""));
        const QString csv = reportCsv(r);
        const QStringList lines = csv.split(u"\r\n"_s);
        // One table: a header and rows of as many cells, every row naming its run.
        QCOMPARE(lines.first(),
                 u"date,cpu_model,disturbed,disturbed_reason,part,level,threads,size_bytes,operation,"
                 u"value,unit,spread_percent"_s);
        // The text ends with a line break, so splitting leaves an empty last piece. The loop below
        // leaves out that piece and the header.
        QVERIFY(lines.last().isEmpty());
        // The cells that open every row. Text is put in quotes and a quote inside it is doubled,
        // so "x" becomes ""x"", while the false of the disturbed column stays bare.
        const QString run = u"\"2026-12-17T16:05:03+00:00\",\"\u0027=HYPERLINK(\"\"x\"\")\",false,\"\","_s;
        for (const QString &line : lines.mid(1, lines.size() - 2))
            QVERIFY2(line.startsWith(run), qPrintable(line));
        QVERIFY(lines.contains(run + u"cache,L3,,,size_found,16777216,bytes,"_s));
        QVERIFY(lines.contains(run + u"cache,L3_in_part,,,size_found,33554432,bytes,"_s));
        // Whole lines are compared, so a shifted column or an extra cell would fail as well as a
        // wrong value.
        QVERIFY(lines.contains(run + u"level,L1,1,24576,read,180000,MB/s,1.1"_s));
        QVERIFY(lines.contains(run + u"level,L1,2,24576,copy_nt,193050,MB/s,1.9"_s));
        QVERIFY(lines.contains(run + u"level,memory,1,268435456,latency,95,ns,0.5"_s));
        QVERIFY(lines.contains(run + u"scaling,memory,1,,read,12000,MB/s,1.2"_s));
        QVERIFY(lines.contains(run + u"sweep,,1,4096,read,180000,MB/s,"_s));
        QVERIFY(lines.contains(run + u"headline,memory,2,,memory_performance,15678.12,MB/s,"_s));
        // 4 levels x 2 thread counts x 6 figures, 2 x 2 scaling figures, both curves of the sweep.
        QCOMPARE(csv.count(run + u"level,"_s), 48);
        QCOMPARE(csv.count(run + u"scaling,"_s), 4);
        QCOMPARE(csv.count(run + u"sweep,"_s), 2 * r.sweep.size());
        // The name comes from the report's own date, 16:05:03 written as 160503, and not from the
        // time of the export.
        QCOMPARE(proposedReportFileName(r, u"csv"_s), u"memory-report-2026-12-17-160503.csv"_s);
        // Saving as JSON loses nothing, and the model name comes back without the apostrophe,
        // which belongs to the CSV alone.
        QCOMPARE(parseMemoryReport(reportJson(r)).document, r.document);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(MemoryReportTest)
#include "memoryreport_test.moc"
