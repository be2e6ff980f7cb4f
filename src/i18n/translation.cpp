#include "i18n/translation.h"

#include "core/programfolders.h"
#include "core/text.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString LanguageFolder;
QStringList LanguageFiles;
QString CurrentLanguage;
QString LanguageFilePath;
QStringList LanguageLines;

FileReadError::FileReadError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(path, reason).toStdString()), m_path(path),
      m_reason(reason)
{}

namespace {

const QString mappingFileName = QStringLiteral("LanguageCodes.csv");
const QString languageSuffix = QStringLiteral(".lang.txt");

// Folds the letters A to Z to lower case and leaves every other character as it is, so that the
// comparison of file names does not depend on the user's locale.
QString foldAsciiCase(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

// Splits text into lines at CR LF, LF or CR. A line end after the last line adds no empty line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

QByteArray readWholeFile(const QString &path)
{
    // Only a regular file is read; a pipe would wait for a writer, and the language window with it.
    // Anything else counts as unreadable.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        throw FileReadError(path, QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileReadError(path, file.errorString());
    // One byte past the limit tells a file that is too large without reading the rest of it: a
    // file of gigabytes would otherwise be held whole, and several times over once decoded.
    QByteArray data = file.read(LanguageFileSizeLimit + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileReadError(path, file.errorString());
    if (data.size() > LanguageFileSizeLimit)
        throw FileReadError(path, QStringLiteral("larger than %1 MiB").arg(LanguageFileSizeLimit >> 20));
    return data;
}

QString decode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // The byte-order mark, if any, has been cut off by the caller; a second one is a character.
    // Stateless: the file is all there is, so a character cut off at its end is decoded as broken
    // rather than kept back for bytes that never come.
    QStringDecoder decoder(encoding,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// Language files are UTF-8, with or without a byte-order mark.
QString decodeLanguageFile(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return decode(QStringConverter::Utf8, bytes);
}

// The mapping file is plain text: a byte-order mark selects UTF-8 or UTF-16 (either byte order);
// without one it is in the system's 8-bit encoding. QStringConverter::System is the ANSI code page
// on Windows and the locale's encoding on Linux, which Qt takes to be UTF-8.
QString decodeMappingFile(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decode(QStringConverter::Utf8, bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return decode(QStringConverter::Utf16LE, bytes.sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decode(QStringConverter::Utf16BE, bytes.sliced(2));
    return decode(QStringConverter::System, bytes);
}

// Windows' notion of "the file exists": something is there and it is not a folder. A pipe, a
// socket or a device of the name exists as well; reading it then fails as for any file that cannot
// be read, without ever opening it (readWholeFile).
bool isExistingFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString pathInLanguageFolder(const QString &name)
{
    return LanguageFolder + QDir::separator() + name;
}

// The file name that the mapping file gives for the user's display language, or an empty text. A
// mapping file that cannot be read counts as an empty one.
QString mappedFileName()
{
    const QString mappingPath = pathInLanguageFolder(mappingFileName);
    if (!isExistingFile(mappingPath))
        return {};
    const QString userLanguage = QString::number(platform::current().userDefaultUILanguage());
    try {
        return mappedLanguageFile(mappingFileLines(readWholeFile(mappingPath)), userLanguage);
    } catch (const FileReadError &) {
        return {};
    }
}

// The automatic choice: the entry of LanguageFiles that the mapping file names, as it is spelled on
// disk; an empty text when there is none.
QString chooseLanguageFile()
{
    const QString mapped = mappedFileName();
    if (mapped.isEmpty())
        return {};
    const QString wanted = foldAsciiCase(mapped);
    for (const QString &file : std::as_const(LanguageFiles)) {
        if (foldAsciiCase(file) == wanted)
            return file;
    }
    return {};
}

} // namespace

QString languageFolderPath()
{
    const QString program = QString::fromStdString(platform::current().programPath());
    return QDir::toNativeSeparators(programDataFolder(program)) + QDir::separator() +
           QStringLiteral("Languages");
}

void LoadLanguage(const QString &name)
{
    LanguageFolder = languageFolderPath();
    LanguageFiles = QStringList();
    CurrentLanguage.clear();
    LanguageFilePath.clear();
    LanguageLines = QStringList();

    if (!QFileInfo(LanguageFolder).isDir())
        return;
    FindLanguageFiles(LanguageFolder);

    // A name given by the caller is used as it is; only its emptiness is judged without blanks.
    const QString fileName = trimBlanks(name).isEmpty() ? chooseLanguageFile() : name;
    const QString path = pathInLanguageFolder(fileName);
    if (!isExistingFile(path))
        return;

    const qsizetype suffix = fileName.indexOf(languageSuffix);
    CurrentLanguage = suffix < 0 ? QString() : fileName.left(suffix);
    LanguageFilePath = path;
    // An unreadable file leaves LanguageLines empty, so every text stays English, and the error goes
    // to the caller.
    LanguageLines = readLanguageFile(path);
}

void FindLanguageFiles(const QString &folder)
{
    // The pattern matches without regard to letter case, as the Windows file system does. System
    // entries (pipes, sockets, dangling links) are listed too: only folders are left out.
    const QDir dir(folder, QStringLiteral("*lang.txt"), QDir::Unsorted,
                   QDir::Files | QDir::Hidden | QDir::System);
    LanguageFiles.append(dir.entryList());
}

QString TranslateText(const QString &text)
{
    if (LanguageFilePath.isEmpty())
        return text;
    const QString translation = TranslateFromLines(text, LanguageLines);
    // TranslateFromLines answers the key itself when nothing matches; an empty value means the
    // entry leaves the English text.
    return translation.isEmpty() ? text : translation;
}

QString TranslateFromLines(const QString &key, const QStringList &lines)
{
    const QString prefix = u'{' + key + u'}';
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            return line.mid(line.indexOf(u'}') + 1);
    }
    return key;
}

QStringList readLanguageFile(const QString &path)
{
    return languageFileLines(readWholeFile(path));
}

QStringList languageFileLines(QByteArrayView bytes)
{
    return splitLines(decodeLanguageFile(bytes));
}

QStringList mappingFileLines(QByteArrayView bytes)
{
    return splitLines(decodeMappingFile(bytes));
}

QString mappedLanguageFile(const QStringList &lines, const QString &userLanguage)
{
    for (const QString &line : lines) {
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0)
            continue;
        if (trimBlanks(line.left(comma)) == userLanguage)
            return trimBlanks(line.mid(comma + 1));
    }
    return {};
}
