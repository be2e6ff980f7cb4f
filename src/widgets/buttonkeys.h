// The keys users expect of buttons, whatever kind of button the window uses: Enter presses a
// focused button as Space does, and a button with a drop-down (a split button) opens it with
// Alt+Down, F4, the Menu key or Shift+F10, from where the arrows and Enter choose an item.
#pragma once

class QKeyEvent;
class QWidget;

enum class ButtonKey { None, Press, OpenMenu };

// What `event` asks of a focused button; `hasMenu` tells whether the button has a drop-down.
ButtonKey buttonKeyFor(const QKeyEvent &event, bool hasMenu);

// Gives every button among the descendants of `window` (those it has now) the keys above.
void addButtonKeys(QWidget *window);
