// The memory figures of the main window's top panel.
#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

// A byte count as the top panel shows it: "16.00 GB", "1024.00 MB", ".00 bytes". The unit is the
// largest one that the count strictly exceeds; two decimals with the locale's decimal separator,
// no thousands separator and no leading zero before the separator.
QString FormatByteSize(qint64 bytes, const QLocale &locale = QLocale());

// Bytes as GiB in a 64-bit float (the count is taken as unsigned).
double bytesToGiB(quint64 bytes);
