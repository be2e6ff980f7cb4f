// The settings values as the INI file holds them: any file reads without harm, a number is read
// only from a text that is one, and any text written is read back as it was.
#include "core/settingsstore.h"
#include "fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The store lives in a folder of the run's own, never in the user's settings.
SettingsStore &store()
{
    static QTemporaryDir *home = [] {
        auto *made = new QTemporaryDir;
        if (!made->isValid())
            std::abort();
        qputenv("XDG_CONFIG_HOME", made->path().toLocal8Bit());
        return made;
    }();
    static SettingsStore opened(QStringLiteral("DRELLIN - Quorvane"));
    if (!opened.isOpen() || !opened.location().startsWith(home->path()))
        std::abort();
    return opened;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    SettingsStore &stored = store();
    {
        QFile file(stored.location());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }

    for (const QStringView name : {settings::ShowUpdate, settings::LastUpdateCheckCount, settings::HowMany,
                                   settings::CurrentURL, settings::InstalledVersion}) {
        const QString text = stored.ReadString(settings::Section, name, QStringLiteral("<none>"));
        const int number = stored.ReadInteger(settings::Section, name, -77);
        bool isNumber = false;
        const int parsed = text.toInt(&isNumber, 10);
        FUZZ_CHECK(number == (isNumber ? parsed : -77));
    }

    // A value the input makes, with any characters, goes in and comes back whole.
    const QString value = QString::fromUtf8(fuzz::bytes(data, size).left(64));
    stored.WriteString(settings::Section, settings::CurrentVersion, value);
    FUZZ_CHECK(stored.ReadString(settings::Section, settings::CurrentVersion, QStringLiteral("<none>")) ==
               value);
    return 0;
}
