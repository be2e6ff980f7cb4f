#include "core/settingsstore.h"

#include "core/scramble.h"
#include "platform/homefolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QThread>
#include <QVariant>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

#ifndef Q_OS_WIN
// XDG_CONFIG_HOME when it holds an absolute path, otherwise ~/.config. The home is the one the
// data folder is found in: with HOME unset, the password file's, not the file system's root.
QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(QString::fromStdString(platform::homeFolder()) + u"/.config"_s);
}
#endif

// How long a start waits for other instances to finish their steps under the lock; far longer than
// such steps take.
constexpr std::chrono::milliseconds LockWait{10000};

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

QString SettingsStore::locationFor(const QString &appTitle)
{
    const QString keyName = Md5Hex(appTitle);
#ifdef Q_OS_WIN
    return u"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\QK\\ServiceModules\\"_s + keyName;
#else
    return configHome() + u"/QK/ServiceModules/"_s + keyName + u".ini"_s;
#endif
}

SettingsStore::SettingsStore(const QString &appTitle) : m_location(locationFor(appTitle))
{
#ifdef Q_OS_WIN
    m_open = QSettings(m_location, QSettings::NativeFormat).isWritable();
#else
    // Only a regular file (or a link to one) is the key; anything else in its place stays closed,
    // and is looked at without opening it.
    const QFileInfo existing(m_location);
    if (existing.exists() && !existing.isFile())
        return;
    // Opening the file for reading and writing creates the key when it is missing, as opening the
    // registry key with full access does, and tells whether later writes can succeed.
    QFile file(m_location);
    m_open = QDir().mkpath(existing.path()) &&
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

SettingsLock::SettingsLock(const SettingsStore *store)
{
    if (!store || !store->isOpen())
        return;
#ifdef Q_OS_WIN
    // The registry has no file to lock beside; the lock lives in the temporary folder under the
    // key's name.
    const QString path = QDir::tempPath() + u"/QK-"_s + store->location().section(u'\\', -1) + u".lock"_s;
#else
    // Beside the key's file, under a name of its own: QSettings locks "<file>.lock" while it writes.
    const QString path = store->location() + u".update.lock"_s;
#endif
    m_file = std::make_unique<QLockFile>(path);
    // Asked often rather than with QLockFile's own waiting, whose pauses double up to seconds: the
    // other instance holds the lock for a few milliseconds only.
    const QDeadlineTimer deadline(LockWait);
    while (!m_file->tryLock(std::chrono::milliseconds(0))) {
        if (m_file->error() != QLockFile::LockFailedError || deadline.hasExpired()) {
            m_file.reset();
            return;
        }
        QThread::msleep(5);
    }
}

SettingsLock::~SettingsLock() = default;

bool SettingsLock::isLocked() const
{
    return m_file != nullptr;
}

std::unique_ptr<SettingsStore> AppSettingsStore;

void setUpdateNotifications(SettingsStore &store, bool checked)
{
    store.WriteInteger(settings::Section, settings::ShowUpdate, checked ? 1 : 0);
}
