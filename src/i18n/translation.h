// The translation dictionary: interface texts are written in English in the code and looked up in a
// plain-text language file that lies in the "Languages" folder beside the program.
//
// Language file ("German.lang.txt"): UTF-8, a byte-order mark at the start is skipped; lines end with
// CR LF, LF or CR. An entry is "{English text}translated text" with the "{" in the first column; the
// translation is everything after the first "}" of the line, unchanged. The first entry for a text
// wins, an entry with nothing after its "}" leaves the English text, every other line is ignored.
// The line "{INFO:Translated By}names, ..." lists the translators.
//
// Mapping file ("LanguageCodes.csv"): lines "1031,German.lang.txt" map the user's display-language id
// (a Windows language identifier) to a language file; it picks the language at start-up.
//
// How to mark a text for translation. The shipped-data test (tests/i18n/languagefiles_test.cpp) scans
// the sources for the texts handed to TranslateText and requires an entry for each in every language
// file, so pass the English text as a literal right in the call:
//
//     TranslateText(u"Restart Application?"_s)              // preferred (Qt::StringLiterals)
//     TranslateText(QStringLiteral("Restart Application?"))  // also recognised
//
// A text that reaches TranslateText through a variable is marked where it is written with QV_TR,
// which is just the literal as a QString:
//
//     const QString caption = QV_TR("About %s");
//     ... TranslateText(caption) ...
//
// A text with a placeholder is translated first and formatted afterwards, so translations keep the
// placeholders of their English text in the same order and kind.
//
// Threads: the state below is written only by LoadLanguage, once, on the interface thread while the
// main window is created and before any worker thread exists; afterwards it is only read, on the
// interface thread. Nothing writes it later, so no lock is taken.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Marks an English text that is translated later through a variable; see above.
#define QV_TR(text) QStringLiteral(text)

// The largest language or mapping file that is read, in bytes: 4 MiB, hundreds of times a real
// one. A larger file counts as one that cannot be read.
inline constexpr qsizetype LanguageFileSizeLimit = qsizetype(4) << 20;

// A file that exists but could not be read. Raised by LoadLanguage for an unreadable language file
// (after CurrentLanguage and LanguageFilePath have been set) and by readLanguageFile.
class FileReadError : public std::runtime_error
{
public:
    FileReadError(const QString &path, const QString &reason);
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// The program's data folder followed by the separator and "Languages", without a separator at the
// end.
// Set by every LoadLanguage call, whether the folder exists or not.
extern QString LanguageFolder;
// Names (without folder) of the language files found in LanguageFolder, in the order the file
// system lists them. Recreated, empty, by every LoadLanguage call.
extern QStringList LanguageFiles;
// The loaded file's name up to its first ".lang.txt" ("German"); empty when none was loaded or the
// name has no ".lang.txt".
extern QString CurrentLanguage;
// Full path of the loaded language file; empty when no language is loaded.
extern QString LanguageFilePath;
// The lines of the loaded language file, in file order; empty when none was loaded.
extern QStringList LanguageLines;

// The folder LoadLanguage looks in: the program's data folder (beside it, or the installed data
// folder; see programDataFolder) followed by "Languages".
QString languageFolderPath();

// Loads the language file `name` ("German.lang.txt") from LanguageFolder, or, when `name` is empty
// or only blanks, the one that LanguageCodes.csv maps the user's display language to. A missing
// folder, mapping or file leaves every text English and is not reported; so does a mapping file
// that cannot be read. Resets all the state above first. Throws FileReadError when the chosen
// language file exists but cannot be read: not a regular file (a pipe, which is never opened), an
// error while reading, or larger than LanguageFileSizeLimit.
void LoadLanguage(const QString &name);
// Appends to LanguageFiles the names of the entries of `folder` that match "*lang.txt" (hidden ones
// included, folders skipped), in the order the file system lists them.
void FindLanguageFiles(const QString &folder);
// The loaded language's translation of the English `text`, or `text` itself.
QString TranslateText(const QString &text);
// The text after the first "}" of the first line in `lines` that begins with "{" + key + "}", even
// when it is empty; `key` itself when no line matches.
QString TranslateFromLines(const QString &key, const QStringList &lines);

// Reads a language file into its lines, as LoadLanguage does. Throws FileReadError for the same
// reasons.
QStringList readLanguageFile(const QString &path);
// The lines of a language file's contents (UTF-8, a byte-order mark at the start skipped).
QStringList languageFileLines(QByteArrayView bytes);
// The lines of a mapping file's contents (a byte-order mark picks UTF-8 or UTF-16 in either byte
// order; without one, the system's 8-bit encoding).
QStringList mappingFileLines(QByteArrayView bytes);
// The language file that the mapping file's `lines` give for the display-language id `userLanguage`
// ("1031"): the name after the comma on the first line whose id it is, blanks trimmed; empty when
// no line has it.
QString mappedLanguageFile(const QStringList &lines, const QString &userLanguage);
