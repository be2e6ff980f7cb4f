#include "app/main.h"
#include "ui_main.h"

#include "about/versioninfo.h"
#include "bench/memstatus.h"
#include "bench/ratingbar.h"
#include "core/programfolders.h"
#include "i18n/languagechoice.h"
#include "i18n/qttranslations.h"
#include "i18n/translation.h"
#include "platform/platform.h"
#include "update/updateswitch.h"
#include "widgets/buttonkeys.h"
#include "widgets/errorbox.h"
#include "widgets/fonts.h"
#include "widgets/windowsetup.h"

#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <exception>

TAppForm *AppForm = nullptr;

namespace {

QString programFolder()
{
    return QFileInfo(QString::fromStdString(platform::current().programPath())).absolutePath();
}

QString withTrailingSeparator(const QString &folder)
{
    return QDir::toNativeSeparators(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

TAppForm::TAppForm(QWidget *parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::TAppForm>())
{
    AppForm = this;
    initResources();
    m_ui->setupUi(this);
    centreOnFirstShow(this);
    setUpControls();
    setUpMenus();
    connectHandlers();
    FormCreate();
}

TAppForm::~TAppForm()
{
    if (AppForm == this)
        AppForm = nullptr;
}

void TAppForm::setUpControls()
{
    // A fixed, non-resizable window with a system menu and a minimise button, its client area
    // 485 x 334 below the menu bar.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(programIcon());
    // The pictures the window shows, drawn from their SVGs at build time.
    m_ui->ButtonShare->setIcon(drawnIcon(QStringLiteral("share48")));
    m_ui->ButtonTwitter->setIcon(drawnIcon(QStringLiteral("x-logo")));
    m_ui->ButtonFacebook->setIcon(drawnIcon(QStringLiteral("facebook")));
    const QIcon shield = drawnIcon(QStringLiteral("admin"));
    m_ui->RunasAdministrator1->setIcon(shield);
    m_ui->CheckMemoryBandwidth1->setIcon(shield);
    m_ui->Exit1->setIcon(drawnIcon(QStringLiteral("exit")));
    m_ui->Help2->setIcon(drawnIcon(QStringLiteral("help")));
    m_ui->Language1->setIcon(drawnIcon(QStringLiteral("flag")));
    m_ui->SendFeedback1->setIcon(drawnIcon(QStringLiteral("feedback")));
    m_ui->About1->setIcon(drawnIcon(QStringLiteral("about")));
    setFont(tahoma(11));
    centralWidget()->setFixedSize(485, 334);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const QFont big = tahoma(16);
    QFont bigBold = big;
    bigBold.setBold(true);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->Label8), static_cast<QWidget *>(m_ui->Label1),
                       static_cast<QWidget *>(m_ui->Label3), static_cast<QWidget *>(m_ui->Label4),
                       static_cast<QWidget *>(m_ui->Label5), static_cast<QWidget *>(m_ui->Label10),
                       static_cast<QWidget *>(m_ui->Label12), static_cast<QWidget *>(m_ui->Label14),
                       static_cast<QWidget *>(m_ui->SpinEdit1), static_cast<QWidget *>(m_ui->ButtonTest)})
        w->setFont(big);
    for (QLabel *label : {m_ui->Label9, m_ui->Label2, m_ui->Label6, m_ui->Label7, m_ui->Label11,
                          m_ui->Label13, m_ui->Label15})
        label->setFont(bigBold);
    m_ui->LabelPercent->setFont(tahoma(13));
    setUpAccessibility();

    // Both timers run from the window's creation.
    TimerRAM = new QTimer(this);
    TimerRAM->setObjectName(QStringLiteral("TimerRAM"));
    TimerRAM->setInterval(100);
    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    TimerRAM->start();
    // Without the update check built in, its timer never starts: nothing is contacted at start.
    if (updateCheckBuiltIn())
        TimerChecker->start();
}

void TAppForm::setUpMenus()
{
    // Separators carry names of their own so that they can be hidden with their item.
    N1 = m_ui->File1->insertSeparator(m_ui->Exit1);
    N1->setObjectName(QStringLiteral("N1"));
    N3 = m_ui->Help1->insertSeparator(m_ui->UpdateNotifications1);
    N3->setObjectName(QStringLiteral("N3"));
    UpdateNotificationsBar = m_ui->Help1->insertSeparator(m_ui->Language1);
    UpdateNotificationsBar->setObjectName(QStringLiteral("UpdateNotificationsBar"));
    // A build without the update check has no item to switch it: nothing would ever enable it.
    if (!updateCheckBuiltIn()) {
        m_ui->UpdateNotifications1->setVisible(false);
        UpdateNotificationsBar->setVisible(false);
    }

    auto *repeatGroup = new QActionGroup(this);
    repeatGroup->setObjectName(QStringLiteral("RepeatGroup"));
    repeatGroup->setExclusive(true);
    for (QAction *item : {m_ui->N11, m_ui->N21, m_ui->N41, m_ui->N81, m_ui->N161})
        repeatGroup->addAction(item);

    auto *popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    popup->addAction(m_ui->CheckMemoryBandwidth1);
    popup->addAction(m_ui->MemoryReport1);
    m_ui->ButtonTest->setMenu(popup);
    // Every button takes Enter as it takes Space; the drop-down opens from the keyboard too.
    addButtonKeys(this);
}

void TAppForm::setUpAccessibility()
{
    // A screen reader names each control after what the user sees beside or on it; without a name
    // Qt would fall back to the group box's title.
    m_ui->Label3->setBuddy(m_ui->SpinEdit1);
    m_ui->SpinEdit1->setAccessibleName(m_ui->Label3->text());
    for (QWidget *button : {m_ui->ButtonShare, m_ui->ButtonTwitter, m_ui->ButtonFacebook})
        button->setAccessibleName(button->toolTip());
    m_ui->ButtonTest->setAccessibleDescription(QStringLiteral("Alt+Down opens more commands"));
    m_ui->MemoCMD->setAccessibleName(m_ui->Label14->text());
    m_ui->LabelPercent->setAccessibleDescription(QStringLiteral("Rating"));
}

void TAppForm::connectHandlers()
{
    connect(TimerRAM, &QTimer::timeout, this, &TAppForm::TimerRAMTimer);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
    connect(m_ui->ButtonTest, &QToolButton::clicked, this, &TAppForm::ButtonTestClick);
    connect(m_ui->ButtonShare, &QToolButton::clicked, this, &TAppForm::ButtonShareClick);
    connect(m_ui->ButtonTwitter, &QToolButton::clicked, this, &TAppForm::ButtonTwitterClick);
    connect(m_ui->ButtonFacebook, &QToolButton::clicked, this, &TAppForm::ButtonFacebookClick);
    connect(m_ui->CheckMemoryBandwidth1, &QAction::triggered, this, &TAppForm::CheckMemoryBandwidth1Click);
    connect(m_ui->MemoryReport1, &QAction::triggered, this, &TAppForm::MemoryReport1Click);
    connect(m_ui->RunasAdministrator1, &QAction::triggered, this, &TAppForm::RunasAdministrator1Click);
    connect(m_ui->Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);
    connect(m_ui->N11, &QAction::triggered, this, &TAppForm::N11Click);
    connect(m_ui->N21, &QAction::triggered, this, &TAppForm::N21Click);
    connect(m_ui->N41, &QAction::triggered, this, &TAppForm::N41Click);
    connect(m_ui->N81, &QAction::triggered, this, &TAppForm::N81Click);
    connect(m_ui->N161, &QAction::triggered, this, &TAppForm::N161Click);
    connect(m_ui->Help2, &QAction::triggered, this, &TAppForm::Help2Click);
    connect(m_ui->UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
    connect(m_ui->Language1, &QAction::triggered, this, &TAppForm::Language1Click);
    connect(m_ui->SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    connect(m_ui->About1, &QAction::triggered, this, &TAppForm::About1Click);
}

void TAppForm::FormCreate()
{
    // A failure in any step (an unreadable version record or language file) is reported in the
    // standard error box and skips the remaining steps: the window still opens, with whatever the
    // steps before it had set.
    try {
        const QString programPath = QString::fromStdString(platform::current().programPath());
        const TEXEVersionData version = ReadVersionData(programPath);
        AppCompany = version.CompanyName;
        AppProduct = version.ProductName;
        AppVersion = AppVersionText(programPath);
        AppTitle = AppCompany + QStringLiteral(" - ") + AppProduct;
        setWindowTitle(AppTitle);
        chooseDataFolder();
        if (platform::current().isUserAnAdmin()) {
            m_ui->RunasAdministrator1->setVisible(false);
            N1->setVisible(false);
        }
        LoadLanguage(startupLanguageFile(AppTitle));
        m_ui->MemoryReport1->setText(TranslateText(QStringLiteral("Memory Report...")));
        // The shield marks a command that asks for administrator rights; where the bandwidth check
        // needs none, it has no shield.
        if (!platform::current().assessmentNeedsElevation())
            m_ui->CheckMemoryBandwidth1->setIcon(QIcon());
        // Qt's own dialogs (the file dialogs) in the language of the rest.
        loadQtTranslations(CurrentLanguage);
        HighDPIGradientYukle();
        prepareRatingBar();
    } catch (const std::exception &error) {
        showStandardErrorBox(this, error);
    }
}

bool TAppForm::IsFolderWritable(const QString &folder)
{
    return platform::current().isFolderWritable(QDir::toNativeSeparators(folder).toStdString());
}

void TAppForm::chooseDataFolder()
{
    // Files go beside the program only for a copy of the user's own (its build folder, a folder
    // the user unpacked it into) where the user may write. An installation's folder is never
    // written into, not even by root or an elevated copy, which may write anywhere: the package
    // manager owns it, and removing the package would leave the files behind.
    const QString folder = programFolder();
    const bool installed =
        isInstalledProgramFolder(folder) ||
        platform::current().isSharedProgramFolder(QDir::toNativeSeparators(folder).toStdString());
    if (!installed && IsFolderWritable(folder)) {
        DataFolder = withTrailingSeparator(folder);
        return;
    }
    // An installed program, or a program folder the user cannot write: files go to the user's own
    // application-data folder, made with every level it lacks (a fresh account may not have the
    // XDG data folder yet). Failing to create it is not fatal here; writing into it later reports
    // its own error.
    const QString home = QString::fromStdString(platform::current().roamingAppDataFolder());
    const QString company = home + u'/' + AppCompany;
    const QString product = company + u'/' + AppProduct;
    QDir().mkpath(product);
    DataFolder = withTrailingSeparator(product);
}

void TAppForm::HighDPIGradientYukle()
{
    m_ui->Image1->clear();
    QPixmap gradient = QPixmap::fromImage(gradientImage());
    m_ui->Image1->setPixmap(gradient);
}

void TAppForm::prepareRatingBar()
{
    // A white panel with a one-pixel single-line border and no bevels.
    m_ui->Panel5->setFrameShape(QFrame::Box);
    m_ui->Panel5->setFrameShadow(QFrame::Plain);
    m_ui->Panel5->setLineWidth(1);
    QPalette palette = m_ui->Panel5->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_ui->Panel5->setPalette(palette);
    m_ui->Panel5->setAutoFillBackground(true);

    QPixmap grey(105, 20);
    grey.fill(QColor(195, 195, 195));
    m_ui->Image2->setPixmap(grey);
}

void TAppForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TAppForm::FormShow()
{
    m_ui->ButtonTest->setFocus();
}

void TAppForm::TimerRAMTimer()
{
    platform::MemoryStatus status;
    if (!platform::current().globalMemoryStatus(status)) {
        m_ui->Label9->setText(QStringLiteral("Error"));
        m_ui->Label2->setText(QStringLiteral("Error"));
        return;
    }
    m_ui->Label9->setText(FormatByteSize(static_cast<qint64>(status.totalPhys)));
    m_ui->Label2->setText(FormatByteSize(static_cast<qint64>(status.availPhys)));
    AvailableGB = bytesToGiB(status.availPhys);
}

void TAppForm::Exit1Click()
{
    close();
    QCoreApplication::quit();
}

void TAppForm::N11Click()
{
    RepeatCount.store(1);
}

void TAppForm::N21Click()
{
    RepeatCount.store(2);
}

void TAppForm::N41Click()
{
    RepeatCount.store(4);
}

void TAppForm::N81Click()
{
    RepeatCount.store(8);
}

void TAppForm::N161Click()
{
    RepeatCount.store(16);
}
