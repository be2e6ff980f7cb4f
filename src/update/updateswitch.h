// Whether this build checks for updates at all. A distribution that delivers updates itself builds
// with the CMake option QUORVANE_UPDATE_CHECK=OFF: the program then contacts nobody at start and
// has no "Update Notifications" item.
#pragma once

// The build's choice. It is the one function of a library of its own (quorvane_updateswitch), so
// that a test can link the other answer without building the program twice.
bool updateCheckBuiltIn();
