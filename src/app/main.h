// The main window.
#pragma once

#include "core/appvalues.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>

class QAction;
class QTimer;
struct BenchResult;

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
    // Opens the memory report window, or brings the open one to the front.
    void MemoryReport1Click();
    void RunasAdministrator1Click();
    void Exit1Click();
    // The pass-count items: N11, N21, N41, N81, N161 set 1, 2, 4, 8, 16 passes.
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
    // "Mega byte hesapla", compute the megabytes: the run's block count, 1 MiB blocks, from the
    // block-size field. Throws std::range_error for a size beyond any count.
    std::int64_t MegaByteHesapla();
    // "Sonuç renk hesapla", compute the result colour: the rating bar for the speed value (Hız
    // değeri) in MB/s.
    void SonucRenkHesapla(double HizDegeri);
    void MyThreadTerminate(QObject *Sender);
    void showBenchResult(const BenchResult &result);
    // Ends a run that failed: the error box, the normal cursor, the button usable again.
    void reportRunFailure(const QString &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setUpControls();
    void setUpMenus();
    void setUpAccessibility();
    void connectHandlers();
    void chooseDataFolder();
    void HighDPIGradientYukle(); // "Yükle", load: the rating bar's gradient picture
    void prepareRatingBar();
    // Enables "Run Benchmark" at the end of a run, with the keyboard focus when it had it.
    void enableRunButton();
    // One measurement at a time: while the memory report measures, a benchmark or bandwidth check
    // would disturb it and be disturbed. Asks whether to stop the report; true when nothing (any
    // more) measures.
    bool mayMeasure();
    // Tells an open memory report window whether this window's benchmark runs.
    void tellReportWindow(bool benchmarkRunning);

    std::unique_ptr<Ui::TAppForm> m_ui;
    bool m_runButtonHadFocus = false;
};

// The main window of this run, for the other windows that need it.
extern TAppForm *AppForm;
