#include "bench/spinedit.h"

#include "platform/platform.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <algorithm>

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // The wheel neither gives the field the focus nor steps it while the user scrolls past.
    setFocusPolicy(Qt::StrongFocus);
    setText(QString::number(MinValue));
    // A screen reader hears of every change of the number, typed or stepped.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        QAccessibleValueChangeEvent event(this, value());
        QAccessible::updateAccessibility(&event);
    });
}

int SpinEdit::value() const
{
    return static_cast<int>(std::clamp<qint64>(integerValue(), MinValue, MaxValue));
}

qint64 SpinEdit::integerValue() const
{
    return spinEditValueOf(text(), MinValue);
}

void SpinEdit::setIntegerValue(qint64 value)
{
    setText(QString::number(std::clamp<qint64>(value, MinValue, MaxValue)));
}

void SpinEdit::setText(const QString &text)
{
    lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps)
{
    // Step from the value the text reads as; a text far out of range first meets its bound.
    const qint64 value = std::clamp<qint64>(integerValue(), MinValue - 1, MaxValue + 1);
    setIntegerValue(value + steps);
    selectAll();
}

QValidator::State SpinEdit::validate(QString &input, int &pos) const
{
    // Typing is filtered key by key; whatever text results (a fraction, a lone sign, nothing at
    // all) is a state the field may be in.
    Q_UNUSED(input);
    Q_UNUSED(pos);
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // Only the arrows step, and by one.
        QWidget::keyPressEvent(event);
        return;
    }
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString typed = event->text();
    // Alt with a letter is an access key (a menu's, a button's), never text: it goes on to the
    // window. Ctrl+Alt is left alone, as it is AltGr on Windows, which types characters.
    if ((event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier) &&
        !typed.isEmpty() && typed.front().isPrint()) {
        event->ignore();
        return;
    }
    if (!shortcut && !typed.isEmpty()) {
        const QChar character = typed.front();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        const bool control = character.unicode() < 0x20 || character.unicode() == 0x7f;
        if (enter || (!control && !isSpinEditCharacter(character))) {
            platform::current().messageBeep();
            event->accept();
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::wheelEvent(QWheelEvent *event)
{
    // Left to the parent, which scrolls, unless the user is working in the field.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::wheelEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    // Out-of-range whole numbers snap to the nearest bound; other text stays as it is.
    const qint64 value = integerValue();
    if (value < MinValue || value > MaxValue)
        setIntegerValue(value);
    QAbstractSpinBox::focusOutEvent(event);
}
