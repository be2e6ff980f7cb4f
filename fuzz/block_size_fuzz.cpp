// The block-size text: any text gives a block count that is its number (in the locale, or else the
// field's integer value) times 1024, or a clean range error; never an overflowed count.
#include "bench/engine.h"
#include "bench/spinedit.h"
#include "fuzzcheck.h"

#include <QLocale>

#include <cmath>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                      QLocale(QLocale::Arabic, QLocale::Egypt)};
    const QLocale &locale = locales[size > 0 ? data[0] % 3 : 0];
    const QString text = size > 0 ? QString::fromUtf8(fuzz::bytes(data + 1, size - 1)) : QString();

    double number = 0;
    const bool isNumber = parseLocaleNumber(text, locale, number);
    const double gigabytes = isNumber ? number : double(spinEditValueOf(text, SpinEdit::MinValue));
    try {
        const std::int64_t blocks = blockCountFor(text, locale);
        FUZZ_CHECK(double(blocks) == std::nearbyint(gigabytes * 1024.0));
    } catch (const std::range_error &) {
        FUZZ_CHECK(!(std::fabs(std::nearbyint(gigabytes * 1024.0)) < 9223372036854775808.0));
    }

    const double requested = requestedGigabytes(text, locale);
    const double field = double(spinEditValueOf(text, SpinEdit::MinValue));
    FUZZ_CHECK(requested == field || (isNumber && requested == number && number > field));
    return 0;
}
