// The rating bar's gradient: red through yellow to green.
#pragma once

#include <QImage>
#include <QRgb>

// The gradient colour at `column` of a 500-pixel-wide row.
QRgb gradientColour(int column);
// The gradient picture, 500 by 100 pixels, one row repeated.
QImage gradientImage();
