// The About window's rain surface. A widget can only be painted while it handles a paint event,
// so each tick's cell operations are kept here, the window asks for a repaint of just those cells,
// and its paint handler plays them back. Everything else on the window keeps what it showed.
#pragma once

#include "about/rain.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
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
    QRegion pendingRegion() const;
    std::size_t pendingCount() const { return m_ops.size(); }

    // Paints the part `exposed` of the window: what no kept operation covers is cleared to black,
    // then the operations are played back in order and forgotten.
    void paint(QPainter &painter, const QRegion &exposed);

private:
    struct Op
    {
        QRect rect;
        QChar ch; // null for a black fill
        QColor colour;
    };
    void keep(const Op &op);
    // The cell of `ch` in `colour`, drawn once and kept: a tick draws hundreds of cells from a few
    // hundred different ones, and laying out text for each would cost most of the tick.
    const QPixmap &cell(QChar ch, const QColor &colour, qreal ratio);

    std::vector<Op> m_ops;
    // What the kept operations cover: the rectangles of the few fills that are not one cell (the
    // clearing of the window), and the cells touched, one flag per cell of the 8 x 12 grid.
    std::vector<QRect> m_areas;
    std::vector<std::vector<bool>> m_touched; // [row][column]
    QFont m_font;
    QHash<quint64, QPixmap> m_cells;
    qreal m_cellsRatio = 0;
};
