// How readable one colour is on another, by the WCAG 2 rules: the relative luminance of a colour
// and the contrast ratio of two, from 1 (none) to 21 (black on white). Body text wants 4.5 or more.
#pragma once

#include <QColor>
#include <QList>

inline constexpr double ReadableContrast = 4.5;

// The relative luminance of `colour` (its sRGB components linearised, then weighed 0.2126 red,
// 0.7152 green, 0.0722 blue), from 0 for black to 1 for white. Transparency is not considered.
double relativeLuminance(const QColor &colour);
// (lighter + 0.05) / (darker + 0.05) of the two luminances; the order of the colours does not matter.
double contrastRatio(const QColor &first, const QColor &second);
// The lowest contrast of `text` against any of `backgrounds` (21 when there are none).
double worstContrast(const QColor &text, const QList<QColor> &backgrounds);
// `preferred` when it reaches ReadableContrast on every one of `backgrounds`, otherwise black or
// white, whichever has the better worst case.
QColor readableTextColour(const QColor &preferred, const QList<QColor> &backgrounds);
