// The feedback window, driven as a user drives it, posting to the loopback web service.
#include "app/main.h"
#include "i18n/translation.h"
#include "support/builtprogram.h"
#include "support/fakeplatform.h"
#include "support/loopbackservice.h"
#include "support/testcertificates.h"
#include "ui_feedback.h"
#include "ui_main.h"
#include "web/choicepanel.h"
#include "web/feedback.h"
#include "widgets/fonts.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Answers every message box as it appears and notes it as "icon|title|text|button captions",
// with "busy" added when the application-starting cursor was still up.
class BoxAnswerer : public QObject
{
public:
    // Polls with a timer because the tests read `boxes` straight after the click that sends: the
    // box has to be answered inside the event loop it runs, before that click returns. An answerer
    // must therefore exist before the click.
    BoxAnswerer()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::answer);
        m_timer.start();
    }
    // One note per box in order of appearance. It is not cleared between sends, so a test that
    // sends twice finds both notes here.
    QStringList boxes;

private:
    // Runs on each tick and handles at most one box; a second box is picked up on a later tick.
    void answer()
    {
        // The cast gives null both when nothing is modal and when the modal widget is something
        // else, such as the feedback window opened from the menu, so neither is touched.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QStringList buttons;
        for (const QAbstractButton *button : box->buttons())
            buttons << button->text();
        const QString icon = box->icon() == QMessageBox::Critical      ? u"error"_s
                             : box->icon() == QMessageBox::Information ? u"information"_s
                                                                       : u"other"_s;
        // A delivered message gives "information|Success|Your feedback is received.\n\nThank
        // you!|OK", the form in which sending_data() writes its expectations.
        QString note = icon + u'|' + box->windowTitle() + u'|' + box->text() + u'|' + buttons.join(u',');
        // None of the expected notes ends in "|busy", so a box shown while the cursor is still
        // overridden fails the comparison in sending().
        if (QGuiApplication::overrideCursor())
            note += u"|busy"_s;
        // Noted before the click, since the click closes the box and lets the code that waits on
        // it go on.
        boxes << note;
        box->buttons().first()->click();
    }
    QTimer m_timer;
};

// What a user sees of a choice, held as one value so that a single QCOMPARE covers both colours
// and the edge and prints them together on a mismatch.
struct PanelState
{
    QColor color;
    QColor fontColor;
    bool raised;
};

PanelState stateOf(const ChoicePanel *panel)
{
    return {panel->color(), panel->fontColor(), panel->isRaised()};
}

// Takes the colours from the application palette at the moment of the call, so the expectation
// follows the style and theme in force instead of fixed values. A chosen panel is lowered, one not
// chosen is raised.
PanelState expectedState(bool chosen)
{
    const QPalette colours = QGuiApplication::palette();
    if (chosen)
        return {colours.color(QPalette::Highlight), colours.color(QPalette::HighlightedText), false};
    return {colours.color(QPalette::Button), colours.color(QPalette::WindowText), true};
}

// QCOMPARE needs this operator; it is found through the namespace of PanelState, so the two must
// stay in the same one.
bool operator==(const PanelState &a, const PanelState &b)
{
    return a.color == b.color && a.fontColor == b.fontColor && a.raised == b.raised;
}

// QCOMPARE calls this to print a mismatch, for example "#ffffff on #000000, lowered", font colour
// first. Qt Test frees the result with delete[], hence qstrdup() and not a pointer into a
// temporary.
char *toString(const PanelState &state)
{
    return qstrdup(qPrintable(u"%1 on %2, %3"_s.arg(state.fontColor.name(), state.color.name(),
                                                    state.raised ? u"raised"_s : u"lowered"_s)));
}

} // namespace

// Each test opens the real window against one loopback service shared by the whole run. What tests
// change around it, the environment variables, the recorded requests, the beep count and the
// language, is put back by init() before every data row, and cleanup() removes a window that is
// still open afterwards.
class FeedbackWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: the service is built from the certificate chain and key, so the
    // certificates must exist and be valid first. A failed check here makes Qt Test skip all the
    // tests instead of running them without a service.
    void initTestCase()
    {
        loadApplicationFonts();
        m_fake = std::make_unique<FakePlatform>();
        m_certificates = std::make_unique<TestCertificates>();
        QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->errorText()));
        m_service =
            std::make_unique<LoopbackWebService>(m_certificates->serverChain(), m_certificates->serverKey());
        QVERIFY(m_service->isListening());
    }

    void init()
    {
        // Makes the test CA the one that TLS checks against, so the loopback service is accepted
        // while the stranger's certificate in failedSecureAttemptIsTheResult() is not.
        qputenv("SSL_CERT_FILE", m_certificates->caFile().toLocal8Bit());
        // Set again for each row because some tests point this at a plain port, a closed port or
        // another service.
        qputenv("QUORVANE_WEB_HOST", m_service->hostAndPort(true).toUtf8());
        m_service->clear();
        m_fake->beeps = 0;
        // These globals show up in what the tests compare: the product in the window title, the
        // title and version in the "appname" and "version" fields that are posted.
        AppProduct = u"Quorvane"_s;
        AppTitle = u"DRELLIN - Quorvane"_s;
        AppVersion = u"1.6"_s;
        LoadLanguage(QString()); // the fake's display language has no file: English
    }

    // Runs after a failed test too, which is how a window left open by an early return is removed.
    // A window that has already deleted itself leaves m_form null, and deleting null does nothing.
    void cleanup()
    {
        delete m_form;
        QGuiApplication::restoreOverrideCursor();
        QVERIFY2(!QGuiApplication::overrideCursor(), "the busy cursor was left up");
    }

    void windowAsDesigned()
    {
        TFeedbackForm *form = open();
        Ui::TFeedbackForm *ui = form->ui();
        QCOMPARE(form->windowTitle(), u"Quorvane feedback"_s);
        QCOMPARE(form->size(), QSize(525, 326));
        QVERIFY(!(form->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
        // The panels tile the window with margins of 3: Panel4 ends at 3 + 257 = 260, Panel5
        // starts 6 further on at 266 and ends at 522, 3 short of 525. From the bottom, Panel2
        // covers 287 to 326 and Panel1 sits directly on it, 257 + 30 = 287.
        QCOMPARE(ui->Panel3->geometry(), QRect(0, 0, 525, 46));
        QCOMPARE(ui->Panel4->geometry(), QRect(3, 3, 257, 40));
        QCOMPARE(ui->Panel5->geometry(), QRect(266, 3, 256, 40));
        QCOMPARE(ui->Image1->size(), QSize(32, 32));
        QCOMPARE(ui->Image2->size(), QSize(32, 32));
        QVERIFY(!ui->Image1->pixmap().isNull() && !ui->Image2->pixmap().isNull());
        QCOMPARE(ui->Panel2->geometry(), QRect(0, 287, 525, 39));
        QCOMPARE(ui->Panel1->geometry(), QRect(0, 257, 525, 30));
        QCOMPARE(ui->BitBtn1->geometry(), QRect(350, 3, 172, 33));
        QCOMPARE(ui->BitBtn1->pictureRect().left(), 5);
        // 107 wide, or as much more as its text needs to stay clear of the edges.
        QVERIFY(ui->Label3->width() >= 107);
        QVERIFY(ui->Label3->width() >= ui->Label3->fontMetrics().horizontalAdvance(ui->Label3->text()) + 6);
        // QRect::right() is left + width - 1, so 521 means the columns 522 to 524 stay free: the
        // same margin of 3 as on the left of the message box.
        QCOMPARE(ui->Edit1->geometry().right(), 521);
        QCOMPARE(ui->Memo1->geometry().left(), 3);
        QCOMPARE(ui->Memo1->geometry().right(), 521);
        QVERIFY(ui->Memo1->geometry().top() > ui->Label2->geometry().bottom());
        QVERIFY(ui->Memo1->geometry().bottom() < ui->Panel1->geometry().top());
        QCOMPARE(ui->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(ui->Memo1->maxLength(), 10000);
        QCOMPARE(ui->Edit1->maxLength(), 100);

        // Pixel sizes, so the fixed layout does not depend on the screen's resolution. pixelSize()
        // is -1 for a font set in points, so such a font fails here as well. family() is the name
        // asked for, whatever font the system ends up drawing with.
        const QList<QPair<QWidget *, int>> fonts = {{ui->Panel4, 16},  {ui->Panel5, 16}, {ui->Label1, 16},
                                                    {ui->BitBtn1, 16}, {ui->Label2, 13}, {ui->Memo1, 13},
                                                    {ui->Label3, 13},  {ui->Edit1, 13}};
        for (const auto &[widget, pixels] : fonts) {
            QCOMPARE(widget->font().family(), u"Tahoma"_s);
            QCOMPARE(widget->font().pixelSize(), pixels);
        }
        QVERIFY(ui->Label2->font().bold());
        // Neither choice is made when the window opens.
        for (const ChoicePanel *panel : {ui->Panel4, ui->Panel5}) {
            QCOMPARE(panel->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(stateOf(panel), expectedState(false));
        }
        // The keyboard goes from the message to the address, to the two choices, then to the
        // button.
        ui->Memo1->setFocus();
        // Tab has to leave the message box and not be typed into it. The form's own focusWidget()
        // is asked, since it holds even when the window is not the active one.
        QTest::keyClick(ui->Memo1, Qt::Key_Tab);
        QCOMPARE(form->focusWidget(), ui->Edit1);
        QTest::keyClick(ui->Edit1, Qt::Key_Tab);
        QCOMPARE(form->focusWidget(), ui->Panel4);
        QTest::keyClick(ui->Panel4, Qt::Key_Tab);
        QCOMPARE(form->focusWidget(), ui->Panel5);
        QTest::keyClick(ui->Panel5, Qt::Key_Tab);
        QCOMPARE(form->focusWidget(), ui->BitBtn1);
    }

    // The texts are listed in the order in which textsAreTranslated() collects them: title, the
    // two choices, the three labels, the button.
    void textsAreTranslated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("English") << QString()
                                 << QStringList{u"Quorvane feedback"_s,
                                                u"I like it!"_s,
                                                u"I dislike it!"_s,
                                                u"We would really appreciate your feedback."_s,
                                                u"What did you like or dislike?"_s,
                                                u"Include my e-mail:"_s,
                                                u"Send"_s};
        QTest::newRow("German") << u"German.lang.txt"_s
                                << QStringList{u"Quorvane Feedback"_s,
                                               u"Gefällt mir!"_s,
                                               u"Gefällt mir nicht!"_s,
                                               u"Wir freuen uns sehr über Ihr Feedback."_s,
                                               u"Was hat Ihnen gefallen, was nicht?"_s,
                                               u"Meine E-Mail angeben:"_s,
                                               u"Senden"_s};
    }
    void textsAreTranslated()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        // Replaces the English that init() loaded, before the window is created. An empty name
        // gives English again.
        LoadLanguage(language);
        TFeedbackForm *form = open();
        Ui::TFeedbackForm *ui = form->ui();
        QCOMPARE((QStringList{form->windowTitle(), ui->Panel4->text(), ui->Panel5->text(), ui->Label1->text(),
                              ui->Label2->text(), ui->Label3->text(), ui->BitBtn1->text()}),
                 texts);
        // A longer translation widens the label rather than being cut.
        QVERIFY(ui->Label3->width() >= ui->Label3->fontMetrics().horizontalAdvance(ui->Label3->text()) + 6);
        // With right() being the last column inside the label, + 4 leaves three free pixels: a
        // label ending at column 109 puts the address box at 113. The box has to move along when a
        // translation widens the label.
        QCOMPARE(ui->Edit1->geometry().left(), ui->Label3->geometry().right() + 4);
    }

    void choosing_data()
    {
        // Presses in order ("Panel4 left", ...) and whether the like and dislike panels end up chosen.
        QTest::addColumn<QStringList>("presses");
        // Both can be false, as a second press on a choice takes it back, but no row ends with
        // both true.
        QTest::addColumn<bool>("like");
        QTest::addColumn<bool>("dislike");
        QTest::newRow("like panel") << QStringList{u"Panel4 left"_s} << true << false;
        QTest::newRow("like picture") << QStringList{u"Image1 left"_s} << true << false;
        QTest::newRow("dislike picture") << QStringList{u"Image2 left"_s} << false << true;
        // A panel and its picture act as one switch: pressing either one undoes a choice made
        // through the other.
        QTest::newRow("picture clears what the panel chose")
            << QStringList{u"Panel4 left"_s, u"Image1 left"_s} << false << false;
        QTest::newRow("panel clears what the picture chose")
            << QStringList{u"Image2 left"_s, u"Panel5 left"_s} << false << false;
        QTest::newRow("the other panel takes the choice")
            << QStringList{u"Panel4 left"_s, u"Panel5 left"_s} << false << true;
        QTest::newRow("the other picture takes the choice")
            << QStringList{u"Image2 left"_s, u"Image1 left"_s} << true << false;
        // These start from no choice and the next row from a made one, so other buttons are shown
        // neither to set a choice nor to clear or move it.
        QTest::newRow("right and middle buttons change nothing")
            << QStringList{u"Panel4 right"_s, u"Image2 right"_s, u"Panel5 middle"_s} << false << false;
        QTest::newRow("right button keeps a choice")
            << QStringList{u"Panel4 left"_s, u"Image1 right"_s, u"Panel4 right"_s, u"Image2 right"_s} << true
            << false;
    }
    void choosing()
    {
        QFETCH(QStringList, presses);
        QFETCH(bool, like);
        QFETCH(bool, dislike);
        TFeedbackForm *form = open();
        // Each press is an object name and a button name separated by one blank; any button name
        // other than "left" and "right" counts as the middle button.
        for (const QString &press : presses) {
            const QStringList parts = press.split(u' ');
            // The search by object name goes through all levels of children, so it does not matter
            // how deep a picture or panel is nested.
            auto *target = form->findChild<QWidget *>(parts[0]);
            QVERIFY(target);
            const Qt::MouseButton button = parts[1] == u"left"_s    ? Qt::LeftButton
                                           : parts[1] == u"right"_s ? Qt::RightButton
                                                                    : Qt::MiddleButton;
            // Clicks near the right edge at half height, for example (254, 20) in Panel4, which is
            // 257 by 40, so the reaction has to cover the target's whole width and not just its
            // middle.
            QTest::mouseClick(target, button, {}, QPoint(target->width() - 3, target->height() / 2));
        }
        // Looks and logic are checked separately: the colours the user sees, then isChosen(), so
        // the two cannot drift apart unnoticed.
        QCOMPARE(stateOf(form->ui()->Panel4), expectedState(like));
        QCOMPARE(stateOf(form->ui()->Panel5), expectedState(dislike));
        QCOMPARE(TFeedbackForm::isChosen(form->ui()->Panel4), like);
        QCOMPARE(TFeedbackForm::isChosen(form->ui()->Panel5), dislike);
    }

    // One row for each style Qt offers on the machine, so the rows differ between platforms. A
    // style may paint backgrounds its own way, which is why the colours are looked for in the
    // rendered pixels and not just asked of the panel.
    void choiceColoursShowInEveryStyle_data()
    {
        QTest::addColumn<QString>("style");
        for (const QString &style : QStyleFactory::keys())
            QTest::newRow(qPrintable(style)) << style;
    }
    void choiceColoursShowInEveryStyle()
    {
        QFETCH(QString, style);
        // The name is kept and not the pointer, because setStyle() can delete the style it
        // replaces.
        const QString before = QApplication::style()->name();
        QApplication::setStyle(style);
        TFeedbackForm *form = open();
        QTest::mouseClick(form->ui()->Panel4, Qt::LeftButton);
        // Read after setStyle(), since a new style may bring its own application palette.
        const QPalette colours = QGuiApplication::palette();
        const auto pixelsOf = [](QWidget *panel) { return panel->grab().toImage(); };
        // Counts exact matches, so the blended pixels at the edges of smoothed letters are left
        // out. That is why the caption checks below ask just for more than zero.
        const auto count = [](const QImage &image, const QColor &colour) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixelColor(x, y).rgb() == colour.rgb();
            return n;
        };
        const QImage chosen = pixelsOf(form->ui()->Panel4);
        const QImage plain = pixelsOf(form->ui()->Panel5);
        // Put back before the first check: a failing QVERIFY returns at once and would leave the
        // tests that follow in the wrong style. The images and colours needed below are already
        // taken.
        QApplication::setStyle(before);
        // Most of each panel is its own colour, and its caption is drawn in its own font colour.
        const int area = chosen.width() * chosen.height();
        // At a pixel ratio of 1 the area is 257 x 40 = 10280, so more than 5140 pixels must have
        // the panel's colour. Panel5 is one column narrower and is held to the same number.
        QVERIFY2(count(chosen, colours.color(QPalette::Highlight)) > area / 2, qPrintable(style));
        QVERIFY(count(chosen, colours.color(QPalette::HighlightedText)) > 0);
        QVERIFY2(count(plain, colours.color(QPalette::Button)) > area / 2, qPrintable(style));
        QVERIFY(count(plain, colours.color(QPalette::WindowText)) > 0);
    }

    // `where` is the object name of the control that has the keyboard, "window" for the form
    // itself, or empty to close the window without any key.
    void escapeCloses_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("message") << u"Memo1"_s;
        QTest::newRow("address") << u"Edit1"_s;
        QTest::newRow("button") << u"BitBtn1"_s;
        QTest::newRow("window itself") << u"window"_s;
        QTest::newRow("close box") << QString();
    }
    void escapeCloses()
    {
        QFETCH(QString, where);
        // A QPointer turns null when the window is deleted, which is how the test sees that
        // closing also frees it.
        QPointer<TFeedbackForm> form = open();
        // An unsent draft must neither hold the window open nor be posted on the way out.
        form->ui()->Memo1->setPlainText(u"unsent"_s);
        if (where.isEmpty()) {
            form->close();
        } else {
            QWidget *control = where == u"window"_s ? form : form->findChild<QWidget *>(where);
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Escape);
        }
        // The deletion may come in a later turn of the event loop, so this keeps processing events
        // until the pointer is null or the time is up.
        QTRY_VERIFY(form.isNull());
        QVERIFY(m_service->requests().isEmpty());
    }

    void choicesAreInTheTabOrderAndTakeSpace()
    {
        // The keyboard reaches both choices before "Send", and Space or Enter chooses as a click
        // does; a screen reader sees the choice as checked.
        TFeedbackForm *form = open();
        ChoicePanel *like = form->ui()->Panel4;
        ChoicePanel *dislike = form->ui()->Panel5;
        QList<QWidget *> order;
        QWidget *at = like;
        // Collects five Tab stops from the like panel on. The focus chain is a ring, so the
        // message and the address, which come first in the window, appear here after the button.
        for (int i = 0; i < 5; ++i) {
            order << at;
            at = at->nextInFocusChain();
            // Passes over the widgets in the chain that do not take Tab. The loop ends because the
            // ring leads back to widgets that do.
            while (!(at->focusPolicy() & Qt::TabFocus))
                at = at->nextInFocusChain();
        }
        QCOMPARE(order, (QList<QWidget *>{like, dislike, form->ui()->BitBtn1, form->ui()->Memo1,
                                          form->ui()->Edit1}));
        like->setFocus();
        QTest::keyClick(like, Qt::Key_Space);
        QVERIFY(like->isChecked());
        // Tab moves the keyboard without changing the choice; it is Return on the second panel
        // that chooses it and thereby unchecks the first.
        QTest::keyClick(like, Qt::Key_Tab);
        QCOMPARE(form->focusWidget(), dislike);
        QTest::keyClick(dislike, Qt::Key_Return);
        QVERIFY(dislike->isChecked());
        QVERIFY(!like->isChecked());
        // The two boxes have no caption of their own, so a screen reader is given the text of the
        // label beside each.
        QCOMPARE(form->ui()->Memo1->accessibleName(), u"What did you like or dislike?"_s);
        QCOMPARE(form->ui()->Edit1->accessibleName(), u"Include my e-mail:"_s);
    }

    // The counterpart of escapeCloses(): Escape closes from any of the controls, while letters
    // typed there must arrive and leave the window open.
    void otherKeysReachTheControls()
    {
        TFeedbackForm *form = open();
        QTest::keyClicks(form->ui()->Memo1, u"hi"_s);
        QTest::keyClick(form->ui()->Memo1, Qt::Key_Tab);
        QTest::keyClicks(form->ui()->Edit1, u"me@x.org"_s);
        QCOMPARE(form->ui()->Memo1->toPlainText(), u"hi"_s);
        QCOMPARE(form->ui()->Edit1->text(), u"me@x.org"_s);
        QVERIFY(form->isVisible());
    }

    // Null and empty strings differ here: a null `feedback` means that no request may be made, a
    // null `email` that the field must be missing altogether and not merely empty.
    void sending_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("choose");  // the panel pressed, if any
        QTest::addColumn<QString>("message"); // typed into the message box
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("feedback"); // the "feedback=" sent; null: nothing sent
        QTest::addColumn<QString>("email");    // the "email=" sent; null: no such field
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<QString>("focus"); // where the keyboard ends up, when it matters

        // Written as BoxAnswerer notes them: icon, title, text and captions between bars.
        const QString success = u"information|Success|Your feedback is received.\n\nThank you!|OK"_s;
        const QString failure = u"error|Failure|Something went wrong. Your feedback could not be delivered."
                                u"\n\nPlease try again later.|OK"_s;
        const QString invalid = u"error|Failure|Invalid e-mail address!|OK"_s;
        const QString none;

        // With nothing to send there is no box, just one beep, and the keyboard goes to the
        // message. The next row shows that blanks count as nothing, even with a valid address
        // given.
        QTest::newRow("like with an empty message")
            << none << u"Panel4"_s << QString() << QString() << QByteArray("OK") << none << none
            << QStringList{} << 1 << u"Memo1"_s;
        QTest::newRow("dislike with blanks only")
            << none << u"Panel5"_s << u"  \n\t\n   "_s << u"me@example.com"_s << QByteArray("OK") << none
            << none << QStringList{} << 1 << u"Memo1"_s;
        QTest::newRow("no choice") << none << none << u"Fast and small."_s << QString() << QByteArray("OK")
                                   << u"Fast and small."_s << none << QStringList{success} << 0 << none;
        // The choice goes out as a first line of its own, ended by a bare CR, while breaks inside
        // the message become CR LF.
        QTest::newRow("dislike, English")
            << none << u"Panel5"_s << u"Too slow"_s << QString() << QByteArray("OK")
            << u"I dislike it!\rToo slow"_s << none << QStringList{success} << 0 << none;
        // The English label comes first in every language, with the translated one after it in
        // brackets. With English texts the bracket is left out.
        QTest::newRow("like, translated label")
            << u"German.lang.txt"_s << u"Panel4"_s << u"Gut"_s << QString() << QByteArray("OK")
            << u"I like it! (Gefällt mir!)\rGut"_s << none
            << QStringList{u"information|Erfolg|Ihr Feedback ist bei uns eingegangen.\n\nVielen Dank!|OK"_s}
            << 0 << none;
        QTest::newRow("dislike, translated, failure in that language")
            << u"Turkish.lang.txt"_s << u"Panel5"_s << u"Yavaş"_s << QString() << QByteArray("no")
            << u"I dislike it! (Beğenmedim!)\rYavaş"_s << none
            << QStringList{u"error|Hata|Bir şeyler ters gitti. Geri bildiriminiz iletilemedi.\n\n"
                           u"Lütfen daha sonra tekrar deneyin.|Tamam"_s}
            << 0 << none;
        // Blanks and breaks are cut from both ends of the message, including the indent of its
        // first line; the empty line and the indent inside it survive.
        QTest::newRow("leading blank lines, trailing spaces, inner breaks")
            << none << none << u"\n\n  First line\n\n  second line   \n \n"_s << QString() << QByteArray("OK")
            << u"First line\r\n\r\n  second line"_s << none << QStringList{success} << 0 << none;
        // The blanks around an address are cut before it is checked and sent, whereas a blank
        // inside one is refused below.
        QTest::newRow("address with blanks around")
            << none << none << u"Hi"_s << u"  me@example.com \t"_s << QByteArray("OK") << u"Hi"_s
            << u"me@example.com"_s << QStringList{success} << 0 << none;
        QTest::newRow("shortest address") << none << none << u"Hi"_s << u"a@b.c"_s << QByteArray("OK")
                                          << u"Hi"_s << u"a@b.c"_s << QStringList{success} << 0 << none;
        QTest::newRow("address with points, plus and several labels")
            << none << none << u"Hi"_s << u"first.last+qv@mail.example.co.uk"_s << QByteArray("OK") << u"Hi"_s
            << u"first.last+qv@mail.example.co.uk"_s << QStringList{success} << 0 << none;
        // In turn: no point after the @, a point at the very end, a blank inside, a letter outside
        // ASCII. Each must stop the sending before any request and put the keyboard in the address
        // box.
        for (const QString &address : {u"user@localhost"_s, u"user@example.com."_s,
                                       u"first last@example.com"_s, u"jörg@example.com"_s})
            QTest::addRow("rejected address %s", qPrintable(address))
                << none << u"Panel4"_s << u"Hi"_s << address << QByteArray("OK") << none << none
                << QStringList{invalid} << 0 << u"Edit1"_s;
        // These three rows fix how strictly the reply is read: a line end after "OK" is allowed,
        // but lower case or a second line makes it a failure although the service did answer.
        QTest::newRow("reply OK CR LF") << none << none << u"Hi"_s << QString() << QByteArray("OK\r\n")
                                        << u"Hi"_s << none << QStringList{success} << 0 << none;
        QTest::newRow("reply ok") << none << none << u"Hi"_s << QString() << QByteArray("ok") << u"Hi"_s
                                  << none << QStringList{failure} << 0 << none;
        QTest::newRow("reply OK and a second line")
            << none << none << u"Hi"_s << QString() << QByteArray("OK\nmore") << u"Hi"_s << none
            << QStringList{failure} << 0 << none;
    }
    void sending()
    {
        QFETCH(QString, language);
        QFETCH(QString, choose);
        QFETCH(QString, message);
        QFETCH(QString, address);
        QFETCH(QByteArray, reply);
        QFETCH(QString, feedback);
        QFETCH(QString, email);
        QFETCH(QStringList, boxes);
        QFETCH(int, beeps);
        QFETCH(QString, focus);
        // init() has already loaded English, so rows without a language keep that.
        if (!language.isEmpty())
            LoadLanguage(language);
        m_service->setDefaultReply({.body = reply});
        QPointer<TFeedbackForm> form = open();
        Ui::TFeedbackForm *ui = form->ui();
        if (!choose.isEmpty())
            QTest::mouseClick(form->findChild<QWidget *>(choose), Qt::LeftButton);
        typeMessage(ui->Memo1, message);
        ui->Edit1->setText(address);

        // Created before the click, which returns after the box has been answered; `boxes` is
        // therefore complete on the next lines.
        BoxAnswerer answerer;
        QTest::mouseClick(ui->BitBtn1, Qt::LeftButton);

        QCOMPARE(answerer.boxes, boxes);
        QCOMPARE(m_fake->beeps, beeps);
        const QList<RecordedRequest> requests = m_service->requests();
        // isNull() and not isEmpty(), in keeping with the null marks in sending_data().
        if (feedback.isNull()) {
            QVERIFY(requests.isEmpty());
        } else {
            QCOMPARE(requests.size(), 1);
            QVERIFY(requests.first().secure);
            QCOMPARE(requests.first().target, "/php/feedback.php");
            // The whole list is compared, so the order of the fields counts and an extra one
            // fails, such as an empty "email" when no address was given.
            QList<QPair<QString, QString>> expected = {{u"cmd"_s, u"feedback"_s},
                                                       {u"appname"_s, u"DRELLIN - Quorvane"_s},
                                                       {u"version"_s, u"1.6"_s},
                                                       {u"feedback"_s, feedback}};
            if (!email.isNull())
                expected.append({u"email"_s, email});
            QCOMPARE(requests.first().fields, expected);
        }
        // Worked out from the expected boxes, which have already been found equal to the real
        // ones.
        const bool delivered = boxes.size() == 1 && boxes.first().startsWith(u"information"_s);
        if (delivered) {
            // A delivered message closes the window and deletes it. The return is needed because
            // `ui` belongs to the window and must not be used after that.
            QTRY_VERIFY(form.isNull());
            return;
        }
        // Not delivered: the window stays open with everything the user gave.
        QVERIFY(!form.isNull());
        QVERIFY(form->isVisible());
        QCOMPARE(ui->Edit1->text(), address);
        // Compared with the text as typed: the trimming and the CR LF breaks apply to what is sent
        // and must not show in the box.
        QCOMPARE(ui->Memo1->toPlainText(), message);
        QCOMPARE(TFeedbackForm::isChosen(ui->Panel4), choose == u"Panel4"_s);
        QCOMPARE(TFeedbackForm::isChosen(ui->Panel5), choose == u"Panel5"_s);
        // An empty `focus` marks the rows in which the place of the keyboard is not checked.
        if (!focus.isEmpty())
            QCOMPARE(form->focusWidget()->objectName(), focus);
    }

    void failedSecureAttemptIsTheResult_data()
    {
        QTest::addColumn<QString>("peer");
        // A plain-only service where the secure one belongs, either refusing the TLS hello or
        // leaving it unanswered; a service whose certificate no trusted CA signed; and one that
        // answers "OK" a byte every 150 ms, which would take well over ten seconds.
        QTest::newRow("plain only, refusing TLS") << u"plain refusing"_s;
        QTest::newRow("plain only, silent to TLS") << u"plain silent"_s;
        QTest::newRow("untrusted certificate") << u"stranger"_s;
        QTest::newRow("trickling reply") << u"trickling"_s;
    }
    void failedSecureAttemptIsTheResult()
    {
        // Nothing is ever repeated over plain HTTP: the feedback text and the address reach no
        // plain listener, and the user learns of the failure within the attempt's two time-outs.
        QFETCH(QString, peer);
        std::unique_ptr<LoopbackWebService> stranger;
        if (peer == u"stranger"_s) {
            // A second service with the certificate of another CA. It lives until the end of the
            // test, so its list of requests can still be read after the attempt.
            stranger = std::make_unique<LoopbackWebService>(
                m_certificates->strangerChain(), m_certificates->strangerKey(), std::chrono::seconds(30));
            qputenv("QUORVANE_WEB_HOST", stranger->hostAndPort(true).toUtf8());
        } else if (peer == u"trickling"_s) {
            // The bytes come 150 ms apart, far below 3000 ms, so a limit that started afresh with
            // each byte would not end this; the limit has to cover the reply as a whole.
            m_service->setDefaultReply({.trickle = std::chrono::milliseconds(150)});
        } else {
            // Sends the TLS client to the plain port, where its hello is either refused or left
            // unanswered.
            qputenv("QUORVANE_WEB_HOST", m_service->hostAndPort(false).toUtf8());
            m_service->setPlainIgnoresTls(peer == u"plain silent"_s);
        }
        QPointer<TFeedbackForm> form = open();
        typeMessage(form->ui()->Memo1, u"Secret words"_s);
        form->ui()->Edit1->setText(u"me@example.com"_s);
        BoxAnswerer answerer;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(form->ui()->BitBtn1, Qt::LeftButton);
        // Taken directly after the click, so it spans the whole attempt and the answering of the
        // box, which adds about one tick of the answerer's timer.
        const qint64 elapsed = clock.elapsed();
        qInfo("Send took %lld ms", elapsed);

        QCOMPARE(answerer.boxes.size(), 1);
        QVERIFY(answerer.boxes.first().startsWith(u"error|Failure|Something went wrong."_s));
        QVERIFY(!form.isNull());
        for (const RecordedRequest &request : m_service->requests())
            QVERIFY(request.secure);
        // The trickling service did receive the request over TLS and was just too slow to answer,
        // hence one. In the other cases nothing may get as far as a request.
        QCOMPARE(m_service->requests().size(), peer == u"trickling"_s ? 1 : 0);
        // The certificate must be refused before the feedback text goes out, so the stranger
        // records nothing.
        if (stranger)
            QVERIFY(stranger->requests().isEmpty());
        // 3000 ms to connect and 3000 ms for the reply at most; the margin is for a loaded machine.
        QVERIFY2(elapsed < 9000, qPrintable(QString::number(elapsed)));
    }

    void failureKeepsTheInputForAnotherTry()
    {
        // A port without a listener, so the connection is refused at once and this failure needs
        // no time-out; 0 means that none was found.
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        qputenv("QUORVANE_WEB_HOST", u"127.0.0.1:%1"_s.arg(port).toUtf8());
        QPointer<TFeedbackForm> form = open();
        Ui::TFeedbackForm *ui = form->ui();
        QTest::mouseClick(ui->Image2, Qt::LeftButton);
        typeMessage(ui->Memo1, u"Line one\nLine two"_s);
        ui->Edit1->setText(u"me@example.com"_s);
        BoxAnswerer answerer;
        QTest::mouseClick(ui->BitBtn1, Qt::LeftButton);
        QCOMPARE(answerer.boxes.size(), 1);
        QVERIFY(answerer.boxes.first().startsWith(u"error|Failure|Something went wrong."_s));
        QVERIFY(!form.isNull());

        // The service is back: the same input goes out on the next press.
        qputenv("QUORVANE_WEB_HOST", m_service->hostAndPort(true).toUtf8());
        // Nothing is typed or chosen again, so this press sends what the failed attempt left in
        // the window. It also relies on the host variable being read anew for each attempt.
        QTest::mouseClick(ui->BitBtn1, Qt::LeftButton);
        // The same answerer serves both presses, so its list now holds the failure and the
        // success.
        QCOMPARE(answerer.boxes.size(), 2);
        QVERIFY(answerer.boxes.last().startsWith(u"information|Success|"_s));
        const QList<RecordedRequest> requests = m_service->requests();
        QCOMPARE(requests.size(), 1);
        // Index 3 is the feedback, after "cmd", "appname" and "version", and 4 is the address.
        // value() gives an empty pair for a missing index, so a short list fails the comparison
        // instead of going out of bounds.
        QCOMPARE(requests.first().fields.value(3),
                 (QPair<QString, QString>{u"feedback"_s, u"I dislike it!\rLine one\r\nLine two"_s}));
        QCOMPARE(requests.first().fields.value(4),
                 (QPair<QString, QString>{u"email"_s, u"me@example.com"_s}));
        QTRY_VERIFY(form.isNull());
    }

    void menuCommandOpensAFreshModalWindowEachTime()
    {
        TAppForm main;
        // The titles expected below depend on the main window leaving the product name as init()
        // set it.
        QCOMPARE(AppProduct, u"Quorvane"_s);
        QStringList seen;
        QList<QPointer<TFeedbackForm>> opened;
        for (int round = 0; round < 2; ++round) {
            // Queued before the command is triggered, because trigger() does not return while the
            // modal window is open; the lambda runs inside that window's event loop and closes it
            // with Escape.
            QTimer::singleShot(0, [&seen, &opened] {
                auto *form = qobject_cast<TFeedbackForm *>(QApplication::activeModalWidget());
                // Without a feedback window nothing is noted, and the comparison of `seen` below
                // fails.
                if (!form)
                    return;
                opened << form;
                seen << form->windowTitle() + u'|' + form->ui()->Memo1->toPlainText() + u'|' +
                            (form->isModal() ? u"modal"_s : u"modeless"_s);
                // Typed after the contents were noted: if the second round got the same window or
                // a saved draft, "draft" would stand between the bars, which are expected to
                // enclose nothing.
                QTest::keyClicks(form->ui()->Memo1, u"draft"_s);
                QTest::keyClick(form->ui()->Memo1, Qt::Key_Escape);
            });
            main.ui()->SendFeedback1->trigger();
        }
        QCOMPARE(seen, (QStringList{u"Quorvane feedback||modal"_s, u"Quorvane feedback||modal"_s}));
        // Both windows must be gone and not merely hidden, so opening the window repeatedly does
        // not pile them up.
        for (const QPointer<TFeedbackForm> &form : opened)
            QTRY_VERIFY(form.isNull());
        QVERIFY(m_service->requests().isEmpty());
    }

private:
    // A new window, shown, kept for cleanup() in case the test leaves it open.
    TFeedbackForm *open()
    {
        // Created without a parent: either the window deletes itself on closing or cleanup() does
        // it through m_form.
        m_form = new TFeedbackForm;
        m_form->show();
        // Just a warning, because QVERIFY returns without a value and cannot be used in a function
        // that returns a pointer.
        if (!QTest::qWaitForWindowExposed(m_form))
            qWarning("the feedback window was not exposed");
        return m_form;
    }

    // Types `text` into the box key by key, a line break being Enter.
    static void typeMessage(QWidget *memo, const QString &text)
    {
        // Other characters go out as text with an unknown key code, so letters such as "ş" need no
        // key of their own, and a tab in the text is typed instead of moving the keyboard on as
        // Key_Tab would.
        for (const QChar c : text) {
            if (c == u'\n')
                QTest::keyClick(memo, Qt::Key_Return);
            else
                QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    std::unique_ptr<FakePlatform> m_fake;
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<LoopbackWebService> m_service;
    // Does not own the window; it turns null when the window deletes itself, which lets cleanup()
    // delete it without a check.
    QPointer<TFeedbackForm> m_form;
};

QTEST_MAIN(FeedbackWindowTest)
#include "feedback_test.moc"
