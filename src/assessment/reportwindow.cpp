#include "assessment/reportwindow.h"
#include "ui_reportwindow.h"

#include "assessment/reportchart.h"
#include "assessment/reportexport.h"
#include "bench/memstatus.h"
#include "i18n/translation.h"
#include "widgets/confirmdialog.h"
#include "widgets/errorbox.h"
#include "widgets/windowsetup.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The translated `pattern` with each "%s" in turn replaced by the next of `values`.
QString filled(QString pattern, const QStringList &values)
{
    for (const QString &value : values) {
        const qsizetype at = pattern.indexOf(u"%s"_s);
        if (at < 0)
            break;
        pattern.replace(at, 2, value);
    }
    return pattern;
}

QString levelName(const QString &level)
{
    return level == u"memory"_s ? TranslateText(u"Memory"_s) : level;
}

QString bandwidthText(std::optional<double> value)
{
    return value ? QLocale().toString(*value, 'f', 0) : QString();
}

QString latencyText(std::optional<double> value)
{
    return value ? QLocale().toString(*value, 'f', 1) : QString();
}

QString ratioText(std::optional<double> ratio)
{
    return ratio ? QLocale().toString(*ratio, 'f', 3) : QString();
}

QString cacheText(const CacheSizes &sizes)
{
    const auto one = [](qint64 bytes) { return bytes > 0 ? shortByteSize(double(bytes)) : u"-"_s; };
    QString text = u"L1d %1, L2 %2, L3 %3"_s.arg(one(sizes.l1d), one(sizes.l2), one(sizes.l3));
    if (sizes.l3InPart > 0)
        text += u' ' + TranslateText(u"(%1 in part)"_s).arg(shortByteSize(double(sizes.l3InPart)));
    return text;
}

QString figureName(ReportFigure figure)
{
    switch (figure) {
    case ReportFigure::Read:
        return TranslateText(u"Read MB/s"_s);
    case ReportFigure::Write:
        return TranslateText(u"Write MB/s"_s);
    case ReportFigure::Copy:
        return TranslateText(u"Copy MB/s"_s);
    case ReportFigure::Latency:
        return TranslateText(u"Latency ns"_s);
    }
    return {};
}

QString figureText(ReportFigure figure, std::optional<double> value)
{
    return figure == ReportFigure::Latency ? latencyText(value) : bandwidthText(value);
}

QTableWidgetItem *cell(const QString &text, bool number = true)
{
    auto *item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Fills `table`; the columns from `firstNumber` on hold numbers and are right-aligned.
void fillTable(QTableWidget *table, const QStringList &headers, const QList<QStringList> &rows,
               int firstNumber)
{
    table->clear();
    table->setColumnCount(int(headers.size()));
    table->setRowCount(int(rows.size()));
    table->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            table->setItem(r, c, cell(rows[r][c], c >= firstNumber));
    table->resizeColumnsToContents();
}

QString defaultSaveFile(QWidget *parent, const QString &proposed, const QString &filter)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, QString(), folder + u'/' + proposed, filter);
}

} // namespace

MemoryReportWindow::MemoryReportWindow(const QString &toolPath, const QString &historyPath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::MemoryReportWindow>()),
      m_historyPath(historyPath), m_runner(new ReportRunner(toolPath, this))
{
    m_ui->setupUi(this);
    centreOnFirstShow(this);
    setUpControls();
    connectHandlers();
    FormCreate();
}

// A reading of the history still going is never waited for: the window goes at once, and the
// reading's result with it.
MemoryReportWindow::~MemoryReportWindow() = default;

void MemoryReportWindow::setUpControls()
{
    chooseSaveFile = [this](const QString &proposed, const QString &filter) {
        return defaultSaveFile(this, proposed, filter);
    };
    m_ui->ChartLatency->setLogarithmic(true);
    m_ui->ChartLoaded->setLinearAxis(u"MB/s"_s);
    for (QTableWidget *table : {m_ui->TableLevels, m_ui->TableScaling, m_ui->TableCompare}) {
        table->verticalHeader()->setVisible(false);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        table->horizontalHeader()->setStretchLastSection(true);
    }
}

void MemoryReportWindow::connectHandlers()
{
    connect(m_ui->ButtonRun, &QPushButton::clicked, this, &MemoryReportWindow::runReport);
    connect(m_ui->ButtonCancel, &QPushButton::clicked, this, &MemoryReportWindow::cancelReport);
    connect(m_ui->ButtonExportJson, &QPushButton::clicked, this, &MemoryReportWindow::exportJson);
    connect(m_ui->ButtonExportCsv, &QPushButton::clicked, this, &MemoryReportWindow::exportCsv);
    connect(m_ui->ButtonSavePng, &QPushButton::clicked, this, &MemoryReportWindow::saveChartsPng);
    connect(m_ui->ButtonSaveSvg, &QPushButton::clicked, this, &MemoryReportWindow::saveChartsSvg);
    connect(m_ui->ButtonDelete, &QPushButton::clicked, this, &MemoryReportWindow::deleteChosenRuns);
    connect(m_ui->ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->ListHistory, &QListWidget::itemSelectionChanged, this,
            &MemoryReportWindow::historyChoiceChanged);
    connect(m_runner, &ReportRunner::stepReached, this, &MemoryReportWindow::showStep);
    connect(m_runner, &ReportRunner::levelFinished, this, &MemoryReportWindow::addLevel);
    connect(m_runner, &ReportRunner::scalingRowFinished, this, &MemoryReportWindow::addScalingRow);
    connect(m_runner, &ReportRunner::sweepPointFinished, this, &MemoryReportWindow::addSweepPoint);
    connect(m_runner, &ReportRunner::finished, this, &MemoryReportWindow::reportFinished);
    connect(m_runner, &ReportRunner::failed, this, &MemoryReportWindow::reportFailed);
}

void MemoryReportWindow::FormCreate()
{
    translateTexts();
    resize(780, 640);
    showReport(MemoryReport{});
    updateHistory();
}

void MemoryReportWindow::translateTexts()
{
    setWindowTitle(TranslateText(u"Memory Report"_s));
    m_ui->ButtonRun->setText(TranslateText(u"Run"_s));
    m_ui->ButtonCancel->setText(TranslateText(u"Cancel"_s));
    m_ui->ButtonDelete->setText(TranslateText(u"Delete"_s));
    m_ui->ButtonClose->setText(TranslateText(u"Close"_s));
    m_ui->ButtonExportJson->setText(TranslateText(u"Export JSON..."_s));
    m_ui->ButtonExportCsv->setText(TranslateText(u"Export CSV..."_s));
    m_ui->ButtonSavePng->setText(TranslateText(u"Save Charts as PNG..."_s));
    m_ui->ButtonSaveSvg->setText(TranslateText(u"Save Charts as SVG..."_s));
    m_ui->Tabs->setTabText(0, TranslateText(u"Report"_s));
    m_ui->Tabs->setTabText(1, TranslateText(u"Charts"_s));
    m_ui->Tabs->setTabText(2, TranslateText(u"History"_s));
    m_ui->LabelScaling->setText(TranslateText(u"Thread scaling"_s));
    m_ui->LabelStatus->setText(
        TranslateText(u"Run measures the memory report; it takes about 20 seconds."_s));
    m_ui->ChartBandwidth->setTexts(TranslateText(u"Read bandwidth against working-set size"_s), u"MB/s"_s);
    m_ui->ChartLatency->setTexts(TranslateText(u"Latency against working-set size"_s), u"ns"_s);
    m_ui->ChartLoaded->setTexts(TranslateText(u"Latency under load against the other threads' reads"_s),
                                u"ns"_s);

    // Every control has a name a screen reader can say.
    m_ui->ButtonCompare->hide();
    m_ui->ProgressBar->setAccessibleName(TranslateText(u"Progress"_s));
    m_ui->LabelStatus->setAccessibleName(TranslateText(u"Status"_s));
    m_ui->LabelMachine->setAccessibleName(TranslateText(u"Machine"_s));
    m_ui->TableLevels->setAccessibleName(TranslateText(u"Figures per level"_s));
    m_ui->TableScaling->setAccessibleName(TranslateText(u"Thread scaling"_s));
    m_ui->ListHistory->setAccessibleName(TranslateText(u"Past runs"_s));
    m_ui->TableCompare->setAccessibleName(TranslateText(u"Comparison"_s));
    m_ui->LabelHistoryNotes->setAccessibleName(TranslateText(u"History notes"_s));
    m_ui->Tabs->setAccessibleName(TranslateText(u"Memory Report"_s));
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAccessibleName(QString(button->text()).remove(u'&'));
}

void MemoryReportWindow::closeEvent(QCloseEvent *event)
{
    // A report still running ends with its window; nothing of it is kept.
    m_runner->cancel();
    QWidget::closeEvent(event);
}

void MemoryReportWindow::setRunning(bool running)
{
    m_ui->ButtonRun->setEnabled(!running);
    m_ui->ButtonCancel->setEnabled(running);
    m_ui->ButtonDelete->setEnabled(!running && !m_ui->ListHistory->selectedItems().isEmpty());
    const bool exportable = !running && m_shown.has_value();
    for (QPushButton *button :
         {m_ui->ButtonExportJson, m_ui->ButtonExportCsv, m_ui->ButtonSavePng, m_ui->ButtonSaveSvg})
        button->setEnabled(exportable);
    if (running)
        m_ui->ButtonCancel->setFocus();
    else
        m_ui->ButtonRun->setFocus();
}

void MemoryReportWindow::runReport()
{
    m_live = MemoryReport{};
    m_shown.reset();
    showReport(m_live);
    m_ui->ProgressBar->setValue(0);
    m_ui->LabelStatus->setText(TranslateText(u"Starting the assessment..."_s));
    setRunning(true);
    m_ui->Tabs->setCurrentIndex(0);
    m_runner->start();
}

void MemoryReportWindow::cancelReport()
{
    m_runner->cancel();
    m_ui->ProgressBar->setValue(0);
    m_ui->LabelStatus->setText(TranslateText(u"Cancelled; nothing was kept."_s));
    setRunning(false);
}

void MemoryReportWindow::showStep(const ProgressEvent &step)
{
    // The bar never goes back, whatever the tool says.
    m_ui->ProgressBar->setValue(std::max(m_ui->ProgressBar->value(), int(std::lround(step.fraction * 1000))));
    QString text;
    if (step.stage == u"probe"_s)
        text = TranslateText(u"Finding the caches"_s);
    else if (step.stage == u"level"_s)
        text = filled(TranslateText(u"Measuring %s with %s threads"_s),
                      {levelName(step.level), QString::number(step.threads)});
    else if (step.stage == u"scaling"_s)
        text = filled(TranslateText(u"Measuring thread scaling with %s threads"_s),
                      {QString::number(step.threads)});
    else if (step.stage == u"sweep"_s)
        text = filled(TranslateText(u"Measuring the curve at %s"_s), {shortByteSize(double(step.sizeBytes))});
    else if (step.stage == u"loaded"_s)
        text = TranslateText(u"Measuring the latency under load"_s);
    else if (step.stage == u"stream"_s)
        text = TranslateText(u"Measuring STREAM's kernels"_s);
    if (!text.isEmpty())
        m_ui->LabelStatus->setText(text);
}

void MemoryReportWindow::addLevel(const ReportLevel &level)
{
    m_live.levels << level;
    showLevels(m_live);
}

void MemoryReportWindow::addScalingRow(const ScalingRow &row)
{
    m_live.scaling << row;
    showScaling(m_live);
}

void MemoryReportWindow::addSweepPoint(const SweepPoint &point)
{
    m_live.sweep << point;
    showCharts(m_live);
}

void MemoryReportWindow::reportFinished(const MemoryReport &report)
{
    m_shown = report;
    showReport(report);
    m_ui->ProgressBar->setValue(m_ui->ProgressBar->maximum());
    QString status = filled(TranslateText(u"Finished in %s s."_s),
                            {QLocale().toString(report.runTimeSeconds.value_or(0), 'f', 1)});
    if (report.disturbed)
        status += u' ' + TranslateText(u"The run was disturbed:"_s) + u' ' + report.disturbedReason;
    m_ui->LabelStatus->setText(status);
    setRunning(false);
    // Kept off the interface thread, which another instance's lock of the history may keep waiting.
    // A report that cannot be kept is still shown; the history as it was stays.
    updateHistory(
        [path = m_historyPath, report] {
            try {
                appendToHistory(path, report);
                return QString();
            } catch (const std::exception &error) {
                return QString::fromUtf8(error.what());
            }
        },
        [this](const QString &failure) {
            if (!failure.isEmpty())
                m_ui->LabelStatus->setText(m_ui->LabelStatus->text() + u' ' +
                                           TranslateText(u"It could not be kept in the history:"_s) + u' ' +
                                           failure);
        });
}

void MemoryReportWindow::reportFailed(ReportRunner::Failure failure, const QString &detail)
{
    QString text;
    switch (failure) {
    case ReportRunner::Failure::NotStarted:
        text = TranslateText(u"The assessment tool could not be started."_s);
        break;
    case ReportRunner::Failure::Crashed:
    case ReportRunner::Failure::ExitCode:
        text = TranslateText(u"The assessment tool failed."_s);
        break;
    case ReportRunner::Failure::TimedOut:
        text = TranslateText(u"The assessment tool did not finish in time and was stopped."_s);
        break;
    case ReportRunner::Failure::TooMuch:
        text = TranslateText(u"The assessment tool wrote far more than a report and was stopped."_s);
        break;
    case ReportRunner::Failure::BadReport:
        text = TranslateText(u"The assessment tool's report could not be read."_s);
        break;
    case ReportRunner::Failure::NewerReport:
        text =
            TranslateText(u"The assessment tool is newer than this program; its report could not be read."_s);
        break;
    }
    if (!detail.isEmpty())
        text += u"\n"_s + detail;
    m_ui->LabelStatus->setText(text);
    m_ui->ProgressBar->setValue(0);
    setRunning(false);
}

void MemoryReportWindow::showReport(const MemoryReport &report)
{
    showMachine(report);
    showLevels(report);
    showScaling(report);
    showCharts(report);
}

void MemoryReportWindow::showMachine(const MemoryReport &report)
{
    if (report.dateText.isEmpty()) {
        m_ui->LabelMachine->setText(TranslateText(u"No report yet."_s));
        return;
    }
    const MachineInfo &m = report.machine;
    QStringList lines;
    lines << TranslateText(u"Date:"_s) + u' ' + QLocale().toString(report.date, QLocale::ShortFormat);
    lines << TranslateText(u"CPU:"_s) + u' ' + m.cpuModel;
    lines << TranslateText(u"Cores and threads:"_s) + u' ' + QString::number(m.cores) + u" / "_s +
                 QString::number(m.threads);
    lines << TranslateText(u"Caches as reported:"_s) + u' ' + cacheText(report.reported);
    lines << TranslateText(u"Caches as found:"_s) + u' ' + cacheText(report.found);
    lines << TranslateText(u"Memory:"_s) + u' ' + FormatByteSize(report.machine.memoryBytes);
    lines << TranslateText(u"Kernel:"_s) + u' ' + m.kernel;
    if (report.memoryPerformance)
        lines << TranslateText(u"Memory performance:"_s) + u' ' + bandwidthText(report.memoryPerformance) +
                     u" MB/s"_s;
    m_ui->LabelMachine->setText(lines.join(u'\n'));
}

void MemoryReportWindow::showLevels(const MemoryReport &report)
{
    QStringList headers{TranslateText(u"Level"_s), TranslateText(u"Threads"_s)};
    for (const ReportFigure figure : ShownFigures)
        headers << figureName(figure);
    QList<QStringList> rows;
    for (const ReportLevel &level : report.levels) {
        for (const bool all : {false, true}) {
            // A report of one thread has one row per level.
            if (all && report.threads == 1)
                break;
            const ReportFigures &f = all ? level.allThreads : level.oneThread;
            QStringList row{levelName(level.level), all ? QString::number(report.threads) : u"1"_s};
            if (all && report.threads <= 0)
                row[1] = TranslateText(u"all"_s);
            for (const ReportFigure figure : ShownFigures)
                row << figureText(figure, figureOf(f, figure));
            rows << row;
        }
    }
    fillTable(m_ui->TableLevels, headers, rows, 2);
}

void MemoryReportWindow::showScaling(const MemoryReport &report)
{
    QList<QStringList> rows;
    for (const ScalingRow &row : report.scaling)
        rows << QStringList{QString::number(row.threads), bandwidthText(row.read), bandwidthText(row.copyNt)};
    fillTable(m_ui->TableScaling,
              {TranslateText(u"Threads"_s), TranslateText(u"Read MB/s"_s),
               TranslateText(u"Non-temporal copy MB/s"_s)},
              rows, 1);
}

void MemoryReportWindow::showCharts(const MemoryReport &report)
{
    QList<QPointF> bandwidth, latency;
    for (const SweepPoint &point : report.sweep) {
        if (point.read)
            bandwidth << QPointF(double(point.sizeBytes), *point.read);
        if (point.latency)
            latency << QPointF(double(point.sizeBytes), *point.latency);
    }
    // Each level ends where the cache serving this process ends: the size found, or the size
    // reported where none was found.
    QList<ReportChart::Mark> marks;
    const auto mark = [&](const QString &name, qint64 found, qint64 reported) {
        const qint64 bytes = found > 0 ? found : reported;
        if (bytes > 0)
            marks << ReportChart::Mark{name, double(bytes)};
    };
    mark(u"L1"_s, report.found.l1d, report.reported.l1d);
    mark(u"L2"_s, report.found.l2, report.reported.l2);
    mark(u"L3"_s, report.found.l3, report.reported.l3);
    for (ReportChart *chart : {m_ui->ChartBandwidth, m_ui->ChartLatency})
        chart->setMarks(marks);
    m_ui->ChartBandwidth->setPoints(bandwidth);
    m_ui->ChartLatency->setPoints(latency);
    // Schema 2: one thread's latency while the others read memory, from idle to all they can.
    QList<QPointF> loaded;
    for (const LoadedPoint &point : report.loadedLatency)
        if (point.latency)
            loaded << QPointF(point.othersIdle ? 0 : point.othersRead.value_or(0), *point.latency);
    m_ui->ChartLoaded->setPoints(loaded);
}

namespace {

// What reading the history file gave: the runs and notes, or why the file could not be read.
HistoryLoad readHistoryFile(const QString &path)
{
    try {
        return loadHistory(path);
    } catch (const std::exception &error) {
        HistoryLoad failed;
        failed.notes << QString::fromUtf8(error.what());
        return failed;
    }
}

struct HistoryJob
{
    QString failure; // what the change reported
    HistoryLoad load;
};

} // namespace

void MemoryReportWindow::updateHistory(std::function<QString()> change,
                                       std::function<void(const QString &)> changed)
{
    // A long history takes a while to read, and a change may wait for another instance's: the
    // window stays usable, and the list fills when the file has been read. The thread is never
    // waited for; it frees itself when done, whether or not the window is still there to show what
    // it read.
    auto job = std::make_shared<HistoryJob>();
    QThread *thread = QThread::create([job, change = std::move(change), path = m_historyPath] {
        if (change)
            job->failure = change();
        job->load = readHistoryFile(path);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (m_historyJobs > 0)
        m_historyOverlapped = true;
    ++m_historyJobs;
    connect(thread, &QThread::finished, this, [this, job, changed = std::move(changed)] {
        --m_historyJobs;
        if (changed)
            changed(job->failure);
        if (m_historyJobs > 0)
            return;
        // Readings that overlapped may each have read before another's change: one more reading,
        // after all of them, shows the file as it is.
        if (std::exchange(m_historyOverlapped, false)) {
            updateHistory();
            return;
        }
        showHistory(job->load);
        emit historyRead();
    });
    thread->start();
}

void MemoryReportWindow::showHistory(const HistoryLoad &load)
{
    m_ui->ListHistory->clear();
    m_history = load.runs;
    // Newest first.
    for (qsizetype i = m_history.size() - 1; i >= 0; --i) {
        const MemoryReport &report = m_history[i].report;
        QString text = QLocale().toString(report.date, QLocale::ShortFormat);
        if (report.memoryPerformance)
            text += u"  —  "_s + bandwidthText(report.memoryPerformance) + u" MB/s"_s;
        auto *item = new QListWidgetItem(text, m_ui->ListHistory);
        item->setData(Qt::UserRole, int(i));
    }
    m_ui->LabelHistoryNotes->setVisible(!load.notes.isEmpty());
    m_ui->LabelHistoryNotes->setText(TranslateText(u"Some history lines were skipped:"_s) + u'\n' +
                                     load.notes.mid(0, 5).join(u'\n'));
    m_ui->TableCompare->clear();
    m_ui->TableCompare->setRowCount(0);
    m_ui->TableCompare->setColumnCount(0);
}

void MemoryReportWindow::historyChoiceChanged()
{
    QList<int> chosen;
    for (const QListWidgetItem *item : m_ui->ListHistory->selectedItems())
        chosen << item->data(Qt::UserRole).toInt();
    std::sort(chosen.begin(), chosen.end());
    m_ui->ButtonDelete->setEnabled(!chosen.isEmpty() && !m_runner->isRunning());
    if (chosen.size() == 1 && !m_runner->isRunning()) {
        // One run chosen: it becomes the report the window shows and exports.
        m_shown = m_history[chosen[0]].report;
        showReport(*m_shown);
        setRunning(false);
        m_ui->ListHistory->setFocus();
    }
    if (chosen.size() == 2)
        showComparison(m_history[chosen[0]].report, m_history[chosen[1]].report);
}

void MemoryReportWindow::showComparison(const MemoryReport &first, const MemoryReport &second)
{
    const QString firstDate = QLocale().toString(first.date, QLocale::ShortFormat);
    const QString secondDate = QLocale().toString(second.date, QLocale::ShortFormat);
    QList<QStringList> rows;
    for (const ComparisonRow &row : compareReports(first, second)) {
        const QString name = row.level.isEmpty() ? TranslateText(u"Memory performance MB/s"_s)
                                                 : levelName(row.level) + u", "_s + figureName(row.figure);
        const QString threads = row.level.isEmpty() ? QString()
                                : row.allThreads    ? TranslateText(u"all"_s)
                                                    : u"1"_s;
        rows << QStringList{name, threads, figureText(row.figure, row.first),
                            figureText(row.figure, row.second), ratioText(row.ratio)};
    }
    fillTable(m_ui->TableCompare,
              {TranslateText(u"Figure"_s), TranslateText(u"Threads"_s), firstDate, secondDate,
               TranslateText(u"Ratio"_s)},
              rows, 2);
}

void MemoryReportWindow::deleteChosenRuns()
{
    const QList<QListWidgetItem *> chosen = m_ui->ListHistory->selectedItems();
    if (chosen.isEmpty())
        return;
    const int answer = ShowConfirmDialog(TranslateText(u"Delete the chosen runs from the history?"_s),
                                         DialogKind::Confirmation, ButtonYes | ButtonNo,
                                         {TranslateText(u"Yes"_s), TranslateText(u"No"_s)},
                                         TranslateText(u"Memory Report"_s), this, u"DeleteRunsQuestion"_s);
    if (answer != ResultYes)
        return;
    QList<QByteArray> lines;
    for (const QListWidgetItem *item : chosen)
        lines << m_history[item->data(Qt::UserRole).toInt()].line;
    m_shown.reset();
    showReport(MemoryReport{});
    setRunning(m_runner->isRunning());
    // A failed rewrite leaves the file whole; it is reported and the list shows the file as it is.
    updateHistory(
        [path = m_historyPath, lines] {
            try {
                for (const QByteArray &line : lines)
                    removeFromHistory(path, line);
                return QString();
            } catch (const std::exception &error) {
                return QString::fromUtf8(error.what());
            }
        },
        [this](const QString &failure) {
            if (!failure.isEmpty())
                showStandardErrorBox(this, std::runtime_error(failure.toStdString()));
        });
}

void MemoryReportWindow::saveExport(const QString &suffix, const QString &filter,
                                    const std::function<QByteArray()> &contents)
{
    if (!m_shown)
        return;
    const QString path = chooseSaveFile(proposedReportFileName(*m_shown, suffix), filter);
    if (path.isEmpty())
        return;
    // A failed save is reported and changes nothing else.
    try {
        saveReportFile(path, contents());
    } catch (const std::exception &error) {
        showStandardErrorBox(this, error);
    }
}

void MemoryReportWindow::exportJson()
{
    saveExport(u"json"_s, u"JSON (*.json)"_s, [this] { return reportJson(*m_shown); });
}

void MemoryReportWindow::exportCsv()
{
    saveExport(u"csv"_s, u"CSV (*.csv)"_s, [this] { return reportCsv(*m_shown).toUtf8(); });
}

void MemoryReportWindow::paintCharts(QPainter &painter, const QSize &size) const
{
    const double third = size.height() / 3.0;
    m_ui->ChartBandwidth->paint(painter, QRectF(0, 0, size.width(), third), palette());
    m_ui->ChartLatency->paint(painter, QRectF(0, third, size.width(), third), palette());
    m_ui->ChartLoaded->paint(painter, QRectF(0, 2 * third, size.width(), third), palette());
}

void MemoryReportWindow::saveChartsPng()
{
    saveExport(u"png"_s, u"PNG (*.png)"_s, [this] {
        // Drawn at twice the size in pixels, so that it stays sharp on a high-density screen.
        const QSize size(800, 1200);
        QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        QPainter painter(&image);
        paintCharts(painter, size);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    });
}

void MemoryReportWindow::saveChartsSvg()
{
    saveExport(u"svg"_s, u"SVG (*.svg)"_s, [this] {
        const QSize size(800, 1200);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(TranslateText(u"Memory Report"_s));
        QPainter painter(&svg);
        paintCharts(painter, size);
        painter.end();
        return bytes;
    });
}
