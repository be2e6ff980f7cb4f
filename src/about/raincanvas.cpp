/*
 * Queues the fills and characters drawn between two paints and replays them when the window
 * paints. Each queued operation also marks what it covers, as grid cells or as loose rectangles,
 * and pendingRegion() turns those marks into a region. The queue and both kinds of marks are
 * filled and emptied together, so the region matches the queue.
 */
#include "about/raincanvas.h"

#include "widgets/fonts.h"

#include <QPainter>

namespace {

constexpr int CellWidth = 8;
constexpr int CellHeight = 12;

} // namespace

RainCanvas::RainCanvas() : m_font(tahoma(10)) {}

void RainCanvas::fillBlack(const QRect &rect)
{
    keep({rect, QChar(), QColor()});
}

void RainCanvas::drawChar(QPoint topLeft, QChar ch, const QColor &colour)
{
    keep({QRect(topLeft, QSize(CellWidth, CellHeight)), ch, colour});
}

void RainCanvas::keep(const Op &op)
{
    if (m_ops.size() >= MaxPending) {
        m_ops.clear();
        m_areas.clear();
        m_touched.clear();
    }
    m_ops.push_back(op);
    const QRect &r = op.rect;
    // Negative positions must fail here: -8 % 8 is 0, and the cast below would turn row or column
    // -1 into a huge index.
    const bool oneCell = r.width() == CellWidth && r.height() == CellHeight && r.x() >= 0 && r.y() >= 0 &&
                         r.x() % CellWidth == 0 && r.y() % CellHeight == 0;
    if (!oneCell) {
        m_areas.push_back(r);
        return;
    }
    const auto row = std::size_t(r.y() / CellHeight);
    const auto column = std::size_t(r.x() / CellWidth);
    if (m_touched.size() <= row)
        m_touched.resize(row + 1);
    std::vector<bool> &cells = m_touched[row];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = true;
}

QRegion RainCanvas::pendingRegion() const
{
    // Runs of touched cells, row by row from the top and left to right within a row: the banded
    // order a region can take at once, instead of uniting hundreds of cells one by one.
    QList<QRect> runs;
    for (std::size_t row = 0; row < m_touched.size(); ++row) {
        const std::vector<bool> &cells = m_touched[row];
        for (std::size_t column = 0; column < cells.size();) {
            if (!cells[column]) {
                ++column;
                continue;
            }
            const std::size_t start = column;
            while (column < cells.size() && cells[column])
                ++column;
            // Touched columns 2 to 4 of row 1 give one rectangle at (16, 12), 24 wide and 12 high.
            runs.append(QRect(int(start) * CellWidth, int(row) * CellHeight, int(column - start) * CellWidth,
                              CellHeight));
        }
    }
    QRegion region;
    // setRects() needs sorted rectangles that do not overlap; m_areas promises neither, so those
    // are united one by one.
    region.setRects(runs.constData(), int(runs.size()));
    for (const QRect &area : m_areas)
        region += area;
    return region;
}

void RainCanvas::paint(QPainter &painter, const QRegion &exposed)
{
    // Has to run before the marks are cleared below, since pendingRegion() is built from them.
    for (const QRect &rect : exposed - pendingRegion())
        painter.fillRect(rect, Qt::black);
    const qreal ratio = painter.device()->devicePixelRatioF();
    for (const Op &op : m_ops) {
        if (op.ch.isNull())
            painter.fillRect(op.rect, Qt::black);
        else
            painter.drawPixmap(op.rect.topLeft(), cell(op.ch, op.colour, ratio));
    }
    m_ops.clear();
    m_areas.clear();
    m_touched.clear();
}

const QPixmap &RainCanvas::cell(QChar ch, const QColor &colour, qreal ratio)
{
    if (ratio != m_cellsRatio) {
        m_cells.clear();
        m_cellsRatio = ratio;
    }
    const quint64 key = (quint64(ch.unicode()) << 32) | colour.rgb();
    auto found = m_cells.find(key);
    if (found != m_cells.end())
        return *found;
    // Sized in device pixels: a ratio of 1.5 gives 12 x 18, still drawn on in 8 x 12 units.
    QPixmap pixmap((QSizeF(CellWidth, CellHeight) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::black);
    {
        // The painter must end before the pixmap is copied into the cache.
        QPainter painter(&pixmap);
        painter.setFont(m_font);
        painter.setPen(colour);
        painter.drawText(QRect(0, 0, CellWidth, CellHeight), Qt::AlignLeft | Qt::AlignTop, QString(ch));
    }
    // The reference holds only until the next insertion or clearing, so paint() draws from it at
    // once.
    return *m_cells.insert(key, pixmap);
}
