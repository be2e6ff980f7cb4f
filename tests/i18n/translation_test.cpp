// The translation dictionary: loading a language file, choosing it through the mapping file, and the
// lookup. Each case lays out a program folder with its "Languages" folder in a temporary directory
// and points the platform double's program path into it.
#include "i18n/qttranslations.h"
#include "i18n/translation.h"
#include "support/fakeplatform.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A file that exists as a regular file but can never be read, even by root (for whom file modes
// do not stop reads): the kernel's view of the reading process's own memory, whose first page is
// never mapped, so the first read fails with an I/O error.
const QString unreadableTarget = u"/proc/self/mem"_s;

// Probes the target before a test relies on it. True means the open succeeded and the read then
// failed, which is the case the tests need. Where the open itself fails the answer is false, and
// the callers skip their row.
bool unreadableTargetWorks()
{
    QFile file(unreadableTarget);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The bytes are thrown away. readAll has no failure result of its own, so only the error state
    // checked next tells a failed read from an empty file.
    file.readAll();
    return file.error() != QFileDevice::NoError;
}

// One program folder per test row. The directory and what was written into it vanish with the
// object, but whatever LoadLanguage stored in its globals outlives it, so a row must load again
// before it checks them.
class ProgramFolder
{
public:
    // No program file is created at this path. Only its folder matters, because the tests expect
    // LanguageFolder to be "Languages" beside it.
    ProgramFolder() { fake.program = (dir.path() + u"/quorvane"_s).toStdString(); }

    // Only builds the path. The folder exists after makeLanguages, and noLanguagesFolder depends
    // on it not being there before.
    QString languages() const { return dir.path() + u"/Languages"_s; }
    QString inLanguages(const QString &name) const { return languages() + u'/' + name; }
    bool makeLanguages() const { return QDir().mkpath(languages()); }
    // Needs makeLanguages first, since opening a file does not create its folder. An existing file
    // is replaced. The QFile closes on return, so the content is flushed before a later
    // LoadLanguage reads it.
    bool write(const QString &name, const QByteArray &content) const
    {
        QFile file(inLanguages(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    // Makes a symbolic link, so the name appears in the folder while reads go to the target. It
    // fails if the name is already taken, so a test must not write that file first.
    bool linkUnreadable(const QString &name) const
    {
        return QFile::link(unreadableTarget, inLanguages(name));
    }

    QTemporaryDir dir;
    FakePlatform fake;
};

QByteArray utf8Bom(const QString &text)
{
    return "\xEF\xBB\xBF" + text.toUtf8();
}

// Meant for the two UTF-16 byte orders only: anything but Utf16LE gets the big-endian mark. The
// encoder writes no mark by default, so it is put in front by hand. For "1", little endian gives
// FF FE 31 00 and big endian FE FF 00 31.
QByteArray utf16Bom(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    const QByteArray bom = encoding == QStringConverter::Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
    return bom + QByteArray(encoder.encode(text));
}

// The bytes depend on the locale the test runs in, and no mark is added. With a UTF-8 locale this
// equals toUtf8().
QByteArray systemEncoded(const QString &text)
{
    QStringEncoder encoder(QStringConverter::System);
    return encoder.encode(text);
}

} // namespace

// Tests the loader and the lookup through the globals that LoadLanguage fills: the folder, the
// files found, the current language, its path and its lines. Qt Test runs the slots in the order
// declared and calls each "_data" slot first to supply the rows. The globals carry over from row
// to row, so a test that reads them loads its own folder before checking. The decoding rows and
// translateFromLines pass their input in directly, and the last test switches Qt's own
// translations and puts English back.
class TranslationTest : public QObject
{
    Q_OBJECT

private slots:
    void translateText_data();
    void translateText();
    void translateFromLines_data();
    void translateFromLines();
    void loadLanguage_data();
    void loadLanguage();
    void findLanguageFiles();
    void noLanguagesFolder_data();
    void noLanguagesFolder();
    void unusableMappingFile_data();
    void unusableMappingFile();
    void unreadableLanguageFile_data();
    void unreadableLanguageFile();
    void sizeLimit_data();
    void sizeLimit();
    void fileContentsDecodeAsAWhole_data();
    void fileContentsDecodeAsAWhole();
    void qtsOwnTextsFollowTheLanguage_data();
    void qtsOwnTextsFollowTheLanguage();
};

void TranslationTest::translateText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("entry") << "{Yes}Ja\n"_ba << u"Yes"_s << u"Ja"_s;
    QTest::newRow("read as UTF-8") << u"{Translated by:}Übersetzt von:"_s.toUtf8() << u"Translated by:"_s
                                   << u"Übersetzt von:"_s;
    QTest::newRow("empty text, no {} entry") << "{Yes}Ja\n"_ba << QString() << QString();
    QTest::newRow("empty text, {} entry") << "{Yes}Ja\n{}leer\n"_ba << QString() << u"leer"_s;
    // The first entry matches and ends the search, although it is empty: the result is the English
    // text, not "Gut" from the second line.
    QTest::newRow("nothing after } keeps English") << "{OK}\n{OK}Gut\n"_ba << u"OK"_s << u"OK"_s;
    // The "{" must be the very first character of the line; the leading space makes it no entry at
    // all.
    QTest::newRow("space before {") << " {Yes}Ja\n"_ba << u"Yes"_s << u"Yes"_s;
    QTest::newRow("spaces of translation kept") << "{Yes}  Ja  \n"_ba << u"Yes"_s << u"  Ja  "_s;
    // The match covers the whole "{a}b}", but the translation starts after the first "}" of the
    // line. So the result is "b}c" and not "c".
    QTest::newRow("text containing }") << "{a}b}c\n"_ba << u"a}b"_s << u"b}c"_s;
    QTest::newRow("first entry wins") << "{Yes}Ja\n{Yes}Jawohl\n"_ba << u"Yes"_s << u"Ja"_s;
    QTest::newRow("letter case must match") << "{yes}ja\n"_ba << u"Yes"_s << u"Yes"_s;
    QTest::newRow("whole text must match") << "{Yes please}Ja bitte\n"_ba << u"Yes"_s << u"Yes"_s;
    // The remark is passed over because its line does not start with "{", even though it contains
    // "{Yes}". The last line counts without a line end.
    QTest::newRow("remarks and blank lines") << "; {Yes}x\n\n{Yes}Ja"_ba << u"Yes"_s << u"Ja"_s;
    QTest::newRow("CR, first line") << "{A}1\r{Yes}Ja\r"_ba << u"A"_s << u"1"_s;
    QTest::newRow("CR, second line") << "{A}1\r{Yes}Ja\r"_ba << u"Yes"_s << u"Ja"_s;
    QTest::newRow("LF, first line") << "{A}1\n{Yes}Ja\n"_ba << u"A"_s << u"1"_s;
    QTest::newRow("LF, second line") << "{A}1\n{Yes}Ja\n"_ba << u"Yes"_s << u"Ja"_s;
    // Splitting at LF alone would leave the CR on the value and give "1\r".
    QTest::newRow("CR LF, first line") << "{A}1\r\n{Yes}Ja\r\n"_ba << u"A"_s << u"1"_s;
    QTest::newRow("CR LF, second line") << "{A}1\r\n{Yes}Ja\r\n"_ba << u"Yes"_s << u"Ja"_s;
    // Were the mark kept, the first line would start with U+FEFF instead of "{", and its entry
    // would be missed just as with a leading space.
    QTest::newRow("UTF-8 byte-order mark skipped") << "\xEF\xBB\xBF{Yes}Ja\n"_ba << u"Yes"_s << u"Ja"_s;
}

// Goes the whole way through a file on disk. The name is given, so neither a mapping file nor the
// interface language plays a part.
void TranslationTest::translateText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    ProgramFolder folder;
    QVERIFY(folder.makeLanguages());
    QVERIFY(folder.write(u"Test.lang.txt"_s, content));
    LoadLanguage(u"Test.lang.txt"_s);
    QCOMPARE(TranslateText(text), expected);
}

void TranslationTest::translateFromLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString translators = u"INFO:Translated By"_s;
    QTest::newRow("value") << QStringList{u"{INFO:Translated By}Ann, Bo"_s} << translators << u"Ann, Bo"_s;
    // Differs from TranslateText: a matching line with nothing after "}" gives an empty result,
    // not the key, and the search does not go on to the "x" line.
    QTest::newRow("empty value stays empty")
        << QStringList{u"{INFO:Translated By}"_s, u"{INFO:Translated By}x"_s} << translators << QString();
    QTest::newRow("no match gives the key")
        << QStringList{u"{Yes}Ja"_s, u" {INFO:Translated By}x"_s} << translators << translators;
    QTest::newRow("no lines give the key") << QStringList() << translators << translators;
}

// The lines are an argument here, so no program folder is laid out and nothing is loaded.
void TranslationTest::translateFromLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    QCOMPARE(TranslateFromLines(key, lines), expected);
}

void TranslationTest::loadLanguage_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("mapping"); // a null array: no mapping file
    QTest::addColumn<int>("uiLanguage");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedLanguage");
    QTest::addColumn<QString>("expectedFile"); // empty: nothing loaded

    const QStringList usual{u"German.lang.txt"_s, u"French.lang.txt"_s};
    // The heading line needs no special treatment: its first field, "Language id", equals no id.
    const QByteArray both = "Language id,File\r\n1031,German.lang.txt\r\n1036,French.lang.txt\r\n";
    const QString german = u"German.lang.txt"_s;
    const QString russian = u"Русский.lang.txt"_s;
    const QString russianMapping = u"1049,Русский.lang.txt\r\n"_s;

    // The automatic choice (empty name).
    QTest::newRow("mapped id") << usual << both << 1031 << QString() << u"German"_s << german;
    QTest::newRow("later line") << usual << both << 1036 << QString() << u"French"_s << u"French.lang.txt"_s;
    QTest::newRow("no line for the id") << usual << both << 1049 << QString() << QString() << QString();
    QTest::newRow("no mapping file") << usual << QByteArray() << 1031 << QString() << QString() << QString();
    // A mapped name counts only if that file is in the folder. Otherwise no language is chosen,
    // and nothing is thrown.
    QTest::newRow("mapped file missing")
        << usual << "1031,Spanish.lang.txt"_ba << 1031 << QString() << QString() << QString();
    QTest::newRow("spaces around id and name")
        << usual << "  1031 ,  German.lang.txt  \r\n"_ba << 1031 << QString() << u"German"_s << german;
    QTest::newRow("control characters around")
        << usual << "\t1031\x01,\x1FGerman.lang.txt\t"_ba << 1031 << QString() << u"German"_s << german;
    // U+00A0 stays part of the name, so no file matches. The byte-order mark makes sure the
    // character is decoded as UTF-8 whatever the system encoding is.
    QTest::newRow("no-break space is not trimmed")
        << usual << utf8Bom(u"1031,German.lang.txt\u00A0"_s) << 1031 << QString() << QString() << QString();
    // The id must be written exactly as the number prints: "01031" is not 1031.
    QTest::newRow("leading zero") << usual << "01031,German.lang.txt"_ba << 1031 << QString() << QString()
                                  << QString();
    // Ids are unsigned 16-bit values. Held as a signed one, 40000 would become -25536 and miss its
    // line.
    QTest::newRow("id above 32767") << usual << "40000,German.lang.txt"_ba << 40000 << QString()
                                    << u"German"_s << german;
    // A name from the mapping file is compared without regard to letter case, and the file's own
    // spelling is then used. The expected path therefore has the capital G, which matters where
    // file names are case-sensitive.
    QTest::newRow("other letter case")
        << usual << "1031,german.lang.txt"_ba << 1031 << QString() << u"German"_s << german;
    QTest::newRow("only A-Z folded") << QStringList{u"Ärabic.lang.txt"_s}
                                     << utf8Bom(u"1025,ärabic.lang.txt"_s) << 1025 << QString() << QString()
                                     << QString();
    QTest::newRow("first line for an id") << usual << "1031,French.lang.txt\n1031,German.lang.txt\n"_ba
                                          << 1031 << QString() << u"French"_s << u"French.lang.txt"_s;
    // The line "1031" is skipped. Taking it as the id with an empty name would end the search
    // before the good line.
    QTest::newRow("line without comma")
        << usual << "1031\n1031,German.lang.txt\n"_ba << 1031 << QString() << u"German"_s << german;
    // Only the first comma separates. The name becomes "German.lang.txt,French.lang.txt", and
    // there is no such file.
    QTest::newRow("name runs to the line end")
        << usual << "1031,German.lang.txt,French.lang.txt"_ba << 1031 << QString() << QString() << QString();
    QTest::newRow("CR line ends") << usual << "x\r1031,German.lang.txt\r1036,French.lang.txt"_ba << 1036
                                  << QString() << u"French"_s << u"French.lang.txt"_s;
    QTest::newRow("LF line ends") << usual << "x\n1031,German.lang.txt\n1036,French.lang.txt"_ba << 1036
                                  << QString() << u"French"_s << u"French.lang.txt"_s;
    QTest::newRow("UTF-8 BOM") << QStringList{russian} << utf8Bom(russianMapping) << 1049 << QString()
                               << u"Русский"_s << russian;
    QTest::newRow("UTF-16LE BOM") << QStringList{russian}
                                  << utf16Bom(russianMapping, QStringConverter::Utf16LE) << 1049 << QString()
                                  << u"Русский"_s << russian;
    QTest::newRow("UTF-16BE BOM") << QStringList{russian}
                                  << utf16Bom(russianMapping, QStringConverter::Utf16BE) << 1049 << QString()
                                  << u"Русский"_s << russian;
    // Without a mark the mapping file is read in the system encoding, whereas a language file
    // without one is read as UTF-8.
    QTest::newRow("no BOM: system encoding") << QStringList{russian} << systemEncoded(russianMapping) << 1049
                                             << QString() << u"Русский"_s << russian;
    // A name of nothing but blanks counts as no name and leads to the automatic choice. A name
    // with other characters is used as it stands, blanks included, as the untrimmed-name row
    // shows.
    QTest::newRow("blank name chooses") << usual << both << 1031 << u" \t"_s << u"German"_s << german;
    // The file is found and loaded, but the language stays empty, because the name has no
    // ".lang.txt" to cut it at.
    QTest::newRow("Germanlang.txt mapped") << QStringList{u"Germanlang.txt"_s} << "1031,Germanlang.txt"_ba
                                           << 1031 << QString() << QString() << u"Germanlang.txt"_s;

    // A name given by the caller.
    QTest::newRow("name skips the mapping")
        << usual << "1031,French.lang.txt"_ba << 1031 << german << u"German"_s << german;
    // A name given by the caller must match in letter case too, unlike one from the mapping file.
    QTest::newRow("name keeps its letter case")
        << usual << both << 1031 << u"german.lang.txt"_s << QString() << QString();
    QTest::newRow("name is not trimmed")
        << usual << both << 1031 << u" German.lang.txt"_s << QString() << QString();
    QTest::newRow("Germanlang.txt by name") << QStringList{u"Germanlang.txt"_s} << QByteArray() << 1031
                                            << u"Germanlang.txt"_s << QString() << u"Germanlang.txt"_s;
    QTest::newRow("language ends at first .lang.txt")
        << QStringList{u"Old.lang.txt.lang.txt"_s} << QByteArray() << 1031 << u"Old.lang.txt.lang.txt"_s
        << u"Old"_s << u"Old.lang.txt.lang.txt"_s;
    // Files are found whatever the case of their ending, but the language name is cut only at a
    // lower-case ".lang.txt". So the file loads and the language stays empty.
    QTest::newRow(".lang.txt found by letter case")
        << QStringList{u"Greek.LANG.TXT"_s} << QByteArray() << 1031 << u"Greek.LANG.TXT"_s << QString()
        << u"Greek.LANG.TXT"_s;
}

void TranslationTest::loadLanguage()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, mapping);
    QFETCH(int, uiLanguage);
    QFETCH(QString, name);
    QFETCH(QString, expectedLanguage);
    QFETCH(QString, expectedFile);

    ProgramFolder folder;
    // The column is an int, and the platform double takes 16 bits. The largest id used, 40000,
    // still fits.
    folder.fake.uiLanguage = static_cast<std::uint16_t>(uiLanguage);
    QVERIFY(folder.makeLanguages());
    // Each file translates "Yes" into its own name, which tells which one was loaded.
    for (const QString &file : std::as_const(files))
        QVERIFY(folder.write(file, "{Yes}" + file.toUtf8() + "\r\n"));
    // Null, not empty, is the sign for "no mapping file": a row with an empty but non-null array
    // would write an empty file.
    if (!mapping.isNull())
        QVERIFY(folder.write(u"LanguageCodes.csv"_s, mapping));

    LoadLanguage(name);

    // The folder is set in every row, including those where no language is loaded.
    QCOMPARE(LanguageFolder, folder.languages());
    QCOMPARE(CurrentLanguage, expectedLanguage);
    if (expectedFile.isEmpty()) {
        QCOMPARE(LanguageFilePath, QString());
        QCOMPARE(LanguageLines, QStringList());
        QCOMPARE(TranslateText(u"Yes"_s), u"Yes"_s);
    } else {
        QCOMPARE(LanguageFilePath, folder.inLanguages(expectedFile));
        QCOMPARE(TranslateText(u"Yes"_s), expectedFile);
    }
}

// A file counts if its name ends in "lang.txt" in any letter case, with or without a dot before
// it, hidden or not. The backup copy, the notes and the mapping file stay out.
void TranslationTest::findLanguageFiles()
{
    ProgramFolder folder;
    QVERIFY(folder.makeLanguages());
    for (const QString &file :
         {u"German.lang.txt"_s, u"Germanlang.txt"_s, u".Hidden.lang.txt"_s, u"FRENCH.LANG.TXT"_s,
          u"German.lang.txt.bak"_s, u"notes.txt"_s, u"LanguageCodes.csv"_s})
        QVERIFY(folder.write(file, "{Yes}Ja\n"));
    // A folder with a fitting name must not be listed, since it could not be read as a language
    // file.
    QVERIFY(QDir().mkpath(folder.inLanguages(u"x.lang.txt"_s)));

    const QStringList expected{u".Hidden.lang.txt"_s, u"FRENCH.LANG.TXT"_s, u"German.lang.txt"_s,
                               u"Germanlang.txt"_s};
    // Loading again must not keep the names of the first load.
    for (int load = 0; load < 2; ++load) {
        // The mapping file written above holds no usable line, so no language is chosen, yet the
        // file list must still be filled.
        LoadLanguage(QString());
        // Sorted as a copy: the order in which a folder lists its files is not fixed, and the
        // global itself is left as it was.
        QStringList found = LanguageFiles;
        found.sort();
        QCOMPARE(found, expected);
    }
}

void TranslationTest::noLanguagesFolder_data()
{
    QTest::addColumn<bool>("fileNamedLanguages");
    QTest::newRow("missing") << false;
    QTest::newRow("a file named Languages") << true;
}

void TranslationTest::noLanguagesFolder()
{
    QFETCH(bool, fileNamedLanguages);

    // A language loaded before must not survive into the next load.
    {
        // The inner block removes this folder before the second load, while the globals still hold
        // German. Without that first load the checks for empty values below could pass on globals
        // that were never filled.
        ProgramFolder loaded;
        QVERIFY(loaded.makeLanguages());
        QVERIFY(loaded.write(u"German.lang.txt"_s, "{Yes}Ja\n"));
        LoadLanguage(u"German.lang.txt"_s);
        QCOMPARE(TranslateText(u"Yes"_s), u"Ja"_s);
    }

    ProgramFolder folder;
    if (fileNamedLanguages) {
        // Opening for writing is enough to create the empty file that takes the folder's name.
        QFile file(folder.languages());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    LoadLanguage(QString());

    QCOMPARE(LanguageFolder, folder.dir.path() + u"/Languages"_s);
    QCOMPARE(LanguageFiles, QStringList());
    QCOMPARE(CurrentLanguage, QString());
    QCOMPARE(LanguageFilePath, QString());
    QCOMPARE(LanguageLines, QStringList());
    QCOMPARE(TranslateText(u"Yes"_s), u"Yes"_s);
}

void TranslationTest::unusableMappingFile_data()
{
    QTest::addColumn<bool>("unreadable"); // otherwise a folder of that name
    QTest::newRow("a folder") << false;
    QTest::newRow("unreadable") << true;
}

void TranslationTest::unusableMappingFile()
{
    QFETCH(bool, unreadable);
    if (unreadable && !unreadableTargetWorks())
        QSKIP("this system offers no file that cannot be read");

    ProgramFolder folder;
    // With this id a readable mapping file could lead to German, so the empty language below comes
    // from the mapping file being unusable.
    folder.fake.uiLanguage = 1031;
    QVERIFY(folder.makeLanguages());
    QVERIFY(folder.write(u"German.lang.txt"_s, "{Yes}Ja\n"));
    const QString mapping = folder.inLanguages(u"LanguageCodes.csv"_s);
    QVERIFY(unreadable ? folder.linkUnreadable(u"LanguageCodes.csv"_s) : QDir().mkpath(mapping));

    LoadLanguage(QString()); // does not throw: such a mapping file counts as an empty one

    // The language files are listed all the same, so a broken mapping file costs only the
    // automatic choice.
    QCOMPARE(LanguageFiles, QStringList{u"German.lang.txt"_s});
    QCOMPARE(CurrentLanguage, QString());
    QCOMPARE(LanguageFilePath, QString());
    QCOMPARE(TranslateText(u"Yes"_s), u"Yes"_s);
}

void TranslationTest::unreadableLanguageFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // what stands in the language file's place
    QTest::addColumn<QString>("reason");
    // Each fault is tried on both ways to a file: by name, and with an empty name through the
    // mapping file. That makes six rows.
    for (const auto &[how, name] :
         {std::pair(u"by name"_s, u"German.lang.txt"_s), std::pair(u"chosen automatically"_s, QString())}) {
        // The reason is left empty because its wording comes from the system; the test then only
        // asks that there is one.
        QTest::addRow("read error, %s", qPrintable(how)) << name << u"read error"_s << QString();
        // Never opened: opening a pipe would wait for a writer.
        QTest::addRow("pipe, %s", qPrintable(how)) << name << u"pipe"_s << u"not a regular file"_s;
        QTest::addRow("over the size limit, %s", qPrintable(how))
            << name << u"too large"_s << u"larger than 4 MiB"_s;
    }
}

// A language file that cannot be read is reported by FileReadError, unlike a mapping file, which
// is passed over in silence. The error must name the full path of the file, and the rows with a
// known reason check its exact text.
void TranslationTest::unreadableLanguageFile()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == u"read error" && !unreadableTargetWorks())
        QSKIP("this system offers no file that cannot be read");

    ProgramFolder folder;
    folder.fake.uiLanguage = 1031;
    QVERIFY(folder.makeLanguages());
    QVERIFY(folder.write(u"LanguageCodes.csv"_s, "1031,German.lang.txt\n"));
    const QString path = folder.inLanguages(u"German.lang.txt"_s);
    if (kind == u"read error") {
        QVERIFY(folder.linkUnreadable(u"German.lang.txt"_s));
    } else if (kind == u"pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QVERIFY(folder.write(u"German.lang.txt"_s, "{Yes}Ja\n"));
        QVERIFY(QFile::resize(path, LanguageFileSizeLimit + 1)); // sparse: no disk space taken
    }

    try {
        LoadLanguage(name);
        // Reached only if nothing was thrown; QFAIL then ends the test here.
        QFAIL("LoadLanguage did not report the read error");
    } catch (const FileReadError &error) {
        QCOMPARE(error.path(), path);
        QVERIFY(!error.reason().isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(error.reason(), reason);
    }
    // The choice survives the failure: language and path name the file that was tried. Only the
    // lines are empty, so lookups give the English text.
    QCOMPARE(CurrentLanguage, u"German"_s);
    QCOMPARE(LanguageFilePath, path);
    QCOMPARE(LanguageLines, QStringList());
    QCOMPARE(TranslateText(u"Yes"_s), u"Yes"_s);
}

// Files are read up to a size limit far above any real one; past it, only one byte more is read.
// The files here are sparse, so even the largest takes no disk space.
void TranslationTest::sizeLimit_data()
{
    QTest::addColumn<bool>("mapping"); // the mapping file is the large one, else the language file
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("loads");
    // A row's values must have exactly the column's type, so the limit is first put into a qint64.
    const qint64 limit = LanguageFileSizeLimit;
    QTest::newRow("language file at the limit") << false << limit << true;
    QTest::newRow("language file one byte over") << false << limit + 1 << false;
    // The cast comes before the shift for the same reason: a plain 1 << 30 would be an int and not
    // fit the column. The size is 1,073,741,824 bytes.
    QTest::newRow("language file of 1 GiB") << false << (qint64(1) << 30) << false;
    QTest::newRow("mapping file at the limit") << true << limit << true;
    // A mapping file that cannot be read counts as an empty one: no language, nothing reported.
    QTest::newRow("mapping file one byte over") << true << limit + 1 << false;
}

void TranslationTest::sizeLimit()
{
    QFETCH(bool, mapping);
    QFETCH(qint64, size);
    QFETCH(bool, loads);

    ProgramFolder folder;
    folder.fake.uiLanguage = 1031;
    QVERIFY(folder.makeLanguages());
    QVERIFY(folder.write(u"LanguageCodes.csv"_s, "1031,German.lang.txt\n"));
    QVERIFY(folder.write(u"German.lang.txt"_s, "{Yes}Ja\n"));
    const QString large = folder.inLanguages(mapping ? u"LanguageCodes.csv"_s : u"German.lang.txt"_s);
    // Growing the file adds zero bytes after its last line end. They form a line of their own, so
    // the entry or mapping before them stays intact and a file exactly at the limit still works.
    QVERIFY(QFile::resize(large, size));

    // Only an oversized language file throws. An oversized mapping file goes on to the checks
    // below, which expect no language and the English text.
    if (!mapping && !loads) {
        QVERIFY_THROWS_EXCEPTION(FileReadError, LoadLanguage(QString()));
        QCOMPARE(LanguageLines, QStringList());
        QCOMPARE(TranslateText(u"Yes"_s), u"Yes"_s);
        return;
    }
    LoadLanguage(QString());
    QCOMPARE(CurrentLanguage, loads ? u"German"_s : QString());
    QCOMPARE(TranslateText(u"Yes"_s), loads ? u"Ja"_s : u"Yes"_s);
}

// A file's lines are what decoding all of its bytes at once gives: a character cut off at the very
// end of the file shows as a replacement character, as anywhere else in the file.
void TranslationTest::fileContentsDecodeAsAWhole_data()
{
    QTest::addColumn<bool>("mapping"); // the mapping file's rules, else a language file's
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // C3 starts a two-byte character whose second byte never comes, so one replacement character
    // stands for it.
    QTest::newRow("language: cut character at the end")
        << false << "{Yes}Ja\r\n{No}N\xC3"_ba << QStringList{u"{Yes}Ja"_s, u"{No}N\uFFFD"_s};
    // Each of the three leftover bytes gives a replacement character of its own. The byte-order
    // mark does not show in the line.
    QTest::newRow("language: three of four bytes at the end")
        << false << "\xEF\xBB\xBF{Yes}\xF0\x9F\x98"_ba << QStringList{u"{Yes}\uFFFD\uFFFD\uFFFD"_s};
    // The J after the lone C3 is not swallowed: the result is a replacement character, then J,
    // then C3 A4 decoded as U+00E4.
    QTest::newRow("language: cut character inside")
        << false << "{Yes}\xC3J\xC3\xA4"_ba << QStringList{u"{Yes}\uFFFDJ\u00E4"_s};
    // The literal is in two parts because a hex escape takes every hex digit that follows:
    // "\xBF1031" would be read as one escape that is too large for a char.
    QTest::newRow("mapping: UTF-8 cut at the end") << true
                                                   << "\xEF\xBB\xBF"
                                                      "1031,German\xE2\x82"_ba
                                                   << QStringList{u"1031,German\uFFFD\uFFFD"_s};
    // There is no mark, so the system encoding decides. C3 is a cut character in UTF-8, which this
    // row expects; in Latin-1 it would be a letter.
    QTest::newRow("mapping: system encoding cut at the end")
        << true << "1031,German\xC3"_ba << QStringList{u"1031,German\uFFFD"_s};
    // The single byte 41 is half of a UTF-16 unit. It must become a replacement character, neither
    // dropped nor read as "A".
    QTest::newRow("mapping: UTF-16LE odd byte at the end")
        << true << utf16Bom(u"1031,G"_s, QStringConverter::Utf16LE) + "\x41"
        << QStringList{u"1031,G\uFFFD"_s};
}

void TranslationTest::fileContentsDecodeAsAWhole()
{
    QFETCH(bool, mapping);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    // The two decoders are called directly on the bytes. A decoder fed piece by piece holds back
    // an unfinished character while it waits for more, so a cut at the end would be lost unless
    // the end is dealt with too.
    QCOMPARE(mapping ? mappingFileLines(bytes) : languageFileLines(bytes), lines);
}

void TranslationTest::qtsOwnTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("qtName");
    QTest::addColumn<QString>("open"); // QFileDialog's "&Open" in that language; empty: English
    QTest::newRow("German") << u"German"_s << u"de"_s << u"&\u00d6ffnen"_s;
    // With no text given, only the name and the success of loading are checked.
    QTest::newRow("Brazilian Portuguese") << u"PortugueseBrazil"_s << u"pt_BR"_s << QString();
    QTest::newRow("Chinese") << u"ChineseSimplified"_s << u"zh_CN"_s << QString();
    QTest::newRow("English") << QString() << QString() << QString();
    QTest::newRow("unknown") << u"Klingon"_s << QString() << QString();
}

void TranslationTest::qtsOwnTextsFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, qtName);
    QFETCH(QString, open);
    // Checked before the possible skip, so the language names are tested even where Qt's
    // translation files are missing.
    QCOMPARE(qtTranslationName(language), qtName);
    // The German file stands for the whole set: if it is there, the others are expected too.
    const bool shipped =
        QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u"/qtbase_de.qm"_s);
    if (!shipped)
        QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    // The result tells whether a translation was loaded, so it is false for English and for an
    // unknown language, which has no Qt name.
    QCOMPARE(loadQtTranslations(language), !qtName.isEmpty());
    // Looks the text up by its context name alone, so no dialog and no display are needed.
    if (!open.isEmpty())
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), open);
    // Back to English, for the tests that follow.
    QVERIFY(!loadQtTranslations(QString()));
    // Shows that the call before it really took the earlier translation out: the lookup gives the
    // source text again.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), u"&Open"_s);
}

// Creates a QCoreApplication, which Qt's translation lookup works through, without needing a
// display.
QTEST_GUILESS_MAIN(TranslationTest)
#include "translation_test.moc"
