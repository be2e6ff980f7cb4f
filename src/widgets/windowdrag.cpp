#include "widgets/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool isMouseButtonOrMove(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return false;
    }
}

// Swallows the mouse events of the widgets it watches.
class MouseBarrier : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!isMouseButtonOrMove(event))
            return false;
        event->accept();
        return true;
    }
};

} // namespace

WindowDrag::WindowDrag(QWidget *window)
    : QObject(window), m_window(window), m_barrierFilter(new MouseBarrier(this))
{}

void WindowDrag::addHandle(QWidget *handle)
{
    handle->installEventFilter(this);
}

void WindowDrag::addBarrier(QWidget *widget)
{
    widget->installEventFilter(m_barrierFilter);
}

void WindowDrag::FormMouseDown(Qt::MouseButton button, QPoint screenPos)
{
    if (button == Qt::RightButton)
        return;
    // Where the window system moves windows itself (Wayland, and X11 under a window manager), it
    // takes the drag from here; a Wayland client cannot place its own window at all.
    if (QWindow *handle = m_window->windowHandle(); handle && handle->startSystemMove()) {
        dragging = false;
        return;
    }
    dragging = true;
    dx = screenPos.x();
    dy = screenPos.y();
    m_windowPos = m_window->pos();
}

void WindowDrag::FormMouseMove(QPoint screenPos)
{
    if (!dragging)
        return;
    // By the mouse's travel since the last event; the window may leave the screen. The window
    // system may report a move later than the next mouse event arrives, so the drag goes on from
    // the place it asked for rather than from the one reported so far.
    m_windowPos += QPoint(screenPos.x() - dx, screenPos.y() - dy);
    m_window->move(m_windowPos);
    dx = screenPos.x();
    dy = screenPos.y();
}

void WindowDrag::FormMouseUp()
{
    dragging = false;
}

bool WindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (!isMouseButtonOrMove(event))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Positions are taken in the receiving object's coordinates and turned into screen ones.
    const QPoint screenPos = static_cast<QWidget *>(watched)->mapToGlobal(mouse->position().toPoint());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        FormMouseDown(mouse->button(), screenPos);
        break;
    case QEvent::MouseMove:
        FormMouseMove(screenPos);
        break;
    default:
        FormMouseUp();
        break;
    }
    event->accept();
    return true;
}
