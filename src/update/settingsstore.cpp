#include "update/settingsstore.h"

#include "update/scramble.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// The registry matches section and value names without regard to letter case; the INI file that
// stands in for it may have been edited by hand ("[settings]", "showupdate=0"), so its names are
// matched the same way here.

// The key ("section/name") a value is read from: the designed spelling when the file has it,
// otherwise the first stored key that differs from it only in letter case.
QString storedKey(const QSettings &store, QStringView section, QStringView name)
{
    const QString designed = section.toString() + u'/' + name.toString();
#ifndef Q_OS_WIN
    if (!store.contains(designed)) {
        const QStringList keys = store.allKeys();
        for (const QString &key : keys) {
            if (key.compare(designed, Qt::CaseInsensitive) == 0)
                return key;
        }
    }
#else
    Q_UNUSED(store);
#endif
    return designed;
}

// Before `name` is written in `section`: the values of other spellings of the section move into
// the designed one, and other spellings of the name go, so that the file never holds a name twice.
void dropOtherSpellings(QSettings &store, QStringView section, QStringView name)
{
#ifndef Q_OS_WIN
    const QString designed = section.toString() + u'/' + name.toString();
    const QStringList keys = store.allKeys();
    for (const QString &key : keys) {
        const qsizetype slash = key.indexOf(u'/');
        if (slash < 0 || key == designed)
            continue;
        const QStringView group = QStringView(key).left(slash);
        if (group.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        if (key.compare(designed, Qt::CaseInsensitive) == 0) {
            store.remove(key);
        } else if (group != section) {
            const QString moved = section.toString() + key.mid(slash);
            if (!store.contains(moved))
                store.setValue(moved, store.value(key));
            store.remove(key);
        }
    }
#else
    // The registry itself keeps one spelling of each name.
    Q_UNUSED(store);
    Q_UNUSED(section);
    Q_UNUSED(name);
#endif
}

} // namespace

SettingsStore::SettingsStore(const QString &appTitle)
{
    const QString keyName = Md5Hex(appTitle);
#ifdef Q_OS_WIN
    m_location = u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\QK\\ServiceModules\\"_s + keyName;
    m_open = QSettings(m_location, QSettings::NativeFormat).isWritable();
#else
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (configHome.isEmpty())
        return;
    const QString folder = configHome + u"/QK/ServiceModules"_s;
    m_location = folder + u'/' + keyName + u".ini"_s;
    // Opening the file for reading and writing creates the key when it is missing, as opening the
    // registry key with full access does, and tells whether later writes can succeed.
    QFile file(m_location);
    m_open = QDir().mkpath(folder) &&
             file.open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

std::unique_ptr<QSettings> SettingsStore::openSettings() const
{
    // A fresh QSettings per operation: the store is used first on the update-check thread and
    // later on the main thread, and a QSettings object belongs to the thread that made it.
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(m_location, QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(m_location, QSettings::IniFormat);
#endif
}

QString SettingsStore::ReadString(QStringView section, QStringView name, const QString &defaultValue) const
{
    if (!m_open)
        return defaultValue;
    const std::unique_ptr<QSettings> store = openSettings();
    const QVariant value = store->value(storedKey(*store, section, name));
    // A value of another kind (a registry number, a list or a binary in the INI file) is as
    // unreadable as a missing one.
    if (value.typeId() != QMetaType::QString)
        return defaultValue;
    return value.toString();
}

int SettingsStore::ReadInteger(QStringView section, QStringView name, int defaultValue) const
{
    bool isNumber = false;
    const int number = ReadString(section, name, QString()).toInt(&isNumber, 10);
    return isNumber ? number : defaultValue;
}

void SettingsStore::WriteString(QStringView section, QStringView name, const QString &value)
{
    if (!m_open)
        return;
    const std::unique_ptr<QSettings> store = openSettings();
    dropOtherSpellings(*store, section, name);
    store->setValue(section.toString() + u'/' + name.toString(), value);
    store->sync();
}

void SettingsStore::WriteInteger(QStringView section, QStringView name, int value)
{
    WriteString(section, name, QString::number(value));
}

std::unique_ptr<SettingsStore> AppSettingsStore;

void setUpdateNotifications(SettingsStore &store, bool checked)
{
    store.WriteInteger(settings::Section, settings::ShowUpdate, checked ? 1 : 0);
}
