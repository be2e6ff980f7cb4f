// Rain ticks of a real About window on Qt's offscreen platform, measured in alternating rounds:
//   cells:  the tick as the window runs it (only the touched cells are repainted);
//   full:   the same tick followed by a repaint of the whole window;
//   canvas: the model drawing into the window's kind of surface, played back onto an image;
//   model:  the rain model alone, drawing on a surface that does nothing.
// Prints the mean time per tick of each and the ratio full / cells.
#include "about/about.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {

class NullSurface : public RainSurface
{
public:
    void fillBlack(const QRect &) override {}
    void drawChar(QPoint, QChar, const QColor &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto *box = new TAboutBox;
    box->show();
    box->tmTimer->stop(); // the rounds drive the ticks themselves
    QApplication::processEvents();

    constexpr int Rounds = 20;
    constexpr int TicksPerRound = 100;
    qint64 cellsNs = 0, fullNs = 0, canvasNs = 0, modelNs = 0;
    Rain canvasModel;
    RainCanvas canvas;
    QImage image(446, 374, QImage::Format_RGB32);
    canvasModel.StartRain(canvas, 446, 374);
    Rain model;
    NullSurface nowhere;
    model.StartRain(nowhere, 446, 374);
    QElapsedTimer clock;
    for (int round = 0; round < Rounds; ++round) {
        clock.start();
        for (int i = 0; i < TicksPerRound; ++i) {
            box->tmTimerTimer();
            QApplication::processEvents();
        }
        cellsNs += clock.nsecsElapsed();

        clock.start();
        for (int i = 0; i < TicksPerRound; ++i) {
            box->tmTimerTimer();
            box->update();
            QApplication::processEvents();
        }
        fullNs += clock.nsecsElapsed();

        clock.start();
        for (int i = 0; i < TicksPerRound; ++i) {
            canvasModel.RainTick(canvas);
            QPainter painter(&image);
            canvas.paint(painter, canvas.pendingRegion());
        }
        canvasNs += clock.nsecsElapsed();

        clock.start();
        for (int i = 0; i < TicksPerRound; ++i)
            model.RainTick(nowhere);
        modelNs += clock.nsecsElapsed();
    }
    const double ticks = double(Rounds) * TicksPerRound;
    std::printf("About window rain, %d drops on a %dx%d grid, %d ticks each, alternating rounds\n",
                AboutRain.DropCount, AboutRain.matrixWidth, AboutRain.matrixHeight, int(ticks));
    std::printf("  cells repainted : %8.1f us per tick\n", cellsNs / ticks / 1000.0);
    std::printf("  whole window    : %8.1f us per tick\n", fullNs / ticks / 1000.0);
    std::printf("  canvas on image : %8.1f us per tick\n", canvasNs / ticks / 1000.0);
    std::printf("  model alone     : %8.1f us per tick\n", modelNs / ticks / 1000.0);
    std::printf("  whole / cells   : %8.2f\n", double(fullNs) / double(cellsNs));
    std::printf("  tick budget     : %8.1f %% of the 50 ms interval (cells)\n",
                cellsNs / ticks / 1e6 / 50.0 * 100);
    box->close();
    return 0;
}
