// The export and share buttons of the main window.
#include "app/main.h"
#include "ui_main.h"

#include "app/exporttext.h"
#include "app/shareform.h"
#include "app/sharelinks.h"
#include "core/webhost.h"
#include "platform/platform.h"
#include "widgets/webpage.h"

#include <QDateTime>

namespace {

// The summary's fields as the main window shows them now.
ExportFields currentExportFields(const Ui::TAppForm &form)
{
    ExportFields fields;
    fields.appTitle = AppTitle;
    fields.appVersion = AppVersion;
    fields.now = QDateTime::currentDateTime();
    fields.blockSizeText = form.SpinEdit1->text();
    fields.repeatCount = RepeatCount.load();
    fields.elapsed = form.Label6->text();
    fields.speedAvg = form.Label7->text();
    fields.speedMin = form.Label11->text();
    fields.speedMax = form.Label13->text();
    fields.bandwidth = form.Label15->text();
    return fields;
}

} // namespace

void TAppForm::ButtonShareClick()
{
    // Every click opens one more window, independent of later results.
    auto *form = new TFormShare(this);
    form->appendText(exportText(currentExportFields(*ui())));
    form->show();
}

void TAppForm::ButtonTwitterClick()
{
    const QString text = xShareText(ui()->Label13->text(), ui()->Label15->text());
    openWebPage(xShareLink(programPageAddress(AppProduct, WebHost()), text, xShareHost()));
}

void TAppForm::ButtonFacebookClick()
{
    openWebPage(facebookShareLink(programPageAddress(AppProduct, WebHost()), facebookShareHost()));
}
