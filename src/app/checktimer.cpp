// The main window's side of the update check: start it once, then apply its results.
#include "app/main.h"
#include "ui_main.h"

#include "update/check.h"
#include "update/newversion.h"

#include <QTimer>

// Polls once a second and never waits for the worker: the check may take up to four network
// time-outs, and the window stays usable all the while.
void TAppForm::TimerCheckerTimer()
{
    if (CheckStarted == 0) {
        CheckStarted = 1;
        (new TChecker)->start();
        return;
    }
    if (!CheckFinished.load(std::memory_order_acquire))
        return;
    TimerChecker->stop();
    m_ui->UpdateNotifications1->setEnabled(true);
    if (ShowUpdateValue == 0)
        m_ui->UpdateNotifications1->setChecked(false);
    // The notice shows itself; it is kept, hidden, once it has closed.
    if (NoticePending)
        NewVer = new TNewVer;
}
