// The "Update Notifications" item writes the user's choice into the settings file.
#include "app/main.h"
#include "core/settingsstore.h"
#include "support/fakeplatform.h"
#include "ui_main.h"

#include <QSettings>
#include <QTest>

// Clicks the item twice through trigger() and compares the entire settings section after each
// click, so a stray or missing key fails the test just as a wrong value does.
class UpdateMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void clicksSwitchShowUpdateAndNothingElse()
    {
        FakePlatform fake;
        fake.program =
            (qEnvironmentVariable("QUORVANE_PROGRAM_DIR") + QStringLiteral("/quorvane")).toStdString();
        TAppForm form;
        AppSettingsStore = std::make_unique<SettingsStore>(QStringLiteral("DRELLIN - Quorvane (menu test)"));
        QVERIFY(AppSettingsStore->isOpen());
        // A second key is stored first, so the comparisons can show that a click leaves it alone.
        AppSettingsStore->WriteString(settings::Section, settings::CurrentVersion, QStringLiteral("1.7"));
        QAction *item = form.ui()->UpdateNotifications1;
        item->setEnabled(true);
        QVERIFY(item->isChecked());

        // Opens the file anew on each call, so it sees what has reached the disk and not the
        // store's own view of it.
        const auto stored = [] {
            QSettings file(AppSettingsStore->location(), QSettings::IniFormat);
            file.beginGroup(settings::Section.toString());
            QStringList values;
            for (const QString &key : file.childKeys())
                values << key + u'=' + file.value(key).toString();
            return values.join(u';');
        };
        item->trigger();
        QVERIFY(!item->isChecked());
        QCOMPARE(stored(), QStringLiteral("CurrentVersion=1.7;ShowUpdate=0"));
        item->trigger();
        QVERIFY(item->isChecked());
        QCOMPARE(stored(), QStringLiteral("CurrentVersion=1.7;ShowUpdate=1"));
        // The path comes from the store, so the file has to go before reset() leaves the pointer
        // null.
        QFile::remove(AppSettingsStore->location());
        AppSettingsStore.reset();
    }
};

QTEST_MAIN(UpdateMenuTest)
#include "updatemenu_test.moc"
