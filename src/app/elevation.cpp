// The "Run as Administrator" and "Online Help" commands of the main window.
#include "app/main.h"

#include "app/helplink.h"
#include "core/webhost.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "widgets/confirmdialog.h"
#include "widgets/webpage.h"

#include <QEventLoop>

#include <exception>
#include <thread>

namespace {

// Starts the elevated copy off the event loop, so that the window keeps drawing itself while the
// system asks for the password; the window takes no input meanwhile, so the command cannot run
// twice.
platform::Elevation startElevatedCopy(QWidget *window)
{
    const std::string program = platform::current().programPath();
    platform::Elevation outcome = platform::Elevation::Failed;
    QEventLoop loop;
    window->setEnabled(false);
    std::thread worker([&] {
        try {
            outcome = platform::current().runElevated(program);
        } catch (const std::exception &) {
            outcome = platform::Elevation::Failed;
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    window->setEnabled(true);
    return outcome;
}

// Why the elevated copy did not start, in English for TranslateText.
QString elevationFailureText(platform::Elevation outcome)
{
    switch (outcome) {
    case platform::Elevation::NoTool:
        return QV_TR(
            "The program cannot be restarted with administrator privileges: pkexec is not installed.");
    case platform::Elevation::Cancelled:
        return QV_TR("The restart with administrator privileges was cancelled.");
    case platform::Elevation::Refused:
        return QV_TR("Administrator privileges were refused.");
    case platform::Elevation::CannotAsk:
        return QV_TR("The system could not ask for administrator privileges: no authentication agent or "
                     "polkit service is running.");
    case platform::Elevation::Started:
    case platform::Elevation::Failed:
        break;
    }
    return QV_TR("The program could not be restarted with administrator privileges.");
}

} // namespace

void TAppForm::RunasAdministrator1Click()
{
    const int answer =
        ShowConfirmDialog(TranslateText(QStringLiteral("Restart Application with Administrator Privileges?")),
                          DialogKind::Confirmation, ButtonYes | ButtonNo,
                          {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
                          TranslateText(QStringLiteral("Confirmation")), this);
    if (answer != ResultYes)
        return;
    // The new instance starts without arguments. This one ends only once that copy really runs:
    // when the start fails or the user refuses, the program stays with its results and says why.
    const platform::Elevation outcome = startElevatedCopy(this);
    // Asked to end while the system asked for the password: the prompt is gone, the event loop is
    // ending, and there is nobody left to tell.
    if (platform::terminationRequested())
        return;
    if (outcome == platform::Elevation::Started) {
        Exit1Click();
        return;
    }
    ShowConfirmDialog(TranslateText(elevationFailureText(outcome)), DialogKind::Error, ButtonOK,
                      {TranslateText(QStringLiteral("OK"))},
                      TranslateText(QStringLiteral("Run as Administrator")), this);
}

void TAppForm::Help2Click()
{
    openWebPage(onlineHelpAddress(AppProduct, WebHost()));
}
