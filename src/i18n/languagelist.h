// What the language window shows, computed without the window: the display name of a language
// file, its flag, its translators, and the address of the translation page.
#pragma once

#include <QString>
#include <QStringList>

// The language every text is written in; it needs no file of its own.
inline constexpr QStringView BuiltInLanguage = u"English";
// The translators named for the built-in language.
inline constexpr QStringView BuiltInTranslators = u"Drellin";
// The key of the line that names a language file's translators.
inline constexpr QStringView TranslatorsKey = u"INFO:Translated By";

// The name a language file is listed under: its name up to, and not including, its first
// ".lang.txt"; empty when the name has none ("Frenchlang.txt").
QString languageDisplayName(const QString &fileName);

// The pictures of the window's image list, by index: 38 names, flags first.
QStringList imageListNames();
// The resource path of picture `index` of the image list; empty for an index outside the list.
QString imageListPicture(int index);
// The image-list index of the flag for a display name, compared exactly (letter case included);
// 0, the flag of a language without one of its own, for any other name.
int flagIndex(const QString &displayName);

// The translators text of a language: "Drellin" for the built-in English, otherwise the value of
// the "INFO:Translated By" line of its file in `languageFolder`, read anew (the key itself when the
// file has no such line, an empty text when the file cannot be read).
QString readTranslators(const QString &languageFolder, const QString &displayName);
// The comma-separated names of a translators text, one entry each, in order, with spaces and
// control characters trimmed from both ends.
QStringList translatorLines(const QString &translators);

// "https://" + host + "/translation/": the page on which users help translate the program.
QString translationPageAddress(const QString &host);
