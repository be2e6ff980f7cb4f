/*
 * Reads the spreads a memory report carries and derives from them what can be said about its
 * figures. spreadsOf collects the spreads from the report's JSON document, and implausibleFigures
 * and changeOf weigh differences between figures against them through one shared overlap test. The
 * text functions put results into translated sentences by way of filled, and numbers into the
 * locale's form by way of percentText. ProgressPlan is the one piece with state: start comes
 * first, step feeds it the tool's fractions, and fractionAt and secondsLeftAt extrapolate from the
 * last accepted step.
 */
#include "assessment/reportquality.h"

#include "i18n/translation.h"
#include "widgets/contrast.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The translated `pattern` with each "%s" in turn replaced by the next of `values`.
QString filled(QString pattern, const QStringList &values)
{
    // Values go in strictly in the order given, so a translation has to keep its placeholders in
    // the same order as the English. Surplus values are dropped; a placeholder without a value
    // stays in the text.
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = pattern.indexOf(u"%s"_s, from);
        if (at < 0)
            break;
        pattern.replace(at, 2, value);
        // The search resumes behind the inserted value, so a "%s" inside a value is never taken
        // for a placeholder.
        from = at + value.size();
    }
    return pattern;
}

// A spread the document gives under `key`: the tool writes a percentage; anything else is no
// spread at all rather than a reason to refuse the figures it stands beside.
std::optional<double> spread(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double figure = value.toDouble();
    // Both ends are allowed: 0 is a real spread, of repetitions that agreed exactly, and differs
    // from an absent one.
    if (!std::isfinite(figure) || figure < 0 || figure > 1e6)
        return std::nullopt;
    return figure;
}

FigureSpreads figureSpreads(const QJsonObject &o)
{
    // Filled by position: the order here must stay that of the members of ReportFigures, or a
    // spread ends up beside the wrong figure without any error.
    return {spread(o, u"read_spread_percent"_s),     spread(o, u"write_spread_percent"_s),
            spread(o, u"write_nt_spread_percent"_s), spread(o, u"copy_spread_percent"_s),
            spread(o, u"copy_nt_spread_percent"_s),  spread(o, u"latency_spread_percent"_s)};
}

QString percentText(double percent, const QLocale &locale)
{
    return locale.toString(percent, 'f', percent < 10 ? 1 : 0) + u" %"_s;
}

bool isBandwidth(ReportFigure figure)
{
    return figure != ReportFigure::Latency;
}

// Whether `a` and `b`, each with its range of ± half its spread, overlap.
bool overlap(double a, std::optional<double> spreadA, double b, std::optional<double> spreadB)
{
    // A spread is the full width in percent, hence 200: 100 with a spread of 10 reaches from 95 to
    // 105. An unknown spread counts as 0, a range of one point. For 100 and 92, both with spread
    // 10, the halves are 5 and 4.6; their sum 9.6 covers the difference of 8, so they overlap.
    const double halfA = a * spreadA.value_or(0) / 200, halfB = b * spreadB.value_or(0) / 200;
    return std::abs(a - b) <= halfA + halfB;
}

QString figureWord(ReportFigure figure)
{
    switch (figure) {
    case ReportFigure::Read:
        return TranslateText(u"read"_s);
    case ReportFigure::Write:
        return TranslateText(u"write"_s);
    case ReportFigure::WriteNt:
        return TranslateText(u"non-temporal write"_s);
    case ReportFigure::Copy:
        return TranslateText(u"copy"_s);
    case ReportFigure::CopyNt:
        return TranslateText(u"non-temporal copy"_s);
    case ReportFigure::Latency:
        return TranslateText(u"latency"_s);
    }
    return {};
}

// The figure names the tool gives in a spread's reason.
// What a run disturbed by this program's own benchmark is kept with: English, as the tool's reasons
// are, and translated where it is shown.
constexpr char16_t OwnWorkReason[] = u"this program's own benchmark ran while the report measured";

QString toolFigureName(const QString &name)
{
    if (name == u"memory copy"_s)
        return TranslateText(u"memory copy"_s);
    if (name == u"memory read"_s)
        return TranslateText(u"memory read"_s);
    if (name == u"memory write"_s)
        return TranslateText(u"memory write"_s);
    if (name == u"single-thread memory copy"_s)
        return TranslateText(u"single-thread memory copy"_s);
    if (name == u"single-thread memory read"_s)
        return TranslateText(u"single-thread memory read"_s);
    // A name not listed here goes into the translated sentence as the tool wrote it.
    return name;
}

} // namespace

ReportSpreads spreadsOf(const MemoryReport &report)
{
    ReportSpreads spreads;
    const QJsonObject &document = report.document;
    spreads.memoryPerformance = spread(document, u"memory_performance_spread_percent"_s);
    // A missing key or a value of another type yields an empty array or object, so an older report
    // simply leaves its spreads absent instead of failing.
    for (const QJsonValue &each : document.value(u"levels"_s).toArray()) {
        const QJsonObject level = each.toObject();
        const QString name = level.value(u"level"_s).toString();
        // A level is entered even when it has no spreads; its members are then empty. Of two
        // entries with the same name the later one wins.
        spreads.oneThread.insert(name, figureSpreads(level.value(u"one_thread"_s).toObject()));
        spreads.allThreads.insert(name, figureSpreads(level.value(u"all_threads"_s).toObject()));
    }
    for (const QJsonValue &each : document.value(u"scaling"_s).toArray()) {
        const QJsonObject row = each.toObject();
        spreads.scaling.insert(row.value(u"threads"_s).toInt(), {spread(row, u"read_spread_percent"_s),
                                                                 spread(row, u"copy_nt_spread_percent"_s)});
    }
    for (const QJsonValue &each : document.value(u"sweep"_s).toArray()) {
        const QJsonObject point = each.toObject();
        spreads.sweep.insert(
            qint64(point.value(u"size_bytes"_s).toDouble()),
            {spread(point, u"read_spread_percent"_s), spread(point, u"latency_spread_percent"_s)});
    }
    const QJsonObject stream = document.value(u"stream"_s).toObject();
    // Unlike the maps above, this one holds a kernel only when its spread is known, so callers
    // test for the key.
    for (const QString &kernel : {u"copy"_s, u"scale"_s, u"add"_s, u"triad"_s})
        if (const std::optional<double> s = spread(stream, kernel + u"_spread_percent"_s))
            spreads.stream.insert(kernel, *s);
    return spreads;
}

std::optional<double> spreadOf(const FigureSpreads &spreads, ReportFigure figure)
{
    switch (figure) {
    case ReportFigure::Read:
        return spreads.read;
    case ReportFigure::Write:
        return spreads.write;
    case ReportFigure::WriteNt:
        return spreads.writeNt;
    case ReportFigure::Copy:
        return spreads.copy;
    case ReportFigure::CopyNt:
        return spreads.copyNt;
    case ReportFigure::Latency:
        return spreads.latency;
    }
    return std::nullopt;
}

bool pastBound(std::optional<double> spread)
{
    // The bound itself still passes: 25 is not past it, 25.1 is.
    return spread && *spread > SpreadBoundPercent;
}

QString spreadText(double spread, const QLocale &locale)
{
    return u"± "_s + percentText(spread, locale);
}

QList<Implausibility> implausibleFigures(const MemoryReport &report)
{
    QList<Implausibility> found;
    // With one thread the two rows are one measurement.
    if (report.threads <= 1)
        return found;
    const ReportSpreads spreads = spreadsOf(report);
    for (const ReportLevel &level : report.levels) {
        for (const ReportFigure figure : ShownFigures) {
            // The test below takes the smaller number for the worse one, which holds for bandwidth
            // but not for latency.
            if (!isBandwidth(figure))
                continue;
            const std::optional<double> one = figureOf(level.oneThread, figure);
            const std::optional<double> all = figureOf(level.allThreads, figure);
            if (!one || !all || *all >= *one)
                continue;
            // A level without an entry gives empty spreads, so any shortfall then counts. With
            // spreads of 10 on both sides, 100 against 92 is let pass (9.6 allowed), while 100
            // against 80 is reported (only 9 allowed).
            if (!overlap(*one, spreadOf(spreads.oneThread.value(level.level), figure), *all,
                         spreadOf(spreads.allThreads.value(level.level), figure)))
                found.append({level.level, figure, *one, *all});
        }
    }
    return found;
}

QString implausibleReason(const QList<ReportFigure> &figures, int threads)
{
    QStringList words;
    for (const ReportFigure figure : figures)
        words << figureWord(figure);
    return filled(
        TranslateText(u"With %s threads slower than with 1 thread (%s): the threads did not run alone, so "
                      u"this row cannot be right."_s),
        {QString::number(threads), words.join(u", "_s)});
}

std::optional<Change> changeOf(const ComparisonRow &row)
{
    // A first figure of zero or below cannot serve as the base of a percentage, so such a row has
    // no change at all.
    if (!row.first || !row.second || *row.first <= 0)
        return std::nullopt;
    Change change;
    change.percent = 100 * (*row.second - *row.first) / *row.first;
    // The sign means opposite things: from 200 to 150 is -25 %, worse for a bandwidth and better
    // for a latency. Equal figures give 0 and are not better.
    change.better = isBandwidth(row.figure) ? change.percent > 0 : change.percent < 0;
    // Without a spread on both sides nothing says the change is within it.
    change.withinSpread = row.firstSpread && row.secondSpread &&
                          overlap(*row.first, row.firstSpread, *row.second, row.secondSpread);
    return change;
}

QString changeInWords(const ComparisonRow &row, const QLocale &locale)
{
    const std::optional<Change> change = changeOf(row);
    if (!change)
        return {};
    const double size = std::abs(change->percent);
    // Below 0.05 the single decimal would print as 0.0, and a sentence such as "+0.0 % faster"
    // would claim a direction the reader cannot see.
    if (size < 0.05)
        return TranslateText(u"no change"_s);
    const QString amount = percentText(size, locale);
    if (isBandwidth(row.figure))
        return change->better ? filled(TranslateText(u"%s faster"_s), {u'+' + amount})
                              : filled(TranslateText(u"%s slower"_s), {u'-' + amount});
    return change->better ? filled(TranslateText(u"latency %s lower: better"_s), {amount})
                          : filled(TranslateText(u"latency %s higher: worse"_s), {amount});
}

QStringList uniqueRunNames(const QList<QDateTime> &dates, const QLocale &locale)
{
    QString timeWithSeconds = locale.timeFormat(QLocale::ShortFormat);
    if (!timeWithSeconds.contains(u"ss"_s)) {
        // The seconds go right behind the minutes and not at the end, so that a day-period marker
        // stays last: "h:mm AP" becomes "h:mm:ss AP".
        const qsizetype minutes = timeWithSeconds.indexOf(u"mm"_s);
        if (minutes >= 0)
            timeWithSeconds.insert(minutes + 2, u":ss"_s);
        else
            timeWithSeconds += u":ss"_s;
    }
    const QString withSeconds = locale.dateFormat(QLocale::ShortFormat) + u' ' + timeWithSeconds;

    QStringList shortNames, names;
    for (const QDateTime &date : dates)
        shortNames << locale.toString(date, QLocale::ShortFormat);
    // Every run sharing a short name gets the seconds, the first one too; a name that is already
    // unique stays short.
    for (qsizetype i = 0; i < dates.size(); ++i)
        names << (shortNames.count(shortNames[i]) > 1 ? locale.toString(dates[i], withSeconds)
                                                      : shortNames[i]);
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int count = ++seen[names[i]];
        // The first holder keeps the plain name and numbering starts with the second: two runs of
        // the same second become "10:05:01" and "10:05:01 (2)".
        if (count > 1)
            names[i] += u" ("_s + QString::number(count) + u')';
    }
    return names;
}

QString translatedDisturbedReason(const QString &reason)
{
    // Both patterns are anchored at both ends, so a line with any extra text is not half
    // translated but falls through to the end and is returned unchanged.
    static const QRegularExpression busy(
        u"^other programs used (\\d+) % of the (\\d+) CPUs? before measuring \\(bound (\\d+) %\\)$"_s);
    static const QRegularExpression spreadBy(
        u"^the (.+)'s (\\d+) repetitions spread by (\\d+) % \\(bound (\\d+) %\\)$"_s);
    const auto percent = [&](const QString &digits) { return digits + u" %"_s; };
    // This literal repeats OwnWorkReason; the two must be changed together, or the sentence shown
    // differs from the one kept.
    if (reason == ownWorkReason())
        return TranslateText(u"this program's own benchmark ran while the report measured"_s);
    if (const QRegularExpressionMatch m = busy.match(reason); m.hasMatch())
        return filled(
            TranslateText(u"other programs used %s of the %s CPUs before measuring (the bound is %s)"_s),
            {percent(m.captured(1)), m.captured(2), percent(m.captured(3))});
    // "the memory copy's 5 repetitions spread by 31 % (bound 25 %)" yields the name "memory copy",
    // then 5, 31 and 25. The percent sign is outside the captures and is added again with the
    // values.
    if (const QRegularExpressionMatch m = spreadBy.match(reason); m.hasMatch())
        return filled(
            TranslateText(u"the %s: its %s repetitions spread by %s (the bound is %s)"_s),
            {toolFigureName(m.captured(1)), m.captured(2), percent(m.captured(3)), percent(m.captured(4))});
    return reason;
}

QString ownWorkReason()
{
    // This text is also the key by which translatedDisturbedReason recognises the reason: a run
    // kept with an earlier wording would be shown in untranslated English.
    return QString::fromUtf16(OwnWorkReason);
}

void ProgressPlan::start(qint64 now)
{
    *this = ProgressPlan();
    m_start = now;
    m_at = now;
}

void ProgressPlan::step(double fraction, qint64 now)
{
    // A NaN would pass both the clamp and the comparison below, and then spoil every later
    // estimate.
    if (!std::isfinite(fraction))
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // A repeated or smaller fraction is ignored along with its time, so m_at remains the moment
    // the current fraction was first reached; moving it would stretch the planned length.
    if (fraction <= m_fraction)
        return;
    m_fraction = fraction;
    m_at = now;
}

double ProgressPlan::fractionAt(qint64 now)
{
    double estimate = m_fraction;
    if (m_fraction > 0 && m_fraction < 1) {
        // With the start at 0 and 0.25 reached at 5,000 ms, the whole run is planned at 20,000 ms,
        // so at 8,000 ms the estimate is 0.4.
        const double planned = double(m_at - m_start) / m_fraction;
        if (planned > 0)
            estimate = std::max(estimate, double(now - m_start) / planned);
        // The clock alone never finishes a run: the tool says when it is done.
        estimate = std::min(estimate, std::max(m_fraction, 0.99));
    }
    // A step can reveal a longer plan than assumed: if 0.3 arrives only at 9,000 ms after 0.4 was
    // shown, the bar waits at 0.4 until the new estimate overtakes it. Hence this method changes
    // the object.
    m_shown = std::max(m_shown, estimate);
    return m_shown;
}

std::optional<int> ProgressPlan::secondsLeftAt(qint64 now) const
{
    if (m_fraction <= 0 || m_fraction >= 1 || m_at <= m_start)
        return std::nullopt;
    const double planned = double(m_at - m_start) / m_fraction;
    const double left = planned - double(now - m_start);
    // Once the plan is overrun there is no honest number left, so none is given.
    if (left <= 0)
        return std::nullopt;
    // Rounded up, so that a last part of a second reads as 1 and not as 0.
    return int(std::ceil(left / 1000));
}

QColor seriesColour(int index, const QColor &background)
{
    // Hues that stay apart for readers who tell red from green poorly: blue, vermilion, bluish
    // green, reddish purple.
    static const QColor hues[] = {QColor(0x00, 0x72, 0xb2), QColor(0xd5, 0x5e, 0x00),
                                  QColor(0x00, 0x9e, 0x73), QColor(0xcc, 0x79, 0xa7)};
    // The hues repeat after four: index 4 has the same hue as index 0.
    QColor colour = hues[std::size_t(std::abs(index)) % std::size(hues)];
    // By WCAG's formula white and black both contrast at about 4.6 with a background of luminance
    // 0.18, so on either side of this limit the chosen direction has room to reach
    // GraphicContrast.
    const bool darkBackground = relativeLuminance(background) < 0.18;
    // Each step changes the brightness by a factor of 1.12, which keeps the colour near its hue;
    // the count ends the loop should the contrast never be reached, and plain white or black then
    // takes over.
    for (int i = 0; i < 40 && contrastRatio(colour, background) < GraphicContrast; ++i)
        colour = darkBackground ? colour.lighter(112) : colour.darker(112);
    if (contrastRatio(colour, background) < GraphicContrast)
        colour = darkBackground ? QColor(Qt::white) : QColor(Qt::black);
    return colour;
}
