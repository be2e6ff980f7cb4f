// The "Memory Report" window: runs the assessment tool's full report without blocking, shows the
// machine, the figures per cache level with their spread, the thread scaling and the two curves
// against the working-set size, keeps every finished report in the history, opens reports saved on
// other machines beside it, compares two runs and overlays up to four runs' curves, and exports the
// report and its charts. Every run shown carries its disturbed mark wherever it appears.
#pragma once

#include "assessment/memoryreport.h"
#include "assessment/reporthistory.h"
#include "assessment/reportquality.h"
#include "assessment/reportrunner.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QImage;
class QLabel;
class QListWidgetItem;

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
    // The runs opened from files, each with the name of where it came from.
    struct OpenedRun
    {
        HistoryRun run;
        QString origin;
    };
    const QList<OpenedRun> &opened() const { return m_opened; }
    // Whether a report is being measured: the main window's own measurements wait meanwhile.
    bool isMeasuring() const;

    // Asks where to save: given the proposed file name and the dialog's filter, the chosen path or
    // an empty text. The save dialog by default; tests put their own answer here.
    std::function<QString(const QString &proposed, const QString &filter)> chooseSaveFile;
    // Asks which saved reports to open: the chosen paths, or none. The open dialog by default.
    std::function<QStringList(const QString &filter)> chooseOpenFiles;

    // The export's picture: a caption with the runs' dates, CPUs, threads and disturbed marks, then
    // the three charts one above the other, on a light background whatever the desktop's palette.
    void paintCharts(QPainter &painter, const QSize &size) const;

signals:
    // The history file has been read in the background: after the window opened, a report was
    // kept or runs were deleted, and the list shows it.
    void historyRead();
    // A report started or ended measuring.
    void measuringChanged(bool measuring);

public slots:
    void runReport();
    void cancelReport();
    void exportJson();
    void exportCsv();
    void saveChartsPng();
    void saveChartsSvg();
    void deleteChosenRuns();
    void openReports();
    // Adds the runs of the files at `paths` to the list, marked with where they came from; what
    // cannot be read is named under the list.
    void openReportFiles(const QStringList &paths);
    // The main window's benchmark runs (or has ended): a report waits meanwhile, and one that was
    // measuring while it ran is kept as disturbed.
    void setOwnWorkRunning(bool running);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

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

    QList<QLabel *> wrappedLabels() const;
    void setStatus(const QString &text);
    void updateProgress();
    void showIdleStatus();
    void showRunStatus(const MemoryReport &report, const QString &name, bool justFinished);

    void showReport(const MemoryReport &report);
    void showQuality(const MemoryReport &report);
    void showMachine(const MemoryReport &report);
    void showLevels(const MemoryReport &report);
    void appendLevelRows(const ReportLevel &level, int threads, const ReportSpreads &spreads,
                         const QList<Implausibility> &implausible);
    void showScaling(const MemoryReport &report);
    void appendScalingRow(const ScalingRow &row, const ReportSpreads &spreads);
    void showCharts(const MemoryReport &report);
    void showOverlay();

    // Reads the history on a thread of its own, after `change` (an append, deletions) when one is
    // given, and shows it; `changed` gets what the change reported (empty when it went well).
    void updateHistory(std::function<QString()> change = {},
                       std::function<void(const QString &failure)> changed = {});
    void showHistory(const HistoryLoad &load);
    void fillHistoryList();
    const MemoryReport &reportOf(const QListWidgetItem *item) const;
    void historyChoiceChanged();
    void clearComparison();
    void showComparison(const MemoryReport &first, const MemoryReport &second, const QString &firstName,
                        const QString &secondName);

    void saveExport(const QString &suffix, const QString &filter,
                    const std::function<QByteArray()> &contents);

    std::unique_ptr<Ui::MemoryReportWindow> m_ui;
    QString m_historyPath;
    ReportRunner *m_runner = nullptr;
    MemoryReport m_live;                 // what the running report has delivered so far
    ReportSpreads m_liveSpreads;         // none: the progress events carry no spreads the table shows
    std::optional<MemoryReport> m_shown; // the finished report the window shows and exports
    QString m_shownName;
    QList<MemoryReport> m_overlaid; // the runs whose curves the charts show, 2 to 4
    QStringList m_overlaidNames;
    QList<HistoryRun> m_history;
    QList<OpenedRun> m_opened;
    QStringList m_openNotes; // what could not be opened, for the notes under the list
    QStringList m_historyNotes;
    ProgressPlan m_plan;
    QElapsedTimer m_clock;
    QTimer m_progressTick;
    bool m_ownWork = false;           // the main window's benchmark runs
    bool m_ownWorkDuringRun = false;  // ... and ran while this report measured
    int m_historyJobs = 0;            // readings of the history still going
    bool m_historyOverlapped = false; // two went at once: the last to end may have read too early
};
