// The falling-character rain of the About window: a grid of character cells over the window, two
// drops per column that fall at their own speed, each leaving a dim trail that is erased 40 rows
// behind its head. The model draws through a RainSurface, so that it runs without a window.
#pragma once

#include <QChar>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// Where the rain draws: cells are filled black and characters are drawn opaquely on black.
class RainSurface
{
public:
    virtual ~RainSurface() = default;
    // Fills `rect` with black.
    virtual void fillBlack(const QRect &rect) = 0;
    // Draws `ch` in `colour` with its cell's top-left corner at `topLeft`, over black.
    virtual void drawChar(QPoint topLeft, QChar ch, const QColor &colour) = 0;
};

struct RainDrop
{
    int Column = 0;     // 0 .. matrixWidth - 1
    int Row = 0;        // the head's row, 0 .. matrixHeight + 1
    int Speed = 1;      // the drop moves one row every Speed ticks, 1 .. 3
    int Brightness = 0; // 0 .. 99
};

class Rain
{
public:
    // Uniform draw of an integer in [low, high], both included.
    using RandomRange = std::function<int(int low, int high)>;

    static constexpr int MaxDrops = 5000;
    static constexpr int TailRows = 40;

    // Draws from the system's generator unless a test gives its own.
    explicit Rain(RandomRange random = {});

    // Starts over on a window of `width` x `height` pixels: resets the tick count, clears the
    // surface and creates the drops of that grid.
    void StartRain(RainSurface &surface, int width, int height);
    // Clears the rectangle (0, 0, currentWidth, currentHeight) and creates new drops on the grid of
    // the size given to StartRain, which a resize does not renew.
    void ResetRain(RainSurface &surface, int currentWidth, int currentHeight);
    void CreateDrops();
    // Adds one drop at the end of the table, unless the table is full.
    void AddDrop();
    // One tick: draws every drop, moves those whose turn it is and restarts those past the bottom.
    void RainTick(RainSurface &surface);
    void DrawDrop(RainSurface &surface, const RainDrop &drop, QChar ch) const;

    // The colour of a drop's head and of the cell above it.
    static QColor headColour(int brightness);
    static QColor trailColour(int brightness);

    QString RainChars = QStringLiteral("drl");
    std::array<RainDrop, MaxDrops> Drops{};
    int DropCount = 0;
    std::uint32_t FrameCounter = 0;

    int charWidth = 8;
    int charHeight = 12;
    int matrixWidth = 0;
    int matrixHeight = 0;
    int bitmapWidth = 0;
    int bitmapHeight = 0;

private:
    RandomRange m_random;
};
