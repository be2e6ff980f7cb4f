#include "web/choicepanel.h"

#include <QPainter>

#include <algorithm>

ChoicePanel::ChoicePanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    // The background is filled from the panel's own palette before the style draws anything.
    setAutoFillBackground(true);
}

void ChoicePanel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QColor ChoicePanel::color() const
{
    return palette().color(QPalette::Window);
}

void ChoicePanel::setColor(const QColor &color)
{
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Window, color);
    setPalette(colours);
}

QColor ChoicePanel::fontColor() const
{
    return palette().color(QPalette::WindowText);
}

void ChoicePanel::setFontColor(const QColor &color)
{
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::WindowText, color);
    setPalette(colours);
}

void ChoicePanel::setRaised(bool raised)
{
    setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

void ChoicePanel::setCaptionLeft(int x)
{
    m_captionLeft = x;
    update();
}

void ChoicePanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    // The caption is drawn here rather than by the style, so its colour is exactly the panel's.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(fontColor());
    const QRect area = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    const int room = area.right() + 1 - std::max(area.left(), m_captionLeft);
    const QString caption = metrics.elidedText(m_text, Qt::ElideRight, room);
    const int width = metrics.horizontalAdvance(caption);
    const int left = std::max(area.left() + (area.width() - width) / 2, m_captionLeft);
    painter.drawText(QRect(left, area.top(), width, area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, caption);
}
