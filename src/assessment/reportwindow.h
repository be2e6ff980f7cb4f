// The "Memory Report" window: runs the assessment tool's full report without blocking, shows the
// machine, the figures per cache level, the thread scaling and the two curves against the
// working-set size, keeps every finished report in the history, compares two kept runs, and exports
// the report and its charts.
#pragma once

#include "assessment/memoryreport.h"
#include "assessment/reporthistory.h"
#include "assessment/reportrunner.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QImage;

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
    // The history file has been read in the background: after the window opened, a report was
    // kept or runs were deleted, and the list shows it.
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

    // Reads the history on a thread of its own, after `change` (an append, deletions) when one is
    // given, and shows it; `changed` gets what the change reported (empty when it went well).
    void updateHistory(std::function<QString()> change = {},
                       std::function<void(const QString &failure)> changed = {});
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
    int m_historyJobs = 0;            // readings of the history still going
    bool m_historyOverlapped = false; // two went at once: the last to end may have read too early
};
