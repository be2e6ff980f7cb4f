// The rain model on a recording surface, with scripted and with real random draws.
#include "about/rain.h"

#include <QTest>

#include <deque>
#include <vector>

namespace {

// One drawing call as the surface received it. A fill has a null character and an invalid colour,
// so it cannot equal a drawn character.
struct Op
{
    QRect rect;
    QChar ch; // null for a black fill
    QColor colour;
    bool operator==(const Op &other) const
    {
        return rect == other.rect && ch == other.ch && colour == other.colour;
    }
};

// Keeps the calls in the order they arrive, so tests can check what is painted over what as well
// as where.
class RecordingSurface : public RainSurface
{
public:
    std::vector<Op> ops;
    void fillBlack(const QRect &rect) override { ops.push_back({rect, QChar(), QColor()}); }
    void drawChar(QPoint topLeft, QChar ch, const QColor &colour) override
    {
        // A character takes up one cell of 8 by 12 pixels, recorded as a rectangle so that it can
        // be compared with the fill that erases a cell.
        ops.push_back({QRect(topLeft, QSize(8, 12)), ch, colour});
    }
};

// Hands out scripted values (the low end of the range when the script has run out) and records
// the ranges asked for.
struct ScriptedRandom
{
    std::deque<int> values;
    std::vector<std::pair<int, int>> ranges;
    Rain::RandomRange function()
    {
        // The function holds a pointer to this object, which must therefore outlive the Rain that
        // uses it. The tests declare it before the Rain, so it is destroyed after it.
        return [this](int low, int high) {
            // Recorded before the script is consulted, so draws answered with the low end are
            // listed too.
            ranges.emplace_back(low, high);
            if (values.empty())
                return low;
            const int value = values.front();
            values.pop_front();
            return value;
        };
    }
};

} // namespace

// Drives the rain by hand, one RainTick() at a time, with no timer and no window.
class RainTest : public QObject
{
    Q_OBJECT

private slots:
    void dropsArePlacedTwoPerColumn()
    {
        ScriptedRandom random;
        Rain rain(random.function());
        RecordingSurface surface;
        rain.StartRain(surface, 446, 374);
        // 446 / 8 = 55 columns and 374 / 12 = 31 rows; the 6 and 2 pixels left over hold no cell.
        QCOMPARE(rain.matrixWidth, 55);
        QCOMPARE(rain.matrixHeight, 31);
        QCOMPARE(rain.DropCount, 110);
        for (int i = 0; i < rain.DropCount; ++i)
            QCOMPARE(rain.Drops[i].Column, i % 55);
        // Row, Speed, Brightness for each drop, in that order, from their ranges.
        QCOMPARE(random.ranges.size(), std::size_t(3 * 110));
        for (std::size_t i = 0; i < random.ranges.size(); i += 3) {
            // Rows are drawn from 0 to 30, the 31 rows of the grid.
            QCOMPARE(random.ranges[i], std::make_pair(0, 30));
            QCOMPARE(random.ranges[i + 1], std::make_pair(1, 3));
            QCOMPARE(random.ranges[i + 2], std::make_pair(0, 99));
        }
        // The whole window is cleared first.
        QCOMPARE(surface.ops.size(), std::size_t(1));
        QCOMPARE(surface.ops[0].rect, QRect(0, 0, 446, 374));
    }

    void resetKeepsTheGridOfTheStart()
    {
        Rain rain;
        RecordingSurface surface;
        rain.StartRain(surface, 446, 374);
        rain.RainTick(surface);
        surface.ops.clear();
        // At 600 by 500 a fresh grid would be 75 by 41. The new size is used for clearing alone;
        // the grid, the number of drops and the frame counter stay.
        rain.ResetRain(surface, 600, 500);
        QCOMPARE(surface.ops.front().rect, QRect(0, 0, 600, 500));
        QCOMPARE(rain.matrixWidth, 55);
        QCOMPARE(rain.matrixHeight, 31);
        QCOMPARE(rain.DropCount, 110);
        QCOMPARE(rain.FrameCounter, 1u);
    }

    void tableStopsAtItsSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("drops");
        // Two drops for each of 2500 columns make exactly 5000, the size of the table. In the next
        // row 3000 columns would ask for 6000, so filling stops early.
        QTest::newRow("2500 columns fill it") << 2500 * 8 << 5000;
        QTest::newRow("3000 columns would overflow it") << 3000 * 8 << 5000;
        QTest::newRow("narrower than a cell") << 7 << 0;
    }
    void tableStopsAtItsSize()
    {
        QFETCH(int, width);
        QFETCH(int, drops);
        Rain rain;
        RecordingSurface surface;
        rain.StartRain(surface, width, 374);
        QCOMPARE(rain.DropCount, drops);
        // One more drop must change nothing, either in a full table or in a grid that has no
        // column to put it in.
        rain.AddDrop();
        QCOMPARE(rain.DropCount, drops);
    }

    void rowAdvancesEverySpeedTicks_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<QList<int>>("rows"); // the row after each of six ticks
        // The rows fit a drop that advances on each tick whose number, counted from 0, is a
        // multiple of its speed. At speed 3 those are ticks 0 and 3, giving 6, 6, 6, 7, 7, 7.
        QTest::newRow("speed 1") << 1 << QList<int>{6, 7, 8, 9, 10, 11};
        QTest::newRow("speed 2") << 2 << QList<int>{6, 6, 7, 7, 8, 8};
        QTest::newRow("speed 3") << 3 << QList<int>{6, 6, 6, 7, 7, 7};
    }
    void rowAdvancesEverySpeedTicks()
    {
        QFETCH(int, speed);
        QFETCH(QList<int>, rows);
        ScriptedRandom random;
        Rain rain(random.function());
        RecordingSurface surface;
        // A width of 8 gives a single column with two drops; cutting the count to one leaves just
        // the drop set by hand.
        rain.StartRain(surface, 8, 374);
        rain.DropCount = 1;
        // The values are column, row, speed and brightness.
        rain.Drops[0] = {0, 5, speed, 50};
        for (int row : rows) {
            rain.RainTick(surface);
            QCOMPARE(rain.Drops[0].Row, row);
        }
        QCOMPARE(rain.FrameCounter, 6u);
    }

    void dropStartsAgainPastTheBottom_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("rowAfter");
        QTest::addColumn<int>("speedAfter");
        QTest::addColumn<int>("brightnessAfter");
        // Grid of 31 rows: the head may go one row below the last before it starts again.
        QTest::newRow("to the last row but one below") << 31 << 32 << 1 << 40;
        // From 32 the drop would reach 33, beyond the 32 that is still allowed, so it returns to
        // row 0 with a new speed and brightness.
        QTest::newRow("past it") << 32 << 0 << 3 << 77;
    }
    void dropStartsAgainPastTheBottom()
    {
        QFETCH(int, row);
        QFETCH(int, rowAfter);
        QFETCH(int, speedAfter);
        QFETCH(int, brightnessAfter);
        ScriptedRandom random;
        Rain rain(random.function());
        RecordingSurface surface;
        rain.StartRain(surface, 8, 374);
        rain.DropCount = 1;
        rain.Drops[0] = {0, row, 1, 40};
        // StartRain() has already drawn values for its drops. Clearing the record and filling the
        // script only now leaves both to the one tick under test.
        random.ranges.clear();
        random.values = {0, 3, 77}; // the character, then a restart's speed and brightness
        rain.RainTick(surface);
        QCOMPARE(rain.Drops[0].Row, rowAfter);
        QCOMPARE(rain.Drops[0].Speed, speedAfter);
        QCOMPARE(rain.Drops[0].Brightness, brightnessAfter);
        if (rowAfter == 0) {
            QCOMPARE(random.ranges.size(), std::size_t(3));
            QCOMPARE(random.ranges[1], std::make_pair(1, 3));
            QCOMPARE(random.ranges[2], std::make_pair(0, 99));
        }
    }

    void dropDrawsTailTrailAndHead_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("tailRow");
        // The tail lies 40 rows above the head and wraps in a cycle one longer than the number of
        // rows, here 32. For row 0 that is -40 + 64 = 24; for row 39 it is -1 + 32 = 31.
        QTest::newRow("head at the top: no trail, tail wraps") << 374 << 0 << 24;
        QTest::newRow("tail wraps to the last row") << 374 << 39 << 31;
        QTest::newRow("tail at the top") << 374 << 40 << 0;
        QTest::newRow("tail 40 rows up") << 374 << 45 << 5;
        QTest::newRow("head below the grid") << 374 << 32 << 24;
        // 60 / 12 = 5 rows make a cycle of 6, so 1 - 40 = -39 needs seven turns: -39 + 42 = 3.
        QTest::newRow("short grid wraps several times") << 60 << 1 << 3;
    }
    void dropDrawsTailTrailAndHead()
    {
        QFETCH(int, height);
        QFETCH(int, row);
        QFETCH(int, tailRow);
        Rain rain;
        RecordingSurface surface;
        rain.StartRain(surface, 446, height);
        surface.ops.clear();
        const RainDrop drop{7, row, 2, 99};
        rain.DrawDrop(surface, drop, u'r');
        // The order matters, as later calls paint over earlier ones: the erased tail, then the
        // trail, then the head. Column 7 begins at x = 7 x 8 = 56.
        std::vector<Op> expected{{QRect(56, tailRow * 12, 8, 12), QChar(), QColor()}};
        // The trail is the same character in a darker colour, one row above the head. A head in
        // row 0 has no cell above it, so the trail is left out.
        if (row > 0)
            expected.push_back({QRect(56, (row - 1) * 12, 8, 12), u'r', Rain::trailColour(99)});
        expected.push_back({QRect(56, row * 12, 8, 12), u'r', Rain::headColour(99)});
        QCOMPARE(surface.ops.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(surface.ops[i] == expected[i], qPrintable(QString::number(i)));
    }

    void colours_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QColor>("head");
        QTest::addColumn<QColor>("trail");
        QTest::newRow("0: black, invisible") << 0 << QColor(0, 0, 0) << QColor(0, 0, 0);
        // Each part of the trail's colour is a third of the head's, rounded down: 74, 127 and 49
        // become 24, 42 and 16.
        QTest::newRow("50") << 50 << QColor(74, 127, 49) << QColor(24, 42, 16);
        QTest::newRow("99: brightest") << 99 << QColor(148, 252, 98) << QColor(49, 84, 32);
    }
    void colours()
    {
        QFETCH(int, brightness);
        QFETCH(QColor, head);
        QFETCH(QColor, trail);
        QCOMPARE(Rain::headColour(brightness), head);
        QCOMPARE(Rain::trailColour(brightness), trail);
    }

    void realDrawsStayInTheirRanges()
    {
        // Without a function passed in, the rain makes its own random draws, so this test checks
        // ranges and not exact values.
        Rain rain;
        RecordingSurface surface;
        rain.StartRain(surface, 446, 374);
        QSet<int> speeds;
        QSet<QChar> characters;
        for (int tick = 0; tick < 200; ++tick) {
            // Emptied before each tick, so that the limit below applies to one tick and not to the
            // sum of them.
            surface.ops.clear();
            rain.RainTick(surface);
            // At most an erase and two characters per drop.
            QVERIFY(surface.ops.size() <= std::size_t(3 * rain.DropCount));
            for (const Op &op : surface.ops) {
                if (!op.ch.isNull())
                    characters.insert(op.ch);
            }
            for (int i = 0; i < rain.DropCount; ++i) {
                const RainDrop &drop = rain.Drops[i];
                // With 31 rows the head may stand as low as row 32, one below the first row
                // outside the grid.
                QVERIFY(drop.Row >= 0 && drop.Row <= rain.matrixHeight + 1);
                QVERIFY(drop.Speed >= 1 && drop.Speed <= 3);
                QVERIFY(drop.Brightness >= 0 && drop.Brightness <= 99);
                speeds.insert(drop.Speed);
            }
        }
        // Equality asks for every speed to turn up and no other. With 110 drops over 200 ticks a
        // missing value is practically ruled out, and the same goes for the three characters.
        QCOMPARE(speeds, (QSet<int>{1, 2, 3}));
        QCOMPARE(characters, (QSet<QChar>{u'd', u'r', u'l'}));
    }
};

// Rectangles and colours are plain values, so the model runs without a GUI application.
QTEST_GUILESS_MAIN(RainTest)
#include "rain_test.moc"
