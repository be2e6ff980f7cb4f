// The language the user chose in the language window, kept for the next start.
//
// Without it the restart would be useless: start-up chooses the language from the user's display
// language, so the new instance would show the old language again. The choice is kept as the
// value "Language" in the "Settings" section of the settings store, and start-up hands it to
// LoadLanguage, which then skips the automatic choice.
#pragma once

#include <QString>
#include <QStringView>

class SettingsStore;

// The name of the value that holds the chosen language file.
inline constexpr QStringView LanguageSetting = u"Language";

// Keeps `fileName` ("German.lang.txt") as the language of the next start.
void keepLanguageChoice(SettingsStore &store, const QString &fileName);

// The kept language file name when it is one that start-up may load from `languageFolder`: a
// plain file name that ends in "lang.txt" and names a file there, or the built-in English (so that
// a user who chose English keeps it even where the display language maps to another file). Any
// other kept value (a language file removed since, a path) gives an empty text: the automatic
// choice.
QString keptLanguageChoice(const SettingsStore &store, const QString &languageFolder);

// The name start-up hands to LoadLanguage for the program titled `appTitle`: the kept choice, or
// an empty text for the automatic choice.
QString startupLanguageFile(const QString &appTitle);
