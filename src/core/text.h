// Small text helpers that the language files and the web service's replies share.
#pragma once

#include <QString>

// Removes spaces and control characters (every code up to 32) at both ends, as the language files'
// readers do; QString::trimmed() removes other characters.
QString trimBlanks(const QString &text);
