// The main window's "Update Notifications" item.
#include "app/main.h"
#include "ui_main.h"
#include "update/settingsstore.h"

// The item toggles its own check mark when clicked, so its state here is already the new one: a
// checked item means notifications were just switched on. The running check keeps the value it
// read; the choice governs the next start.
void TAppForm::UpdateNotifications1Click()
{
    // The item is enabled only after the update check has created the store.
    if (AppSettingsStore)
        setUpdateNotifications(*AppSettingsStore, m_ui->UpdateNotifications1->isChecked());
}
