// A panel that shows one choice: a caption centred in it, drawn in the panel's own font colour on
// the panel's own colour, inside a one-pixel bevel that is raised or lowered. The colours are the
// panel's, whatever the visual style: a style may draw the bevel its own way, nothing else.
// It takes the keyboard focus (Tab), shows it with a focus frame, and Space or Enter on it is a
// press; a screen reader sees a check box named by its caption.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class ChoicePanel : public QFrame
{
    Q_OBJECT

public:
    explicit ChoicePanel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    // The background.
    QColor color() const;
    void setColor(const QColor &color);
    // The caption's colour.
    QColor fontColor() const;
    void setFontColor(const QColor &color);
    // Whether the choice is made, for a screen reader; the window that owns the panel keeps it.
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    // Raised (true) or lowered (false) outer bevel.
    bool isRaised() const { return frameShadow() == QFrame::Raised; }
    void setRaised(bool raised);
    // The caption is centred in the panel but never starts left of this x (a picture's place);
    // a caption too long for the rest is cut with an ellipsis.
    void setCaptionLeft(int x);

signals:
    // Space or Enter while the panel has the focus.
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_text;
    bool m_checked = false;
    int m_captionLeft = 0;
};
