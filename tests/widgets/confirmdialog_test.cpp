// The confirmation dialog, shown for real and answered by the test.
#include "widgets/confirmdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>

// Opens the confirmation dialog, reads what it displays from inside its own event loop, answers it
// and checks the result. ShowConfirmDialog holds its caller until the box closes, so a zero timer
// is queued before the call and fires once the dialog's loop runs. showAndAnswer does this for
// three of the tests, passing what it saw back through Seen and the answer through its return
// value; the centring test queues its own timer to measure the box's position. The metatype
// declarations let the data tables hold the dialog's kind and icon as columns.
Q_DECLARE_METATYPE(DialogKind)
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

enum class Answer { Enter, Escape, CloseBox, ClickSecond };

// Holds copies rather than pointers into the box, so the tests can compare them after the dialog
// has closed.
struct Seen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList captions; // left to right
};

// The dialog's buttons from left to right, as the user sees them.
QList<QPushButton *> buttonsInView(QMessageBox *box)
{
    // The search goes through nested children too and does not return them in screen order, hence
    // the sort below.
    QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    buttons.removeIf([](QPushButton *b) { return !b->isVisible(); });
    // A button's own x() is relative to its direct parent; mapping to the box puts all left edges
    // in one coordinate system before they are compared.
    std::sort(buttons.begin(), buttons.end(), [box](QPushButton *a, QPushButton *b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    return buttons;
}

// Shows the dialog, notes what it shows and answers it.
int showAndAnswer(DialogKind kind, DialogButtons buttons, const QStringList &captions, Answer answer,
                  Seen &seen)
{
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Visibility and positions, which buttonsInView depends on, are read only once the box is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        const QList<QPushButton *> shown = buttonsInView(box);
        for (QPushButton *button : shown)
            seen.captions << button->text();
        switch (answer) {
        case Answer::Enter:
            // Enter goes where a typed key would: to the focused widget, or to the box itself when
            // nothing in it has the focus.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            break;
        case Answer::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Answer::CloseBox:
            box->close();
            break;
        case Answer::ClickSecond:
            // Second from the left, so the box must show at least two buttons. With Yes and No,
            // index 1 is No.
            QTest::mouseClick(shown.at(1), Qt::LeftButton);
            break;
        }
        // An answer that did not close the dialog would block the test for ever.
        if (box->isVisible())
            box->done(-1);
    });
    return ShowConfirmDialog(QStringLiteral("Restart now?"), kind, buttons, captions,
                             QStringLiteral("Question"));
}

} // namespace

class ConfirmDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void captionsFollowTheList_data()
    {
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("untranslated")
            << unsigned(ButtonYes | ButtonNo) << QStringList{QStringLiteral("Yes"), QStringLiteral("No")}
            << QStringList{QStringLiteral("Yes"), QStringLiteral("No")};
        QTest::newRow("translated") << unsigned(ButtonYes | ButtonNo)
                                    << QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}
                                    << QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")};
        // Captions are matched by position: "Oui" replaces the first button's text, while the
        // other two keep their defaults. The ampersand in "&No" marks the keyboard mnemonic and is
        // part of what text() returns.
        QTest::newRow("list shorter than the buttons")
            << unsigned(ButtonYes | ButtonNo | ButtonCancel) << QStringList{QStringLiteral("Oui")}
            << QStringList{QStringLiteral("Oui"), QStringLiteral("&No"), QStringLiteral("Cancel")};
        QTest::newRow("no list, fixed order whatever the bit order")
            << unsigned(ButtonCancel | ButtonOK | ButtonNo | ButtonYes) << QStringList{}
            << QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("OK"),
                           QStringLiteral("Cancel")};
        QTest::newRow("list longer than the buttons")
            << unsigned(ButtonOK) << QStringList{QStringLiteral("Okay"), QStringLiteral("unused")}
            << QStringList{QStringLiteral("Okay")};
    }
    void captionsFollowTheList()
    {
        QFETCH(unsigned, buttons);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, shown);
        Seen seen;
        // The result is ignored here, as only the displayed texts matter; Escape merely ends the
        // dialog.
        showAndAnswer(DialogKind::Confirmation, buttons, captions, Answer::Escape, seen);
        QCOMPARE(seen.captions, shown);
        QCOMPARE(seen.title, QStringLiteral("Question"));
        QCOMPARE(seen.text, QStringLiteral("Restart now?"));
    }

    void iconFollowsTheKind_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::newRow("warning") << DialogKind::Warning << QMessageBox::Warning;
        QTest::newRow("error") << DialogKind::Error << QMessageBox::Critical;
        QTest::newRow("information") << DialogKind::Information << QMessageBox::Information;
        QTest::newRow("confirmation") << DialogKind::Confirmation << QMessageBox::Question;
        QTest::newRow("custom") << DialogKind::Custom << QMessageBox::NoIcon;
    }
    void iconFollowsTheKind()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QMessageBox::Icon, icon);
        Seen seen;
        showAndAnswer(kind, ButtonOK, {}, Answer::Enter, seen);
        QCOMPARE(seen.icon, icon);
    }

    void answerGivesTheButtonsResult_data()
    {
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        const unsigned yesNo = ButtonYes | ButtonNo;
        // The literals 6 and 7 pin the numbers a caller receives for Yes and No.
        QTest::newRow("Enter chooses Yes") << yesNo << int(Answer::Enter) << 6;
        QTest::newRow("No") << yesNo << int(Answer::ClickSecond) << 7;
        QTest::newRow("Escape chooses No") << yesNo << int(Answer::Escape) << 7;
        QTest::newRow("close box chooses No") << yesNo << int(Answer::CloseBox) << 7;
        // With both OK and Yes present, only one can answer Enter; this row fixes that OK wins.
        // The next does the same for Escape, where Cancel wins over No.
        QTest::newRow("Enter chooses OK over Yes")
            << (yesNo | ButtonOK) << int(Answer::Enter) << int(ResultOK);
        QTest::newRow("Escape chooses Cancel over No")
            << (yesNo | ButtonCancel) << int(Answer::Escape) << int(ResultCancel);
    }
    void answerGivesTheButtonsResult()
    {
        QFETCH(unsigned, buttons);
        QFETCH(int, answer);
        QFETCH(int, result);
        Seen seen;
        QCOMPARE(showAndAnswer(DialogKind::Confirmation, buttons, {}, Answer(answer), seen), result);
    }

    void boxOverAWindowNotShownYetIsCentredOnTheScreen_data()
    {
        QTest::addColumn<bool>("ownerShown");
        QTest::newRow("owner not shown yet (the main window being built)") << false;
        QTest::newRow("owner shown") << true;
    }
    void boxOverAWindowNotShownYetIsCentredOnTheScreen()
    {
        // A box raised while the main window is built stood in the screen's corner, over the
        // place the hidden window had; it belongs in the middle of the screen. Over a shown
        // window it stays over that window.
        QFETCH(bool, ownerShown);
        QWidget owner;
        // Well off the middle of an ordinary screen, so the two expected positions differ: the
        // centre is near (282, 219) before any window frame, against about (959, 539) on a 1920 x
        // 1080 screen.
        owner.setGeometry(40, 40, 485, 360);
        if (ownerShown) {
            owner.show();
            QVERIFY(QTest::qWaitForWindowExposed(&owner));
        }
        QPoint centre;
        QTimer::singleShot(0, [&centre] {
            QWidget *box = QApplication::activeModalWidget();
            QVERIFY(box);
            // Must be read before close(), while the box still stands where the user would see it.
            centre = box->frameGeometry().center();
            box->close();
        });
        ShowConfirmDialog(QStringLiteral("Text"), DialogKind::Error, ButtonOK, {}, QStringLiteral("Title"),
                          &owner);
        const QPoint expected = ownerShown ? owner.frameGeometry().center()
                                           : QGuiApplication::primaryScreen()->availableGeometry().center();
        // The horizontal and vertical offsets are added and may reach 4 pixels together, which
        // leaves room for rounding: 2 and 2 pass, 3 and 2 fail. On failure the measured centre is
        // printed.
        QVERIFY2((centre - expected).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    }
};

QTEST_MAIN(ConfirmDialogTest)
#include "confirmdialog_test.moc"
