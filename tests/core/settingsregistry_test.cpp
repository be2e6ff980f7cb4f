// The settings key in the Windows registry, as `reg query` shows it: every value REG_SZ, integers as
// their decimal text, under the section's subkey; values of another type are read as missing.
#include "core/scramble.h"
#include "core/settingsstore.h"

#include <QProcess>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each test works on the key of its own title.
QString titleFor(const char *test)
{
    return u"Quorvane Tests - "_s + QString::fromLatin1(test);
}

QString keyFor(const QString &title)
{
    return u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\QK\\ServiceModules\\"_s + Md5Hex(title);
}

// The system's own view of the section's subkey.
QString regQuery(const QString &key)
{
    QProcess reg;
    reg.start(u"reg"_s, {u"query"_s, key + u"\\Settings"_s});
    if (!reg.waitForFinished(60000))
        return u"reg did not finish"_s;
    return QString::fromLocal8Bit(reg.readAllStandardOutput()).remove(u'\r');
}

void removeKey(const QString &key)
{
    QSettings(key, QSettings::NativeFormat).clear();
}

} // namespace

class SettingsRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void valuesAreTextUnderTheSectionSubkey()
    {
        const QString title = titleFor("text");
        removeKey(keyFor(title));
        SettingsStore store(title);
        QVERIFY(store.isOpen());
        QCOMPARE(store.location(), keyFor(title));
        store.WriteInteger(settings::Section, settings::HowMany, 3);
        store.WriteString(settings::Section, settings::InstalledVersion, u"1.6"_s);
        store.WriteStrings(settings::Section,
                           {{settings::ShowUpdate, u"0"_s}, {settings::CurrentURL, u"https://x"_s}});

        const QString shown = regQuery(keyFor(title));
        for (const QString &line :
             {u"    HowMany    REG_SZ    3"_s, u"    InstalledVersion    REG_SZ    1.6"_s,
              u"    ShowUpdate    REG_SZ    0"_s, u"    CurrentURL    REG_SZ    https://x"_s})
            QVERIFY2(shown.contains(line), qPrintable(shown));
        QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, -1), 3);
        QCOMPARE(store.ReadString(settings::Section, settings::InstalledVersion, {}), u"1.6"_s);
        removeKey(keyFor(title));
    }

    void valuesOfAnotherTypeReadAsMissing()
    {
        const QString title = titleFor("other types");
        removeKey(keyFor(title));
        {
            // QSettings stores a number as REG_DWORD and a list as REG_MULTI_SZ, as another
            // program might have left them.
            QSettings key(keyFor(title), QSettings::NativeFormat);
            key.setValue(u"Settings/HowMany"_s, 7);
            key.setValue(u"Settings/CurrentVersion"_s, QStringList{u"1.7"_s, u"1.8"_s});
            key.sync();
        }
        const QString shown = regQuery(keyFor(title));
        QVERIFY2(shown.contains(u"HowMany    REG_DWORD"_s), qPrintable(shown));
        QVERIFY2(shown.contains(u"CurrentVersion    REG_MULTI_SZ"_s), qPrintable(shown));
        const SettingsStore store(title);
        QCOMPARE(store.ReadInteger(settings::Section, settings::HowMany, -1), -1);
        QCOMPARE(store.ReadString(settings::Section, settings::CurrentVersion, u"none"_s), u"none"_s);
        removeKey(keyFor(title));
    }
};

QTEST_MAIN(SettingsRegistryTest)
#include "settingsregistry_test.moc"
