// The language window: the installed languages with their flags and translators; choosing another
// one restarts the program in it.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>

#include <memory>

class QMenu;

namespace Ui {
class TTranslateForm;
}

class TTranslateForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTranslateForm(QWidget *parent = nullptr);
    ~TTranslateForm() override;

    Ui::TTranslateForm *ui() const { return m_ui.get(); }
    QMenu *PopupMenu1 = nullptr;
    // The 16 x 16 pictures by index (flags, the OK tick, the copy picture).
    QList<QIcon> VirtualImageList1;
    // The item selected when the window had been created: OK restarts only for another one.
    QString OpeningLanguage;

public slots:
    void FormCreate();
    void ComboBox1Change();
    void ComboBox1DrawItem(QPainter &painter, int Index, const QRect &Rect);
    void ComboBox1KeyDown(int Key);
    void RichEdit1KeyDown(int Key);
    void Button1KeyDown(int Key);
    void Button1Click();
    void Label3Click();
    void Copy1Click();
    void SelectAll1Click();

signals:
    // The user confirmed the restart in `fileName` ("German.lang.txt"): keep it for the next start.
    void languageChosen(const QString &fileName);
    // The restart has been started: this instance ends now.
    void exitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpControls();
    void connectHandlers();
    void restartInChosenLanguage(const QString &language);

    std::unique_ptr<Ui::TTranslateForm> m_ui;
};
