// Small steps that every window of the program takes.
#pragma once

#include <functional>

class QIcon;
class QScreen;
class QString;
class QWidget;

// Registers the program's pictures, compiled into the static library whose resource initialiser
// the linker would otherwise drop. Safe to call from every window; the work is done once.
void initResources();

// The icon of `picture` (resources/icons/<picture>.svg) as drawn at build time at the sizes a screen
// may ask for (src/widgets/CMakeLists.txt), read at its first use: shown without Qt's SVG icon
// plugin. Other sizes, and every size where the build draws none (Windows), come from the SVG.
// Null for a picture that is neither drawn nor among the SVGs.
QIcon drawnIcon(const QString &picture);

// The program's icon for its windows' title bars and the task bar: quorvane.svg drawn at the sizes
// the X11 window system asks a scalable icon for, so that a window shows without drawing an SVG.
QIcon programIcon();

// The program's main window (the top-level QMainWindow), or null while there is none.
QWidget *programMainWindow();

// Centres `window` on its screen when it is shown for the first time, before it appears; `then`, when
// given, runs once right after (the window has its native handle then).
void centreOnFirstShow(QWidget *window, std::function<void()> then = {});

// Moves `window` so that its frame is centred in the available area of `screen` (the primary screen
// when null).
void centreOnScreen(QWidget *window, const QScreen *screen = nullptr);

// Whether the program may place its own windows. A Wayland client cannot: the compositor places
// every window, and a window's position there is neither set nor known.
bool windowsPlacedByProgram();
