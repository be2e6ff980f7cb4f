// The keys of buttons: on real buttons in a shown window, a plain one and a split button with a
// drop-down, the keys typed as the user types them.
#include "widgets/buttonkeys.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Sends key events to a push button and to a split button with a menu, and checks whether each key
// clicked the button, opened the menu or did neither. Each data method feeds rows to the test of
// the same name, which builds a fresh window, hands it to addButtonKeys and waits until it is
// active before setting the focus. A timer is armed before the key is sent, because an open menu
// holds up the key call until something inside the menu's own loop closes it.
class ButtonKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void keysOnAFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("menuOpened");
        const auto none = int(Qt::NoModifier);
        QTest::newRow("Enter presses a push button")
            << "push" << int(Qt::Key_Return) << none << true << false;
        QTest::newRow("keypad Enter presses a push button")
            << "push" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << false;
        QTest::newRow("Space still presses a push button")
            << "push" << int(Qt::Key_Space) << none << true << false;
        // The menu being watched belongs to the split button beside it, so this row also checks
        // that F4 does not reach past the focused button.
        QTest::newRow("F4 on a push button does nothing")
            << "push" << int(Qt::Key_F4) << none << false << false;
        QTest::newRow("Enter presses the split button")
            << "split" << int(Qt::Key_Return) << none << true << false;
        QTest::newRow("Space presses the split button")
            << "split" << int(Qt::Key_Space) << none << true << false;
        QTest::newRow("Ctrl+Enter does nothing")
            << "split" << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false;
        QTest::newRow("Alt+Down opens the drop-down")
            << "split" << int(Qt::Key_Down) << int(Qt::AltModifier) << false << true;
        QTest::newRow("F4 opens the drop-down") << "split" << int(Qt::Key_F4) << none << false << true;
        QTest::newRow("Menu opens the drop-down") << "split" << int(Qt::Key_Menu) << none << false << true;
        QTest::newRow("Shift+F10 opens the drop-down")
            << "split" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false << true;
        // Counterpart of the Alt+Down row: the same key without its modifier must neither click
        // nor open.
        QTest::newRow("Down alone does not open it")
            << "split" << int(Qt::Key_Down) << none << false << false;
    }
    void keysOnAFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, pressed);
        QFETCH(bool, menuOpened);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *push = new QPushButton(QStringLiteral("Save"), &window);
        auto *split = new QToolButton(&window);
        split->setText(QStringLiteral("Run"));
        split->setPopupMode(QToolButton::MenuButtonPopup);
        auto *menu = new QMenu(split);
        QAction *first = menu->addAction(QStringLiteral("First"));
        QAction *second = menu->addAction(QStringLiteral("Second"));
        split->setMenu(menu);
        layout->addWidget(push);
        layout->addWidget(split);
        addButtonKeys(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The cast gives both branches one type; pointers to two sibling classes have no common
        // type of their own.
        QAbstractButton *target = button == u"push" ? static_cast<QAbstractButton *>(push) : split;
        target->setFocus();
        QSignalSpy clicks(target, &QAbstractButton::clicked);
        bool sawMenu = false;
        // An open drop-down runs its own loop: it is looked at and closed from inside it.
        QTimer::singleShot(300, menu, [&] {
            if (menu->isVisible()) {
                sawMenu = true;
                menu->close();
            }
        });
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The count must match exactly: a key handled twice would give 2 and fail a row that
        // expects 1.
        QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), pressed ? 1 : 0, 1000);
        // Where no click is expected, the comparison above passes at once. This wait outlasts the
        // 300 ms timer, so sawMenu is settled before it is read and the timer does not fire after
        // the locals it refers to are gone.
        QTest::qWait(400);
        QCOMPARE(sawMenu, menuOpened);
        Q_UNUSED(first);
        Q_UNUSED(second);
    }

    void arrowsAndEnterChooseFromTheDropDown_data()
    {
        // The rows rely on the menu opening with no current item: one Down then lands on First,
        // two on Second. Were First already current, one Down would choose Second.
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("first item") << 1 << "First";
        QTest::newRow("second item") << 2 << "Second";
    }
    void arrowsAndEnterChooseFromTheDropDown()
    {
        QFETCH(int, downs);
        QFETCH(QString, chosen);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *split = new QToolButton(&window);
        split->setPopupMode(QToolButton::MenuButtonPopup);
        auto *menu = new QMenu(split);
        menu->addAction(QStringLiteral("First"));
        menu->addAction(QStringLiteral("Second"));
        split->setMenu(menu);
        layout->addWidget(split);
        addButtonKeys(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        split->setFocus();

        // Stays empty when nothing is chosen, which matches neither row.
        QString triggered;
        connect(menu, &QMenu::triggered, this, [&triggered](QAction *action) { triggered = action->text(); });
        QTimer::singleShot(200, menu, [&] {
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            // Return triggers the current item and closes the menu, which ends its loop and lets
            // the Alt+Down call below return.
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(split, Qt::Key_Down, Qt::AltModifier);
        QTRY_COMPARE(triggered, chosen);
    }
};

QTEST_MAIN(ButtonKeysTest)
#include "buttonkeys_test.moc"
