// The main window's commands that open another window or keep a choice.
#include "app/main.h"
#include "ui_main.h"

#include "about/about.h"
#include "assessment/reportwindow.h"
#include "core/settingsstore.h"
#include "i18n/languagechoice.h"
#include "i18n/translateform.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "web/feedback.h"
#include "widgets/confirmdialog.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

void TAppForm::About1Click()
{
    // A new window each time, shown modally; it frees itself when it closes.
    auto *box = new TAboutBox(this);
    box->exec();
}

void TAppForm::Language1Click()
{
    // A new window each time, which reads the language state anew.
    TTranslateForm form(this);
    connect(&form, &TTranslateForm::languageChosen, this, &TAppForm::SetLanguageFile);
    connect(&form, &TTranslateForm::exitRequested, this, &TAppForm::Exit1Click);
    form.exec();
}

void TAppForm::SetLanguageFile(const QString &Filename)
{
    // A store that cannot be opened drops the write: the restart then shows the automatic choice.
    SettingsStore store(AppTitle);
    keepLanguageChoice(store, Filename);
}

void TAppForm::SendFeedback1Click()
{
    auto *form = new TFeedbackForm(this);
    form->exec();
}

// The item toggles its own check mark when clicked, so its state here is already the new one: a
// checked item means notifications were just switched on. The running check keeps the value it
// read; the choice governs the next start.
void TAppForm::UpdateNotifications1Click()
{
    // The item is enabled only after the update check has created the store.
    if (AppSettingsStore)
        setUpdateNotifications(*AppSettingsStore, m_ui->UpdateNotifications1->isChecked());
}

void TAppForm::MemoryReport1Click()
{
    // One report window at a time: a second click brings the open one to the front. It runs the
    // assessment program that lies beside this one and keeps its history in the data folder.
    auto *window = findChild<MemoryReportWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) {
        const QString programFolder =
            QFileInfo(QString::fromStdString(platform::current().programPath())).absolutePath();
        window = new MemoryReportWindow(
            programFolder + u'/' + QString::fromStdString(platform::programFileName("memassess")),
            QDir::fromNativeSeparators(DataFolder) + QString::fromUtf16(HistoryFileName), this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // A benchmark already running makes the report wait.
        window->setOwnWorkRunning(!m_ui->ButtonTest->isEnabled());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

bool TAppForm::mayMeasure()
{
    auto *window = findChild<MemoryReportWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!window || !window->isMeasuring())
        return true;
    const int answer = ShowConfirmDialog(
        TranslateText(
            u"The memory report is measuring; measuring anything else now would disturb both. Stop the report?"_s),
        DialogKind::Confirmation, ButtonYes | ButtonNo, {TranslateText(u"Yes"_s), TranslateText(u"No"_s)},
        TranslateText(u"Memory Report"_s), this, u"StopReportQuestion"_s);
    if (answer != ResultYes)
        return false;
    window->cancelReport();
    return true;
}

void TAppForm::tellReportWindow(bool benchmarkRunning)
{
    if (auto *window = findChild<MemoryReportWindow *>(QString(), Qt::FindDirectChildrenOnly))
        window->setOwnWorkRunning(benchmarkRunning);
}
