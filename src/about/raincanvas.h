// The About window's rain surface. A widget can only be painted while it handles a paint event,
// so each tick's cell operations are kept here, the window asks for a repaint of just those cells,
// and its paint handler plays them back. Everything else on the window keeps what it showed.
#pragma once

#include "about/rain.h"

#include <QFont>
#include <QRegion>
#include <vector>

class QPainter;

class RainCanvas : public RainSurface
{
public:
    // Operations kept at most between two paints; a window that is not painted for long (hidden,
    // minimised) drops them, and its next paint clears what it repaints.
    static constexpr std::size_t MaxPending = 60000;

    RainCanvas();

    void fillBlack(const QRect &rect) override;
    void drawChar(QPoint topLeft, QChar ch, const QColor &colour) override;

    // The cells touched since the last paint.
    const QRegion &pendingRegion() const { return m_dirty; }
    std::size_t pendingCount() const { return m_ops.size(); }

    // Paints the part `exposed` of the window: what no kept operation covers is cleared to black,
    // then the operations are played back in order and forgotten.
    void paint(QPainter &painter, const QRegion &exposed);

private:
    struct Op
    {
        QRect rect;
        QChar ch;     // null for a black fill
        QColor colour;
    };
    void keep(const Op &op);

    std::vector<Op> m_ops;
    QRegion m_dirty;
    QFont m_font;
};
