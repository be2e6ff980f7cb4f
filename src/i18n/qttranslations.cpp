/*
 * Turns a language file's name into Qt's locale name and swaps the single Qt translator held
 * between calls.
 */
#include "i18n/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

using namespace Qt::StringLiterals;

QString qtTranslationName(const QString &language)
{
    static const std::pair<const char16_t *, const char16_t *> names[] = {
        {u"German", u"de"},
        {u"French", u"fr"},
        {u"Italian", u"it"},
        {u"Spanish", u"es"},
        {u"Russian", u"ru"},
        {u"Turkish", u"tr"},
        {u"PortugueseBrazil", u"pt_BR"},
        {u"ChineseSimplified", u"zh_CN"},
    };
    // The comparison is exact, so "german" finds no entry.
    for (const auto &[file, qt] : names)
        if (language == QStringView(file))
            return QString::fromUtf16(qt);
    return {};
}

bool loadQtTranslations(const QString &language)
{
    // Owns the translator across calls, since the application keeps only a pointer to it.
    static std::unique_ptr<QTranslator> installed;
    // The old translator goes before the lookup, so a switch from German to English, which has no
    // entry, still removes it.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString name = qtTranslationName(language);
    if (name.isEmpty())
        return false;
    // "qt_de.qm" gathers qtbase and the other modules' translations.
    auto translator = std::make_unique<QTranslator>();
    // For "German", qtbase_de is tried only when qt_de fails to load.
    if (!translator->load(u"qt_"_s + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !translator->load(u"qtbase_"_s + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // The move leaves the object's address unchanged, so the installed pointer stays valid.
    installed = std::move(translator);
    return true;
}
