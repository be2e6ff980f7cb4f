#include "assessment/reportchart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The value axis's upper end and step: 1, 2 or 5 times a power of ten, about five steps.
std::pair<double, double> niceScale(double max)
{
    if (max <= 0)
        return {1, 0.2};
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
    if (value >= 1000)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 3);
}

} // namespace

QString shortByteSize(double bytes)
{
    static const char16_t *const units[] = {u"B", u"KiB", u"MiB", u"GiB", u"TiB"};
    int unit = 0;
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

void ReportChart::setTexts(const QString &title, const QString &unit)
{
    m_title = title;
    m_unit = unit;
    setAccessibleName(title);
    update();
}

void ReportChart::setLogarithmic(bool logarithmic)
{
    m_logarithmic = logarithmic;
    update();
}

void ReportChart::setLinearAxis(const QString &unit)
{
    m_xUnit = unit;
    update();
}

void ReportChart::setPoints(const QList<QPointF> &points)
{
    m_points.clear();
    for (const QPointF &p : points)
        if ((p.x() > 0 || (!m_xUnit.isEmpty() && p.x() == 0)) && p.y() > 0 && std::isfinite(p.x()) &&
            std::isfinite(p.y()))
            m_points << p;
    std::sort(m_points.begin(), m_points.end(),
              [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    update();
}

void ReportChart::setMarks(const QList<Mark> &marks)
{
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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(area, palette.color(QPalette::Base));
    const QColor text = palette.color(QPalette::Text);
    QColor grid = text;
    grid.setAlphaF(0.15);
    QColor markColour = palette.color(QPalette::Link);
    const QColor line = palette.color(QPalette::Highlight);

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

    // The x range: from 4 KiB (or the smallest point) to the largest point or cache mark.
    double xMin = 4096, xMax = 64.0 * 1024 * 1024;
    if (!m_points.isEmpty()) {
        xMin = std::min(xMin, m_points.front().x());
        xMax = m_points.back().x();
    }
    for (const Mark &mark : m_marks)
        if (mark.bytes > 0)
            xMax = std::max(xMax, mark.bytes * 2);
    xMin = std::exp2(std::floor(std::log2(xMin)));
    xMax = std::exp2(std::ceil(std::log2(xMax)));
    if (xMax <= xMin)
        xMax = xMin * 2;
    const bool linearX = !m_xUnit.isEmpty();
    double xStep = 0;
    if (linearX) {
        xMin = 0;
        std::tie(xMax, xStep) = niceScale(m_points.isEmpty() ? 0 : m_points.back().x());
    }

    double yMax = 0, yMin = 1e300;
    for (const QPointF &p : m_points) {
        yMax = std::max(yMax, p.y());
        yMin = std::min(yMin, p.y());
    }
    double yLow = 0, yHigh = 1, yStep = 0.2;
    if (m_logarithmic) {
        yLow = m_points.isEmpty() ? 1 : std::pow(10, std::floor(std::log10(yMin)));
        yHigh = m_points.isEmpty() ? 1000 : std::pow(10, std::ceil(std::log10(yMax)));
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
    box.setBottom(area.bottom() - pad - lineHeight * 1.6);
    if (box.width() < 10 || box.height() < 10) {
        painter.restore();
        return;
    }
    const auto xAt = [&](double bytes) {
        if (linearX)
            return box.left() + box.width() * (bytes - xMin) / (xMax - xMin);
        return box.left() +
               box.width() * (std::log2(bytes) - std::log2(xMin)) / (std::log2(xMax) - std::log2(xMin));
    };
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

    // The curve, with a dot at each measured size.
    if (!m_points.isEmpty()) {
        QPainterPath path;
        path.moveTo(xAt(m_points.front().x()), yAt(m_points.front().y()));
        for (const QPointF &p : m_points)
            path.lineTo(xAt(p.x()), yAt(p.y()));
        painter.setPen(QPen(line, 2));
        painter.drawPath(path);
        painter.setBrush(line);
        const double dot = std::max(2.0, lineHeight / 6);
        for (const QPointF &p : m_points)
            painter.drawEllipse(QPointF(xAt(p.x()), yAt(p.y())), dot, dot);
    }
    painter.restore();
}
