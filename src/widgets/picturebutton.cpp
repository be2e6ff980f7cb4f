/*
 * Paints a push button with its picture at the left margin and its caption centred in the room
 * that remains. paintEvent lets the style draw an empty button, then places both parts by
 * pictureRect and captionRect, which share m_margin.
 */
#include "widgets/picturebutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Between the picture and the caption's room.
constexpr int Spacing = 4;

} // namespace

PictureButton::PictureButton(QWidget *parent) : QPushButton(parent) {}

void PictureButton::setMargin(int margin)
{
    m_margin = margin;
    update();
}

QRect PictureButton::pictureRect() const
{
    const QSize size = icon().isNull() ? QSize(0, 0) : iconSize();
    return QRect(QPoint(m_margin, (height() - size.height()) / 2), size);
}

QRect PictureButton::captionRect() const
{
    // right() is the last pixel inside the picture, hence the + 1: with margin 4 and a 16-pixel
    // icon it is 19, so the caption starts at 24.
    const int left = icon().isNull() ? m_margin : pictureRect().right() + 1 + Spacing;
    return QRect(left, 0, width() - m_margin - left, height());
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the button itself, its focus frame included; picture and caption are ours.
    option.text.clear();
    // Left set, the icon would be drawn by the style as well.
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const bool enabled = isEnabled();
    if (!icon().isNull()) {
        const QRect picture = pictureRect();
        const QPixmap pixmap =
            icon().pixmap(picture.size(), devicePixelRatio(), enabled ? QIcon::Normal : QIcon::Disabled);
        painter.drawPixmap(picture, pixmap);
    }
    QRect caption = captionRect();
    // Only the caption shifts while the button is down or checked; the picture stays put.
    if (isDown() || isChecked())
        caption.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                          style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    painter.drawItemText(caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), enabled, text(),
                         QPalette::ButtonText);
}
