/*
 * Polls for an active message box, notes its contents, then answers it by a simulated click or key
 * press.
 */
#include "support/modalboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

ModalBoxes::ModalBoxes()
{
    // Polled: a box may open inside a handler, a worker's end or another box's loop alike.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            answer(box);
    });
    m_timer.start();
}

void ModalBoxes::answer(QMessageBox *box)
{
    SeenBox seen{box->objectName(), box->icon(), box->windowTitle(), box->text(), {}};
    QAbstractButton *chosen = nullptr;
    // The answer is used up even when no button matches.
    const QString answer = m_answers.isEmpty() ? Return : m_answers.takeFirst();
    for (QAbstractButton *button : box->buttons()) {
        seen.buttons << button->text();
        if (button->text() == answer)
            chosen = button;
    }
    // Noted before answering, so the record is already there for whatever code the click or key
    // press sets off.
    m_seen << seen;
    if (chosen) {
        QTest::mouseClick(chosen, Qt::LeftButton);
        return;
    }
    QWidget *target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, answer == Return ? Qt::Key_Return : Qt::Key_Escape);
}
