// svgicon <picture.svg> <size> <out.png>: draws the picture scaled to size x size pixels on a
// transparent background, keeping its proportions and centring it.
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

// Checks the arguments, loads the picture, paints it into a transparent square image and saves
// that as PNG. Bad arguments end with exit code 2, an unreadable picture or a failed save with 1.
int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: svgicon <picture.svg> <size> <out.png>\n");
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    bool sizeOk = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&sizeOk);
    const QString output = QString::fromLocal8Bit(argv[3]);
    // At the upper limit the image takes 64 MiB, at four bytes a pixel.
    if (!sizeOk || size < 1 || size > 4096) {
        std::fprintf(stderr, "svgicon: size must be a whole number from 1 to 4096: %s\n", argv[2]);
        return 2;
    }

    QSvgRenderer renderer(input);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgicon: cannot read the picture %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSizeF drawn = renderer.defaultSize();
    // A 200 x 100 picture at size 64 becomes 64 x 32 and is drawn 16 pixels down.
    drawn.scale(size, size, Qt::KeepAspectRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter,
                    QRectF(QPointF((size - drawn.width()) / 2, (size - drawn.height()) / 2), drawn));
    // Painting must be finished before the image is saved.
    painter.end();
    if (!image.save(output, "PNG")) {
        std::fprintf(stderr, "svgicon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
