// A line chart of one figure against the working-set size, the size on a logarithmic axis, with
// the cache sizes marked as vertical lines so that one sees where each level ends; or against
// another figure on a linear axis from zero (the latency under load against the bandwidth the
// other threads read). It draws up to four curves (runs of one machine or of several) with a
// legend, each with a band of its measurements' spread. Its colours come from the palette, the
// curves' chosen for contrast against the plot, so it reads in a light and a dark one; it paints
// the same onto a screen, a picture or an SVG file. A screen reader gets its figures as the
// chart's description.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

class ReportChart : public QWidget
{
    Q_OBJECT

public:
    struct Mark
    {
        QString label; // "L1"
        double bytes = 0;
    };

    // One curve: its points of (size in bytes, value) and, where known, each point's spread in
    // percent of its value.
    struct Series
    {
        QString name; // empty for the one curve of a report
        QList<QPointF> points;
        QList<std::optional<double>> spreads; // as many as points, or none
    };
    static constexpr int MaxSeries = 4;

    explicit ReportChart(QWidget *parent = nullptr);

    // The texts are given already translated.
    void setTexts(const QString &title, const QString &unit);
    // A logarithmic value axis (for latency, which spans two decades); else linear from zero.
    void setLogarithmic(bool logarithmic);
    // A linear axis from zero of values in `unit` in place of the sizes ("" again: the sizes).
    void setLinearAxis(const QString &unit);
    // The curves, the first MaxSeries of them; points with a size or value at or below zero (on a
    // linear axis, below zero), or not finite, are left out.
    void setSeries(const QList<Series> &series);
    // One curve without a name.
    void setPoints(const QList<QPointF> &points);
    // One point more on the first curve, in its place by size: what a running report adds.
    void addPoint(const QPointF &point, std::optional<double> spread = std::nullopt);
    void setMarks(const QList<Mark> &marks);
    // What the chart says in place of its axes while it has no point ("" for empty axes, as while
    // a report runs): a report that did not measure its curve says so rather than show a blank grid.
    void setEmptyText(const QString &text);
    // The first curve's points, by size.
    const QList<QPointF> &points() const;
    const QList<Series> &series() const { return m_series; }
    // The chart in words: its title, then each curve's name and its figures by size.
    QString description() const;

    // Paints the chart into `area` of `painter` with the colours of `palette`.
    void paint(QPainter &painter, const QRectF &area, const QPalette &palette) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_unit;
    bool m_logarithmic = false;
    QString m_xUnit; // not empty: a linear axis of these values
    QString m_emptyText;
    void describe();
    bool kept(const QPointF &point) const;

    QList<Series> m_series;
    QList<Mark> m_marks;
};

// A size in bytes as a short axis label: "4 KiB", "1 MiB", "32 GiB".
QString shortByteSize(double bytes);
