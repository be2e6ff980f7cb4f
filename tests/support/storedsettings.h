// The settings key as the tests look at it behind the store's back (core/settingsstore.h): the INI
// file on Linux, the registry key on Windows.
#pragma once

#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
inline constexpr QSettings::Format StoredSettingsFormat = QSettings::NativeFormat;
#else
inline constexpr QSettings::Format StoredSettingsFormat = QSettings::IniFormat;
#endif

// Removes the key at `location` (SettingsStore::location()) with all it holds.
inline void removeStoredSettings(const QString &location)
{
#ifdef Q_OS_WIN
    QSettings key(location, QSettings::NativeFormat);
    key.clear();
    key.sync();
#else
    QFile::remove(location);
#endif
}

// Leaves the key as another program may have left it: `ini` is the text of its INI file, on
// Windows the same sections and values in the registry. False when it could not be written.
inline bool writeStoredSettings(const QString &location, const QByteArray &ini)
{
#ifdef Q_OS_WIN
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("key.ini")));
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
        return false;
    file.close();
    const QSettings text(file.fileName(), QSettings::IniFormat);
    removeStoredSettings(location);
    QSettings key(location, QSettings::NativeFormat);
    for (const QString &name : text.allKeys())
        key.setValue(name, text.value(name).toString());
    key.sync();
    return key.status() == QSettings::NoError;
#else
    QFile file(location);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ini) == ini.size();
#endif
}
