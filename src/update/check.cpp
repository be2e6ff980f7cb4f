#include "update/check.h"

#include "core/appvalues.h"
#include "core/scramble.h"
#include "core/settingsstore.h"
#include "core/webhost.h"
#include "platform/datetimetext.h"
#include "web/postform.h"
#include "web/requestfields.h"

#include <QDate>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

using namespace Qt::StringLiterals;

int CheckStarted = 0;
std::atomic<bool> CheckFinished{false};
std::int32_t ShowUpdateValue = 0;
bool NoticePending = false;
QString AnnouncedVersion;
QString DownloadURL;
bool CheckError = false;
QString CheckErrorText;
std::int32_t HowMany = 0;

namespace {

constexpr QChar CR = u'\r';

// The store may be missing only when creating it failed outright; reads then give their defaults
// and writes are dropped, as with a store whose key could not be opened.
QString readString(QStringView name)
{
    return AppSettingsStore ? AppSettingsStore->ReadString(settings::Section, name, QString()) : QString();
}

QString failureMessage(const std::exception &failure)
{
    if (const auto *webError = dynamic_cast<const WebError *>(&failure))
        return webError->message();
    return QString::fromUtf8(failure.what());
}

// The machine identifier, read once: its failure is recorded here, and the request carries an
// empty "guid=" instead.
QString readClientIdentifier()
{
    try {
        return MachineIdentifier();
    } catch (...) {
        RecordCheckError(u"Error: GUID generate problem!"_s);
        return {};
    }
}

// A store whose key cannot be opened is no failure here: its reads give their defaults and its
// writes are dropped, and a good reply is still taken. Only a failure actually raised is recorded.
void openSettingsStore()
{
    try {
        AppSettingsStore = std::make_unique<SettingsStore>(AppTitle);
    } catch (...) {
        RecordCheckError(u"Error: Registry open problem!"_s);
    }
}

// The fields every check begins with, the identifier read in its own step (so that a failure to
// read it is recorded once), and this start's count.
QStringList checkFields(const QString &clientIdentifier)
{
    return checkRequestFields(AppTitle, AppVersion, clientIdentifier)
           << u"howmany="_s + QString::number(HowMany);
}

// The one attempt, over https. Its failure, an untrusted certificate included, is the result: the
// request is never repeated in clear. Empty text when no reply came.
QString exchange(const QStringList &fields)
{
    try {
        return PostForm(u"https://"_s + CheckEndpoint(), fields, CheckTimeout);
    } catch (const std::exception &failure) {
        RecordCheckError(u"HTTPS Response:"_s + CR + failureMessage(failure));
        return {};
    }
}

// The check between clearing the error record and setting CheckFinished; whatever it raises is
// recorded by the caller.
void runCheck()
{
    const QString clientIdentifier = readClientIdentifier();
    openSettingsStore();

    const StartRecord start = recordStart(AppSettingsStore.get(), AppVersion, todayText());
    HowMany = start.howMany;
    DownloadURL = readString(settings::CurrentURL);
    if (!DownloadURL.isEmpty())
        DownloadURL = UnscrambleText(DownloadURL);
    ShowUpdateValue = start.showUpdate;
    if (!start.contact)
        return;

    const QString reply = exchange(checkFields(clientIdentifier));
    const QStringList lines = splitReplyLines(reply);
    if (reply.startsWith(u"ERROR"_s))
        RecordCheckError(u"INVALIDSERVERRESPONSE"_s);
    // An error of any earlier step also keeps a reply that arrived by the secure path unused.
    if (CheckError)
        return;
    const QString result = ExtractTag(lines.value(3), u"result"_s);
    if (result != u"0"_s && result != u"1"_s) {
        RecordCheckError(u"INVALIDSERVERRESPONSE"_s);
        return;
    }

    AnnouncedVersion = ExtractTag(lines.value(0), u"version"_s);
    DownloadURL = ExtractTag(lines.value(1), u"url"_s);
    if (AppSettingsStore)
        AppSettingsStore->WriteStrings(settings::Section,
                                       {{settings::CurrentVersion, AnnouncedVersion},
                                        {settings::CurrentURL, ScrambleText(DownloadURL)}});
    if (noticeWanted(AnnouncedVersion, AppVersion, ShowUpdateValue, start.prevDay, todayText(),
                     start.dayCount))
        NoticePending = true;
}

// This start's count from the stored counter, for a caller that holds the store's lock and writes
// it back (with the version) in its own write.
std::int32_t nextStartCount(const SettingsStore *store, const QString &appVersion)
{
    std::int32_t count = 0;
    QString installedVersion;
    if (store) {
        count = store->ReadInteger(settings::Section, settings::HowMany, 0);
        installedVersion = store->ReadString(settings::Section, settings::InstalledVersion, QString());
    }
    if (count < 0 || installedVersion != appVersion)
        count = 0;
    // Wraps past the largest value as the stored counter always has; the next start then finds a
    // negative count and begins again at 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
}

} // namespace

std::int32_t countStart(SettingsStore *store, const QString &appVersion)
{
    const SettingsLock lock(store);
    const std::int32_t count = nextStartCount(store, appVersion);
    if (store)
        store->WriteStrings(settings::Section, {{settings::HowMany, QString::number(count)},
                                                {settings::InstalledVersion, appVersion}});
    return count;
}

StartRecord recordStart(SettingsStore *store, const QString &appVersion, const QString &today)
{
    // One step under the lock, from the first read to the one write: two programs started at the
    // same moment must not both see the day's fourth contact and both send a fifth and sixth. The
    // values are written together, so that the lock is held for one write of the file however slow
    // the disk is to sync it.
    const SettingsLock lock(store);
    StartRecord start;
    start.howMany = nextStartCount(store, appVersion);
    QList<std::pair<QStringView, QString>> changes{{settings::HowMany, QString::number(start.howMany)},
                                                   {settings::InstalledVersion, appVersion}};
    // Without a store every read gives its default and every write is dropped.
    int storedCount = 0;
    if (store) {
        start.showUpdate = store->ReadInteger(settings::Section, settings::ShowUpdate, 1);
        start.prevDay = store->ReadString(settings::Section, settings::LastUpdateCheck, QString());
        storedCount = store->ReadInteger(settings::Section, settings::LastUpdateCheckCount, 0);
    }
    // No contact when notifications are off, and at most five contacts a day.
    if (start.showUpdate != 0 && !(start.prevDay == today && storedCount >= 5)) {
        start.contact = true;
        start.dayCount = start.prevDay == today ? storedCount + 1 : 1;
        changes.append({settings::LastUpdateCheck, today});
        changes.append({settings::LastUpdateCheckCount, QString::number(start.dayCount)});
    }
    // A start that could not record its contact (a read-only settings file, a full disk, no store
    // at all) does not make it: otherwise every such start would ask, and the five a day would
    // never be reached.
    const bool recorded = store && store->WriteStrings(settings::Section, changes);
    if (!recorded) {
        start.contact = false;
        start.dayCount = 0;
    }
    return start;
}

QString CheckEndpoint()
{
    return WebHost() + u"/php/check2.php"_s;
}

void RecordCheckError(const QString &text)
{
    // QString::trimmed removes blanks only; control characters count as nothing too.
    const bool onlyBlanks = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
    if (onlyBlanks)
        return;
    CheckError = true;
    if (CheckErrorText.isEmpty())
        CheckErrorText = text;
    else
        CheckErrorText += QString(2, CR) + text;
}

void ClearCheckError()
{
    CheckError = false;
    CheckErrorText.clear();
}

QString ExtractTag(const QString &line, const QString &name)
{
    if (line.isEmpty() || name.isEmpty())
        return {};
    const QString lowerName = name.toLower();
    const QString opening = u'<' + lowerName + u'>';
    const QString closing = u"</"_s + lowerName + u'>';
    if (line.size() < opening.size() + closing.size() || !line.startsWith(opening) || !line.endsWith(closing))
        return {};
    return line.mid(opening.size(), line.size() - opening.size() - closing.size());
}

QStringList splitReplyLines(const QString &reply)
{
    QStringList lines;
    if (reply.isEmpty())
        return lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < reply.size(); ++i) {
        const QChar c = reply[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(reply.mid(start, i - start));
        if (c == u'\r' && i + 1 < reply.size() && reply[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A break at the very end closes the last line; it does not open an empty one.
    if (start < reply.size())
        lines.append(reply.mid(start));
    return lines;
}

QString todayText()
{
    const QDate today = QDate::currentDate();
    return QString::fromStdString(platform::shortDateText({today.year(), today.month(), today.day()}));
}

bool isInt32Text(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > qint64(1) << 31)
            return false;
    }
    return negative || value <= INT32_MAX;
}

bool noticeWanted(const QString &announcedVersion, const QString &appVersion, std::int32_t showUpdate,
                  const QString &prevDay, const QString &today, int dayCount)
{
    if (announcedVersion == appVersion)
        return false;
    // Only the form of the version is checked; versions are never ordered, so an older one
    // announced by the service is offered as well.
    if (!isInt32Text(QString(announcedVersion).remove(u'.')))
        return false;
    if (showUpdate != 1)
        return false;
    return prevDay != today || dayCount <= 3;
}

QString failureKindName(const std::exception &failure)
{
    const char *name = typeid(failure).name();
#if __has_include(<cxxabi.h>)
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && readable)
        return QString::fromUtf8(readable.get());
#endif
    return QString::fromUtf8(name);
}

TChecker::TChecker()
{
    setObjectName(u"TChecker"_s);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TChecker::Execute()
{
    CheckFinished.store(false, std::memory_order_relaxed);
    CheckNow();
}

void TChecker::CheckNow()
{
    ClearCheckError();
    // Nothing may escape the worker: the check is silent, and the timer waits for CheckFinished.
    try {
        runCheck();
    } catch (const std::exception &failure) {
        RecordCheckError(failureKindName(failure) + u" Error:"_s + CR + failureMessage(failure));
    } catch (...) {
        RecordCheckError(u"Unknown Error:"_s + CR + u"a failure of an unknown kind"_s);
    }
    // The last write of the run: everything the main thread reads is written before it.
    CheckFinished.store(true, std::memory_order_release);
}
