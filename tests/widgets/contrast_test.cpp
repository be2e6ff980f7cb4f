// Contrast by the WCAG rules, and the rating word's colour on the bar's fixed colours.
#include "bench/ratingbar.h"
#include "widgets/contrast.h"

#include <QTest>

// Checks the contrast calculation against worked ratios, then the colour chosen for the rating
// word. Qt Test runs each private slot once per row of the slot with the same name plus "_data",
// so a new case is a new row. The second test relies on the same kind of ratio that the first one
// pins down.
class ContrastTest : public QObject
{
    Q_OBJECT

private slots:
    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        QTest::addColumn<double>("ratio");
        // Black has luminance 0 and white 1, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, the
        // largest possible.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("a colour on itself") << QColor(195, 195, 195) << QColor(195, 195, 195) << 1.0;
        // #767676 is the lightest grey that passes on white (4.54); #777777 is the first to fail.
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        // Pure red's luminance is 0.2126: 0.2626 / 0.05 gives 5.25 here, and 1.05 / 0.2626 gives
        // 4.0 below.
        QTest::newRow("black on pure red") << QColor(Qt::black) << QColor(Qt::red) << 5.25;
        QTest::newRow("white on pure red") << QColor(Qt::white) << QColor(Qt::red) << 4.0;
        QTest::newRow("white on the bar's grey cover") << QColor(Qt::white) << QColor(195, 195, 195) << 1.76;
        // Below 0.04045 a component is linear: a very dark blue is not rounded to black.
        QTest::newRow("dark blue on black") << QColor(0, 0, 10) << QColor(Qt::black) << 1.004;
    }
    void contrastRatio()
    {
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        QFETCH(double, ratio);
        // The leading :: is needed because this slot has the same name and would hide the free
        // function.
        QVERIFY2(qAbs(::contrastRatio(first, second) - ratio) < 0.01,
                 qPrintable(QString::number(::contrastRatio(first, second))));
    }

    void ratingWordIsReadableInEveryPalette_data()
    {
        QTest::addColumn<QColor>("paletteText");
        QTest::addColumn<QColor>("drawn");
        QTest::newRow("default: black text stays") << QColor(Qt::black) << QColor(Qt::black);
        QTest::newRow("dark: white text becomes black") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark: light grey text becomes black") << QColor(0xdd, 0xdd, 0xdd) << QColor(Qt::black);
        QTest::newRow("high contrast: yellow text becomes black") << QColor(Qt::yellow) << QColor(Qt::black);
        QTest::newRow("high contrast: black text stays") << QColor(Qt::black) << QColor(Qt::black);
        QTest::newRow("a very dark blue stays") << QColor(0, 0, 40) << QColor(0, 0, 40);
        QTest::newRow("a mid blue becomes black") << QColor(0, 0, 255) << QColor(Qt::black);
    }
    void ratingWordIsReadableInEveryPalette()
    {
        QFETCH(QColor, paletteText);
        QFETCH(QColor, drawn);
        const QColor colour = ratingWordColour(paletteText);
        QCOMPARE(colour, drawn);
        // Checked apart from the row's colour, so a change to the bar's colours can fail here even
        // while the expected colour still matches.
        QVERIFY(worstContrast(colour, ratingBarColours()) >= ReadableContrast);
    }
};

// QColor values need no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(ContrastTest)
#include "contrast_test.moc"
