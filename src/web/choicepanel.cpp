/*
 * Draws and announces a panel with two states, but leaves changing the state to its owner. Space,
 * Enter or a screen reader's action ends in pressed(); the owner answers through setColor(),
 * setFontColor(), setRaised() and setChecked(), none of which calls another. The colours are kept
 * in the widget's palette and the bevel in the frame shadow, so painting reads them from there.
 */
#include "web/choicepanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

// The panel as a screen reader sees it: a check box with the caption as its name, which Space or
// the reader's own "press" toggles.
class AccessibleChoicePanel : public QAccessibleWidget
{
public:
    explicit AccessibleChoicePanel(ChoicePanel *panel) : QAccessibleWidget(panel, QAccessible::CheckBox) {}

    QString text(QAccessible::Text kind) const override
    {
        // An accessible name set on the widget wins over the caption.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return panel()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = panel()->isChecked();
        return state;
    }

    QStringList actionNames() const override { return {toggleAction()}; }

    void doAction(const QString &name) override
    {
        // Only the signal is sent; the reported state changes once a receiver calls setChecked().
        if (name == toggleAction() || name == pressAction())
            emit panel()->pressed();
    }

private:
    ChoicePanel *panel() const { return static_cast<ChoicePanel *>(widget()); }
};

QAccessibleInterface *choicePanelAccessible(const QString &className, QObject *object)
{
    // The class name is what makes the cast valid. Null lets Qt go on to other factories.
    if (className == QLatin1String("ChoicePanel") && object && object->isWidgetType())
        return new AccessibleChoicePanel(static_cast<ChoicePanel *>(object));
    return nullptr;
}

} // namespace

ChoicePanel::ChoicePanel(QWidget *parent) : QFrame(parent)
{
    // Runs with the first panel only, so the factory is in place before a panel can be queried.
    static const bool registered = [] {
        QAccessible::installFactory(choicePanelAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setFocusPolicy(Qt::StrongFocus);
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
    // color() reads the group in use at the time, so all three must agree; otherwise the colour,
    // and TFeedbackForm::isChosen() with it, would change when the window becomes inactive.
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
    // Starting from the current palette keeps the background, so the two colour setters work in
    // either order.
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::WindowText, color);
    setPalette(colours);
}

void ChoicePanel::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    QAccessible::State changed;
    // This bit names the state that changed, not its new value, so it is set when unchecking too.
    // The reader fetches the value through state(), which is why m_checked is assigned first.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ChoicePanel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Enter on the number pad carries KeypadModifier, which is masked out; Ctrl+Enter or
    // Shift+Space is not a press and goes to the base class.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        emit pressed();
        return;
    }
    QFrame::keyPressEvent(event);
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
    // The base class paints with its own painter, so it must finish before the one below opens.
    QFrame::paintEvent(event);
    // The caption is drawn here rather than by the style, so its colour is exactly the panel's.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(fontColor());
    const QRect area = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    // With contents from 0 to 199 and m_captionLeft 60, room is 140. A caption 100 wide would
    // centre at 50 and is moved to 60; one 60 wide stays centred at 70.
    const int room = area.right() + 1 - std::max(area.left(), m_captionLeft);
    const QString caption = metrics.elidedText(m_text, Qt::ElideRight, room);
    const int width = metrics.horizontalAdvance(caption);
    const int left = std::max(area.left() + (area.width() - width) / 2, m_captionLeft);
    painter.drawText(QRect(left, area.top(), width, area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, caption);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Set after initFrom(), which puts the whole widget's rectangle here.
        focus.rect = area.adjusted(2, 2, -2, -2);
        focus.backgroundColor = color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
