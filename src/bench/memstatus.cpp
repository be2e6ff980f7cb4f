#include "bench/memstatus.h"

namespace {

// "#.00": integer digits only when the integer part is not 0, then the locale's decimal separator
// and two decimals. QLocale's own formatting would add a leading zero and group separators.
QString formatHashDotZeroZero(double value, const QLocale &locale)
{
    QString digits = QString::number(value, 'f', 2);
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits.remove(0, 1);
    const qsizetype point = digits.indexOf(u'.');
    QString integerPart = digits.left(point);
    if (integerPart == QLatin1Char('0'))
        integerPart.clear();
    QString text = integerPart + locale.decimalPoint() + digits.mid(point + 1);
    if (negative && text != locale.decimalPoint() + QStringLiteral("00"))
        text.prepend(locale.negativeSign());
    return text;
}

} // namespace

QString FormatByteSize(qint64 bytes, const QLocale &locale)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = 1048576;
    constexpr qint64 gib = 1073741824;
    if (bytes > gib)
        return formatHashDotZeroZero(double(bytes) / double(gib), locale) + QStringLiteral(" GB");
    if (bytes > mib)
        return formatHashDotZeroZero(double(bytes) / double(mib), locale) + QStringLiteral(" MB");
    if (bytes > kib)
        return formatHashDotZeroZero(double(bytes) / double(kib), locale) + QStringLiteral(" KB");
    return formatHashDotZeroZero(double(bytes), locale) + QStringLiteral(" bytes");
}

double bytesToGiB(quint64 bytes)
{
    return double(bytes) / 1073741824.0;
}
