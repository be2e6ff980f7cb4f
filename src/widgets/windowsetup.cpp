#include "widgets/windowsetup.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Waits for the first show of its window, centres it and goes. A window manager frames the window
// only once it is mapped: when the frame turns out other than the one the window was centred with,
// it is centred again as soon as it shows (on its first exposure), so that the frame is centred.
class FirstShowCentring : public QObject
{
public:
    FirstShowCentring(QWidget *window, std::function<void()> then)
        : QObject(window), m_window(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            centreOnScreen(m_window, m_window->screen());
            m_centredFrame = m_window->frameGeometry().size();
            if (m_then)
                m_then();
            m_native = m_window->windowHandle();
            if (m_native && windowsPlacedByProgram())
                m_native->installEventFilter(this);
            else
                deleteLater();
        } else if (watched == m_native && event->type() == QEvent::Expose) {
            m_native->removeEventFilter(this);
            if (m_window->frameGeometry().size() != m_centredFrame)
                centreOnScreen(m_window, m_window->screen());
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_then;
    QPointer<QWindow> m_native;
    QSize m_centredFrame;
};

} // namespace

// Q_INIT_RESOURCE must stand outside any namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

void initResources()
{
    static const bool done = [] {
        registerResources();
        return true;
    }();
    Q_UNUSED(done);
}

QIcon programIcon()
{
    initResources();
    const QDir renditions(QStringLiteral(":/window-icon"));
    QStringList names = renditions.entryList(QDir::Files);
    // Smallest first, the order in which the window system lists a scalable icon's sizes.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QStringView(a).chopped(4).toInt() < QStringView(b).chopped(4).toInt();
    });
    QIcon icon;
    for (const QString &name : std::as_const(names))
        icon.addFile(renditions.filePath(name));
    return icon;
}

QWidget *programMainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<QMainWindow *>(window))
            return window;
    }
    return nullptr;
}

void centreOnFirstShow(QWidget *window, std::function<void()> then)
{
    new FirstShowCentring(window, std::move(then));
}

void centreOnScreen(QWidget *window, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize outer = window->frameGeometry().size();
    window->move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

bool windowsPlacedByProgram()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
