// Showing a menu below a button, so that the click which closes the open menu does not open it
// again: the mouse press that closes a menu also reaches the button under it.
#pragma once

#include <cstdint>

class QMenu;
class QWidget;

// The last menu shown below a button and when it closed. One for the program: it outlasts the
// windows that use it.
struct MenuGuard
{
    static constexpr std::uint32_t GuardMs = 100;

    const QWidget *button = nullptr;
    const QMenu *menu = nullptr;
    std::uint32_t closedAt = 0; // the system's millisecond tick when that menu closed

    // Whether a click on `button` at tick `now` should show `menu`. A click on the button of the
    // menu that closed less than 100 ms before is the one that closed it: it shows nothing and
    // forgets the menu, so the next click shows it again. The tick may wrap between the two.
    bool mayShow(const QWidget *clicked, const QMenu *shown, std::uint32_t now);
    // Notes that `shown`, opened by `clicked`, has closed at tick `now`.
    void closed(const QWidget *clicked, const QMenu *shown, std::uint32_t now);
};

extern MenuGuard AboutMenuGuard;

// Shows `menu` with its top-left corner at the bottom-left corner of `button` and waits until it
// closes, unless AboutMenuGuard says the click closed it. Ticks come from the platform layer.
void ShowMenuBelowButton(QWidget *button, QMenu *menu);
