// A line chart of one figure against the working-set size, the size on a logarithmic axis, with
// the cache sizes marked as vertical lines so that one sees where each level ends; or against
// another figure on a linear axis from zero (the latency under load against the bandwidth the
// other threads read). Its colours come
// from the palette, so it reads in a light and a dark one; it paints the same onto a screen, a
// picture or an SVG file.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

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

    explicit ReportChart(QWidget *parent = nullptr);

    // The texts are given already translated.
    void setTexts(const QString &title, const QString &unit);
    // A logarithmic value axis (for latency, which spans two decades); else linear from zero.
    void setLogarithmic(bool logarithmic);
    // A linear axis from zero of values in `unit` in place of the sizes ("" again: the sizes).
    void setLinearAxis(const QString &unit);
    // Points of (size in bytes, value); points with a size or value at or below zero are left out
    // (on a linear axis, points below zero).
    void setPoints(const QList<QPointF> &points);
    void setMarks(const QList<Mark> &marks);
    const QList<QPointF> &points() const { return m_points; }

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
    QList<QPointF> m_points;
    QList<Mark> m_marks;
};

// A size in bytes as a short axis label: "4 KiB", "1 MiB", "32 GiB".
QString shortByteSize(double bytes);
