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

public:
    static constexpr int MinValue = SpinEditMinValue;
    static constexpr int MaxValue = SpinEditMaxValue;

    explicit SpinEdit(QWidget *parent = nullptr);

    // The text read as a whole number; MinValue when it is none.
    qint64 integerValue() const;
    // Writes `value`, clamped to MinValue..MaxValue, as the text.
    void setIntegerValue(qint64 value);
    void setText(const QString &text);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
