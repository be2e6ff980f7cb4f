// The memory figures of the top panel and the rating bar's gradient.
#include "bench/memstatus.h"
#include "bench/ratingbar.h"

#include <QTest>

// Sizes are tested as exact text, because the panel shows them as they are returned; the gradient
// is tested at sample columns and then for its direction over the full width.
class MemStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void formatByteSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        const QString c = QStringLiteral("C");
        QTest::newRow("16 GiB") << qint64(17179869184) << c << QStringLiteral("16.00 GB");
        QTest::newRow("7.75 GiB") << qint64(8321499136) << c << QStringLiteral("7.75 GB");
        // A unit gives way to the next only above 1024, not at it, so 1073741824 bytes are still
        // 1024.00 MB. One byte more is 1.00 GB after rounding.
        QTest::newRow("exactly 1 GiB stays in MB") << qint64(1073741824) << c << QStringLiteral("1024.00 MB");
        QTest::newRow("just above 1 GiB") << qint64(1073741825) << c << QStringLiteral("1.00 GB");
        QTest::newRow("exactly 1 MiB stays in KB") << qint64(1048576) << c << QStringLiteral("1024.00 KB");
        QTest::newRow("exactly 1 KiB stays in bytes") << qint64(1024) << c << QStringLiteral("1024.00 bytes");
        QTest::newRow("1025 bytes") << qint64(1025) << c << QStringLiteral("1.00 KB");
        QTest::newRow("zero has no leading zero") << qint64(0) << c << QStringLiteral(".00 bytes");
        // GB is the largest unit: 2^40 bytes come out as 1024.00 GB, without a separator for the
        // thousands.
        QTest::newRow("no thousands separator") << qint64(1099511627776) << c << QStringLiteral("1024.00 GB");
        QTest::newRow("comma locale")
            << qint64(17179869184) << QStringLiteral("de_DE") << QStringLiteral("16,00 GB");
        QTest::newRow("comma locale, no grouping")
            << qint64(2199023255552) << QStringLiteral("de_DE") << QStringLiteral("2048,00 GB");
    }
    void formatByteSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(FormatByteSize(bytes, QLocale(locale)), expected);
    }

    // 7.75 * 1073741824 = 8321499136, and 7.75 is exact in binary.
    void gibFromBytes() { QCOMPARE(bytesToGiB(8321499136ull), 7.75); }

    void gradientFollowsItsColourCourse_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        // Column, red, green. Green climbs to 255 in the left half while red stays full; then red
        // falls to 0 while green stays full.
        const int samples[][3] = {{0, 255, 0},     {50, 255, 38},   {100, 255, 95},  {150, 255, 158},
                                  {200, 255, 216}, {250, 255, 255}, {300, 216, 255}, {350, 159, 255},
                                  {400, 94, 255},  {450, 37, 255},  {499, 0, 255}};
        for (const auto &s : samples)
            QTest::addRow("column %d", s[0]) << s[0] << s[1] << s[2];
    }
    void gradientFollowsItsColourCourse()
    {
        QFETCH(int, column);
        QFETCH(int, red);
        QFETCH(int, green);
        const QImage image = gradientImage();
        QCOMPARE(image.size(), QSize(500, 100));
        // The top and bottom rows must agree, since the colour depends on the column alone.
        for (const int row : {0, 99}) {
            const QRgb pixel = image.pixel(column, row);
            QCOMPARE(qRed(pixel), red);
            QCOMPARE(qGreen(pixel), green);
            QCOMPARE(qBlue(pixel), 0);
        }
    }

    void gradientNeverTurnsBack()
    {
        // Starts at 1 because each column is compared with its left neighbour. This covers the
        // columns between the samples: from left to right green must not fall and red must not
        // rise.
        for (int x = 1; x < 500; ++x) {
            QVERIFY(qGreen(gradientColour(x)) >= qGreen(gradientColour(x - 1)));
            QVERIFY(qRed(gradientColour(x)) <= qRed(gradientColour(x - 1)));
        }
    }
};

QTEST_GUILESS_MAIN(MemStatusTest)
#include "memstatus_test.moc"
