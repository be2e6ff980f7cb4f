// The per-user settings of the update service: one key holding one section of text values.
//
// On Windows the key is HKEY_CURRENT_USER\SOFTWARE\Microsoft\QK\ServiceModules\<Md5Hex(title)>; on
// Linux it is the INI file $XDG_CONFIG_HOME/QK/ServiceModules/<Md5Hex(title)>.ini, the configuration
// home being ~/.config when XDG_CONFIG_HOME holds no absolute path (~ as platform::homeFolder()
// finds it). Sections are subkeys (INI sections), and every value is stored as text.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <utility>

class QLockFile;
class QSettings;

// The section and value names the program uses.
namespace settings {
inline constexpr QStringView Section = u"Settings";
inline constexpr QStringView ShowUpdate = u"ShowUpdate";
inline constexpr QStringView LastUpdateCheck = u"LastUpdateCheck";
inline constexpr QStringView LastUpdateCheckCount = u"LastUpdateCheckCount";
inline constexpr QStringView InstalledVersion = u"InstalledVersion";
inline constexpr QStringView HowMany = u"HowMany";
inline constexpr QStringView CurrentVersion = u"CurrentVersion";
inline constexpr QStringView CurrentURL = u"CurrentURL";
} // namespace settings

class SettingsStore
{
public:
    // Opens the settings key of the program titled `appTitle` (company, " - ", product), creating
    // it when missing. A key that can be read but not written (a read-only file or folder) is read
    // as usual, and only its writes are dropped. A key that cannot be opened or created at all
    // leaves the store closed: reads then give their defaults and writes are dropped, so the caller
    // goes on either way. So does a key file that is not a regular file (a pipe, a socket, a
    // device), which is never opened: reading a pipe would wait for a writer forever.
    explicit SettingsStore(const QString &appTitle);

    // Where the key of the program titled `appTitle` lies, without opening or creating anything.
    static QString locationFor(const QString &appTitle);

    // Whether the key is open for writing; a store that is not may still be readable.
    bool isOpen() const { return m_open; }
    // Whether the key's stored values are read (otherwise every read gives its default).
    bool isReadable() const { return m_readable; }
    // The INI file (Linux) or the registry path (Windows) of the key.
    QString location() const { return m_location; }

    // The stored text; `defaultValue` when the value is missing or not stored as text.
    QString ReadString(QStringView section, QStringView name, const QString &defaultValue) const;
    // The stored text as a whole 32-bit decimal number; `defaultValue` when the value is missing,
    // not stored as text, or not such a number.
    int ReadInteger(QStringView section, QStringView name, int defaultValue) const;
    // Sets the value, creating the section when missing. The value is on disk when this returns;
    // a write that fails is dropped, and the stored values stay as they were. Waits for another
    // program's write of the same file: about a second at most on the interface thread, which must
    // stay responsive; on any other thread, where a write that went ahead unlocked could undo
    // another program's write made at the same moment, as SettingsLock waits. True when the value
    // is on disk; a caller that must know (the day's contacts) asks, the others go on either way.
    bool WriteString(QStringView section, QStringView name, const QString &value);
    // As WriteString with the decimal text of `value`.
    bool WriteInteger(QStringView section, QStringView name, int value);
    // Sets several values of `section` as WriteString sets one, in one write of the key: all of
    // them are on disk when this returns, or none is. Values that change together are written so,
    // both to keep them together and to hold the key's lock once rather than once per value.
    bool WriteStrings(QStringView section, const QList<std::pair<QStringView, QString>> &values);

private:
    std::unique_ptr<QSettings> openSettings() const;
    // Applies `change` to the stored values and writes them: all of it or, when the write cannot
    // be completed (a full disk), nothing, the file keeping every byte.
    bool changeSettings(const std::function<void(QSettings &)> &change);

    QString m_location;
    bool m_open = false;
    bool m_readable = false;
};

// Keeps every other instance of the program out of the store's lock while it lives, so that
// values can be read, decided on and written back as one step (the start counter and the day's
// contacts: programs started at the same moment must each be counted). Waits while other instances
// take their turns, a minute at most in all; when it cannot be had (a closed store, or one instance
// keeping it ten seconds: a lock that is not freed) the step goes on unlocked, as the settings never
// stop the update check, and when something that is no lock file stands in its place (a pipe, a
// folder) it goes on at once. Never held while waiting for anything else, and never taken on the
// interface thread: a worker may hold it for as long as it waits. Not for nesting.
class SettingsLock
{
public:
    explicit SettingsLock(const SettingsStore *store);
    ~SettingsLock();
    SettingsLock(const SettingsLock &) = delete;
    SettingsLock &operator=(const SettingsLock &) = delete;

    bool isLocked() const;

private:
    std::unique_ptr<QLockFile> m_file;
};

// The program's one store: created by the update check on its worker thread and kept until the
// program ends; afterwards used only on the main thread. Empty until the check has opened it.
extern std::unique_ptr<SettingsStore> AppSettingsStore;

// Records the user's choice from the "Update Notifications" menu item: "ShowUpdate" becomes 1 when
// the item is now checked and 0 when it is now unchecked. Nothing else changes: the running update
// check keeps the value it read, so the choice governs the next start.
void setUpdateNotifications(SettingsStore &store, bool checked);
