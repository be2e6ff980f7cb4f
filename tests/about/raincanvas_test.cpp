// The window's rain surface: what it asks to repaint and what a paint shows.
#include "about/raincanvas.h"

#include <QImage>
#include <QPainter>
#include <QTest>

class RainCanvasTest : public QObject
{
    Q_OBJECT

private slots:
    void repaintsOnlyTheTouchedCells()
    {
        RainCanvas canvas;
        canvas.fillBlack(QRect(16, 24, 8, 12));
        canvas.drawChar(QPoint(24, 24), u'd', QColor(148, 252, 98));
        canvas.drawChar(QPoint(24, 24), u'r', QColor(148, 252, 98)); // the same cell again
        canvas.drawChar(QPoint(80, 0), u'l', QColor(49, 84, 32));
        QCOMPARE(canvas.pendingRegion(), QRegion(QRect(16, 24, 16, 12)) + QRegion(QRect(80, 0, 8, 12)));
        // A clearing of the window is kept as it is.
        canvas.fillBlack(QRect(0, 0, 446, 374));
        QCOMPARE(canvas.pendingRegion(), QRegion(QRect(0, 0, 446, 374)));
    }

    void paintClearsTheRestOfWhatItRepaints()
    {
        QImage image(100, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        RainCanvas canvas;
        canvas.drawChar(QPoint(8, 12), u'd', QColor(148, 252, 98));
        {
            QPainter painter(&image);
            painter.setClipRect(QRect(0, 0, 50, 60));
            canvas.paint(painter, QRegion(0, 0, 50, 60));
        }
        // The character shows in its cell, opaque on black.
        int lit = 0, black = 0;
        for (int y = 12; y < 24; ++y) {
            for (int x = 8; x < 16; ++x) {
                const QColor c = image.pixelColor(x, y);
                lit += c.green() > 100;
                black += c == Qt::black;
            }
        }
        QVERIFY(lit > 0);
        QVERIFY(black > 0);
        // The rest of the repainted part is black, what was not repainted keeps its content.
        QCOMPARE(image.pixelColor(40, 50), QColor(Qt::black));
        QCOMPARE(image.pixelColor(70, 50), QColor(Qt::white));
        // Played back once: a later paint of the cell clears it.
        QCOMPARE(canvas.pendingCount(), std::size_t(0));
        QVERIFY(canvas.pendingRegion().isEmpty());
        {
            QPainter painter(&image);
            canvas.paint(painter, QRegion(8, 12, 8, 12));
        }
        QImage cleared(8, 12, QImage::Format_RGB32);
        cleared.fill(Qt::black);
        QCOMPARE(image.copy(8, 12, 8, 12), cleared);
    }
};

QTEST_MAIN(RainCanvasTest)
#include "raincanvas_test.moc"
