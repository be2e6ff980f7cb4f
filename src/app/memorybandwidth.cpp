// The "Check Memory Bandwidth" command of the main window.
#include "app/main.h"
#include "ui_main.h"

#include "assessment/assessment.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "widgets/busycursor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

namespace {} // namespace

void TAppForm::CheckMemoryBandwidth1Click()
{
    Ui::TAppForm *form = ui();
    platform::Platform &os = platform::current();
    if (os.assessmentNeedsElevation()) {
        form->Label15->setText(QStringLiteral("Requires admin rights"));
        RunasAdministrator1Click();
        return;
    }

    if (!mayMeasure())
        return;
    // The window stays blocked while the assessment runs; the busy cursor is shown first.
    const BusyCursor busy;
    QCoreApplication::processEvents();
    const QString programFolder = QFileInfo(QString::fromStdString(os.programPath())).absolutePath();
    RunConsoleCommand(QString::fromStdString(os.assessmentCommand()), programFolder + u'/', form->MemoCMD);

    // Every run's output stays in the memo, so an earlier figure is found again when this run
    // printed none.
    const QStringList lines = controlLines(form->MemoCMD->toPlainText());
    const QString bandwidth = bandwidthFromOutput(lines);
    if (!bandwidth.isEmpty()) {
        form->Label15->setText(bandwidth);
        form->Label15->setEnabled(true);
        // A run that the assessment found disturbed gets a note under its figure.
        form->LabelBandwidthNote->setText(TranslateText(QStringLiteral("Disturbed run: check again")));
        form->LabelBandwidthNote->setVisible(disturbedRunInOutput(lines));
    }
}
