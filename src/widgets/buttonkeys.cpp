/*
 * Turns key presses on buttons into clicks or opened drop-downs. addButtonKeys installs one shared
 * event filter on the buttons it finds under a window. The filter asks buttonKeyFor what a key
 * means, given whether the button has a menu, and acts on the answer; other keys go on to the
 * button as usual.
 */
#include "widgets/buttonkeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QToolButton>
#include <QWidget>

namespace {

QMenu *dropDownOf(const QObject *button)
{
    const auto *tool = qobject_cast<const QToolButton *>(button);
    return tool ? tool->menu() : nullptr;
}

class ButtonKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        switch (buttonKeyFor(*static_cast<QKeyEvent *>(event), dropDownOf(button) != nullptr)) {
        case ButtonKey::Press:
            button->animateClick();
            return true;
        case ButtonKey::OpenMenu:
            // The cast holds because OpenMenu needs hasMenu, and dropDownOf finds a menu only on a
            // QToolButton.
            static_cast<QToolButton *>(button)->showMenu();
            return true;
        case ButtonKey::None:
            break;
        }
        return false;
    }
};

} // namespace

ButtonKey buttonKeyFor(const QKeyEvent &event, bool hasMenu)
{
    // Enter on the number pad arrives with KeypadModifier set; left in, it would fail the
    // comparison with NoModifier.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier)
        return ButtonKey::Press;
    if (!hasMenu)
        return ButtonKey::None;
    const bool opens = (key == Qt::Key_Down && modifiers == Qt::AltModifier) ||
                       (key == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                       (key == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                       (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    return opens ? ButtonKey::OpenMenu : ButtonKey::None;
}

void addButtonKeys(QWidget *window)
{
    // The window is the filter's parent and deletes it, so nothing else has to keep the pointer.
    auto *filter = new ButtonKeyFilter(window);
    const QList<QAbstractButton *> buttons = window->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons)
        button->installEventFilter(filter);
}
