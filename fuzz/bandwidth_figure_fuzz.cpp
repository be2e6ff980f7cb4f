// The figure search in the assessment's output: the figure is a trimmed, lower-case piece of one of
// the output's lines (with "mb/s" written "MB/s"), and the control's lines hold no line break.
#include "assessment/assessment.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QStringList lines = controlLines(text);
    FUZZ_CHECK(lines.join(u'\n') == (text.endsWith(u'\n') ? text.chopped(1) : text));

    const QString figure = bandwidthFromOutput(lines);
    if (figure.isEmpty())
        return 0;
    FUZZ_CHECK(figure.front().unicode() > u' ' && figure.back().unicode() > u' ');
    FUZZ_CHECK(!figure.contains(u'\n'));
    bool found = false;
    for (const QString &line : lines)
        found = found || line.toLower().contains(figure, Qt::CaseInsensitive);
    FUZZ_CHECK(found);
    return 0;
}
