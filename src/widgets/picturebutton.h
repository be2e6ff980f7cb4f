// A push button whose picture sits a fixed distance from its left edge, the caption centred in the
// room to the right of it.
#pragma once

#include <QPushButton>

class PictureButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PictureButton(QWidget *parent = nullptr);

    // Distance of the picture from the left edge, in pixels.
    int margin() const { return m_margin; }
    void setMargin(int margin);
    // Where the picture is drawn, and the room the caption is centred in.
    QRect pictureRect() const;
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_margin = 5;
};
