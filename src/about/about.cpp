#include "about/about.h"
#include "ui_about.h"

#include "about/abouttexts.h"
#include "about/menuguard.h"
#include "about/picture.h"
#include "core/appvalues.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "widgets/confirmdialog.h"
#include "widgets/fonts.h"
#include "widgets/linklabel.h"
#include "widgets/webpage.h"
#include "widgets/windowdrag.h"
#include "widgets/windowsetup.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

Rain AboutRain;

namespace {

const QString LogoPicture = QStringLiteral(":/pictures/drellin-logo-big-ai-black.svg");
const QString HiddenPicture = QStringLiteral(":/pictures/cat.svg");
constexpr QSize LogoSize(344, 105);
constexpr QSize HiddenPictureSize(320, 214);

// Changes a copy of the widget's palette and sets it back, so roles other than these three keep
// their colours.
void setColours(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    widget->setPalette(palette);
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TAboutBox>())
{
    initResources();
    m_ui->setupUi(this);
    // The native window normally does not exist before the first show, so connecting to it is left
    // to this callback, which skips the step if there is still none.
    centreOnFirstShow(this, [this] {
        if (QWindow *window = windowHandle())
            connect(window, &QWindow::screenChanged, this, &TAboutBox::FormAfterMonitorDpiChanged);
    });
    // Has to come before FormCreate(): StartRain() starts tmTimer and takes its grid from the
    // window's fixed size, and both are set up here.
    setUpControls();
    FormCreate();
}

// Defined here, where Ui::TAboutBox is complete: the header only forward-declares it, and
// unique_ptr cannot delete an incomplete type.
TAboutBox::~TAboutBox() = default;

void TAboutBox::setUpControls()
{
    // A small tool-window frame with only the close button, fixed in size, freed when it closes.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(446, 374);
    setFont(tahoma(11));
    // Modal to the main window only: the update notice, which may appear meanwhile, stays usable.
    setWindowModality(Qt::WindowModal);

    // The window paints all of its own area itself (black, and the rain), so nothing may clear it
    // behind the rain's back.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setColours(this, Qt::black, Qt::white);
    for (QWidget *panel : {static_cast<QWidget *>(m_ui->Panel1), static_cast<QWidget *>(m_ui->PanelEgg)}) {
        setColours(panel, Qt::black, Qt::white);
        panel->setAutoFillBackground(true);
    }

    const QFont big = tahoma(16);
    m_ui->Label2->setFont(big);
    // Fusion draws the button face in the palette's colour; Windows' own style draws its native
    // light face whatever the palette says, under which the white text could not be read.
    QStyle *buttonStyle = QStyleFactory::create(QStringLiteral("Fusion"));
    buttonStyle->setParent(this);
    for (QPushButton *button : {m_ui->BitBtn1, m_ui->BitBtn2}) {
        button->setStyle(buttonStyle);
        button->setFont(big);
        // White text needs a dark face to be read.
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, QColor(48, 48, 48));
        palette.setColor(QPalette::ButtonText, Qt::white);
        button->setPalette(palette);
        button->installEventFilter(this);
    }

    QFont linkFont(QStringLiteral("MS Sans Serif"));
    linkFont.setPixelSize(11);
    linkFont.setUnderline(true);
    linkFont.setStyleHint(QFont::SansSerif);
    m_ui->Label5->setFont(linkFont);
    setColours(m_ui->Label5, Qt::black, QColor(0, 255, 0));
    m_ui->Label5->setAutoFillBackground(true);
    m_ui->Label5->setText(aboutSiteHost());
    m_ui->Label5->setToolTip(aboutSiteAddress());
    connect(m_ui->Label5, &LinkLabel::clicked, this, &TAboutBox::Label5Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({m_ui->Credits1, m_ui->Howtouninstall1, m_ui->LicensePrivacyPolicy1});
    connect(m_ui->Credits1, &QAction::triggered, this, &TAboutBox::Credits1Click);
    connect(m_ui->Howtouninstall1, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
    connect(m_ui->LicensePrivacyPolicy1, &QAction::triggered, this, &TAboutBox::LicensePrivacyPolicy1Click);
    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
    connect(m_ui->BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);

    // Dragged by its background, the content panel, both pictures of the panel, the name and the
    // hidden picture. The frame around the icon and the hidden picture's border do not drag.
    m_drag = new WindowDrag(this);
    for (QWidget *handle : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_ui->Panel1),
                            static_cast<QWidget *>(m_ui->Image1), static_cast<QWidget *>(m_ui->Label2),
                            static_cast<QWidget *>(m_ui->Image2), static_cast<QWidget *>(m_ui->ImageEgg)})
        m_drag->addHandle(handle);
    m_drag->addBarrier(m_ui->Bevel1);
    m_drag->addBarrier(m_ui->PanelEgg);
    // Installed after the drag's, so these see a double-click before the drag takes it as a press.
    m_ui->Image1->installEventFilter(this);
    m_ui->ImageEgg->installEventFilter(this);

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    TimerEgg->setInterval(5);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);
}

void TAboutBox::FormCreate()
{
    // Set before the first tick: RainTick() picks one of these characters at random for each drop
    // and draws nothing while the string is empty.
    AboutRain.RainChars = QStringLiteral("drl");
    StartRain();
    setWindowTitle(aboutCaption(TranslateText(QStringLiteral("About %s")), AppProduct));
    m_ui->Image1->setPixmap(QIcon(QStringLiteral(":/icons/quorvane.svg")).pixmap(QSize(32, 32)));
    m_ui->Label2->setText(AppProduct + u' ' + AppVersion);
    m_ui->BitBtn1->setText(TranslateText(QStringLiteral("OK")));
    m_ui->BitBtn2->setText(TranslateText(QStringLiteral("Info")));
    m_ui->Credits1->setText(TranslateText(QStringLiteral("Acknowledgements...")));
    m_ui->Howtouninstall1->setText(TranslateText(QStringLiteral("How to uninstall...")));
    m_ui->LicensePrivacyPolicy1->setText(TranslateText(QStringLiteral("License...")));
    HighDPIImageYukle();
    QWidget *egg = m_ui->PanelEgg;
    // The hidden picture's panel stays at this place; only Panel1 moves when it is uncovered.
    egg->move((width() - egg->width()) / 2, (height() - egg->height()) / 2);
}

void TAboutBox::HighDPIImageYukle()
{
    // At a ratio of 1.5 the hidden picture of 320 x 214 becomes 480 x 321 device pixels and still
    // takes up 320 x 214 in the window.
    const qreal ratio = devicePixelRatioF();
    m_ui->Image2->setPixmap(renderPicture(LogoPicture, LogoSize, ratio));
    m_ui->ImageEgg->setPixmap(renderPicture(HiddenPicture, HiddenPictureSize, ratio));
}

void TAboutBox::FormAfterMonitorDpiChanged()
{
    HighDPIImageYukle();
}

// ---- The rain ----------------------------------------------------------------------------------

void TAboutBox::StartRain()
{
    // The grid is that of the window's size now; on this system the frame's size is only known
    // once the window is shown, so the grid covers the client area.
    AboutRain.StartRain(m_canvas, width(), height());
    // At 50 ms a tick, a drop of Speed 1 falls 20 rows a second; one of Speed 3 moves on every
    // third tick, about 7 rows a second.
    tmTimer->setInterval(50);
    tmTimer->start();
    showRainCells();
}

// Blackens the current area and deals new drops, but keeps the grid StartRain() measured:
// Rain::ResetRain() derives columns and rows from the stored bitmap size, not from the size passed
// here.
void TAboutBox::ResetRain()
{
    AboutRain.ResetRain(m_canvas, width(), height());
    showRainCells();
}

void TAboutBox::tmTimerTimer()
{
    AboutRain.RainTick(m_canvas);
    showRainCells();
}

void TAboutBox::showRainCells()
{
    QRegion cells = m_canvas.pendingRegion();
    for (const QWidget *panel :
         {static_cast<QWidget *>(m_ui->Panel1), static_cast<QWidget *>(m_ui->PanelEgg)}) {
        // A hidden panel covers nothing, so its cells must stay in the region. Before the window
        // is shown, isVisible() is false for both panels.
        if (panel->isVisible())
            cells -= panel->geometry();
    }
    if (!cells.isEmpty())
        update(cells);
}

void TAboutBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The region can hold more than the rain's cells, such as the strip Panel1 uncovers as it
    // slides. Nothing else clears the window, so all of it has to come from the canvas.
    m_canvas.paint(painter, event->region());
}

void TAboutBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // False until StartRain() has run, so no reset happens without a grid. Qt holds back the
    // resize event of a hidden window until it is shown; the timer runs by then, so the first show
    // deals the drops anew.
    if (tmTimer->isActive())
        ResetRain();
}

// ---- The hidden picture ------------------------------------------------------------------------

void TAboutBox::Image1DblClick()
{
    if (TimerEgg->isActive())
        return;
    m_ui->PanelEgg->show();
    // Kept below Panel1, so that the picture is uncovered bit by bit instead of covering the
    // content at once.
    m_ui->PanelEgg->stackUnder(m_ui->Panel1);
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer()
{
    QWidget *panel = m_ui->Panel1;
    panel->move(panel->x() + 5, panel->y());
    // Stops once the panel's left edge is past the window's right edge. From x = 13, for example,
    // that takes 87 steps: 13 + 435 = 448, which is more than 446.
    if (panel->x() > width())
        TimerEgg->stop();
}

void TAboutBox::ImageEggDblClick()
{
    // During the slide TimerEgg would push Panel1 out again right after it was put back, with the
    // picture already hidden.
    if (TimerEgg->isActive())
        return;
    m_ui->PanelEgg->hide();
    QWidget *panel = m_ui->Panel1;
    // The slide changes x only, so y can be kept as it is.
    panel->move((width() - panel->width()) / 2, panel->y());
}

// ---- Buttons, menu and links -------------------------------------------------------------------

void TAboutBox::BitBtn1Click()
{
    close();
}

void TAboutBox::BitBtn2Click()
{
    ShowMenuBelowButton(m_ui->BitBtn2, PopupMenu1);
}

void TAboutBox::Label5Click()
{
    openWebPage(aboutSiteAddress());
}

void TAboutBox::Credits1Click()
{
    openWebPage(creditsAddress());
}

void TAboutBox::Howtouninstall1Click()
{
    openWebPage(uninstallAddress());
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
    const QString path = licenseFilePath(QString::fromStdString(platform::current().programPath()));
    // A folder of that name fails this test just as a missing file does; both lead to the error
    // message.
    if (QFileInfo(path).isFile()) {
        platform::current().shellOpen(QDir::toNativeSeparators(path).toStdString());
        return;
    }
    ShowConfirmDialog(TranslateText(QStringLiteral("File not found!")), DialogKind::Error, ButtonOK,
                      {TranslateText(QStringLiteral("OK"))}, TranslateText(QStringLiteral("License")), this);
}

// ---- Window events -----------------------------------------------------------------------------

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window only on its buttons (see eventFilter).
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would close the window on Escape, so it must not get this key.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_ui->BitBtn1 || watched == m_ui->BitBtn2) {
        // BitBtn1KeyDown, BitBtn2KeyDown
        if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        // Other events go on to the button, so clicks and the remaining keys work as usual.
        return false;
    }
    if (type == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_ui->Image1)
            Image1DblClick();
        else if (watched == m_ui->ImageEgg)
            ImageEggDblClick();
        // Qt asks the filter installed last first; false passes the double-click on to the earlier
        // filters and to the picture itself.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}
