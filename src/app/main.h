// The main window.
#pragma once

#include "core/appvalues.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>

class QAction;
class QTimer;
struct TBenchResult;

namespace Ui {
class TAppForm;
}

class TAppForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TAppForm(QWidget *parent = nullptr);
    ~TAppForm() override;

    // Called by the language window with the chosen file name just before it restarts the
    // program; keeps the choice for the next start.
    void SetLanguageFile(const QString &Filename);
    // Whether the program may create files in `folder` (no trailing separator).
    static bool IsFolderWritable(const QString &folder);

    Ui::TAppForm *ui() const { return m_ui.get(); }
    QTimer *TimerRAM = nullptr;
    QTimer *TimerChecker = nullptr;
    QAction *N1 = nullptr;                     // separator below "Run as Administrator"
    QAction *N3 = nullptr;                     // separator below "Online Help"
    QAction *UpdateNotificationsBar = nullptr; // separator below "Update Notifications"

public slots:
    void FormCreate();
    void FormShow();
    void TimerRAMTimer();
    void TimerCheckerTimer();
    void ButtonTestClick();
    void ButtonShareClick();
    void ButtonTwitterClick();
    void ButtonFacebookClick();
    void CheckMemoryBandwidth1Click();
    void RunasAdministrator1Click();
    void Exit1Click();
    void N11Click();
    void N21Click();
    void N41Click();
    void N81Click();
    void N161Click();
    void Help2Click();
    void UpdateNotifications1Click();
    void Language1Click();
    void SendFeedback1Click();
    void About1Click();

public:
    // The benchmark run and its result display (app/benchrun.cpp).
    std::int64_t MegaByteHesapla();
    void SonucRenkHesapla(double HizDegeri);
    void MyThreadTerminate(QObject *Sender);
    void showBenchResult(const TBenchResult &result);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setUpControls();
    void setUpMenus();
    void connectHandlers();
    void chooseDataFolder();
    void HighDPIGradientYukle();
    void prepareRatingBar();

    std::unique_ptr<Ui::TAppForm> m_ui;
};

// The main window of this run, for the other windows that need it.
extern TAppForm *AppForm;
