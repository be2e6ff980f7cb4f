// The About window: the product's logo, icon, name and version, links to the maker's site and the
// licence, a rain of falling characters in the black margins and a picture hidden behind the
// content panel.
#pragma once

#include "about/raincanvas.h"

#include <QDialog>
#include <memory>

class QMenu;
class QTimer;
class WindowDrag;

namespace Ui {
class TAboutBox;
}

// The rain of the program: it outlasts a window, and each new window starts it afresh.
extern Rain AboutRain;

class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    // The window frees itself when it closes: create it with new.
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    Ui::TAboutBox *ui() const { return m_ui.get(); }
    WindowDrag *drag() const { return m_drag; }
    QMenu *PopupMenu1 = nullptr;
    QTimer *tmTimer = nullptr;  // 50 ms: one rain tick
    QTimer *TimerEgg = nullptr; // 5 ms: one step of the content panel sliding away
    RainCanvas &outCanvas() { return m_canvas; }

    // Renders the logo and the hidden picture for the window's pixel density.
    void HighDPIImageYukle();

public slots:
    void FormCreate();
    void FormAfterMonitorDpiChanged();
    void tmTimerTimer();
    void TimerEggTimer();
    void Image1DblClick();
    void ImageEggDblClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpControls();
    void StartRain();
    void ResetRain();
    // Asks for a repaint of the cells the rain touched, apart from those the panels cover.
    void showRainCells();

    std::unique_ptr<Ui::TAboutBox> m_ui;
    RainCanvas m_canvas;
    WindowDrag *m_drag = nullptr;
};
