// The language files that ship in data/Languages: each one must be valid UTF-8, name its translators,
// and translate every text the program looks up, keeping the text's placeholders. The texts are the
// ones listed in tests/i18n/translatable_keys.txt plus every literal the sources hand to TranslateText
// or mark with QV_TR (see src/i18n/translation.h). LanguageCodes.csv must map each id to one existing
// file. Every problem is reported with its file, line and text.
#include "core/text.h"
#include "i18n/translation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// ---- Finding the texts in the sources ------------------------------------------------------------

struct Token
{
    // Other is what tokens() leaves on a token it does not want kept: character literals and
    // numbers end up with it and are dropped from the list.
    enum Kind { Identifier, String, Punctuation, Other };
    Kind kind = Other;
    QByteArray text; // identifier, punctuation character, or the string's decoded bytes
    int line = 0;
};

// Only ASCII counts, whatever the locale. A byte of a UTF-8 character outside a literal therefore
// becomes a Punctuation token of its own.
bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// Going through QString gives the UTF-8 form of a code point: 0xDC comes out as the two bytes C3
// 9C, the same as an "Ü" typed directly in a source file, so both spellings lead to the same key.
void appendUtf8(QByteArray &out, char32_t code)
{
    const char32_t one[1] = {code};
    out += QString::fromUcs4(one, 1).toUtf8();
}

// A small C++ tokenizer: enough to see string literals (with escapes, prefixes, raw strings and
// suffixes) and the identifiers and brackets around them, with comments and character literals out
// of the way.
class Tokenizer
{
public:
    explicit Tokenizer(const QByteArray &source) : m_src(source) {}

    // Goes through the source once, from m_pos to its end, and leaves the position there, so a
    // second call on the same object returns an empty list.
    QList<Token> tokens()
    {
        QList<Token> result;
        while (skipBlanksAndComments()) {
            const char c = m_src.at(m_pos);
            Token token;
            // Taken before the token is read, so a raw string over several lines is reported at
            // the line where it begins.
            token.line = m_line;
            if (isIdentifierStart(c)) {
                const qsizetype start = m_pos;
                while (m_pos < m_src.size() && isIdentifierChar(m_src.at(m_pos)))
                    ++m_pos;
                const QByteArray word = m_src.sliced(start, m_pos - start);
                // A prefix belongs to the string only when the quote follows it directly. Any
                // other word before a quote stays an identifier, and the string becomes the next
                // token.
                if (peek() == '"' && isStringPrefix(word)) {
                    token.kind = Token::String;
                    token.text = word.endsWith('R') ? rawString() : quotedString('"');
                    skipSuffix();
                } else {
                    token.kind = Token::Identifier;
                    token.text = word;
                }
            } else if (c == '"') {
                token.kind = Token::String;
                token.text = quotedString('"');
                skipSuffix();
            } else if (c == '\'') {
                // The content is thrown away, but it has to be read: otherwise the quote in '"'
                // would open a string and swallow the code after it.
                quotedString('\'');
            } else if (c >= '0' && c <= '9') {
                // Read in one piece because of digit separators: the ' in 1'000 would otherwise
                // start a character literal.
                number();
            } else {
                token.kind = Token::Punctuation;
                token.text = QByteArray(1, c);
                ++m_pos;
            }
            if (token.kind != Token::Other)
                result.append(token);
        }
        return result;
    }

private:
    static bool isStringPrefix(const QByteArray &word)
    {
        // The whole word is compared, so the prefixes that end in R are exactly the raw ones, and
        // tokens() can tell them apart by that last letter.
        static const QList<QByteArray> prefixes{"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
        return prefixes.contains(word);
    }

    // Gives '\0' beyond the end, a character that no caller looks for, so the callers can look
    // ahead without checking the size first.
    char peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_src.size() ? m_src.at(m_pos + ahead) : '\0';
    }

    // Steps over one character and keeps m_line right. Code that moves m_pos directly must either
    // pass no line break or count the breaks itself, as rawString() does.
    char take()
    {
        const char c = m_src.at(m_pos++);
        if (c == '\n')
            ++m_line;
        return c;
    }

    // Skips blanks and comments; false at the end of the source.
    bool skipBlanksAndComments()
    {
        while (m_pos < m_src.size()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                take();
            } else if (c == '/' && peek(1) == '/') {
                // Stops in front of the line break and leaves it to the next turn of the outer
                // loop, where take() counts it.
                while (m_pos < m_src.size() && peek() != '\n')
                    take();
            } else if (c == '/' && peek(1) == '*') {
                m_pos += 2;
                while (m_pos < m_src.size() && !(peek() == '*' && peek(1) == '/'))
                    take();
                // In a comment that is never closed this moves past the end of the source. The
                // outer loop compares with "<", so it still ends and the method returns false.
                m_pos += 2;
            } else {
                return true;
            }
        }
        return false;
    }

    // The -1 for everything else, including the '\0' that peek() gives at the end, is what stops
    // the loops that read hexadecimal digits.
    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The bytes of a '...' or "..." literal with its escapes resolved; the position is on the quote.
    QByteArray quotedString(char quote)
    {
        QByteArray out;
        ++m_pos;
        // A line break ends the literal as well, so an apostrophe without a partner, as in the
        // text of an #error line, cannot swallow the rest of the source.
        while (m_pos < m_src.size() && peek() != quote && peek() != '\n') {
            const char c = take();
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = take();
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case 'x': {
                int value = 0;
                // Like the compiler, this takes as many hexadecimal digits as follow. Each escape
                // yields one byte, so "\xC3\x9C" gives C3 and 9C, which together are the UTF-8
                // form of "Ü".
                while (hexValue(peek()) >= 0)
                    value = value * 16 + hexValue(take());
                out += char(value);
                break;
            }
            case 'u':
            case 'U': {
                char32_t code = 0;
                for (int i = 0; i < (e == 'u' ? 4 : 8) && hexValue(peek()) >= 0; ++i)
                    code = code * 16 + char32_t(hexValue(take()));
                appendUtf8(out, code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // An octal escape has one to three digits: for \101 the value goes 1, then 1 *
                    // 8 + 0 = 8, then 8 * 8 + 1 = 65, which is "A". \0 takes this way too.
                    int value = e - '0';
                    for (int i = 0; i < 2 && peek() >= '0' && peek() <= '7'; ++i)
                        value = value * 8 + (take() - '0');
                    out += char(value);
                } else {
                    out += e; // \\ \" \' \?
                }
            }
        }
        ++m_pos; // the closing quote
        return out;
    }

    // R"delimiter( ... )delimiter"; the position is on the opening quote.
    QByteArray rawString()
    {
        ++m_pos;
        const qsizetype open = m_src.indexOf('(', m_pos);
        // The closing mark includes the delimiter, so a bare parenthesis does not end the string:
        // in R"x(a)b)x" the mark is )x" and the body is a)b. Nothing in the body is decoded, since
        // raw strings have no escapes.
        const QByteArray close = ')' + m_src.sliced(m_pos, open - m_pos) + '"';
        const qsizetype end = m_src.indexOf(close, open);
        const QByteArray body = m_src.sliced(open + 1, end - open - 1);
        // The position jumps over the body without take(), so its line breaks are counted here.
        // Without this, the lines reported after a raw string would be too low.
        m_line += int(body.count('\n'));
        m_pos = end + close.size();
        return body;
    }

    // A literal's user-defined suffix ("_s") belongs to the literal.
    void skipSuffix()
    {
        // If the suffix stayed, it would become an identifier between the literal and the closing
        // parenthesis, and scanSource() would report every u"..."_s as not being the whole
        // argument.
        while (m_pos < m_src.size() && isIdentifierChar(peek()))
            ++m_pos;
    }

    // A number, digit separators and exponents included.
    void number()
    {
        while (m_pos < m_src.size()) {
            const char c = peek();
            // A sign belongs to the number only right after an exponent letter: 1e-5 is read
            // whole, while 1-5 stops at the minus. Looking one character back stays inside the
            // source, because a number starts with a digit and the sign test cannot pass on the
            // first turn.
            if ((c == '+' || c == '-') && QByteArray("eEpP").contains(m_src.at(m_pos - 1)))
                ++m_pos;
            else if (isIdentifierChar(c) || c == '.' || c == '\'')
                ++m_pos;
            else
                break;
        }
    }

    QByteArray m_src;
    qsizetype m_pos = 0;
    int m_line = 1;
};

struct FoundText
{
    QString text;
    // The line of the call's name, which can be above the line of the literal.
    int line = 0;
};

struct ScanResult
{
    QList<FoundText> texts;
    QStringList misuses; // "line N: ..." for calls whose literal is not the whole argument
};

// False for a position past the end, so scanSource() can look several tokens ahead without
// checking the size. Every Punctuation token holds exactly one character, so at(0) exists.
bool isPunctuation(const QList<Token> &tokens, qsizetype i, char c)
{
    return i < tokens.size() && tokens.at(i).kind == Token::Punctuation && tokens.at(i).text.at(0) == c;
}

bool isIdentifier(const QList<Token> &tokens, qsizetype i, const char *name)
{
    return i < tokens.size() && tokens.at(i).kind == Token::Identifier && tokens.at(i).text == name;
}

// Adjacent literals from position i on, joined as the compiler joins them; `i` moves past them.
bool takeLiterals(const QList<Token> &tokens, qsizetype &i, QByteArray &joined)
{
    // The start is kept to tell "no literal here" from an empty literal: TranslateText("") has a
    // literal although nothing is added to `joined`.
    const qsizetype start = i;
    while (i < tokens.size() && tokens.at(i).kind == Token::String)
        joined += tokens.at(i++).text;
    return i > start;
}

// Finds TranslateText(u"..."_s), TranslateText(QStringLiteral("...")) and QV_TR("...") in a source.
// A call whose argument is not only a literal (a variable, or a literal joined to something else)
// yields no text; a literal joined to something else is reported, since its key can never match.
ScanResult scanSource(const QByteArray &source)
{
    ScanResult result;
    const QList<Token> tokens = Tokenizer(source).tokens();
    // The loop goes on with the very next token, not behind the call, so a call nested in another
    // call's argument is found as well.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const bool marker = isIdentifier(tokens, i, "QV_TR");
        if (!(marker || isIdentifier(tokens, i, "TranslateText")) || !isPunctuation(tokens, i + 1, '('))
            continue;
        const int line = tokens.at(i).line;
        qsizetype j = i + 2;
        // QStringLiteral is looked for only inside TranslateText. QV_TR around a QStringLiteral
        // yields neither a text nor a misuse, because no literal stands directly after its
        // parenthesis.
        const bool wrapped =
            !marker && isIdentifier(tokens, j, "QStringLiteral") && isPunctuation(tokens, j + 1, '(');
        if (wrapped)
            j += 2;
        QByteArray joined;
        // Declarations end here as well: in TranslateText(const QString &text) the first token
        // after the parenthesis is an identifier, so there is nothing to check.
        if (!takeLiterals(tokens, j, joined))
            continue;
        if (wrapped && isPunctuation(tokens, j, ')'))
            ++j;
        // What follows the literal decides. In TranslateText(u"About "_s + name) the next token is
        // "+", a misuse. In TranslateText(u"About %s"_s).arg(name) it is ")", so the text is taken
        // and the .arg() behind it is not looked at.
        if (!isPunctuation(tokens, j, ')')) {
            result.misuses.append(u"line %1: \"%2\" is not the whole argument of %3"_s.arg(
                QString::number(line), QString::fromUtf8(joined), QString::fromLatin1(tokens.at(i).text)));
            continue;
        }
        result.texts.append({QString::fromUtf8(joined), line});
    }
    return result;
}

// ---- Checking the files --------------------------------------------------------------------------

QString sourceDir()
{
    // Empty when the variable is not set, which initTestCase() rules out before any other test
    // builds a path from it.
    return qEnvironmentVariable("QUORVANE_SOURCE_DIR");
}

QString languagesDir()
{
    return sourceDir() + u"/data/Languages"_s;
}

// Returns bare file names sorted by name, and an empty list when the folder does not exist.
// Callers use the empty list to skip their checks.
QStringList shippedLanguageFiles()
{
    // The program lists "*lang.txt", so every file it could offer is checked.
    return QDir(languagesDir(), u"*lang.txt"_s, QDir::Name, QDir::Files | QDir::Hidden).entryList();
}

// When the file cannot be opened, `content` keeps what it held before, so callers must look at the
// result first.
bool readFile(const QString &path, QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    // readAll() has no way to report a failure, and a file read only in part would look like a
    // shorter one. The file's error state tells the difference.
    return file.error() == QFileDevice::NoError;
}

// Lines split at CR LF, LF or CR.
QList<QByteArray> splitLines(const QByteArray &content)
{
    QByteArray unified = content;
    // The pairs must go first. Replacing '\r' first would turn each CR LF into two line ends, and
    // the line numbers in the messages would be wrong.
    unified.replace("\r\n", "\n").replace('\r', '\n');
    QList<QByteArray> lines = unified.split('\n');
    // A line end closes a line and does not start another: "a\nb\n" splits into "a", "b" and "",
    // and the last is dropped. Empty content gives no lines at all.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// The printf-style placeholders of a text, in order: "%s", "%d", "%.2f", "%-5u", "%0:s", "%%"...
QStringList placeholders(const QString &text)
{
    // [index:] [flags] [width] [.precision] [length] conversion
    static const QRegularExpression pattern(u"%(?:\\d+:)?[-+#0]*(?:\\d+|\\*)?(?:\\.(?:\\d+|\\*))?"
                                            u"(?:hh|h|ll|l|L|z|j|t|q)?[diouxXeEfFgGaAcspnm%]"_s);
    QStringList found;
    // Matches do not overlap and are taken from left to right, so "%%" uses up both signs: "%%s"
    // holds the one placeholder "%%", and its "s" is plain text.
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

struct Entry
{
    // Tells a missing entry from one with an empty value; languageFile() reports the two
    // differently.
    bool found = false;
    int line = 0; // counted from 1
    QString value;
};

// The entry the program would use for `key`: the first line that begins with "{key}".
Entry findEntry(const QStringList &lines, const QString &key)
{
    // The closing brace is part of the prefix, so the key "Yes" does not match a line that begins
    // with "{Yes to all}".
    const QString prefix = u'{' + key + u'}';
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(prefix))
            return {true, int(i + 1), lines.at(i).mid(lines.at(i).indexOf(u'}') + 1)};
    }
    return {};
}

struct Keys
{
    // Runs in step with `origins`: the same index in both belongs to the same text, so the two
    // must grow together.
    QStringList texts;   // every text that needs a translation, once each
    QStringList origins; // where each came from, for the messages
    QStringList problems;
};

// Gathers the keys from the list and from the sources. Unreadable files and unusable keys are
// recorded in `problems` and do not stop the collection, so callers always get the keys that could
// be found.
Keys collectKeys()
{
    Keys keys;
    auto add = [&keys](const QString &text, const QString &origin) {
        // The first origin wins. The key list is read before the sources, so a text found in both
        // is reported with its line in the list.
        if (keys.texts.contains(text))
            return;
        keys.texts.append(text);
        keys.origins.append(origin);
    };

    // The list comes with the language files; without either there is nothing to check it against.
    const QString keyList = sourceDir() + u"/tests/i18n/translatable_keys.txt"_s;
    QByteArray content;
    if (QFileInfo::exists(keyList) || !shippedLanguageFiles().isEmpty()) {
        if (!readFile(keyList, content))
            keys.problems.append(u"cannot read the key list %1"_s.arg(keyList));
        const QList<QByteArray> lines = splitLines(content);
        // Empty lines are passed over but still counted, so the number in a message is the line's
        // real place in the list.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines.at(i).isEmpty())
                add(QString::fromUtf8(lines.at(i)), u"translatable_keys.txt line %1"_s.arg(i + 1));
        }
    }

    const QString src = sourceDir() + u"/src"_s;
    // The order in which the files are visited is not fixed. It decides only which place is named
    // as the origin of a text that occurs in several of them.
    QDirIterator it(src, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(sourceDir()).relativeFilePath(path);
        if (!readFile(path, content)) {
            keys.problems.append(u"cannot read %1"_s.arg(path));
            continue;
        }
        const ScanResult scan = scanSource(content);
        for (const FoundText &found : scan.texts)
            add(found.text, u"%1 line %2"_s.arg(name).arg(found.line));
        for (const QString &misuse : scan.misuses)
            keys.problems.append(name + u' ' + misuse);
    }

    // Done once all keys are together, so it covers both origins. For a key "a}b" the line
    // "{a}b}X" would give the value "b}X", because findEntry() cuts at the first "}".
    for (qsizetype i = 0; i < keys.texts.size(); ++i) {
        if (keys.texts.at(i).contains(u'}'))
            keys.problems.append(u"\"%1\" (%2) contains \"}\" and can never be translated"_s.arg(
                keys.texts.at(i), keys.origins.at(i)));
    }
    return keys;
}

// Begins with a line break, so the first problem also gets an indented line of its own below the
// head of the test's message.
QString report(const QStringList &problems)
{
    return u"\n  "_s + problems.join(u"\n  "_s);
}

} // namespace

// Qt Test runs each slot ending in _data before its namesake, and then the namesake once for each
// row. The checks on real files collect their problems in a list and verify it at the end: a
// failed QVERIFY2 leaves the function at once and would hide all problems after the first.
class LanguageFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanner_data();
    void scanner();
    void placeholderCheck_data();
    void placeholderCheck();
    void sourceTexts();
    void languageFile_data();
    void languageFile();
    void languageCodes();
};

// Qt Test calls this before the other slots and runs none of them if it fails.
void LanguageFilesTest::initTestCase()
{
    QVERIFY2(!sourceDir().isEmpty(), "QUORVANE_SOURCE_DIR is not set");
}

// The scanner decides which texts are checked, so a text it misses goes unchecked: it is tried here
// on the calling forms that translation.h describes.
void LanguageFilesTest::scanner_data()
{
    // The column names and types must agree with the QFETCH lines in scanner(), which look the
    // values up by name.
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("misuses");

    QTest::newRow("string literal") << "x = TranslateText(u\"Yes\"_s);"_ba << QStringList{u"Yes"_s} << 0;
    QTest::newRow("QStringLiteral") << "TranslateText( QStringLiteral( \"No\" ) )"_ba << QStringList{u"No"_s}
                                    << 0;
    QTest::newRow("marker") << "const QString t = QV_TR(\"About %s\");"_ba << QStringList{u"About %s"_s} << 0;
    QTest::newRow("joined literals") << "TranslateText(u\"Block size \"\n    \"is \\\"big\\\"\"_s)"_ba
                                     << QStringList{u"Block size is \"big\""_s} << 0;
    QTest::newRow("escapes and UTF-8")
        << "TranslateText(u\"A\\tB\\u00DC\xC3\x9C\"_s)"_ba << QStringList{u"A\tBÜÜ"_s} << 0;
    QTest::newRow("formatted afterwards")
        << "TranslateText(u\"About %s\"_s).arg(name)"_ba << QStringList{u"About %s"_s} << 0;
    // Three decoys stand before the one real call: calls in comments, a call inside a string, and
    // a character literal holding a double quote. If that quote opened a string, it would swallow
    // the start of the real call and "D" would be lost.
    QTest::newRow("comments and other strings") << "// TranslateText(u\"A\"_s)\n/* QV_TR(\"B\") */ "
                                                   "f(\"TranslateText(u\\\"C\\\"_s)\", 'x', '\"');"
                                                   "TranslateText(R\"(D)\")"_ba
                                                << QStringList{u"D"_s} << 0;
    QTest::newRow("variable") << "QString TranslateText(const QString &text); TranslateText(caption);"_ba
                              << QStringList() << 0;
    QTest::newRow("literal joined to a value")
        << "TranslateText(u\"About \"_s + name)"_ba << QStringList() << 1;
}

void LanguageFilesTest::scanner()
{
    QFETCH(QByteArray, source);
    QFETCH(QStringList, texts);
    QFETCH(int, misuses);

    const ScanResult scan = scanSource(source);
    QStringList found;
    for (const FoundText &text : scan.texts)
        found.append(text.text);
    QCOMPARE(found, texts);
    // Only the number of misuses is compared, so their wording can change without touching the
    // rows.
    QCOMPARE(scan.misuses.size(), misuses);
}

// Likewise the placeholder check: a placeholder it does not see is never compared.
void LanguageFilesTest::placeholderCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("none") << u"Send"_s << QStringList();
    QTest::newRow("printf kinds") << u"%s: %d of %u, %.2f MB/s, %5.1f%%"_s
                                  << QStringList{u"%s"_s, u"%d"_s, u"%u"_s, u"%.2f"_s, u"%5.1f"_s, u"%%"_s};
    QTest::newRow("index and width") << u"%0:s %-10s %*d %lld"_s
                                     << QStringList{u"%0:s"_s, u"%-10s"_s, u"%*d"_s, u"%lld"_s};
    // printf allows a space as a flag, but the pattern leaves it out on purpose of this row:
    // otherwise the "% d" in "100% done" would count as a placeholder.
    QTest::newRow("a lone percent sign") << u"100% done"_s << QStringList();
}

void LanguageFilesTest::placeholderCheck()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    QCOMPARE(placeholders(text), expected);
}

void LanguageFilesTest::sourceTexts()
{
    // The only test that looks at the problems of the collection itself. languageFile() uses the
    // keys alone, so one bad call in the sources is not repeated for every language.
    const Keys keys = collectKeys();
    QVERIFY2(keys.problems.isEmpty(), qPrintable(report(keys.problems)));
}

void LanguageFilesTest::languageFile_data()
{
    QTest::addColumn<QString>("name");
    const QStringList files = shippedLanguageFiles();
    if (files.isEmpty())
        QSKIP("no language files in data/Languages");
    // The file name serves as the row's name, so a failure shows its language and a single file
    // can be run by name.
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << file;
}

void LanguageFilesTest::languageFile()
{
    QFETCH(QString, name);
    const QString path = languagesDir() + u'/' + name;
    QStringList problems;

    QByteArray content;
    QVERIFY2(readFile(path, content), qPrintable(u"cannot read "_s + path));
    // The bytes can be split before they are decoded, because in UTF-8 the values of CR and LF
    // never occur inside a longer character.
    const QList<QByteArray> rawLines = splitLines(content);
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        // A new decoder for each line keeps an error from being carried over to the lines after
        // it. Stateless makes a character cut off at the end of a line an error, where the decoder
        // would otherwise wait for more bytes.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        (void)QString(decoder.decode(rawLines.at(i)));
        // Valid only after the result has been turned into a QString: decode() returns a proxy,
        // and the conversion is what does the decoding.
        if (decoder.hasError())
            problems.append(u"%1 line %2: not valid UTF-8"_s.arg(name).arg(i + 1));
    }

    const QStringList lines = readLanguageFile(path);
    const Entry translators = findEntry(lines, u"INFO:Translated By"_s);
    if (!translators.found)
        problems.append(u"%1: no \"{INFO:Translated By}\" line"_s.arg(name));
    else if (trimBlanks(translators.value).isEmpty())
        problems.append(u"%1 line %2: no translators named"_s.arg(name).arg(translators.line));

    const Keys keys = collectKeys();
    for (qsizetype k = 0; k < keys.texts.size(); ++k) {
        const QString &key = keys.texts.at(k);
        const Entry entry = findEntry(lines, key);
        if (!entry.found) {
            problems.append(u"%1: no entry for \"%2\" (%3)"_s.arg(name, key, keys.origins.at(k)));
        } else if (trimBlanks(entry.value).isEmpty()) {
            // The key goes in last, because it can hold placeholders such as "%5.1f" whose "%5" a
            // later .arg() could take for its own.
            problems.append(u"%1 line %2: empty translation for \"%3\""_s.arg(name).arg(entry.line).arg(key));
        } else if (placeholders(entry.value) != placeholders(key)) {
            problems.append(
                u"%1 line %2: \"%3\" needs the placeholders [%4] in this order, the translation has [%5]"_s
                    .arg(name)
                    .arg(entry.line)
                    .arg(key, placeholders(key).join(u' '), placeholders(entry.value).join(u' ')));
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(report(problems)));
}

void LanguageFilesTest::languageCodes()
{
    if (shippedLanguageFiles().isEmpty())
        QSKIP("no language files in data/Languages");
    const QString path = languagesDir() + u"/LanguageCodes.csv"_s;
    QByteArray content;
    QVERIFY2(readFile(path, content), qPrintable(u"cannot read "_s + path));

    // Without a byte-order mark the program reads the file in the system's 8-bit encoding, which
    // differs from one system to the next: only ASCII reads the same everywhere.
    QString text;
    QStringList problems;
    if (content.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(content.sliced(3));
    } else if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        // The mark's two bytes are cut off below, so the decoder has to be told the byte order: FF
        // FE means little-endian, FE FF big-endian.
        QStringDecoder decoder(content.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                              : QStringConverter::Utf16BE);
        text = decoder.decode(content.sliced(2));
    } else {
        for (const char c : std::as_const(content)) {
            // Where char is signed, a byte such as 0xE4 is negative and would never be above 127
            // without the cast.
            if (static_cast<unsigned char>(c) > 127) {
                problems.append(u"LanguageCodes.csv: not ASCII and no byte-order mark"_s);
                break;
            }
        }
        // Latin-1 turns every byte into one character and cannot fail, so the lines below are
        // still checked after the encoding has been reported.
        text = QString::fromLatin1(content);
    }

    QHash<QString, QPair<QString, int>> fileOfId; // id -> file, line
    // Five digits at most, so toInt() cannot overflow. The range needs its own test: "70000" fits
    // the pattern but is above 65535, while "007" already fails the pattern.
    static const QRegularExpression decimal(u"^[1-9][0-9]{0,4}$"_s);
    const QStringList lines = text.split(QRegularExpression(u"\r\n|\n|\r"_s));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i + 1);
        const qsizetype comma = lines.at(i).indexOf(u',');
        if (comma < 0) {
            // Lines without a comma are passed over unless they begin with a digit, which suggests
            // an id with its file missing. The empty line after the last line break passes too.
            if (!lines.at(i).isEmpty() && lines.at(i).at(0).isDigit())
                problems.append(
                    u"LanguageCodes.csv line %1: \"%2\" has no comma"_s.arg(lineNo).arg(lines.at(i)));
            continue;
        }
        const QString id = trimBlanks(lines.at(i).left(comma));
        const QString file = trimBlanks(lines.at(i).mid(comma + 1));
        // A bad id does not end the work on the line: its file is still checked, so one run shows
        // both problems.
        if (!decimal.match(id).hasMatch() || id.toInt() > 65535) {
            problems.append(u"LanguageCodes.csv line %1: \"%2\" is not a language id from 1 to 65535 without "
                            u"leading zeros"_s.arg(lineNo)
                                .arg(id));
        }
        if (file.isEmpty() || !QFileInfo(languagesDir() + u'/' + file).isFile())
            problems.append(
                u"LanguageCodes.csv line %1: \"%2\" is not a file in data/Languages"_s.arg(lineNo).arg(file));
        const auto earlier = fileOfId.constFind(id);
        if (earlier == fileOfId.cend())
            fileOfId.insert(id, {file, lineNo});
        else if (earlier->first != file)
            problems.append(
                u"LanguageCodes.csv line %1: id %2 maps to %3, but line %4 maps it to %5"_s.arg(lineNo)
                    .arg(id, file)
                    .arg(earlier->second)
                    .arg(earlier->first));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(report(problems)));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(LanguageFilesTest)
#include "languagefiles_test.moc"
