// The "Update Notifications" item writes the user's choice into the settings key.
#include "app/main.h"
#include "core/settingsstore.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "support/storedsettings.h"
#include "ui_main.h"

#include <QSettings>
#include <QTest>
#include <QTimer>

class UpdateMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void clicksSwitchShowUpdateAndNothingElse()
    {
        FakePlatform fake;
        fake.program = builtProgram().toStdString();
        TAppForm form;
        // The window's own check would start on its first tick and make its store on a worker,
        // beside the one this test puts in place (a slow start, under Wine, gets there).
        form.TimerChecker->stop();
        AppSettingsStore = std::make_unique<SettingsStore>(QStringLiteral("DRELLIN - Quorvane (menu test)"));
        QVERIFY(AppSettingsStore->isOpen());
        AppSettingsStore->WriteString(settings::Section, settings::CurrentVersion, QStringLiteral("1.7"));
        QAction *item = form.ui()->UpdateNotifications1;
        item->setEnabled(true);
        QVERIFY(item->isChecked());

        const auto stored = [] {
            QSettings file(AppSettingsStore->location(), StoredSettingsFormat);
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
        removeStoredSettings(AppSettingsStore->location());
        AppSettingsStore.reset();
    }
};

QTEST_MAIN(UpdateMenuTest)
#include "updatemenu_test.moc"
