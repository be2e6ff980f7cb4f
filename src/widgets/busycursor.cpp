/*
 * Works on the application's override-cursor stack: the class pushes one entry and pops one, while
 * the free functions treat the stack as a single value.
 */
#include "widgets/busycursor.h"

#include <QCursor>
#include <QGuiApplication>

BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void setScreenCursor(Qt::CursorShape shape)
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    else
        QGuiApplication::setOverrideCursor(QCursor(shape));
}

void resetScreenCursor()
{
    // Loops because override cursors nest, and one restore would only uncover the entry below.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}
