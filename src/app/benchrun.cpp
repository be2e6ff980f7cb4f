// "Run Benchmark": the checks, the worker's start, its end and the display of its result.
#include "app/main.h"
#include "ui_main.h"

#include "bench/engine.h"
#include "bench/ramchecker.h"
#include "bench/ratingbar.h"
#include "i18n/translation.h"
#include "widgets/busycursor.h"
#include "widgets/confirmdialog.h"

#include <QCoreApplication>
#include <QLayout>
#include <QRegion>
#include <utility>

namespace {

void showBlockSizeWarning(QWidget *parent)
{
    ShowConfirmDialog(
        TranslateText(QStringLiteral("Block size can't be greater than the available physical memory!")),
        DialogKind::Warning, ButtonOK, {TranslateText(QStringLiteral("OK"))},
        TranslateText(QStringLiteral("WARNING")), parent, QStringLiteral("BlockSizeWarning"));
}

} // namespace

void TAppForm::ButtonTestClick()
{
    if (!mayMeasure())
        return;
    if (requestedGigabytes(m_ui->SpinEdit1->text()) > AvailableGB) {
        showBlockSizeWarning(this);
        return;
    }
    // A block size of nothing at all becomes the smallest whole one.
    double blockSize = 0;
    parseLocaleNumber(m_ui->SpinEdit1->text(), QLocale(), blockSize);
    if (blockSize == 0)
        m_ui->SpinEdit1->setIntegerValue(1);

    // Disabled, the button loses the keyboard to the next control; it gets it back at the end.
    m_runButtonHadFocus = m_ui->ButtonTest->hasFocus();
    m_ui->ButtonTest->setEnabled(false);
    setScreenCursor(Qt::BusyCursor);
    QCoreApplication::processEvents();

    // The worker gets the block count now and never looks at the window itself. A count that
    // cannot be had at all (a text like "-1e300") ends the run here, reported as the worker's
    // failures are.
    std::int64_t blocks = 0;
    try {
        blocks = MegaByteHesapla();
    } catch (...) {
        reportRunFailure(runFailureMessage(std::current_exception()));
        return;
    }
    auto *worker = new TMyRamChecker(blocks);
    connect(worker, &TMyRamChecker::resultReady, this, &TAppForm::showBenchResult,
            Qt::BlockingQueuedConnection);
    connect(worker, &TMyRamChecker::ended, this, [this, worker] { MyThreadTerminate(worker); });
    worker->start();
    tellReportWindow(true);
}

std::int64_t TAppForm::MegaByteHesapla()
{
    return blockCountFor(m_ui->SpinEdit1->text());
}

void TAppForm::MyThreadTerminate(QObject *Sender)
{
    const auto *worker = qobject_cast<const TMyRamChecker *>(Sender);
    if (!worker || !worker->failure())
        return; // a successful run has been shown already
    reportRunFailure(worker->fatalMessage());
}

void TAppForm::reportRunFailure(const QString &message)
{
    resetScreenCursor();
    ShowConfirmDialog(message, DialogKind::Error, ButtonOK, {}, QStringLiteral("ERROR"), this,
                      QStringLiteral("BenchmarkError"));
    enableRunButton();
}

void TAppForm::enableRunButton()
{
    tellReportWindow(false);
    m_ui->ButtonTest->setEnabled(true);
    if (std::exchange(m_runButtonHadFocus, false))
        m_ui->ButtonTest->setFocus();
}

void TAppForm::showBenchResult(const BenchResult &result)
{
    m_ui->Label6->setText(result.ElapsedStr + QStringLiteral(" seconds"));
    m_ui->Label7->setText(formatZeroDotZeroZero(result.HizAverage) + QStringLiteral(" MB/s"));
    m_ui->Label11->setText(formatZeroDotZeroZero(result.HizMin) + QStringLiteral(" MB/s"));
    m_ui->Label13->setText(formatZeroDotZeroZero(result.HizMax) + QStringLiteral(" MB/s"));
    SonucRenkHesapla(result.HizMax);
    for (QLabel *label : {m_ui->Label6, m_ui->Label7, m_ui->Label11, m_ui->Label13})
        label->setEnabled(true);
    enableRunButton();
    m_ui->ButtonShare->show();
    m_ui->ButtonFacebook->show();
    m_ui->ButtonTwitter->show();
    QCoreApplication::processEvents();
    resetScreenCursor();
}

void TAppForm::SonucRenkHesapla(double HizDegeri)
{
    // The bar appears with the first result. It is laid out before anything is measured on it, so
    // that the cover and the word are placed on the docked bar's real sizes.
    const bool firstResult = m_ui->Panel5->isHidden();
    if (firstResult) {
        m_ui->Panel5->show();
        centralWidget()->layout()->activate();
        m_ui->Panel5->layout()->activate();
    }

    QLabel *cover = m_ui->Image2;
    const int v = ratingShortfall(HizDegeri);
    if (v == 0)
        cover->resize(0, cover->height());
    else
        cover->setGeometry(ratingCover(m_ui->Panel5->width(), m_ui->Image1->geometry(), v));
    // The cover may reach past the picture's ends; it shows only inside the panel's frame, which
    // stays drawn around it.
    cover->setMask(QRegion(m_ui->Panel5->contentsRect().translated(-cover->pos())));

    QLabel *word = m_ui->LabelPercent;
    word->setText(ratingWord(HizDegeri));
    // Drawn on the bar's fixed colours: the palette's text colour only where it is readable there.
    QPalette colours = word->palette();
    colours.setColor(QPalette::WindowText, ratingWordColour(palette().color(QPalette::WindowText)));
    word->setPalette(colours);
    word->adjustSize();
    if (firstResult) {
        // Centred once; later words keep this left edge.
        const QLabel *picture = m_ui->Image1;
        word->move((picture->width() - word->width()) / 2, (picture->height() - word->height()) / 2);
        // The cover lies over the gradient, the word in front of both.
        cover->raise();
        word->raise();
    }
}
