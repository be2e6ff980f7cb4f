#include "bench/ratingbar.h"

#include "widgets/contrast.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// The gradient's colour course at sample columns; between them the components run linearly.
// Red stays full up to the yellow middle and then falls; green rises to the middle and stays full.
// The course is not linear overall: it lingers in the orange and lime tones.
struct Sample
{
    int column;
    int red;
    int green;
};
// Columns must ascend from 0 to 499. The last stretch is 49 wide instead of 50, so the span is
// taken from each pair.
constexpr std::array<Sample, 11> kSamples = {{{0, 255, 0},
                                              {50, 255, 38},
                                              {100, 255, 95},
                                              {150, 255, 158},
                                              {200, 255, 216},
                                              {250, 255, 255},
                                              {300, 216, 255},
                                              {350, 159, 255},
                                              {400, 94, 255},
                                              {450, 37, 255},
                                              {499, 0, 255}}};

// Rounds to the nearest integer, halves away from `from`. From 255 to 216 at offset 10 of 50 it
// computes (-780 - 50) / 100 = -8, giving 247.
int interpolate(int from, int to, int offset, int span)
{
    return from + ((to - from) * offset * 2 + (to >= from ? span : -span)) / (2 * span);
}

} // namespace

QRgb gradientColour(int column)
{
    column = qBound(0, column, 499);
    for (std::size_t i = 1; i < kSamples.size(); ++i) {
        const Sample &a = kSamples[i - 1];
        const Sample &b = kSamples[i];
        if (column <= b.column) {
            const int span = b.column - a.column;
            const int offset = column - a.column;
            return qRgb(interpolate(a.red, b.red, offset, span), interpolate(a.green, b.green, offset, span),
                        0);
        }
    }
    return qRgb(0, 255, 0);
}

QImage gradientImage()
{
    // Every row is the same: the first is drawn and copied down, a row at a time (the picture is
    // made as the main window is built, and pixel by pixel it took half a millisecond).
    QImage image(500, 100, QImage::Format_RGB32);
    auto *first = reinterpret_cast<QRgb *>(image.scanLine(0));
    for (int x = 0; x < image.width(); ++x)
        first[x] = gradientColour(x);
    const auto rowBytes = std::size_t(image.width()) * sizeof(QRgb);
    for (int y = 1; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), first, rowBytes);
    return image;
}

int ratingShortfall(double speed)
{
    const double v = std::nearbyint(100.0 - (speed * 100.0) / 3000.0);
    // Written as a negation so that NaN also ends here, before the cast to int. A speed of 2250
    // gives 25.
    if (!(v > 0))
        return 0;
    if (v > 100)
        return 100;
    return static_cast<int>(v);
}

QRect ratingCover(int panelWidth, const QRect &picture, int v)
{
    // A panel 504 wide with v = 25 gives a width of 126; over a 500-pixel picture the cover then
    // runs from column 375 to 500.
    const int width = static_cast<int>(std::nearbyint(double(panelWidth * v) / 100.0));
    return QRect(picture.width() - width + 1, picture.top(), width, picture.height());
}

QString ratingWord(double speed)
{
    // The comparisons are strict: exactly 3000 is still "Very Good", although its shortfall is
    // already 0.
    if (speed > 3000)
        return QStringLiteral("Excellent");
    if (speed > 2500)
        return QStringLiteral("Very Good");
    if (speed > 2000)
        return QStringLiteral("Good");
    if (speed > 1500)
        return QStringLiteral("Fair");
    if (speed > 1000)
        return QStringLiteral("Bad");
    return QStringLiteral("Very Bad");
}

QList<QColor> ratingBarColours()
{
    QList<QColor> colours;
    for (int column = 0; column < 500; ++column)
        colours << QColor::fromRgb(gradientColour(column));
    colours << QColor(195, 195, 195) << QColor(Qt::white);
    return colours;
}

QColor ratingWordColour(const QColor &paletteText)
{
    // Built once, on the first call, since the bar's colours do not depend on the palette.
    static const QList<QColor> bar = ratingBarColours();
    return readableTextColour(paletteText, bar);
}
