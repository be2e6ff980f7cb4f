// Dragging a borderless window by its background: a press with the left or the middle button on
// one of the window's handles, then the window follows the mouse until a button is released.
// Where the window system offers to move the window itself (QWindow::startSystemMove), it does.
// Used by the update notice and the About window.
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

class WindowDrag : public QObject
{
    Q_OBJECT

public:
    // Drags `window` (its frame, when it has one). The window itself is not yet a handle.
    explicit WindowDrag(QWidget *window);

    // Makes presses, moves and releases on `handle` drag the window. The handle's mouse events
    // stop here: they reach neither the handle nor its parents.
    void addHandle(QWidget *handle);
    // Makes `widget` swallow its mouse presses, moves and releases, so that a press on it does not
    // reach a handle among its parents and start a drag.
    void addBarrier(QWidget *widget);

    // The mouse events of a handle, positions in screen coordinates.
    void FormMouseDown(Qt::MouseButton button, QPoint screenPos);
    void FormMouseMove(QPoint screenPos);
    void FormMouseUp();

    bool dragging = false; // a button is held after a press on a handle
    int dx = 0;            // the mouse's screen position at the press or at the last move
    int dy = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QObject *m_barrierFilter;
    QPoint m_windowPos; // where the drag has put the window
};
