/*
 * Opens a menu below its button and remembers when it closed, so that the closing click does not
 * reopen it.
 */
#include "about/menuguard.h"

#include "platform/platform.h"

#include <QMenu>
#include <QWidget>

MenuGuard AboutMenuGuard;

bool MenuGuard::mayShow(const QWidget *clicked, const QMenu *shown, std::uint32_t now)
{
    // Unsigned subtraction survives the wrap: closed at 0xFFFFFFF0 and clicked at 0x20 gives 0x30,
    // 48 ms.
    if (clicked == button && shown == menu && std::uint32_t(now - closedAt) < GuardMs) {
        button = nullptr;
        menu = nullptr;
        return false;
    }
    return true;
}

void MenuGuard::closed(const QWidget *clicked, const QMenu *shown, std::uint32_t now)
{
    button = clicked;
    menu = shown;
    closedAt = now;
}

void ShowMenuBelowButton(QWidget *button, QMenu *menu)
{
    if (!AboutMenuGuard.mayShow(button, menu, platform::current().tickCount()))
        return;
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    // exec() returns once the menu has closed, so the tick is read afresh here.
    AboutMenuGuard.closed(button, menu, platform::current().tickCount());
}
