// The memory report parser: a document it accepts holds only finite figures in range and a sorted
// sweep, and reads back the same from its own JSON export; a progress line it accepts has its
// fraction between 0 and 1. Anything else is refused with ReportError, never with another failure.
#include "assessment/memoryreport.h"
#include "assessment/reportexport.h"
#include "fuzzcheck.h"

#include <cmath>

namespace {

bool sane(std::optional<double> figure)
{
    return !figure || (std::isfinite(*figure) && *figure >= 0);
}

bool sane(const ReportFigures &f)
{
    return sane(f.read) && sane(f.write) && sane(f.writeNt) && sane(f.copy) && sane(f.copyNt) &&
           sane(f.latency);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);

    if (const std::optional<ProgressEvent> event = parseProgressLine(input))
        FUZZ_CHECK(event->fraction >= 0 && event->fraction <= 1);

    MemoryReport report;
    try {
        report = parseMemoryReport(input);
    } catch (const ReportError &) {
        return 0;
    }
    FUZZ_CHECK(report.schemaVersion >= 1 && report.schemaVersion <= MemoryReportSchema);
    FUZZ_CHECK(sane(report.memoryPerformance));
    for (const ReportLevel &level : report.levels)
        FUZZ_CHECK(sane(level.oneThread) && sane(level.allThreads));
    for (qsizetype i = 1; i < report.sweep.size(); ++i)
        FUZZ_CHECK(report.sweep[i - 1].sizeBytes <= report.sweep[i].sizeBytes);

    const MemoryReport again = parseMemoryReport(reportJson(report));
    FUZZ_CHECK(again.document == report.document);
    FUZZ_CHECK(again.levels.size() == report.levels.size());
    FUZZ_CHECK(again.sweep.size() == report.sweep.size());
    FUZZ_CHECK(!reportCsv(report).isEmpty());
    return 0;
}
