#include "update/newversion.h"
#include "ui_newversion.h"

#include "core/appvalues.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "update/check.h"
#include "update/noticelink.h"
#include "widgets/buttonkeys.h"
#include "widgets/fonts.h"
#include "widgets/linklabel.h"
#include "widgets/webpage.h"
#include "widgets/windowdrag.h"
#include "widgets/windowsetup.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

TNewVer *NewVer = nullptr;
std::int64_t CloseCountdown = 11;

TNewVer::TNewVer(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::TNewVer>())
{
    initResources();
    m_ui->setupUi(this);
    // Borderless, above other windows, without a taskbar entry of its own; it neither takes the
    // focus when shown nor keeps the program running once the main window has closed.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    setFont(tahoma(11));
    QFont heading = tahoma(13);
    heading.setBold(true);
    m_ui->Label1->setFont(heading);
    QFont link = tahoma(13);
    link.setUnderline(true);
    m_ui->Label2->setFont(link);

    // Dragged by its background, its picture, its heading and the close button's strip; not by
    // the link, the text panel or the button.
    m_drag = new WindowDrag(this);
    for (QWidget *handle : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_ui->Panel1),
                            static_cast<QWidget *>(m_ui->Image1), static_cast<QWidget *>(m_ui->Label1),
                            static_cast<QWidget *>(m_ui->Panel3)})
        m_drag->addHandle(handle);
    m_drag->addBarrier(m_ui->Panel2);
    connect(m_ui->Label2, &LinkLabel::clicked, this, &TNewVer::Label2Click);
    connect(m_ui->Button1, &QToolButton::clicked, this, &TNewVer::Button1Click);
    m_ui->Button1->setAccessibleName(TranslateText(QStringLiteral("Close")));
    addButtonKeys(this);

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    TimerStart->setInterval(1);
    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(1000);
    TimerLink = new QTimer(this);
    TimerLink->setObjectName(QStringLiteral("TimerLink"));
    TimerLink->setInterval(100);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);

    FormCreate();
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

TNewVer::~TNewVer()
{
    if (NewVer == this)
        NewVer = nullptr;
}

void TNewVer::FormCreate()
{
    m_ui->Image1->setPixmap(QIcon(QStringLiteral(":/icons/quorvane.svg")).pixmap(QSize(48, 48)));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(noticeGeometry(screen->geometry()));
    else
        resize(NoticeClientSize);
    m_ui->Label1->setText(TranslateText(QStringLiteral("UPDATE AVAILABLE")));
    m_ui->Label2->setText(TranslateText(QStringLiteral("Click to download")) + u' ' + AppProduct + u' ' +
                          AnnouncedVersion);
}

bool mainWindowMayTakeFocus(const QWidget *main, const QWidget *notice)
{
    if (!main || !main->isVisible() || main->isMinimized() || !main->isEnabled())
        return false;
    // A window modal to the main window (Feedback, About, Language) blocks it: activating the main
    // window then would only lose what the user types next.
    if (QApplication::activeModalWidget())
        return false;
    // The user works in another window of the program (the export window): it keeps the keyboard.
    const QWidget *active = QApplication::activeWindow();
    return !active || active == main || active == notice;
}

void TNewVer::TimerStartTimer()
{
    TimerStart->stop();
    // Where the program cannot place its windows, the notice appears whole where the compositor
    // puts it: growing from its centre would grow from wherever that is, partly off the screen.
    if (windowsPlacedByProgram())
        animateFromCentre(true, [] {});
    else
        show();
    // The notice must not keep the keyboard from the main window.
    QWidget *main = programMainWindow();
    if (mainWindowMayTakeFocus(main, this))
        main->activateWindow();
}

void TNewVer::TimerCloseTimer()
{
    --CloseCountdown;
    if (CloseCountdown != 0)
        return;
    TimerClose->stop();
    if (isVisible() && windowsPlacedByProgram())
        animateFromCentre(false, [this] { close(); });
    else
        close();
}

void TNewVer::TimerLinkTimer()
{
    colourLink(QCursor::pos());
}

void TNewVer::colourLink(QPoint screenPos)
{
    QLabel *link = m_ui->Label2;
    const bool over = link->rect().contains(link->mapFromGlobal(screenPos));
    const QPalette style = QApplication::palette();
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, style.color(over ? QPalette::Highlight : QPalette::WindowText));
    link->setPalette(palette);
}

void TNewVer::Label2Click()
{
    // The address came from the network: only a web address is handed to the browser. Whether
    // the browser opened it is not our concern; the notice closes either way.
    openWebPage(noticeLinkTarget(DownloadURL));
    close();
}

void TNewVer::Button1Click()
{
    close();
}

void TNewVer::animateFromCentre(bool grow, const std::function<void()> &done)
{
    const QRect resting = geometry();
    const QRect centre(resting.center(), QSize(1, 1));
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(AnimationMs);
    animation->setStartValue(grow ? centre : resting);
    animation->setEndValue(grow ? resting : centre);
    // The content stays where it stands on the screen while the window's edges move.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, resting](const QVariant &value) {
        const QRect now = value.toRect();
        setGeometry(now);
        m_ui->Panel1->move(resting.topLeft() - now.topLeft());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, resting, done] {
        done();
        setGeometry(resting);
        m_ui->Panel1->move(0, 0);
    });
    if (grow) {
        setGeometry(centre);
        show();
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
