#include "widgets/windowsetup.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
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

// An icon of pictures drawn at build time (drawnIcon), read when it is first asked for: the main
// window is built with the icons of its menu items and its share buttons, which show only later
// (a menu opened, a result to share), if ever. A size the build did not draw (a screen at another
// scale, or any size in a build that draws none) is drawn from the SVG, as Qt's SVG icon draws
// every size: each size looks as it always did. It lists the drawn sizes as its own, which the
// window system takes for the window icon; without them it lists none, as an SVG icon does.
class DrawnIconEngine : public QIconEngine
{
public:
    explicit DrawnIconEngine(QString picture) : m_picture(std::move(picture)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatioF() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    // The pictures' own sizes, without the screen's scale, which QIcon applies around these.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (pictures().availableSizes().contains(size))
            return pictures().pixmap(size, 1.0, mode, state);
        return scalable().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state).size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return pictures().availableSizes(mode, state);
    }
    bool isNull() override { return pictures().isNull() && scalable().isNull(); }
    QIconEngine *clone() const override { return new DrawnIconEngine(*this); }

private:
    const QIcon &pictures()
    {
        if (!m_read) {
            m_read = true;
            m_pictures = readPictures();
        }
        return m_pictures;
    }

    const QIcon &scalable()
    {
        if (!m_scalableMade) {
            m_scalableMade = true;
            const QString svg = QStringLiteral(":/icons/") + m_picture + QStringLiteral(".svg");
            if (QFileInfo::exists(svg))
                m_scalable = QIcon(svg);
        }
        return m_scalable;
    }

    QIcon readPictures() const
    {
        initResources();
        const QDir folder(QStringLiteral(":/drawn/") + m_picture);
        QStringList names = folder.entryList(QDir::Files);
        // Smallest first, the order in which the window system lists a scalable icon's sizes.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return QStringView(a).chopped(4).toInt() < QStringView(b).chopped(4).toInt();
        });
        QIcon icon;
        for (const QString &name : std::as_const(names)) {
            // Read as the PNG it is: a reader left to find the format asks every image plugin
            // whether it reads the file, and so loads them all (GIF, ICO, JPEG, SVG).
            QImageReader reader(folder.filePath(name), "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    }

    QString m_picture;
    bool m_read = false;
    QIcon m_pictures;
    bool m_scalableMade = false;
    QIcon m_scalable;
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

QIcon drawnIcon(const QString &picture)
{
    return QIcon(new DrawnIconEngine(picture));
}

QIcon programIcon()
{
    return drawnIcon(QStringLiteral("quorvane"));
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
