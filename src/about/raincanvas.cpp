#include "about/raincanvas.h"

#include "app/fonts.h"

#include <QPainter>

RainCanvas::RainCanvas() : m_font(tahoma(10)) {}

void RainCanvas::fillBlack(const QRect &rect)
{
    keep({rect, QChar(), QColor()});
}

void RainCanvas::drawChar(QPoint topLeft, QChar ch, const QColor &colour)
{
    keep({QRect(topLeft, QSize(8, 12)), ch, colour});
}

void RainCanvas::keep(const Op &op)
{
    if (m_ops.size() >= MaxPending) {
        m_ops.clear();
        m_dirty = QRegion();
    }
    m_ops.push_back(op);
    m_dirty += op.rect;
}

void RainCanvas::paint(QPainter &painter, const QRegion &exposed)
{
    for (const QRect &rect : exposed - m_dirty)
        painter.fillRect(rect, Qt::black);
    painter.setFont(m_font);
    for (const Op &op : m_ops) {
        painter.fillRect(op.rect, Qt::black);
        if (!op.ch.isNull()) {
            painter.setPen(op.colour);
            painter.drawText(op.rect, Qt::AlignLeft | Qt::AlignTop, QString(op.ch));
        }
    }
    m_ops.clear();
    m_dirty = QRegion();
}
