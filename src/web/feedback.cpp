#include "web/feedback.h"
#include "ui_feedback.h"

#include "core/appvalues.h"
#include "core/text.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "web/feedbackpost.h"
#include "web/postform.h"
#include "widgets/busycursor.h"
#include "widgets/buttonkeys.h"
#include "widgets/confirmdialog.h"
#include "widgets/fonts.h"
#include "widgets/windowsetup.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <initializer_list>

namespace {

// The choices' English texts: shown translated, always sent in English.
const QString LikeText = QStringLiteral("I like it!");
const QString DislikeText = QStringLiteral("I dislike it!");

// The one attempt waits at most this long to connect and this long for the whole reply; the window
// does not respond meanwhile.
constexpr int FeedbackTimeout = 3000;

// A box with one OK button, modal to the whole application; every text arrives translated.
void showBox(QWidget *parent, DialogKind kind, const QString &text, const QString &caption)
{
    ShowConfirmDialog(text, kind, ButtonOK, {TranslateText(QStringLiteral("OK"))}, caption, parent);
}

QPixmap picture(const QString &resource, const QWidget *on)
{
    return QIcon(resource).pixmap(on->size(), on->devicePixelRatio());
}

} // namespace

TFeedbackForm::TFeedbackForm(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFeedbackForm>())
{
    m_ui->setupUi(this);
    centreOnFirstShow(this);
    setUpControls();
    FormCreate();
}

TFeedbackForm::~TFeedbackForm() = default;

void TFeedbackForm::setUpControls()
{
    // A fixed 525 x 326 window with a close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(525, 326);
    setFont(tahoma(11));
    // Modal to the main window only: the update notice, which may appear meanwhile, stays usable.
    setWindowModality(Qt::WindowModal);

    const QFont big = tahoma(16);
    const QFont small = tahoma(13);
    QFont smallBold = small;
    smallBold.setBold(true);
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_ui->Panel4, m_ui->Panel5, m_ui->Label1, m_ui->BitBtn1})
        w->setFont(big);
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->Memo1, m_ui->Label3, m_ui->Edit1})
        w->setFont(small);
    m_ui->Label2->setFont(smallBold);

    m_ui->Memo1->setMaxLength(10000);
    m_ui->Edit1->setMaxLength(100);
    m_ui->BitBtn1->setMargin(5);

    m_ui->Image1->setPixmap(picture(QStringLiteral(":/icons/smile.svg"), m_ui->Image1));
    m_ui->Image2->setPixmap(picture(QStringLiteral(":/icons/sad.svg"), m_ui->Image2));
    for (ChoicePanel *panel : {m_ui->Panel4, m_ui->Panel5}) {
        // Neither is chosen at first; the caption keeps clear of the picture.
        panel->setColor(QGuiApplication::palette().color(QPalette::Button));
        panel->setFontColor(QGuiApplication::palette().color(QPalette::WindowText));
        panel->setRaised(true);
        panel->setCaptionLeft(m_ui->Image1->geometry().right() + 5);
    }

    for (QObject *watched : std::initializer_list<QObject *>{
             m_ui->Panel4, m_ui->Image1, m_ui->Panel5, m_ui->Image2, m_ui->Memo1, m_ui->Edit1, m_ui->BitBtn1})
        watched->installEventFilter(this);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    // The keyboard goes from the text to the address, then to the two choices, and reaches "Send"
    // last: whoever fills the window in by keyboard passes the choice before sending.
    connect(m_ui->Panel4, &ChoicePanel::pressed, this, [this] { Image1MouseDown(Qt::LeftButton); });
    connect(m_ui->Panel5, &ChoicePanel::pressed, this, [this] { Image2MouseDown(Qt::LeftButton); });
    setTabOrder(m_ui->Memo1, m_ui->Edit1);
    setTabOrder(m_ui->Edit1, m_ui->Panel4);
    setTabOrder(m_ui->Panel4, m_ui->Panel5);
    setTabOrder(m_ui->Panel5, m_ui->BitBtn1);
    m_ui->Label2->setBuddy(m_ui->Memo1);
    m_ui->Label3->setBuddy(m_ui->Edit1);
    addButtonKeys(this);
    // The window opens with the keyboard in the message.
    m_ui->Memo1->setFocus();
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(AppProduct + u' ' + TranslateText(QStringLiteral("feedback")));
    m_ui->Label1->setText(TranslateText(QStringLiteral("We would really appreciate your feedback.")));
    m_ui->Label2->setText(TranslateText(QStringLiteral("What did you like or dislike?")));
    m_ui->Label3->setText(TranslateText(QStringLiteral("Include my e-mail:")));
    // 107 pixels wide, or wider when a translation needs the room, never touching its neighbours.
    m_ui->Label3->setMinimumWidth(
        std::max(107, m_ui->Label3->fontMetrics().horizontalAdvance(m_ui->Label3->text()) + 8));
    m_ui->BitBtn1->setText(TranslateText(QStringLiteral("Send")));
    m_ui->Panel4->setText(TranslateText(QStringLiteral("I like it!")));
    m_ui->Panel5->setText(TranslateText(QStringLiteral("I dislike it!")));
    // Named after their labels, translated with them.
    m_ui->Memo1->setAccessibleName(m_ui->Label2->text());
    m_ui->Edit1->setAccessibleName(m_ui->Label3->text());
}

void TFeedbackForm::FormClose(QCloseEvent *event)
{
    Q_UNUSED(event);
    // Closing frees the window; its input goes with it.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Every way out (the close box, Escape, a successful send) is a close, so every one frees the
// window. The dialog's own rejection (Escape reaching the window itself) is made a close too.
void TFeedbackForm::closeEvent(QCloseEvent *event)
{
    FormClose(event);
    event->accept();
}

void TFeedbackForm::reject()
{
    close();
}

bool TFeedbackForm::isChosen(const ChoicePanel *panel)
{
    return panel->color() == QGuiApplication::palette().color(QPalette::Highlight);
}

void TFeedbackForm::toggleChoice(ChoicePanel *own, ChoicePanel *other)
{
    const QPalette colours = QGuiApplication::palette();
    const auto makeChosen = [&colours](ChoicePanel *panel, bool chosen) {
        panel->setColor(colours.color(chosen ? QPalette::Highlight : QPalette::Button));
        panel->setFontColor(colours.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
        panel->setRaised(!chosen);
        panel->setChecked(chosen);
    };
    if (isChosen(own)) {
        makeChosen(own, false);
        return;
    }
    makeChosen(own, true);
    if (isChosen(other))
        makeChosen(other, false);
}

void TFeedbackForm::Image1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        toggleChoice(m_ui->Panel4, m_ui->Panel5);
}

void TFeedbackForm::Image2MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        toggleChoice(m_ui->Panel5, m_ui->Panel4);
}

// The three key handlers accept the event they act on and leave every other key alone.
void TFeedbackForm::Memo1KeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
    }
}

void TFeedbackForm::Edit1KeyPress(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // swallowed: the line edit never sees it
        close();
    }
}

void TFeedbackForm::BitBtn1KeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
    }
}

bool TFeedbackForm::eventFilter(QObject *watched, QEvent *event)
{
    // Every press on a choice panel or its picture counts, the second press of a double click too.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (watched == m_ui->Panel4 || watched == m_ui->Image1) {
            Image1MouseDown(button);
            return true;
        }
        if (watched == m_ui->Panel5 || watched == m_ui->Image2) {
            Image2MouseDown(button);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool wasAccepted = key->isAccepted();
        key->ignore();
        if (watched == m_ui->Memo1)
            Memo1KeyDown(key);
        else if (watched == m_ui->Edit1)
            Edit1KeyPress(key);
        else if (watched == m_ui->BitBtn1)
            BitBtn1KeyDown(key);
        if (key->isAccepted())
            return true;
        key->setAccepted(wasAccepted);
    }
    return QDialog::eventFilter(watched, event);
}

void TFeedbackForm::BitBtn1Click()
{
    const QString likeLabel = choiceLabel(LikeText, m_ui->Panel4->text());
    const QString dislikeLabel = choiceLabel(DislikeText, m_ui->Panel5->text());
    const QString message = messageText(m_ui->Memo1->lines());
    QString chosenLabel;
    if (isChosen(m_ui->Panel4))
        chosenLabel = likeLabel;
    else if (isChosen(m_ui->Panel5))
        chosenLabel = dislikeLabel;
    const QString feedback = feedbackText(chosenLabel, message);

    // Nothing to say: a beep, no box, nothing sent, whatever was chosen.
    if (message.isEmpty()) {
        m_ui->Memo1->setFocus();
        platform::current().messageBeep();
        return;
    }
    const QString address = trimBlanks(m_ui->Edit1->text());
    if (!address.isEmpty() && !IsValidEmail(address)) {
        m_ui->Edit1->setFocus();
        showBox(this, DialogKind::Error, TranslateText(QStringLiteral("Invalid e-mail address!")),
                TranslateText(QStringLiteral("Failure")));
        return;
    }

    // Over https only; whatever goes wrong on the way, an untrusted certificate included, is simply
    // no success.
    bool delivered = false;
    try {
        const QStringList fields = feedbackFields(AppTitle, AppVersion, feedback, address);
        QString reply;
        {
            const BusyCursor busy;
            try {
                reply = PostForm(QStringLiteral("https://") + FeedbackEndpoint(), fields, FeedbackTimeout);
            } catch (...) {
                reply.clear();
            }
        }
        delivered = isFeedbackAccepted(reply);
    } catch (...) {
        delivered = false;
    }

    if (delivered) {
        reportSuccess();
        close();
    } else {
        // The input stays as it is, so that Send can be pressed again.
        reportFailure();
    }
}

// Two line breaks put a blank line between the sentences; the toolkit's labels break lines at LF
// only, so a bare CR would run the sentences together.
void TFeedbackForm::reportSuccess()
{
    showBox(this, DialogKind::Information,
            TranslateText(QStringLiteral("Your feedback is received.")) + QStringLiteral("\n\n") +
                TranslateText(QStringLiteral("Thank you!")),
            TranslateText(QStringLiteral("Success")));
}

void TFeedbackForm::reportFailure()
{
    showBox(this, DialogKind::Error,
            TranslateText(QStringLiteral("Something went wrong. Your feedback could not be delivered.")) +
                QStringLiteral("\n\n") + TranslateText(QStringLiteral("Please try again later.")),
            TranslateText(QStringLiteral("Failure")));
}
