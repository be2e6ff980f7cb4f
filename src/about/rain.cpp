#include "about/rain.h"

#include <QRandomGenerator>

namespace {

int systemRandom(int low, int high)
{
    return QRandomGenerator::global()->bounded(low, high + 1);
}

// Red, green and blue of a drop's colour for the level `level` (0 .. 252): green at full level,
// red and blue following it, so that the rain is a pale green.
QColor levelColour(int level)
{
    return QColor(level * 150 / 255, level, level * 100 / 255);
}

} // namespace

Rain::Rain(RandomRange random) : m_random(random ? std::move(random) : RandomRange(systemRandom)) {}

void Rain::StartRain(RainSurface &surface, int width, int height)
{
    FrameCounter = 0;
    bitmapWidth = width;
    bitmapHeight = height;
    ResetRain(surface, width, height);
}

void Rain::ResetRain(RainSurface &surface, int currentWidth, int currentHeight)
{
    surface.fillBlack(QRect(0, 0, currentWidth, currentHeight));
    charWidth = 8;
    charHeight = 12;
    matrixWidth = bitmapWidth / charWidth;
    matrixHeight = bitmapHeight / charHeight;
    CreateDrops();
}

void Rain::CreateDrops()
{
    DropCount = 0;
    for (int i = 0; i < 2 * matrixWidth; ++i)
        AddDrop();
}

void Rain::AddDrop()
{
    // A grid without columns (a window narrower than one cell) has no place for a drop.
    if (DropCount >= MaxDrops || matrixWidth <= 0)
        return;
    RainDrop &drop = Drops[static_cast<std::size_t>(DropCount)];
    drop.Column = DropCount % matrixWidth;
    drop.Row = m_random(0, qMax(0, matrixHeight - 1));
    drop.Speed = m_random(1, 3);
    drop.Brightness = m_random(0, 99);
    ++DropCount;
}

void Rain::RainTick(RainSurface &surface)
{
    for (int i = 0; i < DropCount; ++i) {
        RainDrop &drop = Drops[static_cast<std::size_t>(i)];
        if (!RainChars.isEmpty())
            DrawDrop(surface, drop, RainChars.at(m_random(0, int(RainChars.size()) - 1)));
        if (FrameCounter % static_cast<std::uint32_t>(drop.Speed) == 0) {
            ++drop.Row;
            if (drop.Row > matrixHeight + 1) {
                drop.Row = 0;
                drop.Speed = m_random(1, 3);
                drop.Brightness = m_random(0, 99);
            }
        }
    }
    ++FrameCounter;
}

void Rain::DrawDrop(RainSurface &surface, const RainDrop &drop, QChar ch) const
{
    const int x = drop.Column * charWidth;
    // The cell 40 rows above the head, counted around from the bottom when that is above the top.
    int tail = drop.Row - TailRows;
    while (tail < 0)
        tail += matrixHeight + 1;
    surface.fillBlack(QRect(x, tail * charHeight, charWidth, charHeight));
    if (drop.Row > 0)
        surface.drawChar(QPoint(x, (drop.Row - 1) * charHeight), ch, trailColour(drop.Brightness));
    surface.drawChar(QPoint(x, drop.Row * charHeight), ch, headColour(drop.Brightness));
}

QColor Rain::headColour(int brightness)
{
    return levelColour(brightness * 255 / 100);
}

QColor Rain::trailColour(int brightness)
{
    return levelColour(brightness * 255 / 100 / 3);
}
