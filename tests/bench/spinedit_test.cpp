// The block-size field: what typing lets in, the integer value of its text, stepping and the
// focus-loss rule.
#include "bench/spinedit.h"
#include "support/fakeplatform.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

// The field in a shown window beside a second field that can take the focus from it.
struct FieldBesideAnother
{
    // The field and its neighbour are members with initialisers, so they are already children of
    // the window here and appear with it when it is shown.
    FieldBesideAnother()
    {
        // Both start at the top left corner; without the move the second field would cover the
        // first.
        other->move(0, 40);
        window.show();
    }
    // Declared first, so it is in place before the field is built and is still there when the
    // window deletes its children.
    FakePlatform fake;
    QWidget window;
    SpinEdit *field = new SpinEdit(&window);
    QLineEdit *other = new QLineEdit(&window);
};

class SpinEditTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test row, also after a failed one, so a comma locale set for one row does
    // not reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void integerValueOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("whole number") << QStringLiteral("42") << qint64(42);
        QTest::newRow("signed") << QStringLiteral("+7") << qint64(7);
        QTest::newRow("zero is not clamped") << QStringLiteral("0") << qint64(0);
        QTest::newRow("negative is not clamped") << QStringLiteral("-5") << qint64(-5);
        QTest::newRow("above the maximum is not clamped") << QStringLiteral("123456") << qint64(123456);
        // The value is the minimum because the text is no whole number, not because 1.5 was
        // rounded down: 0.5 counts as 1 too, as stepping up from it to 2 shows further down.
        QTest::newRow("fraction gives the minimum") << QStringLiteral("1.5") << qint64(1);
        QTest::newRow("empty gives the minimum") << QString() << qint64(1);
        QTest::newRow("lone sign gives the minimum") << QStringLiteral("-") << qint64(1);
    }
    void integerValueOfText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(spinEditValueOf(text), value);
        SpinEdit field;
        field.setText(text);
        QCOMPARE(field.integerValue(), value);
        // Reading the value must not tidy the text; only stepping and losing the focus change it.
        QCOMPARE(field.text(), text);
    }

    void typingLetsInNumberCharactersOnly_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        QTest::newRow("digits and the point")
            << QStringLiteral("C") << QStringLiteral("0.5") << QStringLiteral("0.5") << 0;
        // Characters are judged one at a time, not the number they form, so a text that is no
        // number can be typed.
        QTest::newRow("signs") << QStringLiteral("C") << QStringLiteral("-+1") << QStringLiteral("-+1") << 0;
        // One beep for each refused character: the a, the space and the b.
        QTest::newRow("letters and spaces refused")
            << QStringLiteral("C") << QStringLiteral("1a b2") << QStringLiteral("12") << 3;
        QTest::newRow("comma under a point locale")
            << QStringLiteral("C") << QStringLiteral("0,5") << QStringLiteral("05") << 1;
        QTest::newRow("comma locale")
            << QStringLiteral("de_DE") << QStringLiteral("0,5") << QStringLiteral("0,5") << 0;
        QTest::newRow("point under a comma locale")
            << QStringLiteral("de_DE") << QStringLiteral("0.5") << QStringLiteral("05") << 1;
    }
    void typingLetsInNumberCharactersOnly()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, beeps);
        // Set before the field is built, so that the field has the right decimal separator from
        // the start.
        QLocale::setDefault(QLocale(locale));
        FakePlatform fake;
        SpinEdit field;
        // A new field holds 1, which would otherwise mix with the typed text.
        field.setText(QString());
        QTest::keyClicks(&field, typed);
        QCOMPARE(field.text(), text);
        QCOMPARE(fake.beeps, beeps);
    }

    void controlKeysOtherThanEnterWork()
    {
        FakePlatform fake;
        SpinEdit field;
        field.setText(QStringLiteral("123"));
        // Backspace deletes to the left of the cursor, so the cursor has to stand behind the 3.
        field.findChild<QLineEdit *>()->setCursorPosition(3);
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QStringLiteral("12"));
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&field, Qt::Key_Delete);
        QCOMPARE(field.text(), QString());
        QCOMPARE(fake.beeps, 0);

        // Enter is refused with a beep and leaves the text alone.
        field.setText(QStringLiteral("0.5"));
        QTest::keyClick(&field, Qt::Key_Return);
        // The Enter key of the number pad has a key code of its own and must be refused as well,
        // hence two beeps.
        QTest::keyClick(&field, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(field.text(), QStringLiteral("0.5"));
        QCOMPARE(fake.beeps, 2);
    }

    void arrowsStepByOneWithinTheRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        QTest::newRow("up") << QStringLiteral("5") << int(Qt::Key_Up) << QStringLiteral("6");
        QTest::newRow("down") << QStringLiteral("5") << int(Qt::Key_Down) << QStringLiteral("4");
        QTest::newRow("down at the minimum")
            << QStringLiteral("1") << int(Qt::Key_Down) << QStringLiteral("1");
        QTest::newRow("up at the maximum")
            << QStringLiteral("99999") << int(Qt::Key_Up) << QStringLiteral("99999");
        // 0.5 is no whole number and counts as the minimum 1, so one step up gives 2.
        QTest::newRow("up from a fraction")
            << QStringLiteral("0.5") << int(Qt::Key_Up) << QStringLiteral("2");
        // The step comes before the limit: -50 + 1 = -49 is raised to 1. Limiting first would give
        // 2 here, and 99998 in the next row.
        QTest::newRow("up from far below") << QStringLiteral("-50") << int(Qt::Key_Up) << QStringLiteral("1");
        QTest::newRow("down from far above")
            << QStringLiteral("500000") << int(Qt::Key_Down) << QStringLiteral("99999");
        QTest::newRow("page keys do not step")
            << QStringLiteral("5") << int(Qt::Key_PageUp) << QStringLiteral("5");
    }
    void arrowsStepByOneWithinTheRange()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(QString, after);
        FakePlatform fake;
        SpinEdit field;
        field.setText(text);
        QTest::keyClick(&field, Qt::Key(key));
        QCOMPARE(field.text(), after);
    }

    void spinButtonsStep()
    {
        FakePlatform fake;
        SpinEdit field;
        field.stepUp();
        QCOMPARE(field.text(), QStringLiteral("2"));
        field.stepDown();
        // The second step down starts from the minimum and must leave it at 1.
        field.stepDown();
        QCOMPARE(field.text(), QStringLiteral("1"));
    }

    void wheelStepsOnlyWithTheFocus_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("after");
        // Scrolling over the window must not change the size on the way; the arrows and the spin
        // buttons remain the field's own ways of stepping.
        QTest::newRow("without focus") << false << QStringLiteral("1");
        // Two notches up from the initial 1.
        QTest::newRow("with focus") << true << QStringLiteral("3");
    }
    void wheelStepsOnlyWithTheFocus()
    {
        QFETCH(bool, focused);
        QFETCH(QString, after);
        FieldBesideAnother form;
        // A widget gets the keyboard focus only in an active window, so the waits for hasFocus()
        // below depend on this.
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        SpinEdit *const field = form.field;
        QLineEdit *const other = form.other;
        // The two pointers have different types, so one is cast to the common base for the
        // conditional to compile.
        QWidget *focus = focused ? static_cast<QWidget *>(field) : other;
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());
        const QPointF inside(field->width() / 2.0, field->height() / 2.0);
        for (int notch = 0; notch < 2; ++notch) {
            // Qt counts wheel turns in eighths of a degree; 120 is 15 degrees, one notch of a
            // common mouse.
            QWheelEvent wheel(inside, field->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent straight to the field whichever widget has the focus, so ignoring the wheel is
            // left to the field itself.
            QApplication::sendEvent(field, &wheel);
        }
        QCOMPARE(field->text(), after);
        // Turning the wheel over the field must not pull the focus to it either.
        QVERIFY(focus->hasFocus());
    }

    void losingFocusBringsWholeNumbersIntoRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("1");
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("1");
        QTest::newRow("too large") << QStringLiteral("100000") << QStringLiteral("99999");
        // Larger than a 32-bit integer holds, so the value must be limited as a 64-bit number; cut
        // to 32 bits it would become some other number.
        QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999") << QStringLiteral("99999");
        QTest::newRow("in range") << QStringLiteral("250") << QStringLiteral("250");
        QTest::newRow("fraction left alone") << QStringLiteral("0.5") << QStringLiteral("0.5");
        QTest::newRow("negative fraction left alone") << QStringLiteral("-0.5") << QStringLiteral("-0.5");
        QTest::newRow("empty left alone") << QString() << QString();
    }
    void losingFocusBringsWholeNumbersIntoRange()
    {
        QFETCH(QString, text);
        QFETCH(QString, after);
        FieldBesideAnother form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        SpinEdit *const field = form.field;
        QLineEdit *const other = form.other;
        // The field must really have the focus first, or there would be no loss of it to bring the
        // text into range.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->setText(text);
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(field->text(), after);
    }
};

// Widgets need a QApplication, which this macro creates, unlike the GUILESS one.
QTEST_MAIN(SpinEditTest)
#include "spinedit_test.moc"
