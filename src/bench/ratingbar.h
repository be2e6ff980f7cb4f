// The rating bar's gradient: red through yellow to green.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QString>

// The gradient colour at `column` of a 500-pixel-wide row.
QRgb gradientColour(int column);
// The gradient picture, 500 by 100 pixels, one row repeated.
QImage gradientImage();

// The rating of a speed on the bar's scale, which ends at 3000 MB/s.
//
// The uncovered shortfall in percent: round(100 - speed * 100 / 3000), ties to even, within 0..100.
int ratingShortfall(double speed);
// The cover over the right part of the gradient for shortfall `v` (1..100): its width comes from the
// panel's outer width, its left edge from the picture's width, so that at 100 it reaches past both
// ends of the picture.
QRect ratingCover(int panelWidth, const QRect &picture, int v);
// The rating word: "Excellent" above 3000 MB/s down to "Very Bad" at 1000 and below.
QString ratingWord(double speed);

// Every colour the rating word may stand on: the gradient's, the grey cover's and the panel's white.
QList<QColor> ratingBarColours();
// The colour of the rating word: the palette's text colour `paletteText` where it is readable on
// every colour of the bar (contrast 4.5:1 or more), black or white otherwise. The bar's colours are
// fixed, so a dark palette's white text would stand on light yellow and grey.
QColor ratingWordColour(const QColor &paletteText);
