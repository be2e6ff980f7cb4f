// The kept language choice: whatever the settings file holds, start-up hands on either nothing,
// the built-in English, or a name that the language window's own list shows (an entry of the
// language folder that exists and is no folder), exactly as stored; and every such name is handed
// on. It never leads out of the language folder.
#include "core/settingsstore.h"
#include "fuzzcheck.h"
#include "i18n/languagechoice.h"
#include "i18n/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

struct Setup
{
    QTemporaryDir home;
    QString languages;
    SettingsStore *store = nullptr;
    QStringList listed; // what the language window lists
};

bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The store and a language folder of the run's own, never the user's: files, a folder, a pipe,
// links into and out of the folder, a dangling link, and a file beside the folder.
Setup &setup()
{
    static Setup *made = [] {
        auto *s = new Setup;
        if (!s->home.isValid())
            std::abort();
        qputenv("XDG_CONFIG_HOME", s->home.path().toLocal8Bit());
        s->languages = s->home.path() + QStringLiteral("/Languages");
        const QString outside = s->home.path() + QStringLiteral("/Outside.lang.txt");
        const bool ready =
            QDir().mkpath(s->languages) && QDir().mkpath(s->languages + QStringLiteral("/Sub.lang.txt")) &&
            write(s->languages + QStringLiteral("/German.lang.txt"), "{Yes}Ja\n") &&
            write(s->languages + QStringLiteral("/FRENCH.LANG.TXT"), "{Yes}Oui\n") &&
            write(s->languages + QStringLiteral("/Germanlang.txt"), "") &&
            write(s->languages + QStringLiteral("/notes.txt"), "") && write(outside, "{Yes}Draussen\n") &&
            QFile::link(outside, s->languages + QStringLiteral("/Linked.lang.txt")) &&
            QFile::link(s->languages + QStringLiteral("/gone"),
                        s->languages + QStringLiteral("/Dangling.lang.txt")) &&
            ::mkfifo(QFile::encodeName(s->languages + QStringLiteral("/Pipe.lang.txt")).constData(), 0600) ==
                0;
        if (!ready)
            std::abort();
        s->store = new SettingsStore(QStringLiteral("DRELLIN - Quorvane"));
        if (!s->store->isOpen() || !s->store->location().startsWith(s->home.path()))
            std::abort();
        LanguageFiles.clear();
        FindLanguageFiles(s->languages);
        s->listed = LanguageFiles;
        return s;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Setup &s = setup();
    if (!write(s.store->location(), fuzz::bytes(data, size)))
        std::abort();

    const QString stored = s.store->ReadString(u"Settings", LanguageSetting, QString());
    const QString kept = keptLanguageChoice(*s.store, s.languages);

    // The reference: the stored name when it is the built-in language, or an entry the window
    // lists that is really there (the list also shows dangling links).
    const bool usable = stored == QStringLiteral("English.lang.txt") ||
                        (s.listed.contains(stored) && QFileInfo::exists(s.languages + u'/' + stored));
    FUZZ_CHECK(kept == (usable ? stored : QString()));
    if (!kept.isEmpty() && kept != QStringLiteral("English.lang.txt")) {
        const QFileInfo file(s.languages + u'/' + kept);
        FUZZ_CHECK(QFileInfo(file.absolutePath()).canonicalFilePath() ==
                   QFileInfo(s.languages).canonicalFilePath());
        FUZZ_CHECK(!file.isDir());
    }
    return 0;
}
