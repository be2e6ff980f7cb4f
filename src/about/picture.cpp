/*
 * Rasterises an SVG resource into a transparent pixmap at the screen's device resolution.
 */
#include "about/picture.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap renderPicture(const QString &resource, QSize size, qreal ratio)
{
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return {};
    QPixmap pixmap((QSizeF(size) * ratio).toSize());
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    // Set only after painting: until then the painter works in device pixels and its rectangle
    // fills the pixmap exactly.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
