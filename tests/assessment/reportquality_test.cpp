// What the report window says about a run beyond its figures, without a window: the spreads and the
// bound, the rows that cannot be right, the change between two runs in words, run names that stay
// apart, the progress from the run's own plan, the disturbed reason in German, and curve colours
// against light and dark plots.
#include "assessment/memoryreport.h"
#include "assessment/reportexport.h"
#include "assessment/reportquality.h"
#include "i18n/translation.h"
#include "support/fakeplatform.h"
#include "widgets/contrast.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

QByteArray fixture()
{
    QFile file(qEnvironmentVariable("QUORVANE_SOURCE_DIR") + u"/tests/assessment/memoryreport.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("memoryreport.json is missing");
    return file.readAll();
}

// The fixture with each piece of text in `changes` replaced by its partner, the first occurrence
// only; fails the test when a piece is not there.
MemoryReport changed(const QList<std::pair<QByteArray, QByteArray>> &changes)
{
    QByteArray json = fixture();
    for (const auto &[from, to] : changes) {
        const qsizetype at = json.indexOf(from);
        if (at < 0)
            qFatal("%s is not in the fixture", from.constData());
        json.replace(at, from.size(), to);
    }
    return parseMemoryReport(json);
}

ComparisonRow row(ReportFigure figure, double first, double second, std::optional<double> spread = 1.0)
{
    ComparisonRow r;
    r.level = u"memory"_s;
    r.figure = figure;
    r.first = first;
    r.second = second;
    r.firstSpread = spread;
    r.secondSpread = spread;
    return r;
}

} // namespace

class ReportQualityTest : public QObject
{
    Q_OBJECT

private slots:
    void spreadsAndTheBound()
    {
        const MemoryReport report =
            changed({{R"("read_spread_percent": 1.1)", R"("read_spread_percent": 235.0)"},
                     {R"("copy_spread_percent": 1.6)", R"("copy_spread_percent": "x")"}});
        const ReportSpreads spreads = spreadsOf(report);
        QCOMPARE(spreads.oneThread.value(u"L1"_s).read, 235.0);
        QVERIFY(pastBound(spreads.oneThread.value(u"L1"_s).read));
        QCOMPARE(spreads.oneThread.value(u"L1"_s).latency, 0.5);
        QVERIFY(!pastBound(spreads.oneThread.value(u"L1"_s).latency));
        // A spread that is not a number is none at all; the figures beside it stand.
        QCOMPARE(spreads.oneThread.value(u"L1"_s).copy, std::nullopt);
        QVERIFY(!pastBound(std::nullopt));
        QCOMPARE(spreads.allThreads.value(u"memory"_s).copyNt, 1.9);
        QCOMPARE(spreads.scaling.value(2).second, 2.2);
        QCOMPARE(spreads.sweep.value(4096).first, std::nullopt); // the fixture's sweep has none
        QCOMPARE(spreadText(1.14, QLocale(QLocale::German)), u"± 1,1 %"_s);
        QCOMPARE(spreadText(235, QLocale(QLocale::English)), u"± 235 %"_s);
    }

    void allThreadsSlowerThanOneIsMarked()
    {
        // 15 threads reading L1 at 100000 MB/s against one thread's 180000: not a real machine.
        const MemoryReport report =
            changed({{R"("read_mb_per_s": 351000.0)", R"("read_mb_per_s": 100000.0)"}});
        const QList<Implausibility> found = implausibleFigures(report);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].level, u"L1"_s);
        QCOMPARE(found[0].figure, ReportFigure::Read);
        QCOMPARE(found[0].allThreads, 100000.0);
        QCOMPARE(
            implausibleReason({found[0].figure, ReportFigure::CopyNt}, 2),
            u"With 2 threads slower than with 1 thread (read, non-temporal copy): the threads did not run "
            u"alone, so this row cannot be right."_s);
        QVERIFY(implausibleFigures(parseMemoryReport(fixture())).isEmpty());
        // Slower by less than the figures' spreads allow is within what a measurement gives.
        const MemoryReport close =
            changed({{R"("read_mb_per_s": 351000.0)", R"("read_mb_per_s": 179000.0)"}});
        QVERIFY(implausibleFigures(close).isEmpty());
    }

    void changeInWords_data()
    {
        QTest::addColumn<int>("figure");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("withinSpread");
        const int read = int(ReportFigure::Read), latency = int(ReportFigure::Latency);
        QTest::newRow("faster") << read << 90500.0 << 175773.0 << u"+94 % faster"_s << false;
        QTest::newRow("slower") << read << 100.0 << 95.5 << u"-4.5 % slower"_s << false;
        QTest::newRow("within the spread") << read << 100.0 << 100.8 << u"+0.8 % faster"_s << true;
        QTest::newRow("latency higher")
            << latency << 100.0 << 112.0 << u"latency 12 % higher: worse"_s << false;
        QTest::newRow("latency lower")
            << latency << 100.0 << 95.0 << u"latency 5.0 % lower: better"_s << false;
        QTest::newRow("same") << read << 100.0 << 100.0 << u"no change"_s << true;
    }
    void changeInWords()
    {
        QFETCH(int, figure);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(QString, words);
        QFETCH(bool, withinSpread);
        const ComparisonRow r = row(ReportFigure(figure), first, second);
        QCOMPARE(::changeInWords(r, QLocale(QLocale::English)), words);
        QCOMPARE(changeOf(r)->withinSpread, withinSpread);
        // Without the spreads nothing is said to be within them.
        QVERIFY(!changeOf(row(ReportFigure(figure), first, second, std::nullopt))->withinSpread);
    }

    void nothingToCompare()
    {
        ComparisonRow missing = row(ReportFigure::Read, 0, 100);
        QVERIFY(!changeOf(missing));
        QVERIFY(::changeInWords(missing, QLocale()).isEmpty());
        missing.first.reset();
        QVERIFY(!changeOf(missing));
    }

    void runNamesStayApart_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                                << QStringList{u"04.01.27 16:21:05"_s, u"04.01.27 16:21:40"_s,
                                               u"04.01.27 16:25"_s, u"04.01.27 16:21:40 (2)"_s};
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                 << QStringList{u"1/4/27 4:21:05\u202fPM"_s, u"1/4/27 4:21:40\u202fPM"_s,
                                                u"1/4/27 4:25\u202fPM"_s, u"1/4/27 4:21:40\u202fPM (2)"_s};
    }
    void runNamesStayApart()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, names);
        const QTimeZone utc = QTimeZone::utc();
        // Two runs in the same minute, one a little later, and one at the very second of another
        // (from another machine).
        const QList<QDateTime> dates{QDateTime(QDate(2027, 1, 4), QTime(16, 21, 5), utc),
                                     QDateTime(QDate(2027, 1, 4), QTime(16, 21, 40), utc),
                                     QDateTime(QDate(2027, 1, 4), QTime(16, 25, 0), utc),
                                     QDateTime(QDate(2027, 1, 4), QTime(16, 21, 40), utc)};
        const QStringList got = uniqueRunNames(dates, locale);
        // The locale's own short time text, whatever the CLDR version puts between time and AM/PM.
        QCOMPARE(got.size(), names.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QCOMPARE(QString(got[i]).replace(u' ', u'\u202f'), QString(names[i]).replace(u' ', u'\u202f'));
        QCOMPARE(QSet<QString>(got.begin(), got.end()).size(), got.size());
    }

    void theDisturbedReasonInGerman_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("busy")
            << u"other programs used 40 % of the 15 CPUs before measuring (bound 25 %)"_s
            << u"other programs used 40 % of the 15 CPUs before measuring (the bound is 25 %)"_s
            << u"andere Programme belegten vor dem Messen 40 % der 15 CPUs (die Grenze ist 25 %)"_s;
        QTest::newRow("spread")
            << u"the memory copy's 12 repetitions spread by 86 % (bound 25 %)"_s
            << u"the memory copy: its 12 repetitions spread by 86 % (the bound is 25 %)"_s
            << u"Kopieren im Speicher: die 12 Wiederholungen streuten um 86 % (die Grenze "
               u"ist 25 %)"_s;
        QTest::newRow("unknown form") << u"something new"_s << u"something new"_s << u"something new"_s;
    }
    void theDisturbedReasonInGerman()
    {
        QFETCH(QString, reason);
        QFETCH(QString, english);
        QFETCH(QString, german);
        FakePlatform platform;
        LoadLanguage(u"none.lang.txt"_s);
        QCOMPARE(translatedDisturbedReason(reason), english);
        LoadLanguage(u"German.lang.txt"_s);
        QCOMPARE(translatedDisturbedReason(reason), german);
        LoadLanguage(u"none.lang.txt"_s);
    }

    void progressFollowsThePlan()
    {
        ProgressPlan plan;
        plan.start(1000);
        // Finding the caches: no fraction yet.
        QVERIFY(plan.indefinite());
        QCOMPARE(plan.fractionAt(5000), 0.0);
        QCOMPARE(plan.secondsLeftAt(5000), std::nullopt);
        // 10 s in, the tool says a quarter is done: the plan is 40 s, 30 s are left.
        plan.step(0.25, 11000);
        QVERIFY(!plan.indefinite());
        QCOMPARE(plan.fractionAt(11000), 0.25);
        QCOMPARE(plan.secondsLeftAt(11000), 30);
        // The bar moves on with the clock between two steps.
        QCOMPARE(plan.fractionAt(21000), 0.5);
        QCOMPARE(plan.secondsLeftAt(21000), 20);
        // A step that says less than before never moves the bar back.
        plan.step(0.1, 22000);
        QVERIFY(plan.fractionAt(22000) >= 0.5);
        // Past the plan the bar waits below the end, and no time is promised.
        QCOMPARE(plan.fractionAt(90000), 0.99);
        QCOMPARE(plan.secondsLeftAt(90000), std::nullopt);
        plan.step(1, 91000);
        QCOMPARE(plan.fractionAt(91000), 1.0);
        plan.step(qQNaN(), 92000);
        QCOMPARE(plan.fractionAt(92000), 1.0);
    }

    void curveColoursReadOnEveryPlot_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::newRow("white") << QColor(Qt::white);
        QTest::newRow("light grey") << QColor(0xef, 0xef, 0xef);
        QTest::newRow("dark") << QColor(0x2a, 0x2a, 0x2a);
        QTest::newRow("black") << QColor(Qt::black);
        QTest::newRow("blue-grey") << QColor(0x33, 0x44, 0x66);
        QTest::newRow("middle grey") << QColor(0x77, 0x77, 0x77);
    }
    void curveColoursReadOnEveryPlot()
    {
        QFETCH(QColor, background);
        QList<QColor> colours;
        for (int i = 0; i < 4; ++i) {
            const QColor colour = seriesColour(i, background);
            QVERIFY2(contrastRatio(colour, background) >= GraphicContrast,
                     qPrintable(u"%1 on %2"_s.arg(colour.name(), background.name())));
            colours << colour;
        }
        // Four machines' curves, four colours.
        QCOMPARE(QSet<QRgb>({colours[0].rgb(), colours[1].rgb(), colours[2].rgb(), colours[3].rgb()}).size(),
                 4);
    }
};

QTEST_MAIN(ReportQualityTest)
#include "reportquality_test.moc"
