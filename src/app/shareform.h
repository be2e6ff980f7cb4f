// The export window: the result summary in an editable memo, and "Save as File...".
#pragma once

#include <QWidget>
#include <memory>

class QFileDialog;
class QKeyEvent;

namespace Ui {
class TFormShare;
}

class TFormShare : public QWidget
{
    Q_OBJECT

public:
    // A top-level window of its own; `parent` only keeps it above the main window. It frees
    // itself when closed.
    explicit TFormShare(QWidget *parent = nullptr);
    ~TFormShare() override;

    Ui::TFormShare *ui() const { return m_ui.get(); }
    QFileDialog *SaveDialog1 = nullptr;

    // The memo's text with every line ending in CR LF, as it is saved.
    QString memoText() const;
    // Appends `text`, whose lines end in CR LF, to the memo.
    void appendText(const QString &text);

public slots:
    void Button1Click();

protected:
    void FormClose(QCloseEvent *event);
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::TFormShare> m_ui;
};
