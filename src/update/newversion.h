// The update notice: a small borderless window in the top right corner of the screen that names
// the announced version, offers its download and closes itself after about eleven seconds.
#pragma once

#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;
class WindowDrag;

namespace Ui {
class TNewVer;
}

// Whether the step that gives the keyboard back to `main` after `notice` appeared may do so: the
// main window is shown and usable, no modal window blocks it, and the user is not working in
// another window of the program.
bool mainWindowMayTakeFocus(const QWidget *main, const QWidget *notice);

class TNewVer : public QWidget
{
    Q_OBJECT

public:
    // Created hidden; it places itself, sets its texts and shows itself about 1 ms later.
    explicit TNewVer(QWidget *parent = nullptr);
    ~TNewVer() override;

    Ui::TNewVer *ui() const { return m_ui.get(); }
    WindowDrag *drag() const { return m_drag; }

    QTimer *TimerStart = nullptr; // 1 ms: shows the window once
    QTimer *TimerClose = nullptr; // 1000 ms: counts CloseCountdown down and closes at 0
    QTimer *TimerLink = nullptr;  // 100 ms: lights the link up while the mouse is over it

    // The animations' length, as the system's window animation takes.
    static constexpr int AnimationMs = 100;

public slots:
    void FormCreate();
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void Label2Click();
    void Button1Click();

protected:
private:
    // Colours the link for a mouse at `screenPos`.
    void colourLink(QPoint screenPos);
    // Grows the window out of its centre, or shrinks it into it, in AnimationMs, keeping the
    // content where it stands; calls `done` at the end.
    void animateFromCentre(bool grow, const std::function<void()> &done);

    std::unique_ptr<Ui::TNewVer> m_ui;
    WindowDrag *m_drag = nullptr;
};

// The notice of this run; at most one is created, and it is only hidden when it closes.
extern TNewVer *NewVer;
// Ticks left until the notice closes itself; 11 at start and never reset.
extern std::int64_t CloseCountdown;
