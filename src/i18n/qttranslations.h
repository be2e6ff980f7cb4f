// Qt's own texts (the buttons, labels and messages of its file dialogs) in the language the rest of
// the program speaks: Qt's translation files for that language, where the system has them (Debian
// ships them in qt6-translations-l10n; a Windows installation beside Qt's libraries).
//
// Threads: called on the interface thread only, like LoadLanguage.
#pragma once

#include <QString>

// The locale name of Qt's translation files for one of the program's language files, by the file's
// name without ".lang.txt" ("German" gives "de", "PortugueseBrazil" "pt_BR"); empty for English
// and for a language this program does not know.
QString qtTranslationName(const QString &language);

// Installs Qt's translations ("qtbase_de.qm" and the others of the language) for `language` (as
// CurrentLanguage names it) in the application, in place of any installed before; English, an
// unknown language or missing files leave Qt's texts English. True when a translation was loaded.
bool loadQtTranslations(const QString &language);
