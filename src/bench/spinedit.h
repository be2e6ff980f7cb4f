// The block-size field: an integer spin field from 1 to 99999.
#pragma once

#include <QSpinBox>

class SpinEdit : public QSpinBox
{
    Q_OBJECT

public:
    explicit SpinEdit(QWidget *parent = nullptr) : QSpinBox(parent)
    {
        setRange(1, 99999);
        setValue(1);
    }
};
