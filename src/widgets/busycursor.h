// The program's busy cursor, the one way every window shows that it is working.
#pragma once

#include <Qt>

// Shows the busy cursor over every window of the program while it lives, however the scope is
// left.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The cursor of the whole program, as one value: setting it replaces the one before. For work that
// outlasts the handler that starts it (a worker thread), ended by resetScreenCursor().
void setScreenCursor(Qt::CursorShape shape);
// Gives the program back its normal cursor, whatever was set before.
void resetScreenCursor();
