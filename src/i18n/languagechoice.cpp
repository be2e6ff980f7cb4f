#include "i18n/languagechoice.h"

#include "core/settingsstore.h"
#include "i18n/languagelist.h"
#include "i18n/translation.h"

#include <QFileInfo>

namespace {

QString builtInLanguageFile()
{
    return BuiltInLanguage.toString() + QStringLiteral(".lang.txt");
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

} // namespace

void keepLanguageChoice(SettingsStore &store, const QString &fileName)
{
    store.WriteString(settings::Section, LanguageSetting, fileName);
}

QString keptLanguageChoice(const SettingsStore &store, const QString &languageFolder)
{
    const QString name = store.ReadString(settings::Section, LanguageSetting, QString());
    if (name == builtInLanguageFile())
        return name;
    // Only a file that the language list itself would show: the value comes from a file the user
    // can edit, and must not lead LoadLanguage out of the language folder.
    if (!isPlainFileName(name) || !name.endsWith(QStringLiteral("lang.txt"), Qt::CaseInsensitive))
        return {};
    // Anything there but a folder counts, as LoadLanguage counts it: a pipe of that name is then
    // reported as a language file that cannot be read, not passed over for another language.
    const QFileInfo file(languageFolder + u'/' + name);
    if (!file.exists() || file.isDir())
        return {};
    return name;
}

QString startupLanguageFile(const QString &appTitle)
{
    const SettingsStore store(appTitle);
    return keptLanguageChoice(store, languageFolderPath());
}
