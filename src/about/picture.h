// Rendering the About window's scalable pictures for the screen they are shown on.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The picture `resource` (an SVG) rendered at `size` logical pixels for a device pixel ratio of
// `ratio`: a pixmap of size x ratio device pixels that paints at `size`. A null pixmap when the
// resource cannot be read.
QPixmap renderPicture(const QString &resource, QSize size, qreal ratio);
