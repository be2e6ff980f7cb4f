// Ending the program in order when the system asks it to (a session manager, `kill`, Ctrl+C).
#pragma once

class QWidget;

// From now on a termination request closes `window` and ends the event loop with exit code 0, as
// the "Exit" command does. Returns false where the system has no such requests to watch.
bool closeOnTerminationRequest(QWidget *window);
