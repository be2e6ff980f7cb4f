// The block-size field: an integer spin field from 1 to 99999 whose text may also hold a decimal
// fraction in the user's locale ("0,5" under a German locale).
#pragma once

#include "bench/spinvalue.h"

#include <QAbstractSpinBox>
#include <QLocale>
#include <QString>

// The text is the field's state: it is never rewritten while the user types, and its integer
// value is read from it whenever asked.
class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
    // What a screen reader reads and sets: the number the text stands for, within the bounds.
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minimum READ minimum CONSTANT)
    Q_PROPERTY(int maximum READ maximum CONSTANT)

public:
    static constexpr int MinValue = SpinEditMinValue;
    static constexpr int MaxValue = SpinEditMaxValue;

    explicit SpinEdit(QWidget *parent = nullptr);

    // The text read as a whole number; MinValue when it is none.
    qint64 integerValue() const;
    // Writes `value`, clamped to MinValue..MaxValue, as the text.
    void setIntegerValue(qint64 value);
    // integerValue() within MinValue..MaxValue, and setIntegerValue() by another name, for the
    // accessibility properties above.
    int value() const;
    void setValue(int value) { setIntegerValue(value); }
    static int minimum() { return MinValue; }
    static int maximum() { return MaxValue; }
    void setText(const QString &text);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
