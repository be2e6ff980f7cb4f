/*
 * Draws a chart of curves with bands of spread, dashed marks and a legend, and keeps a text
 * description of it for accessibility. Points are filtered and sorted when they are handed in, and
 * paint() depends on that: it takes a curve's first and last point as its extent and looks spreads
 * up by the index of the point. The unit of the x axis doubles as a switch: while it is empty the
 * axis shows byte sizes on a logarithmic scale, otherwise plain numbers from zero. paint() gets
 * its painter, area and palette from the caller, and paintEvent passes the widget's own.
 */
#include "assessment/reportchart.h"

#include "assessment/reportquality.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The value axis's upper end and step: 1, 2 or 5 times a power of ten, about five steps.
std::pair<double, double> niceScale(double max)
{
    // The logarithm below needs a positive number, so an empty range gets the axis 0 to 1.
    if (max <= 0)
        return {1, 0.2};
    // For 730: a fifth is 146, the power of ten below it 100, and the first step not smaller than
    // 146 is 200. The axis then ends at the next multiple, 800. The factor 10 serves fifths above
    // 5 times the power, such as 700, which gets 1000.
    const double rough = max / 5;
    const double power = std::pow(10, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough)
            break;
    }
    return {std::ceil(max / step) * step, step};
}

QString valueText(double value)
{
    // Three significant digits would switch to exponent notation from 1000 on, so larger values
    // are written out as whole numbers.
    if (value >= 1000)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 3);
}

} // namespace

QString shortByteSize(double bytes)
{
    static const char16_t *const units[] = {u"B", u"KiB", u"MiB", u"GiB", u"TiB"};
    int unit = 0;
    // Stops at the last unit, so larger sizes stay in TiB. 1536 gives "1.5 KiB".
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return QString::number(bytes, 'g', 3) + u' ' + QString::fromUtf16(units[unit]);
}

ReportChart::ReportChart(QWidget *parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

// The title opens the description, and the unit follows each figure in it, so both texts mean that
// it must be built again.
void ReportChart::setTexts(const QString &title, const QString &unit)
{
    m_title = title;
    m_unit = unit;
    setAccessibleName(title);
    describe();
    update();
}

void ReportChart::setLogarithmic(bool logarithmic)
{
    m_logarithmic = logarithmic;
    update();
}

// An empty unit brings the logarithmic size axis back. kept() looks at the unit when points are
// handed in, so it must be set before points at x = 0, which are dropped otherwise.
void ReportChart::setLinearAxis(const QString &unit)
{
    m_xUnit = unit;
    update();
}

// Whether a point can be drawn. Zero and negative values have no logarithm; only a linear x axis
// has a place for 0. NaN fails the comparisons, infinity the finite tests.
bool ReportChart::kept(const QPointF &p) const
{
    return (p.x() > 0 || (!m_xUnit.isEmpty() && p.x() == 0)) && p.y() > 0 && std::isfinite(p.x()) &&
           std::isfinite(p.y());
}

void ReportChart::setSeries(const QList<Series> &series)
{
    m_series.clear();
    // Curves beyond MaxSeries are left out without notice.
    for (const Series &each : series.mid(0, MaxSeries)) {
        Series clean{each.name, {}, {}};
        // Spreads belong to points by index. When the counts differ, the curve is taken without
        // any spread, so none lands on the wrong point.
        const bool withSpreads = each.spreads.size() == each.points.size();
        // Each point travels with its spread through the filter and the sort, and the two lists
        // are split again afterwards, equal in length.
        QList<std::pair<QPointF, std::optional<double>>> points;
        for (qsizetype i = 0; i < each.points.size(); ++i) {
            const QPointF &p = each.points[i];
            if (kept(p))
                points.append({p, withSpreads ? each.spreads[i] : std::nullopt});
        }
        std::stable_sort(points.begin(), points.end(),
                         [](const auto &a, const auto &b) { return a.first.x() < b.first.x(); });
        for (const auto &[point, spread] : points) {
            clean.points << point;
            clean.spreads << spread;
        }
        m_series << clean;
    }
    describe();
    update();
}

// One curve without a name, which therefore gets no legend entry.
void ReportChart::setPoints(const QList<QPointF> &points)
{
    setSeries({Series{{}, points, {}}});
}

// Adds to the first curve, which is created when there is none, and keeps it sorted without a new
// sort.
void ReportChart::addPoint(const QPointF &point, std::optional<double> spread)
{
    if (!kept(point))
        return;
    if (m_series.isEmpty())
        m_series << Series{};
    Series &first = m_series.first();
    // upper_bound places the point behind those of equal x, as the stable sort in setSeries does.
    // Adding 8 to 4, 8, 16 inserts at index 2.
    const auto at = std::upper_bound(first.points.begin(), first.points.end(), point,
                                     [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    // Taken as a number before the insertion, which may move the list's storage and leave the
    // iterator invalid. The same index then serves the spreads.
    const qsizetype index = at - first.points.begin();
    first.points.insert(index, point);
    first.spreads.insert(index, spread);
    describe();
    update();
}

const QList<QPointF> &ReportChart::points() const
{
    // The function returns a reference, so the empty case needs a list that outlives the call.
    static const QList<QPointF> none;
    return m_series.isEmpty() ? none : m_series.first().points;
}

// The chart in words: the title, then each curve that has points, as in "32 KiB: 51.3 MB/s" with
// the unit set. Values below 100 get one decimal, larger ones none. Spreads and marks are not
// mentioned.
QString ReportChart::description() const
{
    const QLocale locale;
    QStringList parts{m_title};
    for (const Series &each : m_series) {
        QStringList figures;
        for (const QPointF &p : each.points)
            figures << (m_xUnit.isEmpty() ? shortByteSize(p.x())
                                          : locale.toString(p.x(), 'f', 0) + u' ' + m_xUnit) +
                           u": "_s + locale.toString(p.y(), 'f', p.y() < 100 ? 1 : 0) + u' ' + m_unit;
        if (figures.isEmpty())
            continue;
        parts << (each.name.isEmpty() ? QString() : each.name + u": "_s) + figures.join(u", "_s);
    }
    // Only the title is there, so no curve had a figure, and the text shown in place of the plot
    // is described instead.
    if (parts.size() == 1 && !m_emptyText.isEmpty())
        parts << m_emptyText;
    return parts.join(u". "_s) + u'.';
}

void ReportChart::describe()
{
    setAccessibleDescription(description());
}

void ReportChart::setEmptyText(const QString &text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    describe();
    update();
}

void ReportChart::setMarks(const QList<Mark> &marks)
{
    // The description does not include the marks, so a repaint is enough.
    m_marks = marks;
    update();
}

QSize ReportChart::sizeHint() const
{
    return {520, 300};
}

QSize ReportChart::minimumSizeHint() const
{
    return {320, 200};
}

void ReportChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), palette());
}

void ReportChart::paint(QPainter &painter, const QRectF &area, const QPalette &palette) const
{
    // Paired with a restore() on each way out, the early returns included, so the caller gets its
    // painter back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, palette.color(QPalette::Base));
    const QColor text = palette.color(QPalette::Text);
    QColor grid = text;
    grid.setAlphaF(0.15);
    const QColor background = palette.color(QPalette::Base);
    QColor markColour = palette.color(QPalette::Link);

    // Measured before the font turns bold for the title: the layout below follows the regular
    // font.
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height();
    const double pad = lineHeight * 0.6;

    // Title on top, the unit above the value axis.
    painter.setPen(text);
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRectF(area.left(), area.top() + pad / 2, area.width(), lineHeight), Qt::AlignHCenter,
                     m_title);
    painter.setFont(QFont(painter.font().family(), painter.font().pointSize()));

    bool empty = true;
    for (const Series &each : m_series)
        empty = empty && each.points.isEmpty();
    // Without an empty text, a chart that has no points still goes on and draws its bare axes over
    // default ranges.
    if (empty && !m_emptyText.isEmpty()) {
        painter.setPen(QPen(palette.color(QPalette::Mid), 1));
        painter.drawRect(area.adjusted(pad, pad + lineHeight * 1.6, -pad, -pad));
        painter.setPen(text);
        painter.drawText(area.adjusted(pad * 2, pad + lineHeight * 1.6, -pad * 2, -pad),
                         Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        painter.restore();
        return;
    }

    // The x range: from 4 KiB (or the smallest point) to the largest point or cache mark.
    double xMin = 4096, xMax = 64.0 * 1024 * 1024, largest = 0;
    bool any = false;
    for (const Series &each : m_series) {
        if (each.points.isEmpty())
            continue;
        xMin = std::min(xMin, each.points.front().x());
        // The first curve with points replaces the default of 64 MiB, and later ones can only
        // widen the range. The curves are sorted, so front() and back() are their extremes.
        xMax = any ? std::max(xMax, each.points.back().x()) : each.points.back().x();
        largest = std::max(largest, each.points.back().x());
        any = true;
    }
    // Twice the mark's size, so that its line stands clear of the right edge.
    for (const Mark &mark : m_marks)
        if (mark.bytes > 0)
            xMax = std::max(xMax, mark.bytes * 2);
    // Both ends move outwards to a power of two: a largest size of 24 MiB gives an axis up to 32
    // MiB.
    xMin = std::exp2(std::floor(std::log2(xMin)));
    xMax = std::exp2(std::ceil(std::log2(xMax)));
    // A single point at 4 KiB puts both ends at 4096, and xAt would divide by zero; the axis then
    // runs to 8 KiB.
    if (xMax <= xMin)
        xMax = xMin * 2;
    const bool linearX = !m_xUnit.isEmpty();
    double xStep = 0;
    if (linearX) {
        // The byte range from above does not apply here. A largest x of 16 gives a step of 5 and
        // an axis from 0 to 20.
        xMin = 0;
        std::tie(xMax, xStep) = niceScale(largest);
    }

    // The value range holds every curve with its band.
    double yMax = 0, yMin = 1e300;
    for (const Series &each : m_series)
        for (qsizetype i = 0; i < each.points.size(); ++i) {
            // The spread is the full width of the band in percent of the value, half of it on
            // either side: 200 with a spread of 10 spans 190 to 210.
            const double y = each.points[i].y(), half = y * each.spreads[i].value_or(0) / 200;
            yMax = std::max(yMax, y + half);
            // A spread of 200 or more would take the lower edge to zero or below, which has no
            // logarithm; a tenth of the value is the least that counts.
            yMin = std::min(yMin, std::max(y - half, y / 10));
        }
    double yLow = 0, yHigh = 1, yStep = 0.2;
    if (m_logarithmic) {
        // Whole decades around the values: 1.2 to 85 gives 1 to 100. Without points the axis runs
        // from 1 to 1000.
        yLow = !any ? 1 : std::pow(10, std::floor(std::log10(yMin)));
        yHigh = !any ? 1000 : std::pow(10, std::ceil(std::log10(yMax)));
        // Happens when all values are the same power of ten; one more decade keeps the division in
        // yAt away from zero.
        if (yHigh <= yLow)
            yHigh = yLow * 10;
    } else {
        std::tie(yHigh, yStep) = niceScale(yMax);
    }

    // The same margins for every chart, so that charts one above the other share their size axis;
    // above the plot a strip for the unit and the cache marks' labels.
    QRectF box(area.left() + metrics.horizontalAdvance(u"0000000"_s) + pad,
               area.top() + pad + lineHeight * 3.2, 0, 0);
    box.setRight(area.right() - metrics.horizontalAdvance(u"256 MiB"_s) / 2 - pad);
    // Below the size axis, a legend of two curves a line when there is more than one curve.
    qsizetype named = 0;
    for (const Series &each : m_series)
        named += each.name.isEmpty() ? 0 : 1;
    // Integer division that rounds up: three names take two lines.
    const double legendLines = double((named + 1) / 2);
    box.setBottom(area.bottom() - pad - lineHeight * (1.6 + legendLines * 1.15));
    // In a very small area the margins leave no room for a plot, and the box could even have a
    // negative size.
    if (box.width() < 10 || box.height() < 10) {
        painter.restore();
        return;
    }
    // Maps an x value to a pixel column. From 4 KiB to 64 KiB the exponents run from 12 to 16, so
    // 16 KiB (14) lies in the middle.
    const auto xAt = [&](double bytes) {
        if (linearX)
            return box.left() + box.width() * (bytes - xMin) / (xMax - xMin);
        return box.left() +
               box.width() * (std::log2(bytes) - std::log2(xMin)) / (std::log2(xMax) - std::log2(xMin));
    };
    // Maps a value to a pixel row, counted up from the bottom because y grows downwards on the
    // screen.
    const auto yAt = [&](double value) {
        const double share =
            m_logarithmic ? (std::log10(value) - std::log10(yLow)) / (std::log10(yHigh) - std::log10(yLow))
                          : (value - yLow) / (yHigh - yLow);
        return box.bottom() - box.height() * share;
    };

    painter.setPen(text);
    painter.drawText(QRectF(area.left() + pad / 2, box.top() - lineHeight * 1.8, box.width(), lineHeight),
                     Qt::AlignLeft, m_unit);

    // Value grid and labels.
    QList<double> yTicks;
    if (m_logarithmic) {
        // The small allowance keeps the topmost tick when rounding in the repeated multiplication
        // lands just above the end. The half step in the linear case does the same.
        for (double v = yLow; v <= yHigh * 1.0001; v *= 10)
            yTicks << v;
    } else {
        for (double v = yLow; v <= yHigh + yStep / 2; v += yStep)
            yTicks << v;
    }
    for (const double v : yTicks) {
        const double y = yAt(v);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
        painter.setPen(text);
        painter.drawText(
            QRectF(area.left(), y - lineHeight / 2, box.left() - area.left() - pad / 2, lineHeight),
            Qt::AlignRight | Qt::AlignVCenter, valueText(v));
    }

    // A linear axis: a line at each step, labelled, the last one with the unit.
    for (double x = xMin; linearX && x <= xMax + xStep / 2; x += xStep) {
        const double px = xAt(x);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(px, box.top()), QPointF(px, box.bottom()));
        painter.setPen(text);
        // True when another step would pass the loop's limit. This label is longer by the unit, so
        // it is aligned to the box's right edge and not centred on its line.
        const bool last = x + xStep > xMax + xStep / 2;
        const QString label = valueText(x) + (last ? u' ' + m_xUnit : QString());
        const double width = metrics.horizontalAdvance(label) + pad;
        painter.drawText(
            QRectF(last ? box.right() - width : px - width / 2, box.bottom() + pad / 3, width, lineHeight),
            last ? Qt::AlignRight : Qt::AlignHCenter, label);
    }
    // Size grid at every power of four, labelled.
    for (double x = xMin; !linearX && x <= xMax * 1.0001; x *= 2) {
        const double px = xAt(x);
        // An even exponent is a power of four: 4 KiB (2^12) gets a label, 8 KiB (2^13) only a
        // fainter line.
        const bool labelled = int(std::round(std::log2(x))) % 2 == 0;
        QColor tickColour = grid;
        if (!labelled)
            tickColour.setAlphaF(0.06);
        painter.setPen(QPen(tickColour, 1));
        painter.drawLine(QPointF(px, box.top()), QPointF(px, box.bottom()));
        if (labelled) {
            painter.setPen(text);
            painter.drawText(QRectF(px - 40, box.bottom() + pad / 3, 80, lineHeight), Qt::AlignHCenter,
                             shortByteSize(x));
        }
    }

    // The cache sizes.
    for (const Mark &mark : m_marks) {
        // xAt does not clamp, so a mark outside the range would be drawn beside the box.
        if (mark.bytes < xMin || mark.bytes > xMax)
            continue;
        const double px = xAt(mark.bytes);
        painter.setPen(QPen(markColour, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(px, box.top()), QPointF(px, box.bottom()));
        painter.setPen(markColour);
        painter.drawText(QRectF(px - 60, box.top() - lineHeight * 1.2, 120, lineHeight), Qt::AlignHCenter,
                         mark.label + u' ' + shortByteSize(mark.bytes));
    }

    painter.setPen(QPen(text, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);

    // Each curve over its band of spread, with a dot at each measured size.
    const double dot = std::max(2.0, lineHeight / 6);
    for (qsizetype n = 0; n < m_series.size(); ++n) {
        const Series &each = m_series[n];
        if (each.points.isEmpty())
            continue;
        const QColor line = seriesColour(int(n), background);
        // One closed outline: the upper edge from left to right, then the lower edge back from
        // right to left. A point without a spread has both edges on the curve.
        QPolygonF band;
        for (qsizetype i = 0; i < each.points.size(); ++i) {
            const QPointF &p = each.points[i];
            band << QPointF(xAt(p.x()), yAt(p.y() * (1 + each.spreads[i].value_or(0) / 200)));
        }
        for (qsizetype i = each.points.size() - 1; i >= 0; --i) {
            const QPointF &p = each.points[i];
            // Held at the bottom of the axis, since a wide spread can give zero or less, which the
            // logarithmic scale cannot place.
            band << QPointF(xAt(p.x()), yAt(std::max(p.y() * (1 - each.spreads[i].value_or(0) / 200), yLow)));
        }
        QColor fill = line;
        fill.setAlphaF(0.22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(band);

        QPainterPath path;
        path.moveTo(xAt(each.points.front().x()), yAt(each.points.front().y()));
        for (const QPointF &p : each.points)
            path.lineTo(xAt(p.x()), yAt(p.y()));
        // The second and later curves are dashed as well as coloured, for readers who do not tell
        // the colours apart.
        painter.setPen(QPen(line, 2, n == 0 ? Qt::SolidLine : Qt::PenStyle(Qt::SolidLine + n)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(line);
        for (const QPointF &p : each.points)
            painter.drawEllipse(QPointF(xAt(p.x()), yAt(p.y())), dot, dot);
    }

    // The legend: each curve's line, in its colour and dash, and its name.
    const double swatch = lineHeight * 1.8;
    const double column = box.width() / 2;
    // Counts only the named curves, so unnamed ones leave no gap. Entries fill two columns row by
    // row: the fourth (shown = 3) stands in the right column of the second row.
    qsizetype shown = 0;
    for (qsizetype n = 0; n < m_series.size(); ++n) {
        if (m_series[n].name.isEmpty())
            continue;
        const double x = box.left() + column * double(shown % 2);
        const double y = box.bottom() + lineHeight * (1.5 + 1.15 * double(shown / 2));
        const QColor line = seriesColour(int(n), background);
        // Must match the pen of the curve itself. Qt numbers its styles from SolidLine (1) to
        // DashDotDotLine (5), so the second curve is dashed, the third dotted, and five curves at
        // most have a style of their own.
        painter.setPen(QPen(line, 2, n == 0 ? Qt::SolidLine : Qt::PenStyle(Qt::SolidLine + n)));
        painter.drawLine(QPointF(x, y + lineHeight / 2), QPointF(x + swatch, y + lineHeight / 2));
        painter.setPen(text);
        painter.drawText(QRectF(x + swatch + pad / 2, y, column - swatch - pad, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_series[n].name, Qt::ElideRight, column - swatch - pad));
        ++shown;
    }
    painter.restore();
}
