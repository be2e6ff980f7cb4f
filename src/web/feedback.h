// The feedback window: a like or dislike, a comment and an optional e-mail address, posted to the
// maker's feedback service.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class ChoicePanel;
class QCloseEvent;
class QKeyEvent;

namespace Ui {
class TFeedbackForm;
}

class TFeedbackForm : public QDialog
{
    Q_OBJECT

public:
    // Created anew for each "Send Feedback..." command and shown modally; frees itself on closing.
    explicit TFeedbackForm(QWidget *parent = nullptr);
    ~TFeedbackForm() override;

    Ui::TFeedbackForm *ui() const { return m_ui.get(); }

    // A choice panel is chosen when it shows the highlight colour; the state is nowhere else.
    static bool isChosen(const ChoicePanel *panel);

public slots:
    void FormCreate();
    void FormClose(QCloseEvent *event);
    void Image1MouseDown(Qt::MouseButton button);
    void Image2MouseDown(Qt::MouseButton button);
    void Memo1KeyDown(QKeyEvent *event);
    void Edit1KeyPress(QKeyEvent *event);
    void BitBtn1KeyDown(QKeyEvent *event);
    void BitBtn1Click();
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpControls();
    void toggleChoice(ChoicePanel *own, ChoicePanel *other);
    void reportSuccess();
    void reportFailure();

    std::unique_ptr<Ui::TFeedbackForm> m_ui;
};
