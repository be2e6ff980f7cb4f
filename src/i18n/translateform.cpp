#include "i18n/translateform.h"
#include "ui_translateform.h"

#include "core/appvalues.h"
#include "core/webhost.h"
#include "i18n/languagelist.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "widgets/confirmdialog.h"
#include "widgets/contrast.h"
#include "widgets/errorbox.h"
#include "widgets/fonts.h"
#include "widgets/linklabel.h"
#include "widgets/webpage.h"
#include "widgets/windowsetup.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <exception>

TTranslateForm::TTranslateForm(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TTranslateForm>())
{
    m_ui->setupUi(this);
    centreOnFirstShow(this);
    setUpControls();
    FormCreate();
    // Connected after the creation, which selects the opening item itself: from here on every
    // change of the selection is the user's.
    connectHandlers();
}

TTranslateForm::~TTranslateForm() = default;

void TTranslateForm::setUpControls()
{
    // A fixed window with only the close button in its title bar.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(622, 227);
    // Modal to the main window only: the update notice, which may appear meanwhile, stays usable.
    setWindowModality(Qt::WindowModal);
    setWindowIcon(QIcon(imageListPicture(flagIndex(BuiltInLanguage.toString()))));
    setFont(tahoma(11));

    for (int index = 0; index < imageListNames().size(); ++index)
        VirtualImageList1 << QIcon(imageListPicture(index));

    const QFont big = tahoma(16);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->Label1), static_cast<QWidget *>(m_ui->Label2),
                       static_cast<QWidget *>(m_ui->RichEdit1), static_cast<QWidget *>(m_ui->Button1)})
        w->setFont(big);
    m_ui->ComboBox1->setFont(tahoma(13));
    m_ui->ComboBox1->setItemHeight(18);
    m_ui->ComboBox1->setDrawItem(
        [this](QPainter &painter, int index, const QRect &rect) { ComboBox1DrawItem(painter, index, rect); });

    // The translators box: read-only plain text on the button face, selectable by mouse and keys.
    QPalette boxPalette = m_ui->RichEdit1->palette();
    boxPalette.setColor(QPalette::Base, boxPalette.color(QPalette::Button));
    m_ui->RichEdit1->setPalette(boxPalette);
    m_ui->RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // A one-pixel dividing line above the bottom strip.
    QPalette linePalette = m_ui->Panel2->palette();
    linePalette.setColor(QPalette::Window, linePalette.color(QPalette::Mid));
    m_ui->Panel2->setPalette(linePalette);
    m_ui->Panel2->setAutoFillBackground(true);

    // The translation page link: blue, underlined, with a hand cursor and the address as its tip.
    QFont link = big;
    link.setUnderline(true);
    m_ui->Label3->setFont(link);
    // Where a dark palette makes plain blue unreadable on the strip, the palette's own link colour
    // (or black or white) takes its place.
    QPalette linkPalette = m_ui->Label3->palette();
    const QColor strip = m_ui->Panel1->palette().color(QPalette::Window);
    QColor linkColour(Qt::blue);
    if (contrastRatio(linkColour, strip) < ReadableContrast)
        linkColour = readableTextColour(linkPalette.color(QPalette::Link), {strip});
    linkPalette.setColor(QPalette::WindowText, linkColour);
    m_ui->Label3->setPalette(linkPalette);
    m_ui->Label3->setCursor(Qt::PointingHandCursor);
    m_ui->Label3->setToolTip(translationPageAddress(WebHost()));

    m_ui->Button1->setIcon(VirtualImageList1.value(32));
    m_ui->Button1->setMargin(5);
    m_ui->Button1->setDefault(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m_ui->Copy1->setIcon(VirtualImageList1.value(33));
    PopupMenu1->addAction(m_ui->Copy1);
    PopupMenu1->addAction(m_ui->SelectAll1);
}

void TTranslateForm::connectHandlers()
{
    connect(m_ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TTranslateForm::ComboBox1Change);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TTranslateForm::Button1Click);
    connect(m_ui->Copy1, &QAction::triggered, this, &TTranslateForm::Copy1Click);
    connect(m_ui->SelectAll1, &QAction::triggered, this, &TTranslateForm::SelectAll1Click);
    connect(m_ui->RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(m_ui->RichEdit1->viewport()->mapToGlobal(at)); });
    connect(m_ui->Label3, &LinkLabel::clicked, this, &TTranslateForm::Label3Click);
    for (QObject *watched : {static_cast<QObject *>(m_ui->ComboBox1), static_cast<QObject *>(m_ui->RichEdit1),
                             static_cast<QObject *>(m_ui->Button1)})
        watched->installEventFilter(this);
}

void TTranslateForm::FormCreate()
{
    setWindowTitle(TranslateText(QStringLiteral("Language")));
    m_ui->Label1->setText(TranslateText(QStringLiteral("User Interface Language:")));
    m_ui->Label2->setText(TranslateText(QStringLiteral("Translated by:")));
    m_ui->Button1->setText(TranslateText(QStringLiteral("OK")));
    m_ui->Label3->setText(TranslateText(QStringLiteral("Contribute to Translation")));
    m_ui->Copy1->setText(TranslateText(QStringLiteral("Copy")));
    m_ui->SelectAll1->setText(TranslateText(QStringLiteral("Select All")));
    // The list and the translators' names are named after their labels.
    m_ui->Label1->setBuddy(m_ui->ComboBox1);
    m_ui->Label2->setBuddy(m_ui->RichEdit1);
    m_ui->ComboBox1->setAccessibleName(m_ui->Label1->text());
    m_ui->RichEdit1->setAccessibleName(m_ui->Label2->text());
    // The labels size themselves to their text, so a longer translation is not cut off.
    for (QLabel *label : {m_ui->Label1, m_ui->Label2})
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    m_ui->Label3->resize(qBound(m_ui->Label3->width(), m_ui->Label3->sizeHint().width(),
                                m_ui->Button1->x() - 2 * m_ui->Label3->x()),
                         m_ui->Label3->height());

    // The design-time "English" stays selected unless the loaded language is listed; the list keeps
    // itself sorted, and the selection follows its item.
    for (const QString &file : std::as_const(LanguageFiles))
        m_ui->ComboBox1->addSorted(languageDisplayName(file));
    // With no language loaded the interface is English, even when a file without ".lang.txt"
    // put an empty item in the list. A loaded file of that kind has the empty item as its own, so
    // that item is selected and English stays a choice that restarts.
    if (!LanguageFilePath.isEmpty()) {
        for (int i = 0; i < m_ui->ComboBox1->count(); ++i) {
            if (m_ui->ComboBox1->itemText(i) == CurrentLanguage) {
                m_ui->ComboBox1->setCurrentIndex(i);
                break;
            }
        }
    }
    ComboBox1Change();
    OpeningLanguage = m_ui->ComboBox1->currentText();
}

void TTranslateForm::ComboBox1Change()
{
    const QString translators = readTranslators(LanguageFolder, m_ui->ComboBox1->currentText());
    m_ui->RichEdit1->clear();
    m_ui->RichEdit1->setPlainText(translatorLines(translators).join(u'\n'));
}

void TTranslateForm::ComboBox1DrawItem(QPainter &painter, int Index, const QRect &Rect)
{
    // The box has filled the rectangle and chosen the colours; the flag goes at its corner, the
    // text beside it.
    const QString text = m_ui->ComboBox1->itemText(Index);
    const QIcon &flag = VirtualImageList1.at(flagIndex(text));
    flag.paint(&painter, QRect(Rect.topLeft(), QSize(16, 16)));
    const QRect textRect(Rect.left() + 16, Rect.top(), Rect.width() - 16, Rect.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void TTranslateForm::ComboBox1KeyDown(int Key)
{
    if (Key == Qt::Key_Escape)
        close();
}

void TTranslateForm::RichEdit1KeyDown(int Key)
{
    if (Key == Qt::Key_Escape)
        close();
}

void TTranslateForm::Button1KeyDown(int Key)
{
    if (Key == Qt::Key_Escape)
        close();
}

void TTranslateForm::Button1Click()
{
    const QString language = m_ui->ComboBox1->currentText();
    if (language == OpeningLanguage) {
        close();
        return;
    }
    const int answer = ShowConfirmDialog(
        TranslateText(QStringLiteral("Restart Application?")), DialogKind::Confirmation, ButtonYes | ButtonNo,
        {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
        TranslateText(QStringLiteral("Confirmation")), this);
    if (answer != ResultYes)
        return;
    restartInChosenLanguage(language);
}

void TTranslateForm::restartInChosenLanguage(const QString &language)
{
    emit languageChosen(language + QStringLiteral(".lang.txt"));
    QCoreApplication::processEvents();

    QString folder = DataFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    // Where the restart needs a helper file (the batch file on Windows) and cannot write it, the
    // error is shown and this instance goes on with the window open. A restart that fails to
    // start is not reported: the program ends all the same.
    try {
        platform::current().restartDelayed(platform::current().programPath(),
                                           QDir::toNativeSeparators(folder).toStdString());
    } catch (const std::exception &error) {
        showStandardErrorBox(this, error);
        return;
    }
    QCoreApplication::processEvents();
    close();
    // The main window ends the program its own way; a window opened without it ends the loop.
    if (isSignalConnected(QMetaMethod::fromSignal(&TTranslateForm::exitRequested)))
        emit exitRequested();
    else
        QCoreApplication::quit();
}

void TTranslateForm::Label3Click()
{
    openWebPage(translationPageAddress(WebHost()));
}

void TTranslateForm::Copy1Click()
{
    m_ui->RichEdit1->copy();
}

void TTranslateForm::SelectAll1Click()
{
    m_ui->RichEdit1->selectAll();
}

bool TTranslateForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == m_ui->ComboBox1)
            ComboBox1KeyDown(key);
        else if (watched == m_ui->RichEdit1)
            RichEdit1KeyDown(key);
        else if (watched == m_ui->Button1)
            Button1KeyDown(key);
        if (key == Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
