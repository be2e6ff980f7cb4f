// The benchmark's measurement: memory blocks filled one 16-bit unit at a time, timed with the
// system's millisecond tick counter.
#pragma once

#include <QLocale>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// The result of a run, handed from the worker to the main window. "Hız" is speed.
struct BenchResult
{
    double HizMax = 0;      // highest pass speed, MB/s
    double HizMin = 999999; // lowest pass speed, MB/s
    double HizAverage = 0;  // sum of the pass speeds divided by the pass count
    QString ElapsedStr;     // total measured time in seconds, two decimals
};
Q_DECLARE_METATYPE(BenchResult)

// A 32-bit millisecond tick count that wraps around like GetTickCount.
using TickFunction = std::function<std::uint32_t()>;

// UTF-16 units of one block: 1 MiB of character data.
inline constexpr qsizetype BlockUnits = 524288;

// The blocks of the pass that is running. Only the benchmark worker touches them. The array is
// never destroyed: the program may end while a worker is still filling it.
extern std::vector<QString> &BenchBlocks;

// The system's tick count through the platform layer.
std::uint32_t systemTickCount();

// Stores 'V' into units[count - 1] down to units[0], one 16-bit store at a time.
void fillBlock(char16_t *units, qsizetype count);

// One timed pass: makes room for `blocks` entries in BenchBlocks (outside the timing), then
// allocates and fills every block between two ticks. Returns the ticks between them, wrap-around
// included. Throws std::range_error for a negative count and std::bad_alloc when memory runs out;
// the blocks filled so far stay in BenchBlocks then.
std::uint32_t benchPass(std::int64_t blocks, const TickFunction &tick);
// Releases every block and the array itself.
void releaseBenchBlocks();

// Speed of a pass in MB/s (blocks per second); 0 for a pass that measured 0 ms.
double passSpeed(std::int64_t blocks, std::uint32_t milliseconds);

// The number of 1 MiB blocks for the block-size text: the text as a decimal number in `locale`
// (the field's integer value when it is none) times 1024, rounded half to even.
// Throws std::range_error when the product does not fit a 64-bit count.
std::int64_t blockCountFor(const QString &blockSizeText, const QLocale &locale = QLocale());

// The block size in GiB that a run of the block-size text would fill, as checked against the
// available memory: the field's integer value, or the text's decimal value when that is larger
// (so "2.5" counts as 2.5, while "0.5" still counts as the field's value 1).
double requestedGigabytes(const QString &blockSizeText, const QLocale &locale = QLocale());

// The text as a decimal number in `locale`, without group separators; false when it is none.
bool parseLocaleNumber(const QString &text, const QLocale &locale, double &number);

// "0.00": at least one integer digit, two decimals, the locale's decimal separator, no grouping.
QString formatZeroDotZeroZero(double value, const QLocale &locale = QLocale());

// The messages of the two failures a pass can end with.
inline constexpr char OutOfMemoryText[] = "Out of memory";
inline constexpr char RangeErrorText[] = "Range check error";
