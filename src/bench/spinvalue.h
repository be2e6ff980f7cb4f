// The block-size field's text read as a value, without the field: the engine reads the same text
// the worker was handed.
#pragma once

#include <QLocale>
#include <QString>

// The field's range.
inline constexpr int SpinEditMinValue = 1;
inline constexpr int SpinEditMaxValue = 99999;

// The field's integer value for `text`: the text read as a whole decimal number, or `fallback`
// (the field's minimum) when it is none. Not clamped.
qint64 spinEditValueOf(const QString &text, qint64 fallback = SpinEditMinValue);

// Whether a typed character may enter the field: a digit, a sign or the locale's decimal separator.
bool isSpinEditCharacter(QChar character, const QLocale &locale = QLocale());
