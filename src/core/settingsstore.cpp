#include "core/settingsstore.h"

#include "core/scramble.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

using namespace Qt::StringLiterals;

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
    store->beginGroup(section);
    const QVariant value = store->value(name);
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
    store->beginGroup(section);
    store->setValue(name, value);
    store->endGroup();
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
