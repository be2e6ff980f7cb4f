/*
 * Derives everything from the display name: it is cut from a file name, looked up in a table for
 * the flag, and joined with the suffix again to find the file that names the translators. The flag
 * table and the picture array are tied together by position, so a number in one is meaningful only
 * with the order of the other. Apart from that constant data nothing is kept between calls, and
 * the functions can be called in any order.
 */
#include "i18n/languagelist.h"

#include "core/text.h"
#include "i18n/translation.h"

#include <QDir>
#include <QHash>
#include <QUrl>

#include <array>
#include <exception>

namespace {

// Picture names of the image list, in index order. "us" and "flag" are kept in the list (their
// indices are fixed) though no language shows them.
constexpr std::array<QStringView, 38> pictureNames = {
    u"xx", u"english", u"de",          u"fr",   u"tr",   u"al", u"sa", u"bg", u"cn", u"tw",
    u"cz", u"nl",      u"fi",          u"gr",   u"il",   u"hu", u"it", u"jp", u"kr", u"ir",
    u"pl", u"br",      u"pt",          u"ro",   u"ru",   u"si", u"es", u"se", u"ua", u"vi",
    u"sk", u"us",      u"tick_button", u"copy", u"flag", u"ab", u"no", u"ca"};

// Values are positions in pictureNames, so a new picture belongs at the end of that array; one
// inserted earlier would shift the flags after it. The jump from 30 (Slovak) to 35 (Abkhazian)
// skips "us", "tick_button", "copy" and "flag".
const QHash<QString, int> &flagTable()
{
    static const QHash<QString, int> table = {
        {QStringLiteral("English"), 1},
        {QStringLiteral("German"), 2},
        {QStringLiteral("French"), 3},
        {QStringLiteral("Turkish"), 4},
        {QStringLiteral("Albanian"), 5},
        {QStringLiteral("Arabic"), 6},
        {QStringLiteral("Bulgarian"), 7},
        {QStringLiteral("ChineseSimplified"), 8},
        {QStringLiteral("ChineseTraditional"), 9},
        {QStringLiteral("Czech"), 10},
        {QStringLiteral("Dutch"), 11},
        {QStringLiteral("Finnish"), 12},
        {QStringLiteral("Greek"), 13},
        {QStringLiteral("Hebrew"), 14},
        {QStringLiteral("Hungarian"), 15},
        {QStringLiteral("Italian"), 16},
        {QStringLiteral("Japanese"), 17},
        {QStringLiteral("Korean"), 18},
        {QStringLiteral("Persian"), 19},
        {QStringLiteral("Polish"), 20},
        {QStringLiteral("PortugueseBrazil"), 21},
        {QStringLiteral("PortuguesePortugal"), 22},
        {QStringLiteral("Romanian"), 23},
        {QStringLiteral("Russian"), 24},
        {QStringLiteral("Slovenian"), 25},
        {QStringLiteral("Spanish"), 26},
        {QStringLiteral("Swedish"), 27},
        {QStringLiteral("Ukrainian"), 28},
        {QStringLiteral("Vietnamese"), 29},
        {QStringLiteral("Slovak"), 30},
        {QStringLiteral("Abkhazian"), 35},
        {QStringLiteral("Norwegian"), 36},
        {QStringLiteral("Catalan"), 37},
    };
    return table;
}

} // namespace

QString languageDisplayName(const QString &fileName)
{
    // The search is case-sensitive: "German.lang.txt" has the suffix at 6 and gives "German",
    // while "German.LANG.TXT" gives an empty name.
    const qsizetype suffix = fileName.indexOf(QStringLiteral(".lang.txt"));
    return suffix < 0 ? QString() : fileName.left(suffix);
}

QStringList imageListNames()
{
    QStringList names;
    for (const QStringView name : pictureNames)
        names << name.toString();
    return names;
}

QString imageListPicture(int index)
{
    // The range is checked before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= int(pictureNames.size()))
        return {};
    // Index 2 is "de" and gives ":/flags/de.svg"; index 32 is "tick_button" and gives
    // ":/icons/tick_button.svg".
    const QString name = pictureNames[std::size_t(index)].toString();
    // The menu's flag, the OK tick and the copy picture are icons; the rest are flags.
    if (name == u"flag" || name == u"tick_button" || name == u"copy")
        return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
    return QStringLiteral(":/flags/") + name + QStringLiteral(".svg");
}

int flagIndex(const QString &displayName)
{
    return flagTable().value(displayName, 0);
}

QString readTranslators(const QString &languageFolder, const QString &displayName)
{
    // Answered before any path is built, so a file named English.lang.txt is not consulted for its
    // translators.
    if (displayName == BuiltInLanguage)
        return BuiltInTranslators.toString();
    // The file is read anew each time, so a file changed while the window is open shows its new
    // names; a file that cannot be read leaves no names.
    try {
        const QString path = languageFolder + QDir::separator() + displayName + QStringLiteral(".lang.txt");
        return TranslateFromLines(TranslatorsKey.toString(), readLanguageFile(path));
    } catch (const std::exception &) {
        return {};
    }
}

QStringList translatorLines(const QString &translators)
{
    QStringList lines;
    // Empty pieces are kept: "A, ,B" gives three entries with an empty one in the middle, and an
    // empty text gives one empty entry.
    for (const QString &piece : translators.split(u','))
        lines << trimBlanks(piece);
    return lines;
}

QString translationPageAddress(const QString &host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The authority may carry a port as well, as in "host:8080", which setHost would not accept.
    url.setAuthority(host);
    url.setPath(QStringLiteral("/translation/"));
    return url.toString(QUrl::FullyEncoded);
}
