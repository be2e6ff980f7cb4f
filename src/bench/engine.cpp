#include "bench/engine.h"

#include "bench/spinvalue.h"
#include "platform/platform.h"

#include <cmath>
#include <stdexcept>

// Deliberately never freed: the process may end while a worker still writes into it.
std::vector<QString> &BenchBlocks = *new std::vector<QString>();

std::uint32_t systemTickCount()
{
    return platform::current().tickCount();
}

// The fill is what the benchmark measures, so the compiler must keep it as written: one 16-bit
// store per unit, last unit first. Left alone it would turn the loop into vector stores (or a
// library fill), and the figures would no longer be comparable between builds and machines.
// Kept out of line so that these options cannot be lost by inlining. A test disassembles it and
// looks for the plain loop of `movw` stores.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noinline, optimize("no-tree-vectorize", "no-tree-loop-distribute-patterns")))
#elif defined(__clang__)
__attribute__((noinline))
#endif
void fillBlock(char16_t *units, qsizetype count)
{
#if defined(__clang__)
#pragma clang loop vectorize(disable) interleave(disable) unroll(disable)
#endif
    for (qsizetype i = count - 1; i >= 0; --i)
        units[i] = u'V';
}

std::uint32_t benchPass(std::int64_t blocks, const TickFunction &tick)
{
    if (blocks < 0)
        throw std::range_error(RangeErrorText);
    // Room for the references first, outside the timing; leftovers of a failed run go here too.
    BenchBlocks.clear();
    BenchBlocks.resize(static_cast<std::size_t>(blocks));

    const std::uint32_t t0 = tick();
    for (std::int64_t j = 0; j < blocks; ++j) {
        // A fresh block whose content is left as the allocator hands it out: the fill is the
        // first write to it.
        QString &block = BenchBlocks[static_cast<std::size_t>(j)];
        block = QString(BlockUnits, Qt::Uninitialized);
        fillBlock(reinterpret_cast<char16_t *>(block.data()), BlockUnits);
    }
    // Unsigned arithmetic keeps the difference right across the counter's wrap-around.
    return tick() - t0;
}

void releaseBenchBlocks()
{
    std::vector<QString>().swap(BenchBlocks);
}

double passSpeed(std::int64_t blocks, std::uint32_t milliseconds)
{
    if (milliseconds == 0)
        return 0;
    return double(blocks) / (double(milliseconds) / 1000.0);
}

bool parseLocaleNumber(const QString &text, const QLocale &locale, double &number)
{
    QLocale numbers(locale);
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = numbers.toDouble(text, &ok);
    if (ok)
        number = value;
    return ok;
}

std::int64_t blockCountFor(const QString &blockSizeText, const QLocale &locale)
{
    double gigabytes = 0;
    if (!parseLocaleNumber(blockSizeText, locale, gigabytes))
        gigabytes = double(spinEditValueOf(blockSizeText, SpinEditMinValue));
    // The default rounding mode rounds ties to even: 0.5 blocks give 0, 1.5 give 2.
    const double blocks = std::nearbyint(gigabytes * 1024.0);
    // 2^63 itself does not fit; a text like "1e300" pasted into the field must not overflow.
    if (!(std::fabs(blocks) < 9223372036854775808.0))
        throw std::range_error(RangeErrorText);
    return static_cast<std::int64_t>(blocks);
}

double requestedGigabytes(const QString &blockSizeText, const QLocale &locale)
{
    const double fieldValue = double(spinEditValueOf(blockSizeText, SpinEditMinValue));
    double decimal = 0;
    if (parseLocaleNumber(blockSizeText, locale, decimal) && decimal > fieldValue)
        return decimal;
    return fieldValue;
}

QString formatZeroDotZeroZero(double value, const QLocale &locale)
{
    QString text = QString::number(value, 'f', 2);
    if (text.startsWith(u'-'))
        text.replace(0, 1, locale.negativeSign());
    const qsizetype point = text.lastIndexOf(u'.');
    if (point >= 0)
        text.replace(point, 1, locale.decimalPoint());
    return text;
}
