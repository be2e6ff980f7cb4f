// The Tahoma face the windows are laid out for.
#pragma once

#include <QFont>

// Registers the Tahoma faces shipped with the system (Debian's fonts-wine) with the toolkit, so
// that layouts measured in Tahoma pixels fit. Without them the toolkit picks a similar face.
void loadApplicationFonts();

// Tahoma with a character height of `pixels` pixels.
QFont tahoma(int pixels);
