// Answering the message boxes that the program shows while a test drives it, and noting what each
// box showed. A box is modal: it runs its own loop, so the answer comes from a timer of that loop.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// What one box showed.
struct SeenBox
{
    QString objectName;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QStringList buttons; // the captions, in the order the box shows them
};

// While it lives, answers every message box that becomes the active modal window: with the next
// answer given to answerNext(), or, when none is left, with the Return key (the default button).
class ModalBoxes : public QObject
{
public:
    // The keys that answer a box instead of a button's caption.
    static inline const QString Return = QStringLiteral("Return");
    static inline const QString Escape = QStringLiteral("Escape");

    ModalBoxes();

    // Answers the next box with `answer`: the caption of the button to click, or Return or Escape.
    // A caption the box does not show answers it with Escape.
    void answerNext(const QString &answer) { m_answers << answer; }

    // Every box answered so far, oldest first.
    const QList<SeenBox> &seen() const { return m_seen; }
    // The last box answered; an empty record when there was none.
    SeenBox last() const { return m_seen.value(m_seen.size() - 1); }

private:
    void answer(QMessageBox *box);

    QTimer m_timer;
    QStringList m_answers;
    QList<SeenBox> m_seen;
};
