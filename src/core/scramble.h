// The two text transforms that belong to the stored settings: the digest that names the settings
// key, and the scrambling of the stored download address.
#pragma once

#include <QString>

// The MD5 digest of `text` as 32 upper-case hexadecimal digits. The text is taken one byte per
// character in ASCII (the program's title is plain ASCII); any other character counts as "?".
QString Md5Hex(const QString &text);

// Scrambles `text` (as UTF-8) into upper-case hexadecimal, two digits per byte; empty stays empty.
QString ScrambleText(const QString &text);

// Reverses ScrambleText. Accepts lower-case digits and ignores a final unpaired character; gives
// empty text when any pair is not two hexadecimal digits.
QString UnscrambleText(const QString &text);
