/*
 * Routes two kinds of painting into one function: the delegate calls it for each row of the open
 * list, and paintEvent for the current item in the closed box. That function prepares background,
 * pen and font, then hands over to the owner's callback. The item height set on the box governs
 * the rows, the size hints and the closed field alike.
 */
#include "i18n/languagewidgets.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

// Draws the items of the drop-down list through the box's owner.
class OwnerDrawDelegate : public QStyledItemDelegate
{
public:
    // The box is also the delegate's parent, so the delegate is deleted with it and m_box does not
    // dangle.
    explicit OwnerDrawDelegate(OwnerDrawComboBox *box) : QStyledItemDelegate(box), m_box(box) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses one painter for many rows; without save and restore the pen and font set
        // here would leak into what it draws next.
        painter->save();
        m_box->drawPrepared(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The extra 16 pixels leave room for a picture beside the text; the height comes from the
        // box, not from the style.
        return {QStyledItemDelegate::sizeHint(option, index).width() + 16, m_box->itemHeight()};
    }

private:
    OwnerDrawComboBox *m_box;
};

OwnerDrawComboBox::OwnerDrawComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setItemDelegate(new OwnerDrawDelegate(this));
}

void OwnerDrawComboBox::setItemHeight(int height)
{
    m_itemHeight = height;
    // Both size hints depend on the height, so the layout has to ask for them again.
    updateGeometry();
}

int OwnerDrawComboBox::addSorted(const QString &text)
{
    int position = 0;
    // Relies on the items being sorted already, as the scan stops at the first greater one:
    // "French" added to "English", "German" stops at 1.
    while (position < count() && QString::compare(itemText(position), text, Qt::CaseInsensitive) <= 0)
        ++position;
    insertItem(position, text);
    return position;
}

QSize OwnerDrawComboBox::sizeHint() const
{
    return {QComboBox::sizeHint().width(), m_itemHeight + 6};
}

QSize OwnerDrawComboBox::minimumSizeHint() const
{
    return {QComboBox::minimumSizeHint().width(), m_itemHeight + 6};
}

void OwnerDrawComboBox::drawPrepared(QPainter &painter, int index, const QRect &rect, bool selected) const
{
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
    painter.fillRect(rect, palette().brush(group, selected ? QPalette::Highlight : QPalette::Base));
    painter.setPen(palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter.setFont(font());
    // Without a callback the item is just its filled background.
    if (m_draw)
        m_draw(painter, index, rect);
}

void OwnerDrawComboBox::paintEvent(QPaintEvent *)
{
    // The frame and the arrow as the style draws them, then the selected item in the field, drawn
    // by the owner; highlighted while the box has the focus.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are emptied so that the style cannot paint its own copy under the owner's
    // drawing.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QRect item = field;
    // The item is centred and never taller than the field: 18 in a field of 22 starts 2 pixels
    // down, and in a field of 14 it shrinks to 14.
    item.setHeight(qMin(field.height(), m_itemHeight));
    item.moveTop(field.top() + (field.height() - item.height()) / 2);
    // Keeps a long text from running over the arrow and the frame.
    painter.setClipRect(field);
    drawPrepared(painter, currentIndex(), item, hasFocus());
}
