// A control of the language window that Qt lacks as such: a sorted combo box whose items the
// window draws itself.
#pragma once

#include <QComboBox>

#include <functional>

// A drop-down list without typing whose items, in the list and in the box, are drawn by the
// owner. Before the owner draws an item the box fills its rectangle and sets the painter's pen and
// font: highlight colours for the selected item, the base colours otherwise.
class OwnerDrawComboBox : public QComboBox
{
    Q_OBJECT

public:
    using DrawItem = std::function<void(QPainter &painter, int index, const QRect &rect)>;

    explicit OwnerDrawComboBox(QWidget *parent = nullptr);

    void setDrawItem(DrawItem draw) { m_draw = std::move(draw); }
    // Every item is this many pixels high.
    void setItemHeight(int height);
    int itemHeight() const { return m_itemHeight; }
    // Inserts `text` where it belongs in alphabetical order, letter case ignored (after equal
    // items); returns its index.
    int addSorted(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class OwnerDrawDelegate;
    void drawPrepared(QPainter &painter, int index, const QRect &rect, bool selected) const;

    DrawItem m_draw;
    int m_itemHeight = 18;
};
