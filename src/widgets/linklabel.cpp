/*
 * Accepts the label's mouse events, which keeps them from the parent, and turns a left release
 * into clicked().
 */
#include "widgets/linklabel.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget *parent) : QLabel(parent) {}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void LinkLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void LinkLabel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The pressed label keeps receiving the mouse, so a release may lie outside it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
