#include "web/requestfields.h"

#include <QLocale>
#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The "ll-CC" names of every language-country pair the locale data knows. Built once, on first
// use from whichever thread comes first; the others wait for it.
const QSet<QString> &knownLocaleNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> known;
        const QList<QLocale> locales =
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale &locale : locales) {
            QString name = locale.name();
            if (name.contains(u'_'))
                known.insert(name.replace(u'_', u'-'));
        }
        return known;
    }();
    return names;
}

} // namespace

namespace {

// A plain host with an optional port: no user, no path, nothing that would make the value mean
// another address than the host it names. QUrl reads "@host" as an empty user, which it reports as
// none, so the "@" is refused by itself: no host or port holds one.
bool isPlainHost(const QString &value)
{
    if (value.contains(u'@'))
        return false;
    QUrl url;
    url.setScheme(u"http"_s);
    url.setAuthority(value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty()
           && url.authority().compare(value, Qt::CaseInsensitive) == 0;
}

} // namespace

QString WebHost()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVANE_WEB_HOST").trimmed();
    if (!fromEnvironment.isEmpty() && isPlainHost(fromEnvironment))
        return fromEnvironment;
    return QString::fromUtf8(QUORVANE_DEFAULT_WEB_HOST);
}

QString UserLocaleName()
{
    try {
        const QString name = QString::fromStdString(platform::current().userLocaleName());
        return knownLocaleNames().contains(name) ? name : u"xx"_s;
    } catch (...) {
        return u"xx"_s;
    }
}

QString MachineIdentifier()
{
    return QString::fromStdString(platform::current().machineIdentifier());
}

QString formatOsDescription(const platform::OsVersion &version)
{
    const QString name = QString::fromStdString(version.name);
    const QString edition = version.is64Bit ? u"64-bit Edition"_s : u"32-bit Edition"_s;
    const QString numbers =
        u"(Version %1.%2, Build %3, %4)"_s.arg(QString::number(version.major), QString::number(version.minor),
                                               QString::number(version.build), edition);
    if (version.servicePackMajor != 0)
        return u"%1 Service Pack %2 %3"_s.arg(name, QString::number(version.servicePackMajor), numbers);
    return name + u' ' + numbers;
}

QString OsDescription()
{
    static const platform::OsVersion version = platform::current().osVersion();
    return formatOsDescription(version);
}

QStringList checkRequestFields(const QString &appTitle, const QString &appVersion)
{
    return {u"cmd=check"_s,
            u"appname="_s + appTitle,
            u"version="_s + appVersion,
            u"os="_s + OsDescription(),
            u"local="_s + UserLocaleName(),
            u"guid="_s + MachineIdentifier()};
}

QStringList feedbackRequestFields(const QString &appTitle, const QString &appVersion)
{
    return {u"cmd=feedback"_s, u"appname="_s + appTitle, u"version="_s + appVersion};
}
