// The background update check: once per run the worker TChecker asks the maker's update service
// whether another version is offered, keeps the settings values up to date and leaves its results
// in the globals below for the main window's timer.
//
// Threads: the worker writes every result before it sets CheckFinished (release); the main thread
// reads them only after it has seen CheckFinished set (acquire). CheckStarted belongs to the main
// thread; CheckError, CheckErrorText and HowMany to the worker.
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <exception>

extern int CheckStarted;                // set by the timer's first tick
extern std::atomic<bool> CheckFinished; // the worker's last write of a run
extern std::int32_t ShowUpdateValue;    // "ShowUpdate" as read at this start
extern bool NoticePending;              // open the update notice
extern QString AnnouncedVersion;        // the version the service named
extern QString DownloadURL;             // where that version is downloaded
extern bool CheckError;                 // something went wrong in this run
extern QString CheckErrorText;          // what went wrong; never shown or stored
extern std::int32_t HowMany;            // starts of the installed version, this one included

class SettingsStore;

// The start counter: reads "InstalledVersion" and "HowMany" from `store`, counts this start (from 1
// again when another version, or none, ran before, or the stored count is negative) and writes
// both back, all as one step under the store's lock, so that programs started at the same moment
// each get a count of their own. A missing store gives 1 and keeps nothing. Returns the new count.
std::int32_t countStart(SettingsStore *store, const QString &appVersion);

// What a start finds in the store and decides from it, as recordStart leaves it.
struct StartRecord
{
    std::int32_t howMany = 1;    // this start's count (see countStart)
    std::int32_t showUpdate = 1; // "ShowUpdate"
    QString prevDay;             // "LastUpdateCheck" as found: the day of the last contact
    int dayCount = 0;            // the day's contacts, this one included; 0 without a contact
    bool contact = false;        // whether this start may contact the service
};

// Everything a start reads and writes before it contacts the service, as one step under the
// store's lock: the start counter (as countStart), "ShowUpdate", and the day rule. The service is
// contacted only with notifications on ("ShowUpdate" not 0) and at most five times a day: when the
// stored day is `today` and its count is 5 or more there is no contact, otherwise the count goes on
// (from 1 on another day) and "LastUpdateCheck" and "LastUpdateCheckCount" are written before the
// lock is let go, so that programs started at the same moment each see the others' contacts. A start
// whose write did not reach the disk (a read-only file, a full disk, a store that could not be
// opened) makes no contact: one that could not be counted might otherwise be one of many.
StartRecord recordStart(SettingsStore *store, const QString &appVersion, const QString &today);

// Host (and port) of the maker's service followed by "/php/check2.php", without scheme.
QString CheckEndpoint();

// The time-out of the attempt, for connecting and for the whole reply alike.
inline constexpr int CheckTimeout = 10000;

// Appends `text` to CheckErrorText (two CRs between entries) and sets CheckError, unless the text
// is only blanks and control characters.
void RecordCheckError(const QString &text);
void ClearCheckError();

// The value of the element `name` that makes up the whole of `line`: "<name>value</name>", the
// name lower-cased, nothing before or after the tags. Empty text for any other line.
QString ExtractTag(const QString &line, const QString &name);

// The reply's lines, broken at CR LF, CR or LF.
QStringList splitReplyLines(const QString &reply);

// Today as the short date text of the user's locale: the form "LastUpdateCheck" is stored in.
QString todayText();

// Whether `text` reads as a 32-bit decimal integer (an optional sign, then digits).
bool isInt32Text(const QString &text);

// Whether the service's announcement should open the notice: another version than `appVersion`
// that is a number once its points are removed, notifications switched on (exactly 1), and one of
// the first three contacts of the day (a stored day that is not today counts as a new day).
bool noticeWanted(const QString &announcedVersion, const QString &appVersion, std::int32_t showUpdate,
                  const QString &prevDay, const QString &today, int dayCount);

// The kind of a failure as a name ("WebError", "std::bad_alloc"), for the error record.
QString failureKindName(const std::exception &failure);

// The update-check worker: runs CheckNow once and deletes itself when it has ended.
class TChecker : public QThread
{
    Q_OBJECT

public:
    // Ready to start; it is already set to free itself when its body ends.
    TChecker();

    void Execute();
    static void CheckNow();

protected:
    void run() override { Execute(); }
};
