// "Run Benchmark": the checks, the worker's start, its end and the display of its result.
#include "app/main.h"
#include "bench/engine.h"
#include "bench/ramchecker.h"
#include "bench/ratingbar.h"
#include "i18n/translation.h"
#include "ui_main.h"

#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QMessageBox>
#include <QRegion>

namespace {

// The cursor of the whole program, as one value: setting it replaces the one before.
void setScreenCursor(Qt::CursorShape shape)
{
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(shape));
    else
        QApplication::setOverrideCursor(QCursor(shape));
}

void resetScreenCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void showBlockSizeWarning(QWidget *parent)
{
    QMessageBox box(
        QMessageBox::Warning, TranslateText(QStringLiteral("WARNING")),
        TranslateText(QStringLiteral("Block size can't be greater than the available physical memory!")),
        QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("BlockSizeWarning"));
    box.addButton(TranslateText(QStringLiteral("OK")), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

void TAppForm::ButtonTestClick()
{
    if (requestedGigabytes(m_ui->SpinEdit1->text()) > AvailableGB) {
        showBlockSizeWarning(this);
        return;
    }
    // A block size of nothing at all becomes the smallest whole one.
    double blockSize = 0;
    parseLocaleNumber(m_ui->SpinEdit1->text(), QLocale(), blockSize);
    if (blockSize == 0)
        m_ui->SpinEdit1->setIntegerValue(1);

    m_ui->ButtonTest->setEnabled(false);
    setScreenCursor(Qt::BusyCursor);
    QCoreApplication::processEvents();

    // The worker gets the field's text now and never looks at the window itself.
    auto *worker = new TMyRamChecker(m_ui->SpinEdit1->text());
    connect(worker, &TMyRamChecker::Synchronize, this, &TAppForm::showBenchResult,
            Qt::BlockingQueuedConnection);
    connect(worker, &TMyRamChecker::OnTerminate, this, &TAppForm::MyThreadTerminate);
    worker->start();
}

std::int64_t TAppForm::MegaByteHesapla()
{
    return blockCountFor(m_ui->SpinEdit1->text());
}

void TAppForm::MyThreadTerminate(QObject *Sender)
{
    const auto *worker = qobject_cast<const TMyRamChecker *>(Sender);
    if (!worker || !worker->FatalException)
        return; // a successful run has been shown already
    resetScreenCursor();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"), worker->fatalMessage(), QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("BenchmarkError"));
    box.exec();
    m_ui->ButtonTest->setEnabled(true);
}

void TAppForm::showBenchResult(const TBenchResult &result)
{
    m_ui->Label6->setText(result.ElapsedStr + QStringLiteral(" seconds"));
    m_ui->Label7->setText(formatZeroDotZeroZero(result.HizAverage) + QStringLiteral(" MB/s"));
    m_ui->Label11->setText(formatZeroDotZeroZero(result.HizMin) + QStringLiteral(" MB/s"));
    m_ui->Label13->setText(formatZeroDotZeroZero(result.HizMax) + QStringLiteral(" MB/s"));
    SonucRenkHesapla(result.HizMax);
    for (QLabel *label : {m_ui->Label6, m_ui->Label7, m_ui->Label11, m_ui->Label13})
        label->setEnabled(true);
    m_ui->ButtonTest->setEnabled(true);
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
