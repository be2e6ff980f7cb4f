// The "Run as Administrator" and "Online Help" commands of the main window.
#include "app/main.h"

#include "app/helplink.h"
#include "core/webhost.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "widgets/confirmdialog.h"
#include "widgets/webpage.h"

#include <exception>

void TAppForm::RunasAdministrator1Click()
{
    const int answer =
        ShowConfirmDialog(TranslateText(QStringLiteral("Restart Application with Administrator Privileges?")),
                          DialogKind::Confirmation, ButtonYes | ButtonNo,
                          {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
                          TranslateText(QStringLiteral("Confirmation")), this);
    if (answer != ResultYes)
        return;
    // The new instance starts without arguments. This one ends whatever became of it: when the
    // user refuses the system's prompt, or the start fails, the program has closed all the same.
    platform::current().runElevated(platform::current().programPath());
    Exit1Click();
}

void TAppForm::Help2Click()
{
    openWebPage(onlineHelpAddress(AppProduct, WebHost()));
}
