#include "app/shareform.h"
#include "ui_shareform.h"

#include "app/exporttext.h"
#include "i18n/translation.h"
#include "widgets/buttonkeys.h"
#include "widgets/errorbox.h"
#include "widgets/fonts.h"
#include "widgets/windowsetup.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextCursor>
#include <exception>

TFormShare::TFormShare(QWidget *parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TFormShare>())
{
    m_ui->setupUi(this);
    centreOnFirstShow(this);
    setFont(tahoma(11));
    m_ui->Memo1->setFont(tahoma(16));
    m_ui->Button1->setText(TranslateText(QStringLiteral("Save as File...")));
    resize(588, 397);
    // Tab leaves the text for the button, as in every other field; a screen reader names the text.
    m_ui->Memo1->setTabChangesFocus(true);
    m_ui->Memo1->setAccessibleName(TranslateText(QStringLiteral("Exported results")));

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setNameFilter(QStringLiteral("Text File (*.txt)"));
    SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
    // Saving over an existing file replaces it without a question; the filter shows its label only.
    SaveDialog1->setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);

    addButtonKeys(this);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TFormShare::Button1Click);
}

TFormShare::~TFormShare() = default;

QString TFormShare::memoText() const
{
    // The memo separates its lines with a bare line feed; the file has them as CR LF.
    return m_ui->Memo1->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

void TFormShare::appendText(const QString &text)
{
    QTextCursor cursor(m_ui->Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TFormShare::Button1Click()
{
    if (SaveDialog1->exec() != QDialog::Accepted)
        return;
    const QString path = SaveDialog1->selectedFiles().value(0);
    // A failed save is reported and changes nothing here: the window and its text stay.
    try {
        writeExportFile(path, memoText());
    } catch (const std::exception &error) {
        showStandardErrorBox(this, error);
    }
}

void TFormShare::FormClose(QCloseEvent *event)
{
    Q_UNUSED(event);
    // A closed export window is freed: every click creates a new one.
    setAttribute(Qt::WA_DeleteOnClose);
}

void TFormShare::keyPressEvent(QKeyEvent *event)
{
    // Esc closes the window, as it closes About and Feedback.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFormShare::closeEvent(QCloseEvent *event)
{
    FormClose(event);
    QWidget::closeEvent(event);
}
