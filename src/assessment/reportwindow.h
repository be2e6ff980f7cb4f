// The "Memory Report" window: runs the assessment tool's full report without blocking, shows the
// machine, the figures per cache level, the thread scaling and the two curves against the
// working-set size, keeps every finished report in the history, compares two kept runs, and exports
// the report and its charts.
#pragma once

#include "assessment/memoryreport.h"
#include "assessment/reporthistory.h"
#include "assessment/reportrunner.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QImage;
class QThread;

namespace Ui {
class MemoryReportWindow;
}

class MemoryReportWindow : public QWidget
{
    Q_OBJECT

public:
    // A top-level window of its own that runs `toolPath` and keeps its history in `historyPath`;
    // `parent` only keeps it above the main window. The opener decides whether it frees itself.
    MemoryReportWindow(const QString &toolPath, const QString &historyPath, QWidget *parent = nullptr);
    ~MemoryReportWindow() override;

    Ui::MemoryReportWindow *ui() const { return m_ui.get(); }
    ReportRunner *runner() const { return m_runner; }
    const QList<HistoryRun> &history() const { return m_history; }

    // Asks where to save: given the proposed file name and the dialog's filter, the chosen path or
    // an empty text. The save dialog by default; tests put their own answer here.
    std::function<QString(const QString &proposed, const QString &filter)> chooseSaveFile;

    // The three charts one above the other, as the PNG and the SVG export draw them.
    void paintCharts(QPainter &painter, const QSize &size) const;

signals:
    // The history file has been read in the background after the window opened.
    void historyRead();

public slots:
    void runReport();
    void cancelReport();
    void exportJson();
    void exportCsv();
    void saveChartsPng();
    void saveChartsSvg();
    void deleteChosenRuns();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpControls();
    void connectHandlers();
    void FormCreate();
    void translateTexts();

    void setRunning(bool running);
    void showStep(const ProgressEvent &step);
    void addLevel(const ReportLevel &level);
    void addScalingRow(const ScalingRow &row);
    void addSweepPoint(const SweepPoint &point);
    void reportFinished(const MemoryReport &report);
    void reportFailed(ReportRunner::Failure failure, const QString &detail);

    void showReport(const MemoryReport &report);
    void showMachine(const MemoryReport &report);
    void showLevels(const MemoryReport &report);
    void showScaling(const MemoryReport &report);
    void showCharts(const MemoryReport &report);

    void loadHistoryList();
    void loadHistoryListInBackground();
    void showHistory(const HistoryLoad &load);
    void historyChoiceChanged();
    void showComparison(const MemoryReport &first, const MemoryReport &second);

    void saveExport(const QString &suffix, const QString &filter,
                    const std::function<QByteArray()> &contents);

    std::unique_ptr<Ui::MemoryReportWindow> m_ui;
    QString m_historyPath;
    ReportRunner *m_runner = nullptr;
    MemoryReport m_live;                 // what the running report has delivered so far
    std::optional<MemoryReport> m_shown; // the finished report the window shows and exports
    QList<HistoryRun> m_history;
    int m_historyGeneration = 0; // which reading of the history the list should show
    QPointer<QThread> m_historyReader;
};
