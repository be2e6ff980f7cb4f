#include "core/settingsstore.h"

#include "core/filelock.h"
#include "core/savefile.h"
#include "core/scramble.h"
#include "platform/homefolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <chrono>
#include <functional>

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

// How long one other instance may keep a lock before a waiter goes on without it (a lock that is not
// freed), and how long a waiter off the interface thread waits in all while instance after instance
// takes its turn: starts at the same moment queue for the store, and on a disk slow to sync (each
// write syncs twice) eight of them took longer than the first wait alone.
constexpr std::chrono::milliseconds HolderWait{10000};
constexpr std::chrono::milliseconds QueueWait{60000};
// The interface thread's whole wait for QSettings' lock of the file (see onInterfaceThread).
constexpr std::chrono::milliseconds InterfaceWait{1000};

// The registry matches section and value names without regard to letter case; the INI file that
// stands in for it may have been edited by hand ("[settings]", "showupdate=0"), so its names are
// matched the same way here.

#ifndef Q_OS_WIN
// Of the stored keys that spell one value in different letter cases, the one that counts: the
// designed spelling `designed` when it is among them, else the first in the designed section (the
// spelling the program writes), else the first of all. Reads and the merge before a write both
// choose by this rule, so that merging never changes what a read gives.
QString keyThatCounts(const QStringList &spellings, const QString &designed, QStringView section)
{
    if (spellings.contains(designed))
        return designed;
    for (const QString &key : spellings) {
        if (QStringView(key).left(section.size()) == section && key.size() > section.size() &&
            key[section.size()] == u'/')
            return key;
    }
    return spellings.value(0);
}

// The stored keys of `section` in any letter case, the name part of each lower-cased as the key
// they are grouped under, each group in the store's order.
QMap<QString, QStringList> keysBySpelling(const QSettings &store, QStringView section)
{
    QMap<QString, QStringList> groups;
    const QStringList keys = store.allKeys();
    for (const QString &key : keys) {
        const qsizetype slash = key.indexOf(u'/');
        if (slash < 0 || QStringView(key).left(slash).compare(section, Qt::CaseInsensitive) != 0)
            continue;
        groups[key.mid(slash + 1).toLower()].append(key);
    }
    return groups;
}
#endif

// The key ("section/name") a value is read from: the designed spelling when the file has it,
// otherwise the stored key that differs from it only in letter case and counts (keyThatCounts).
QString storedKey(const QSettings &store, QStringView section, QStringView name)
{
    const QString designed = section.toString() + u'/' + name.toString();
#ifndef Q_OS_WIN
    if (!store.contains(designed)) {
        const QStringList spellings = keysBySpelling(store, section).value(name.toString().toLower());
        if (!spellings.isEmpty())
            return keyThatCounts(spellings, designed, section);
    }
#else
    Q_UNUSED(store);
#endif
    return designed;
}

// Before `name` is written in `section`: every other spelling of `name` goes, and every other value
// of the section ends up once in the designed spelling of the section, with the value a read found
// before, so that the file never holds a name twice, not even in two letter cases.
void dropOtherSpellings(QSettings &store, QStringView section, QStringView name)
{
#ifndef Q_OS_WIN
    // The program's own names, the language window's choice among them: where a hand-edited file
    // holds one in several spellings, the designed one is the one reads take.
    static const QStringView knownNames[] = {settings::ShowUpdate,
                                             settings::LastUpdateCheck,
                                             settings::LastUpdateCheckCount,
                                             settings::InstalledVersion,
                                             settings::HowMany,
                                             settings::CurrentVersion,
                                             settings::CurrentURL,
                                             u"Language"};
    const QString written = name.toString().toLower();
    const QMap<QString, QStringList> groups = keysBySpelling(store, section);
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QStringList &spellings = group.value();
        if (group.key() == written) {
            for (const QString &key : spellings)
                store.remove(key);
            continue;
        }
        QString designed;
        for (const QStringView known : knownNames) {
            if (known.compare(group.key(), Qt::CaseInsensitive) == 0)
                designed = section.toString() + u'/' + known.toString();
        }
        const QString kept = keyThatCounts(spellings, designed, section);
        const QString target = section.toString() + kept.mid(kept.indexOf(u'/'));
        if (spellings.size() == 1 && kept == target)
            continue;
        const QVariant value = store.value(kept);
        for (const QString &key : spellings)
            store.remove(key);
        store.setValue(target, value);
    }
#else
    // The registry itself keeps one spelling of each name.
    Q_UNUSED(store);
    Q_UNUSED(section);
    Q_UNUSED(name);
#endif
}

#ifndef Q_OS_WIN
// Whether this is the interface thread, which writes the language choice: it waits about a second at
// most for QSettings' lock of the file, far longer than another writer holds it. Any other thread
// (the update check) waits as for the store's own lock: there a short wait on a busy disk let
// writes go ahead unlocked and undo each other.
bool onInterfaceThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// QSettings' own lock of the file, "<file>.lock", which other instances of the program and earlier
// versions take while they read, change and write the file; taking it here keeps their values and
// ours from overwriting each other. When it cannot be had in its time (see onInterfaceThread), or
// something other than a file stands in its place (a folder, a pipe: no writer's lock, and reading a
// pipe to see whose lock it is would wait for good), the write goes ahead without it: a setting that
// is never written costs more than the rare write that meets another at the same moment.
std::unique_ptr<QLockFile> lockIniFile(const QString &location)
{
    const bool interface = onInterfaceThread();
    return takeFileLock(location + u".lock"_s, interface ? InterfaceWait : HolderWait,
                        interface ? InterfaceWait : QueueWait)
        .file;
}

// Reads the whole regular file at `path` into `bytes`; false when it cannot be read to its end.
bool readWholeFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// Writes `bytes` into a new file at `path`; false when not all of them are written.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// The scratch folder of a write, beside the file: "<file>." and six letters or digits.
const QString ScratchSuffix = u".XXXXXX"_s;

// Removes the scratch folders that writes ended before their end (a program killed while it
// wrote) left beside the file at `location`: each holds at most the two copies a write makes, and
// nothing else is removed. Only under the file's lock, which every write holds while its folder is
// there, so that no write going on loses its own; without the lock they wait for a later start.
void removeLeftScratchFolders(const QString &location)
{
    const QFileInfo file(location);
    const QDir folder = file.dir();
    const QStringList left =
        folder.entryList({file.fileName() + u".??????"_s},
                         QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    if (left.isEmpty())
        return;
    const std::unique_ptr<QLockFile> lock = lockIniFile(location);
    if (!lock)
        return;
    for (const QString &name : left) {
        QDir scratch(folder.filePath(name));
        for (const QString &copy : {u"settings.ini"_s, u"check.ini"_s})
            scratch.remove(copy);
        folder.rmdir(name);
    }
}

// Applies `change` to the INI file at `location` as one step, or not at all. QSettings makes the
// file's text, so that it stays what other versions read and write, but on a copy in a scratch
// folder beside the file: its own saving cannot be trusted with a full disk, where it may put an
// empty or short file in place and report success. What it wrote must read back, from a file QSettings
// has not seen (it reuses what it knows of a file whose size and time look unchanged), whole and
// with every name meant; only then does it replace the file, through saveWholeFile. A write that cannot
// be completed is dropped and the file keeps every byte.
bool changeIniFile(const QString &location, const std::function<void(QSettings &)> &change)
{
    const std::unique_ptr<QLockFile> lock = lockIniFile(location);
    const QFileInfo existing(location);
    const bool existed = existing.exists();
    const QDateTime oldTime = existing.lastModified();
    QByteArray before;
    // Unread values would be lost with the rewrite.
    if (existed && !readWholeFile(location, before))
        return false;
    const QTemporaryDir scratch(location + ScratchSuffix);
    if (!scratch.isValid() || !writeNewFile(scratch.filePath(u"settings.ini"_s), before))
        return false;
    QStringList meantKeys;
    {
        QSettings store(scratch.filePath(u"settings.ini"_s), QSettings::IniFormat);
        change(store);
        store.sync();
        if (store.status() == QSettings::AccessError)
            return false;
        meantKeys = store.allKeys();
    }
    // A text cut short ends within a line, or lacks the lines after the cut: every value of the
    // section with a plain name (the program's own names among them) must read back. Values and
    // other names are not compared: a hand-made file may hold text that QSettings reads back
    // otherwise than it wrote it (control characters, a "/" in a name), and such a file must not
    // stop every later write.
    QByteArray after;
    if (!readWholeFile(scratch.filePath(u"settings.ini"_s), after) ||
        (!after.isEmpty() && !after.endsWith('\n')) || !writeNewFile(scratch.filePath(u"check.ini"_s), after))
        return false;
    const QStringList readBack = QSettings(scratch.filePath(u"check.ini"_s), QSettings::IniFormat).allKeys();
    static const QRegularExpression plainName(u"^Settings/[A-Za-z0-9]+$"_s);
    for (const QString &key : std::as_const(meantKeys)) {
        if (plainName.match(key).hasMatch() && !readBack.contains(key))
            return false;
    }
    if (!saveWholeFile(location, after))
        return false;
    // QSettings reuses what it last read of a file while the file's size and modification time (to
    // the millisecond) stay the same, so a change of the same size within the same millisecond
    // would go unseen by this process's next read: the file's time always moves on.
    if (existed && QFileInfo(location).lastModified() <= oldTime) {
        QFile file(location);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(oldTime.addMSecs(1), QFileDevice::FileModificationTime);
    }
    return true;
}
#endif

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
    m_readable = true;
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
    if (m_open)
        removeLeftScratchFolders(m_location);
    // A key that cannot be written (a read-only file or folder) is still read: the user's stored
    // choices, "ShowUpdate" above all, hold all the same. Only the writes are dropped.
    m_readable = m_open || file.open(QIODevice::ReadOnly);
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
    if (!m_readable)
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

bool SettingsStore::WriteString(QStringView section, QStringView name, const QString &value)
{
    return WriteStrings(section, {{name, value}});
}

bool SettingsStore::WriteStrings(QStringView section, const QList<std::pair<QStringView, QString>> &values)
{
    if (!m_open)
        return false;
    if (values.isEmpty())
        return true;
    return changeSettings([&](QSettings &store) {
        for (const auto &[name, value] : values) {
            dropOtherSpellings(store, section, name);
            store.setValue(section.toString() + u'/' + name.toString(), value);
        }
    });
}

bool SettingsStore::changeSettings(const std::function<void(QSettings &)> &change)
{
#ifdef Q_OS_WIN
    const std::unique_ptr<QSettings> store = openSettings();
    change(*store);
    store->sync();
    return store->status() == QSettings::NoError;
#else
    return changeIniFile(m_location, change);
#endif
}

bool SettingsStore::WriteInteger(QStringView section, QStringView name, int value)
{
    return WriteString(section, name, QString::number(value));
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
    // Anything but a lock file under that name (a link, a pipe, a folder, a device) can never be
    // taken, and the step goes on unlocked at once.
    m_file = takeFileLock(path, HolderWait, QueueWait).file;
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
