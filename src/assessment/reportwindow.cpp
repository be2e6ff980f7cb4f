/*
 * Drives a memory report from measurement to display: ReportRunner's signals feed live rows and
 * curve points, and the finished report then redraws the whole window and is added to the history
 * file. Two lists hold past runs, m_history for the file's runs and m_opened for runs read from
 * other files; the list widget's items refer to both by index, so a change to either must be
 * followed by fillHistoryList. m_shown is the report that exports use, m_overlaid the runs the
 * charts lay over each other when several are chosen. History reads and changes run on worker
 * threads through updateHistory and come back to the window's thread for display. A new run or a
 * deletion clears m_shown first, and setRunning sets the buttons from it afterwards.
 */
#include "assessment/reportwindow.h"
#include "ui_reportwindow.h"

#include "assessment/reportchart.h"
#include "assessment/reportexport.h"
#include "assessment/reportimport.h"
#include "bench/memstatus.h"
#include "i18n/translation.h"
#include "widgets/confirmdialog.h"
#include "widgets/contrast.h"
#include "widgets/errorbox.h"
#include "widgets/windowsetup.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBuffer>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The mark of a figure or run not to be trusted.
constexpr char16_t Warning[] = u"\u26a0";

// The translated `pattern` with each "%s" in turn replaced by the next of `values`.
QString filled(QString pattern, const QStringList &values)
{
    // The search goes on behind the value just put in, so a "%s" inside a value, such as a file or
    // run name, is left as it is. "The run of %s took %s s." with {"A", "9.5"} gives "The run of A
    // took 9.5 s."; values beyond the last "%s" are ignored.
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = pattern.indexOf(u"%s"_s, from);
        if (at < 0)
            break;
        pattern.replace(at, 2, value);
        from = at + value.size();
    }
    return pattern;
}

// Puts the mark before a whole line of text. Table cells do it the other way round, with the mark
// behind the number, so that the number comes first.
QString warned(const QString &text)
{
    return QString::fromUtf16(Warning) + u' ' + text;
}

// Of the level names, "memory" is the one that gets translated; another name passes through as the
// tool wrote it. Comparisons of levels elsewhere use the raw name, so a translated one must never
// be stored in a report.
QString levelName(const QString &level)
{
    return level == u"memory"_s ? TranslateText(u"Memory"_s) : level;
}

// A missing figure becomes an empty text and not "0", so that something not measured cannot be
// read as a measured zero. latencyText keeps the same rule, with one decimal instead of none.
QString bandwidthText(std::optional<double> value)
{
    return value ? QLocale().toString(*value, 'f', 0) : QString();
}

QString latencyText(std::optional<double> value)
{
    return value ? QLocale().toString(*value, 'f', 1) : QString();
}

QString cacheText(const CacheSizes &sizes)
{
    // A size of zero or less counts as unknown and shows as "-", which keeps the three places of
    // the line fixed: with no L3 the text ends in "L3 -".
    const auto one = [](qint64 bytes) { return bytes > 0 ? shortByteSize(double(bytes)) : u"-"_s; };
    QString text = u"L1d %1, L2 %2, L3 %3"_s.arg(one(sizes.l1d), one(sizes.l2), one(sizes.l3));
    if (sizes.l3InPart > 0)
        text += u' ' + TranslateText(u"(%1 in part)"_s).arg(shortByteSize(double(sizes.l3InPart)));
    return text;
}

// The unit is the last word of each name, and other code depends on that: twoLines breaks a
// two-word name before it, and showComparison cuts the last word off to name a figure without its
// unit. A translation has to keep a one-word unit at the end.
QString figureName(ReportFigure figure)
{
    switch (figure) {
    case ReportFigure::Read:
        return TranslateText(u"Read MB/s"_s);
    case ReportFigure::Write:
        return TranslateText(u"Write MB/s"_s);
    case ReportFigure::WriteNt:
        return TranslateText(u"Non-temporal write MB/s"_s);
    case ReportFigure::Copy:
        return TranslateText(u"Copy MB/s"_s);
    case ReportFigure::CopyNt:
        return TranslateText(u"Non-temporal copy MB/s"_s);
    case ReportFigure::Latency:
        return TranslateText(u"Latency ns"_s);
    }
    return {};
}

// A column header of two lines, so that the figures' columns stay narrow: a name of one word above
// its unit, a longer one broken after its first word.
QString twoLines(QString header)
{
    // "Read MB/s" has one blank and becomes "Read" above "MB/s"; "Non-temporal write MB/s" has two
    // and breaks at the first, giving "Non-temporal" above "write MB/s".
    const qsizetype blank = header.count(u' ') > 1 ? header.indexOf(u' ') : header.lastIndexOf(u' ');
    // A header without a blank gives -1 here and stays on one line; a leading blank is not turned
    // into an empty first line either.
    if (blank > 0)
        header[blank] = u'\n';
    return header;
}

QString figureText(ReportFigure figure, std::optional<double> value)
{
    return figure == ReportFigure::Latency ? latencyText(value) : bandwidthText(value);
}

QString unitOf(ReportFigure figure)
{
    return figure == ReportFigure::Latency ? u"ns"_s : u"MB/s"_s;
}

// The item belongs to the caller until appendRow puts it into a table, which then owns it. Text
// columns pass false for `number` and keep the default alignment.
QTableWidgetItem *cell(const QString &text, bool number = true)
{
    auto *item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The background of a cell past the bound: the table's own with a share of amber, its text the
// table's when that still reads on it.
void markPastBound(QTableWidgetItem *item, const QPalette &palette)
{
    // 65 parts of the table's base to 35 of amber, so the tint follows a light or a dark theme. On
    // a white base it comes to about red 255, green 227, blue 166.
    const QColor base = palette.color(QPalette::Base), amber(0xff, 0xb0, 0x00);
    const QColor tint = QColor::fromRgbF(base.redF() * 0.65f + amber.redF() * 0.35f,
                                         base.greenF() * 0.65f + amber.greenF() * 0.35f,
                                         base.blueF() * 0.65f + amber.blueF() * 0.35f);
    item->setBackground(tint);
    // The text colour is chosen against the tint and not against the base, because the blend may
    // be too close to the palette's own text colour.
    item->setForeground(readableTextColour(palette.color(QPalette::Text), {tint}));
}

// A figure's cell: its value with a compact spread, or, past the bound, its value marked; the
// spread in words in its tool tip and for a screen reader either way.
QTableWidgetItem *figureCell(ReportFigure figure, std::optional<double> value, std::optional<double> spread,
                             const QPalette &palette)
{
    // Without a value there is nothing a spread could belong to, so the cell gets no mark, tool
    // tip or tint even if a spread was passed.
    if (!value)
        return cell(QString());
    const QLocale locale;
    const QString number = figureText(figure, value);
    // Three texts are built side by side: `text` is what the cell shows, `said` what a screen
    // reader reads, with the unit that otherwise stands in the column header, and `tip` the spread
    // in words.
    QString text = number, said = number + u' ' + unitOf(figure), tip;
    if (pastBound(spread)) {
        text = number + u' ' + QString::fromUtf16(Warning);
        tip = filled(TranslateText(u"Spread %s: past the %s bound, not to be trusted"_s),
                     {spreadText(*spread, locale), QString::number(SpreadBoundPercent) + u" %"_s});
    } else if (spread) {
        // The first two characters of spreadText's result are dropped because the compact form
        // brings its own "±". A change to how spreadText begins has to be followed here and at the
        // STREAM kernels in showMachine.
        text = number + u" ±"_s + QString(spreadText(*spread, locale)).remove(0, 2);
        tip = filled(TranslateText(u"Spread %s"_s), {spreadText(*spread, locale)});
    }
    auto *item = cell(text);
    if (!tip.isEmpty()) {
        item->setToolTip(tip);
        said += u", "_s + tip;
    }
    // This role replaces the shown text for a screen reader, which would otherwise read the bare
    // number with a symbol and no unit.
    item->setData(Qt::AccessibleTextRole, said);
    if (pastBound(spread))
        markPastBound(item, palette);
    return item;
}

// Starts filling `table`: its headers, no rows.
void startTable(QTableWidget *table, const QStringList &headers)
{
    // QTableWidget::clear removes the items and headers but keeps the numbers of rows and columns,
    // so the rows are taken away separately. The column count is set before the labels, which go
    // to existing columns.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
}

// A row more at the end of `table`.
void appendRow(QTableWidget *table, const QList<QTableWidgetItem *> &items)
{
    // The count before the insertion is the index of the new row. setItem hands each item over to
    // the table, so the pointers in `items` must not be deleted or put into a second table.
    const int row = table->rowCount();
    table->insertRow(row);
    for (int c = 0; c < items.size(); ++c)
        table->setItem(row, c, items[c]);
}

QString defaultSaveFile(QWidget *parent, const QString &proposed, const QString &filter)
{
    // The proposed name is joined to the documents folder, so the dialog opens there with the name
    // filled in. A cancelled dialog returns an empty string, which saveExport takes as the end of
    // the export.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, QString(), folder + u'/' + proposed, filter);
}

QStringList defaultOpenFiles(QWidget *parent, const QString &filter)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getOpenFileNames(parent, TranslateText(u"Open Reports"_s), folder, filter);
}

// A light palette for what is exported: a picture that leaves the desktop is printed, pasted into
// documents and shown on other screens, so it does not take the desktop's dark colours along.
QPalette exportPalette()
{
    // Roles not set below keep what a default palette gives. A chart that starts to draw with
    // another role needs that role added here, or its colour in an exported picture may depend on
    // the desktop.
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Link, QColor(0x5a, 0x3d, 0x8a));
    return palette;
}

// The report window as a screen reader sees it: a window with its title, not a plain panel.
QAccessibleInterface *reportWindowAccessible(const QString &key, QObject *object)
{
    // The key is the class name that Qt asks for, so it has to follow if the class is renamed or
    // moved into a namespace. Returning nullptr for other keys leaves those objects to Qt's other
    // factories.
    if (key == u"MemoryReportWindow"_s && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

// Whether every URL is a local file, and so a report that may be opened.
QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // One address that is not a local file refuses the whole drop, instead of opening some of
        // the files and passing over the rest. Both drag handlers take the empty list as a
        // refusal.
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

// One thread has a text of its own, because a pattern with a number in it cannot give the singular
// form in a translation.
QString threadsText(int threads)
{
    return threads == 1 ? TranslateText(u"1 thread"_s)
                        : filled(TranslateText(u"%s threads"_s), {QString::number(threads)});
}

// What the tool's rule for the headline figure says, in the user's language where it is the rule
// this program knows.
QString ruleText(const QString &rule)
{
    // The tool's first rule, and its second (each worker's passes on their own, from the first start
    // to the last end): the same in a user's words.
    if (rule.startsWith(u"the non-temporal copy sustained over at least ten whole passes"_s) ||
        rule.startsWith(u"the non-temporal copy over whole passes of every worker's buffers"_s))
        return TranslateText(
            u"the non-temporal copy with all threads, sustained over at least ten whole passes of "
            u"their buffers"_s);
    // A rule with another beginning is shown in the tool's own words, untranslated, so that a new
    // rule is never described by the text of an old one.
    return rule;
}

// A disturbed run's reason: each of its parts translated.
QString reasonText(const MemoryReport &report)
{
    // The separator is the one reportFinished uses when it adds this program's own reason to the
    // tool's. Splitting first lets each part be looked up for translation by itself; a combined
    // text would match none of them.
    QStringList parts;
    for (const QString &part : report.disturbedReason.split(u"; "_s, Qt::SkipEmptyParts))
        parts << translatedDisturbedReason(part);
    return parts.isEmpty() ? TranslateText(u"no reason given"_s) : parts.join(u"; "_s);
}

// The pattern closes the reason with a full stop, so the parts from reasonText are expected
// without one.
QString disturbedText(const MemoryReport &report)
{
    return filled(TranslateText(u"Disturbed: %s. Its figures are not to be trusted."_s),
                  {reasonText(report)});
}

// In place of a curve the report has no figures for.
QString notMeasuredText()
{
    return TranslateText(u"Not measured in this report"_s);
}

} // namespace

MemoryReportWindow::MemoryReportWindow(const QString &toolPath, const QString &historyPath, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::MemoryReportWindow>()),
      m_historyPath(historyPath), m_runner(new ReportRunner(toolPath, this))
{
    // The widgets exist from here on, so setupUi comes before everything that goes through m_ui.
    // Handlers are connected before FormCreate, which already starts the first reading of the
    // history; its result arrives later, through the event loop.
    m_ui->setupUi(this);
    centreOnFirstShow(this);
    setUpControls();
    connectHandlers();
    FormCreate();
}

// A reading of the history still going is never waited for: the window goes at once, and the
// reading's result with it.
MemoryReportWindow::~MemoryReportWindow() = default;

bool MemoryReportWindow::isMeasuring() const
{
    // The runner lets go of its process before it emits finished or failed, so this is already
    // false while the handlers of those signals run. showStep and the other handlers of live
    // pieces still see true.
    return m_runner->isRunning();
}

void MemoryReportWindow::setUpControls()
{
    // The factory is registered for the whole process, so the static initialiser runs it once,
    // with the first window, however many windows are made later.
    static const bool accessible = [] {
        QAccessible::installFactory(reportWindowAccessible);
        return true;
    }();
    Q_UNUSED(accessible)
    chooseSaveFile = [this](const QString &proposed, const QString &filter) {
        // Export and open code reaches the file dialogs through these two function members and not
        // directly, so what is asked of the user can be replaced without touching saveExport or
        // openReports. An empty result means cancelled in both.
        return defaultSaveFile(this, proposed, filter);
    };
    chooseOpenFiles = [this](const QString &filter) { return defaultOpenFiles(this, filter); };
    setAcceptDrops(true);
    m_ui->ChartLatency->setLogarithmic(true);
    // Unlike the other two charts, whose horizontal axis is a working-set size, this one is drawn
    // against the bandwidth the other threads read, which starts at zero when they are idle.
    m_ui->ChartLoaded->setLinearAxis(u"MB/s"_s);
    for (QTableWidget *table : {m_ui->TableLevels, m_ui->TableScaling, m_ui->TableCompare}) {
        table->verticalHeader()->setVisible(false);
        // The row height follows the font with six pixels to spare. A font 17 pixels high gives
        // rows of 23 pixels, and the minimum height set further down is then 92.
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        table->horizontalHeader()->setStretchLastSection(true);
    }
    // Steps arrive at uneven intervals, so the bar is also redrawn four times a second from the
    // clock; without the tick it would stand still during a long step.
    m_progressTick.setInterval(250);
    // The texts keep every line they have; the tables give up height and scroll instead.
    for (QLabel *label : wrappedLabels())
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    for (QTableWidget *table : {m_ui->TableLevels, m_ui->TableScaling, m_ui->TableCompare}) {
        // Ignored lets the layout shrink a table below its size hint, which leaves the room to the
        // labels. The minimum of four row heights keeps it from vanishing altogether.
        table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        table->setMinimumHeight(table->verticalHeader()->defaultSectionSize() * 4);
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
    connect(m_ui->ButtonOpen, &QPushButton::clicked, this, &MemoryReportWindow::openReports);
    connect(m_ui->ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    // Filling the list would set this signal off as well; fillHistoryList blocks it for that time,
    // since the items and the run lists do not match until it is done.
    connect(m_ui->ListHistory, &QListWidget::itemSelectionChanged, this,
            &MemoryReportWindow::historyChoiceChanged);
    // The first four signals add pieces to a running report. One of finished and failed then ends
    // the run, except after a cancel, when neither comes and the window has to tidy up by itself.
    connect(m_runner, &ReportRunner::stepReached, this, &MemoryReportWindow::showStep);
    connect(m_runner, &ReportRunner::levelFinished, this, &MemoryReportWindow::addLevel);
    connect(m_runner, &ReportRunner::scalingRowFinished, this, &MemoryReportWindow::addScalingRow);
    connect(m_runner, &ReportRunner::sweepPointFinished, this, &MemoryReportWindow::addSweepPoint);
    connect(m_runner, &ReportRunner::finished, this, &MemoryReportWindow::reportFinished);
    connect(m_runner, &ReportRunner::failed, this, &MemoryReportWindow::reportFailed);
    connect(&m_progressTick, &QTimer::timeout, this, &MemoryReportWindow::updateProgress);
}

void MemoryReportWindow::FormCreate()
{
    translateTexts();
    resize(940, 760);
    m_ui->ProgressBar->setFormat(QString());
    // An empty report puts the headers in place and clears the labels, so the window has its full
    // layout before there is anything to show.
    showReport(MemoryReport{});
    // The history has not been read yet, so this first text uses the built-in 30 seconds. The
    // handler in updateHistory shows it again once the last run's time is known.
    showIdleStatus();
    updateHistory();
}

void MemoryReportWindow::translateTexts()
{
    setWindowTitle(TranslateText(u"Memory Report"_s));
    m_ui->ButtonRun->setText(TranslateText(u"Run"_s));
    m_ui->ButtonCancel->setText(TranslateText(u"Cancel"_s));
    m_ui->ButtonDelete->setText(TranslateText(u"Delete"_s));
    m_ui->ButtonOpen->setText(TranslateText(u"Open Reports..."_s));
    m_ui->ButtonClose->setText(TranslateText(u"Close"_s));
    m_ui->ButtonExportJson->setText(TranslateText(u"Export JSON..."_s));
    m_ui->ButtonExportCsv->setText(TranslateText(u"Export CSV..."_s));
    m_ui->ButtonSavePng->setText(TranslateText(u"Save Charts as PNG..."_s));
    m_ui->ButtonSaveSvg->setText(TranslateText(u"Save Charts as SVG..."_s));
    // The tab numbers are fixed: runReport switches to 0 and openReportFiles to 2, so tabs put in
    // another order need changes there too.
    m_ui->Tabs->setTabText(0, TranslateText(u"Report"_s));
    m_ui->Tabs->setTabText(1, TranslateText(u"Charts"_s));
    m_ui->Tabs->setTabText(2, TranslateText(u"History"_s));
    m_ui->LabelScaling->setText(TranslateText(u"Thread scaling"_s));
    m_ui->ChartBandwidth->setTexts(TranslateText(u"Read bandwidth against working-set size"_s), u"MB/s"_s);
    m_ui->ChartLatency->setTexts(TranslateText(u"Latency against working-set size"_s), u"ns"_s);
    m_ui->ButtonOpen->setToolTip(TranslateText(
        u"Opens reports saved as JSON, or another machine's history file, beside this machine's runs; "
        u"files can also be dropped on the window."_s));
    m_ui->ChartLoaded->setTexts(TranslateText(u"Latency under load against the other threads' reads"_s),
                                u"ns"_s);

    // Every control has a name a screen reader can say.
    m_ui->ProgressBar->setAccessibleName(TranslateText(u"Progress"_s));
    m_ui->LabelStatus->setAccessibleName(TranslateText(u"Status"_s));
    m_ui->LabelQuality->setAccessibleName(TranslateText(u"Quality of the run"_s));
    m_ui->LabelMachine->setAccessibleName(TranslateText(u"Machine"_s));
    m_ui->LabelSetup->setAccessibleName(TranslateText(u"How it was measured"_s));
    m_ui->LabelHeadline->setAccessibleName(TranslateText(u"Memory performance"_s));
    m_ui->TableLevels->setAccessibleName(TranslateText(u"Figures per level"_s));
    m_ui->TableScaling->setAccessibleName(TranslateText(u"Thread scaling"_s));
    m_ui->ListHistory->setAccessibleName(TranslateText(u"Past runs"_s));
    m_ui->LabelSummary->setAccessibleName(TranslateText(u"Summary of the comparison"_s));
    m_ui->TableCompare->setAccessibleName(TranslateText(u"Comparison"_s));
    m_ui->LabelHistoryNotes->setAccessibleName(TranslateText(u"History notes"_s));
    m_ui->Tabs->setAccessibleName(TranslateText(u"Memory Report"_s));
    // This comes after the button texts are set, since the names are made from them. The "&" that
    // marks a shortcut key is taken out, or a screen reader might say it.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAccessibleName(QString(button->text()).remove(u'&'));
}

void MemoryReportWindow::closeEvent(QCloseEvent *event)
{
    // A report still running ends with its window; nothing of it is kept.
    if (m_runner->isRunning()) {
        // cancel() emits no signal, so the steps that reportFailed or reportFinished would take
        // are done here: the tick is stopped and listeners are told that the measuring has ended.
        m_runner->cancel();
        m_progressTick.stop();
        emit measuringChanged(false);
    }
    QWidget::closeEvent(event);
}

// The labels whose text can run over several lines. setUpControls gives them a minimum size
// policy, so a new label of this kind belongs in the list or its last lines may be cut off.
QList<QLabel *> MemoryReportWindow::wrappedLabels() const
{
    return {m_ui->LabelQuality, m_ui->LabelMachine, m_ui->LabelSetup,  m_ui->LabelHeadline,
            m_ui->LabelLegend,  m_ui->LabelSummary, m_ui->LabelStatus, m_ui->LabelChartsNote};
}

void MemoryReportWindow::setStatus(const QString &text)
{
    m_ui->LabelStatus->setText(text);
}

void MemoryReportWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc closes the window, as it closes every dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // close() goes through closeEvent, so Esc during a measurement cancels it just as the
        // Close button does. With a modifier held the key is passed on to QWidget.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MemoryReportWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that is not accepted here never leads to dropEvent, and the pointer shows that the
    // window does not take it.
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MemoryReportWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    openReportFiles(paths);
}

// Sets the buttons and the focus from the current state, so m_shown and the history selection must
// be up to date before the call. `running` is passed in because runReport calls this before the
// runner has started.
void MemoryReportWindow::setRunning(bool running)
{
    // The main window's own benchmark keeps Run disabled as well, even when no report is running.
    m_ui->ButtonRun->setEnabled(!running && !m_ownWork);
    m_ui->ButtonCancel->setEnabled(running);
    m_ui->ButtonDelete->setEnabled(!running && !m_ui->ListHistory->selectedItems().isEmpty());
    const bool exportable = !running && m_shown.has_value();
    for (QPushButton *button :
         {m_ui->ButtonExportJson, m_ui->ButtonExportCsv, m_ui->ButtonSavePng, m_ui->ButtonSaveSvg})
        button->setEnabled(exportable);
    // A button that is disabled while it has the focus leaves the keyboard nowhere useful, so the
    // focus moves to the one that can be pressed next. historyChoiceChanged calls this too and
    // then gives the focus back to the list.
    if (running)
        m_ui->ButtonCancel->setFocus();
    else if (m_ui->ButtonRun->isEnabled())
        m_ui->ButtonRun->setFocus();
}

void MemoryReportWindow::setOwnWorkRunning(bool running)
{
    m_ownWork = running;
    // The flag stays set once the two have overlapped, even if the other work ends before the
    // report does. runReport clears it for the next run, and reportFinished reads it to mark the
    // report as disturbed.
    if (running && m_runner->isRunning())
        m_ownWorkDuringRun = true;
    // During a report the status line and the buttons belong to that report and are left alone.
    // Otherwise the line returns to the shown run, or to the idle text when none is shown.
    if (!m_runner->isRunning()) {
        m_ui->ButtonRun->setEnabled(!running);
        if (running)
            setStatus(TranslateText(
                u"The benchmark of the main window is running; Run waits until it has ended."_s));
        else if (m_shown)
            showRunStatus(*m_shown, m_shownName, false);
        else
            showIdleStatus();
    }
}

void MemoryReportWindow::showIdleStatus()
{
    // The promise is what the last run here took; a first run is told the usual length.
    double seconds = 30;
    // The loop runs to the end and keeps the last time it meets, which is that of the newest run
    // with one, because the history is stored oldest first.
    for (const HistoryRun &run : m_history)
        if (run.report.runTimeSeconds)
            seconds = *run.report.runTimeSeconds;
    // Rounded up to a multiple of five and never below five, so that the promise is rather too
    // long than too short: 21.3 gives 4.26, then 5, then 25 seconds, while 30 stays 30.
    const int rounded = std::max(5, int(std::ceil(seconds / 5)) * 5);
    setStatus(filled(TranslateText(u"Run measures the memory report; it takes about %s seconds."_s),
                     {QString::number(rounded)}));
}

void MemoryReportWindow::showRunStatus(const MemoryReport &report, const QString &name, bool justFinished)
{
    // A report without a run time shows as 0.0 seconds. `name` is not used for a run that has just
    // finished, which is why reportFinished can pass an empty one.
    const QString seconds = QLocale().toString(report.runTimeSeconds.value_or(0), 'f', 1);
    QString status = justFinished ? filled(TranslateText(u"Finished in %s s."_s), {seconds})
                                  : filled(TranslateText(u"The run of %s took %s s."_s), {name, seconds});
    if (report.disturbed)
        status += u' ' + warned(disturbedText(report));
    setStatus(status);
}

void MemoryReportWindow::runReport()
{
    // The disabled button already prevents this for a click; the check also covers a direct call
    // of the slot.
    if (m_ownWork)
        return;
    // The live report starts empty, because the handlers of the pieces append to it and count
    // against its size; leftovers of an earlier run would show up again and use up the limits.
    m_live = MemoryReport{};
    // Nothing can be exported from here until the run has finished. If it fails or is cancelled,
    // m_shown stays empty and the export buttons stay disabled until a past run is chosen.
    m_shown.reset();
    // The names in m_overlaidNames may stay behind, since the loops that use them run over
    // m_overlaid's size.
    m_overlaid.clear();
    m_ownWorkDuringRun = false;
    showReport(m_live);
    // The plan's times are milliseconds of m_clock, so the two start together at zero. A clock
    // restarted later would shift each estimate made from the steps.
    m_plan.start(0);
    m_clock.start();
    setStatus(TranslateText(u"Starting the assessment..."_s));
    setRunning(true);
    m_ui->Tabs->setCurrentIndex(0);
    // The tables have been cleared and the live report emptied by now, so the first piece to
    // arrive finds the headers in place and is appended as the first row.
    m_runner->start();
    updateProgress();
    m_progressTick.start();
    emit measuringChanged(true);
}

void MemoryReportWindow::cancelReport()
{
    // The runner stays silent after a cancel, so the lines below bring the window back to rest by
    // themselves. Rows measured so far stay in the tables, but they are not exportable and do not
    // reach the history.
    m_runner->cancel();
    m_progressTick.stop();
    // The range is set before the value because the bar may still be in its busy state, with a
    // range from 0 to 0, in which a value means nothing.
    m_ui->ProgressBar->setRange(0, 1000);
    m_ui->ProgressBar->setValue(0);
    m_ui->ProgressBar->setFormat(QString());
    setStatus(TranslateText(u"Cancelled; nothing was kept."_s));
    setRunning(false);
    emit measuringChanged(false);
}

void MemoryReportWindow::updateProgress()
{
    QProgressBar *bar = m_ui->ProgressBar;
    const qint64 now = m_clock.elapsed();
    // Qt draws a progress bar with equal minimum and maximum as busy. showStep recognises that
    // state by a maximum of 0, so no other use may give the bar that range.
    if (m_plan.indefinite()) {
        // Finding the caches has no fraction of its own: the bar says that it is busy, not how far.
        bar->setRange(0, 0);
        bar->setFormat(QString());
        return;
    }
    bar->setRange(0, 1000);
    // The bar counts in thousandths so that it moves smoothly, and the text shows whole percent,
    // rounded down by the integer division: a fraction of 0.457 sets 457 and reads "45 %".
    bar->setValue(int(std::lround(m_plan.fractionAt(now) * 1000)));
    QString format = QLocale().toString(bar->value() / 10) + u" %"_s;
    // The remaining time is left out as long as the plan has no estimate, so the text may be the
    // percentage alone.
    if (const std::optional<int> left = m_plan.secondsLeftAt(now))
        format += u" \u2013 "_s + filled(TranslateText(u"about %s s left"_s), {QString::number(*left)});
    bar->setFormat(format);
}

void MemoryReportWindow::showStep(const ProgressEvent &step)
{
    // The plan hears of each step, also of one that leaves the status text unchanged, because its
    // estimate rests on the fraction and the time of arrival.
    m_plan.step(step.fraction, m_clock.elapsed());
    // A stage not named below leaves this empty, and the status line then keeps its last text. A
    // tool with a new stage therefore still moves the bar without a wrong description.
    QString text;
    if (step.stage == u"probe"_s)
        text = TranslateText(u"Finding the caches"_s);
    else if (step.stage == u"level"_s)
        text = step.threads == 1
                   ? filled(TranslateText(u"Measuring %s with 1 thread"_s), {levelName(step.level)})
                   : filled(TranslateText(u"Measuring %s with %s threads"_s),
                            {levelName(step.level), QString::number(step.threads)});
    else if (step.stage == u"scaling"_s)
        text = step.threads == 1 ? TranslateText(u"Measuring thread scaling with 1 thread"_s)
                                 : filled(TranslateText(u"Measuring thread scaling with %s threads"_s),
                                          {QString::number(step.threads)});
    else if (step.stage == u"sweep"_s)
        text = filled(TranslateText(u"Measuring the curve at %s"_s), {shortByteSize(double(step.sizeBytes))});
    else if (step.stage == u"loaded"_s)
        text = TranslateText(u"Measuring the latency under load"_s);
    else if (step.stage == u"stream"_s)
        text = TranslateText(u"Measuring STREAM's kernels"_s);
    // A flood of steps costs a comparison each, not a new layout.
    if (!text.isEmpty() && text != m_ui->LabelStatus->text())
        setStatus(text);
    // The bar is redrawn at once when the plan has gone into or out of its indefinite state,
    // instead of up to 250 ms later. Other steps wait for the tick, so many of them cost no redraw
    // each.
    if (m_plan.indefinite() != (m_ui->ProgressBar->maximum() == 0))
        updateProgress();
}

// A running report's pieces are held to what a report may have, and each adds only its own rows or
// point: a tool that floods the window with events costs it no more than a report does.
void MemoryReportWindow::addLevel(const ReportLevel &level)
{
    // At the limit further pieces are dropped without a message; the finished report redraws the
    // tables from its own contents anyway.
    if (m_live.levels.size() >= MemoryReportMaxLevels)
        return;
    m_live.levels << level;
    // The list of implausible figures is empty here because they are worked out from a whole
    // report. Such marks appear when reportFinished calls showReport.
    appendLevelRows(level, m_live.threads, m_liveSpreads, {});
}

void MemoryReportWindow::addScalingRow(const ScalingRow &row)
{
    if (m_live.scaling.size() >= MemoryReportMaxScalingRows)
        return;
    m_live.scaling << row;
    appendScalingRow(row, m_liveSpreads);
}

void MemoryReportWindow::addSweepPoint(const SweepPoint &point)
{
    if (m_live.sweep.size() >= MemoryReportMaxSweepPoints)
        return;
    m_live.sweep << point;
    // A point may carry one of the two figures without the other, so each chart gets a point just
    // where its own figure was measured.
    if (point.read)
        m_ui->ChartBandwidth->addPoint(QPointF(double(point.sizeBytes), *point.read));
    if (point.latency)
        m_ui->ChartLatency->addPoint(QPointF(double(point.sizeBytes), *point.latency));
}

void MemoryReportWindow::reportFinished(const MemoryReport &finished)
{
    m_progressTick.stop();
    // A copy, because the report may have to be marked as disturbed before it is shown and kept.
    MemoryReport report = finished;
    // This program's own benchmark shared the machine with the report: its figures are not clean,
    // whatever the tool saw, and it is kept as disturbed.
    if (m_ownWorkDuringRun || m_ownWork) {
        // The flag and the reason are set both in the fields, which the window reads, and in the
        // JSON document, so that the two do not contradict each other. The tool's own reason goes
        // first, joined by the "; " at which reasonText splits.
        report.disturbed = true;
        report.disturbedReason = report.disturbedReason.isEmpty()
                                     ? ownWorkReason()
                                     : report.disturbedReason + u"; "_s + ownWorkReason();
        report.document.insert(u"disturbed"_s, true);
        report.document.insert(u"disturbed_reason"_s, report.disturbedReason);
    }
    // This is set before setRunning(false), which enables the export buttons by it. The empty name
    // makes an exported picture name the run by its date.
    m_shown = report;
    m_shownName.clear();
    // Everything is drawn anew from the finished report, which replaces the live rows and points
    // and adds what they lacked: spreads and implausible figures.
    showReport(report);
    m_ui->ProgressBar->setRange(0, 1000);
    m_ui->ProgressBar->setValue(1000);
    m_ui->ProgressBar->setFormat(QLocale().toString(100) + u" %"_s);
    showRunStatus(report, QString(), true);
    setRunning(false);
    emit measuringChanged(false);
    // Kept off the interface thread, which another instance's lock of the history may keep waiting.
    // A report that cannot be kept is still shown; the history as it was stays.
    updateHistory(
        [path = m_historyPath, report] {
            // This runs on a worker thread and may outlast the window, so it uses its own copies
            // of the path and the report and touches no member. The exception becomes a text
            // because one that left the thread's function would end the program.
            try {
                appendToHistory(path, report);
                return QString();
            } catch (const std::exception &error) {
                return QString::fromUtf8(error.what());
            }
        },
        [this](const QString &failure) {
            // Back on the window's thread. The failure is added to the status instead of replacing
            // it, so the line about the finished run, with its warning if it was disturbed, stays
            // readable.
            if (!failure.isEmpty())
                setStatus(m_ui->LabelStatus->text() + u' ' +
                          TranslateText(u"It could not be kept in the history:"_s) + u' ' + failure);
        });
}

// The rows measured before the failure stay in the tables. runReport had emptied m_shown, so
// setRunning(false) leaves the exports disabled, and nothing goes to the history.
void MemoryReportWindow::reportFailed(ReportRunner::Failure failure, const QString &detail)
{
    m_progressTick.stop();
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
    // The detail goes on a line of its own below the translated sentence, because it is the tool's
    // or the parser's English text.
    if (!detail.isEmpty())
        text += u"\n"_s + detail;
    setStatus(text);
    m_ui->ProgressBar->setRange(0, 1000);
    m_ui->ProgressBar->setValue(0);
    m_ui->ProgressBar->setFormat(QString());
    setRunning(false);
    emit measuringChanged(false);
}

// Redraws all parts for one report; an empty MemoryReport clears the window. It does not set
// m_shown, which is left to the caller, and showCharts replaces any overlay, so showOverlay must
// come after it.
void MemoryReportWindow::showReport(const MemoryReport &report)
{
    showQuality(report);
    showMachine(report);
    showLevels(report);
    showScaling(report);
    showCharts(report);
}

void MemoryReportWindow::showQuality(const MemoryReport &report)
{
    QStringList lines;
    if (report.disturbed)
        lines << warned(disturbedText(report));
    // One line a level, naming every figure of its row that cannot be right.
    const QList<Implausibility> implausible = implausibleFigures(report);
    // The findings come one per figure, so the distinct levels are collected first, in order of
    // appearance, and each then gathers its figures. Two findings for L3, read and copy, become
    // one line that names both.
    QStringList levels;
    for (const Implausibility &each : implausible)
        if (!levels.contains(each.level))
            levels << each.level;
    for (const QString &level : levels) {
        QList<ReportFigure> figures;
        for (const Implausibility &each : implausible)
            if (each.level == level)
                figures << each.figure;
        lines << warned(levelName(level) + u": "_s + implausibleReason(figures, report.threads));
    }
    m_ui->LabelQuality->setText(lines.join(u'\n'));
    // The label is hidden when there is nothing to say, so that it takes no empty line in the
    // layout.
    m_ui->LabelQuality->setVisible(!lines.isEmpty());
}

void MemoryReportWindow::showMachine(const MemoryReport &report)
{
    // A report without a date text is the empty one from the start of the window, a new run or a
    // deletion. The other labels are cleared here, since the way out skips all that would
    // overwrite them.
    if (report.dateText.isEmpty()) {
        m_ui->LabelMachine->setText(TranslateText(u"No report yet."_s));
        m_ui->LabelSetup->clear();
        m_ui->LabelHeadline->clear();
        m_ui->LabelLegend->clear();
        return;
    }
    const QLocale locale;
    const MachineInfo &m = report.machine;
    const QJsonObject &document = report.document;
    QStringList lines, setup;
    lines << TranslateText(u"Date:"_s) + u' ' + locale.toString(report.date, QLocale::ShortFormat);
    lines << TranslateText(u"CPU:"_s) + u' ' + m.cpuModel;
    lines << TranslateText(u"Cores and threads:"_s) + u' ' + QString::number(m.cores) + u" / "_s +
                 QString::number(m.threads);
    lines << TranslateText(u"Memory:"_s) + u' ' + FormatByteSize(report.machine.memoryBytes);
    lines << TranslateText(u"Kernel:"_s) + u' ' + m.kernel;
    // Without a known thread count the line is left out. With one it reads "1 thread" alone,
    // because the run over all threads would be the same run.
    if (report.threads > 0)
        setup << TranslateText(u"Measured with:"_s) + u' ' +
                     (report.threads == 1 ? threadsText(1)
                                          : filled(TranslateText(u"1 thread and all %s threads"_s),
                                                   {QString::number(report.threads)}));
    setup << TranslateText(u"Caches as reported:"_s) + u' ' + cacheText(report.reported);
    setup << TranslateText(u"Caches as found:"_s) + u' ' + cacheText(report.found);
    QStringList how;
    if (!report.simd.isEmpty())
        how << filled(TranslateText(u"SIMD: %s"_s), {report.simd});
    // A missing key gives a value that is not a bool, so the line says nothing about huge pages
    // for a report that does not tell. Testing toBool alone would claim "without huge pages".
    if (document.value(u"huge_pages"_s).isBool())
        how << (document.value(u"huge_pages"_s).toBool() ? TranslateText(u"on huge pages"_s)
                                                         : TranslateText(u"without huge pages"_s));
    if (!how.isEmpty())
        setup << TranslateText(u"Measured:"_s) + u' ' + how.join(u", "_s);
    QStringList buffers;
    const double buffer = document.value(u"buffer_per_worker_bytes"_s).toDouble();
    if (buffer > 0 && std::isfinite(buffer))
        buffers << filled(TranslateText(u"%s per thread"_s), {shortByteSize(buffer)});
    if (report.memoryFootprintBytes > 0)
        buffers << filled(TranslateText(u"memory footprint %s in all"_s),
                          {shortByteSize(double(report.memoryFootprintBytes))});
    if (!buffers.isEmpty())
        setup << TranslateText(u"Buffers:"_s) + u' ' + buffers.join(u", "_s);
    QString headline;
    if (report.memoryPerformance) {
        headline = TranslateText(u"Memory performance:"_s) + u' ' + bandwidthText(report.memoryPerformance) +
                   u" MB/s"_s;
        const std::optional<double> spread = spreadsOf(report).memoryPerformance;
        // Here the spread is shown in full even past the bound, with the mark behind it, because a
        // label has no tool tip set that could carry the number as a table cell's does.
        if (spread)
            headline += u' ' + spreadText(*spread, locale) +
                        (pastBound(spread) ? u' ' + QString::fromUtf16(Warning) : QString());
        if (!report.memoryPerformanceRule.isEmpty())
            headline += u" ("_s + ruleText(report.memoryPerformanceRule) + u')';
    }
    // Schema 2: STREAM's four kernels, by its own names, each with its spread.
    if (report.stream) {
        const StreamFigures &stream = *report.stream;
        const ReportSpreads spreads = spreadsOf(report);
        QStringList kernels;
        // The lower-case names serve twice: as keys to the spreads of the STREAM figures and, with
        // the first letter raised, as the shown name, so "triad" reads "Triad". They must match
        // the keys that spreadsOf fills in.
        const std::pair<const char16_t *, const StreamFigures::Kernel *> named[] = {
            {u"copy", &stream.copy},
            {u"scale", &stream.scale},
            {u"add", &stream.add},
            {u"triad", &stream.triad}};
        for (const auto &[key, kernel] : named) {
            // A kernel without a rate is passed over, and if none has one, the whole STREAM line
            // is dropped further down.
            if (!kernel->rate)
                continue;
            const QString name = QString::fromUtf16(key);
            QString text = name.left(1).toUpper() + name.mid(1) + u' ' + bandwidthText(kernel->rate);
            const std::optional<double> spread = spreads.stream.contains(name)
                                                     ? std::optional<double>(spreads.stream.value(name))
                                                     : std::nullopt;
            // The same form as in figureCell: past the bound the mark stands in place of the
            // number, otherwise the spread follows in its compact form.
            if (pastBound(spread))
                text += u' ' + QString::fromUtf16(Warning);
            else if (spread)
                text += u" ±"_s + QString(spreadText(*spread, locale)).remove(0, 2);
            kernels << text;
        }
        if (!kernels.isEmpty()) {
            QString line =
                filled(TranslateText(u"STREAM with %s threads, MB/s:"_s), {QString::number(stream.threads)}) +
                u' ' + kernels.join(u", "_s);
            if (!stream.validates)
                line += u" — "_s + warned(TranslateText(u"its results did not validate"_s));
            // The STREAM line goes below the headline figure, or takes the first line when the
            // report has no such figure.
            headline += (headline.isEmpty() ? QString() : u"\n"_s) + line;
        }
    }
    m_ui->LabelSetup->setText(setup.join(u'\n'));
    m_ui->LabelHeadline->setText(headline);
    m_ui->LabelMachine->setText(lines.join(u'\n'));

    // What the marks and units mean, said once, where they are.
    QStringList legend{
        filled(TranslateText(u"± is the spread of a figure's repetitions (10th to 90th percentile, in "
                             u"percent of the figure); %s marks a figure that spread by more than the "
                             u"%s bound: it is not to be trusted."_s),
               {QString::fromUtf16(Warning), QString::number(SpreadBoundPercent) + u" %"_s}),
        TranslateText(u"MB means MiB here: 1 MB/s is 1,048,576 bytes a second. Sizes are per thread."_s)};
    // The explanation appears just when the caches found have a size "in part", since the term
    // would otherwise be explained without being used there.
    if (report.found.l3InPart > 0)
        legend << TranslateText(
            u"\"In part\": the size past the L3 found that the cache still held most of; a later "
            u"run may find it served."_s);
    m_ui->LabelLegend->setText(legend.join(u' '));
}

// Adds one level as up to two rows, first one thread and then all. Both showLevels and the live
// addLevel use it; the live one passes no implausible figures, so its rows can change once the
// report is complete.
void MemoryReportWindow::appendLevelRows(const ReportLevel &level, int threads, const ReportSpreads &spreads,
                                         const QList<Implausibility> &implausible)
{
    QTableWidget *table = m_ui->TableLevels;
    const QPalette palette = table->palette();
    for (const bool all : {false, true}) {
        // A report of one thread has one row per level.
        if (all && threads == 1)
            break;
        // Figures and spreads must come from the same side, one thread or all. A level without
        // spreads gives a default FigureSpreads here.
        const ReportFigures &f = all ? level.allThreads : level.oneThread;
        const FigureSpreads s = (all ? spreads.allThreads : spreads.oneThread).value(level.level);
        // Memory with one thread measures the whole footprint (schema 2): its own size.
        const qint64 size =
            !all && level.oneThreadSizeBytes > 0 ? level.oneThreadSizeBytes : level.sizePerThreadBytes;
        // The order is that of the headers in showLevels: level, size, threads, then the figures
        // in the order of ShownFigures. The offset 3 used below counts the first three. A thread
        // count that is not known shows as "all".
        QList<QTableWidgetItem *> items{
            cell(levelName(level.level), false), cell(size > 0 ? shortByteSize(double(size)) : QString()),
            cell(all ? (threads > 0 ? QString::number(threads) : TranslateText(u"all"_s)) : u"1"_s)};
        for (const ReportFigure figure : ShownFigures)
            items << figureCell(figure, figureOf(f, figure), spreadOf(s, figure), palette);
        // The findings are matched against the row of all threads alone; the row with one thread
        // keeps its normal look even when its level is named.
        if (all) {
            QList<ReportFigure> figures;
            for (const Implausibility &each : implausible)
                if (each.level == level.level) {
                    figures << each.figure;
                    // The column is 3 plus the figure's place in ShownFigures, so the first shown
                    // figure is in column 3. The figure has to be in that list, or the index would
                    // lie behind the row's last item. The new text drops the "±" part in favour of
                    // the mark.
                    items[3 + int(std::find(std::begin(ShownFigures), std::end(ShownFigures), each.figure) -
                                  std::begin(ShownFigures))]
                        ->setText(figureText(each.figure, each.allThreads) + u' ' +
                                  QString::fromUtf16(Warning));
                }
            // One implausible figure marks the whole row, and the reason replaces the tool tips
            // with the spreads, so that it is found wherever the pointer rests.
            if (!figures.isEmpty()) {
                const QString reason = implausibleReason(figures, threads);
                items[0]->setText(warned(items[0]->text()));
                for (QTableWidgetItem *item : items) {
                    item->setToolTip(reason);
                    markPastBound(item, palette);
                }
                // The text is read back after the mark was put in front of the level's name, and
                // the reason follows it, so a screen reader hears it on the first cell of the row.
                items[0]->setData(Qt::AccessibleTextRole, items[0]->text() + u", "_s + reason);
            }
        }
        appendRow(table, items);
    }
    // Done after each level because live rows arrive one at a time and a new one may be wider than
    // the column.
    table->resizeColumnsToContents();
}

void MemoryReportWindow::showLevels(const MemoryReport &report)
{
    QStringList headers{TranslateText(u"Level"_s), twoLines(TranslateText(u"Size per thread"_s)),
                        TranslateText(u"Threads"_s)};
    for (const ReportFigure figure : ShownFigures)
        headers << twoLines(figureName(figure));
    startTable(m_ui->TableLevels, headers);
    // Spreads and findings are worked out once for the whole report and handed to each level,
    // instead of again for each row.
    const ReportSpreads spreads = spreadsOf(report);
    const QList<Implausibility> implausible = implausibleFigures(report);
    for (const ReportLevel &level : report.levels)
        appendLevelRows(level, report.threads, spreads, implausible);
    // A report without levels never gets to appendLevelRows, and the columns must still fit their
    // headers.
    m_ui->TableLevels->resizeColumnsToContents();
}

void MemoryReportWindow::appendScalingRow(const ScalingRow &row, const ReportSpreads &spreads)
{
    // Looked up by the number of threads, with the read's spread first and the copy's second. A
    // count without an entry gives a default pair, which is the normal case while a report is
    // still running.
    const auto s = spreads.scaling.value(row.threads);
    appendRow(m_ui->TableScaling,
              {cell(QString::number(row.threads)),
               figureCell(ReportFigure::Read, row.read, s.first, m_ui->TableScaling->palette()),
               figureCell(ReportFigure::CopyNt, row.copyNt, s.second, m_ui->TableScaling->palette())});
}

void MemoryReportWindow::showScaling(const MemoryReport &report)
{
    // These three columns match the cells in appendScalingRow, so a column has to be added in
    // both.
    startTable(m_ui->TableScaling, {TranslateText(u"Threads"_s), TranslateText(u"Read MB/s"_s),
                                    TranslateText(u"Non-temporal copy MB/s"_s)});
    const ReportSpreads spreads = spreadsOf(report);
    for (const ScalingRow &row : report.scaling)
        appendScalingRow(row, spreads);
    m_ui->TableScaling->resizeColumnsToContents();
}

namespace {

// The two curves of a report, with each point's spread.
std::pair<ReportChart::Series, ReportChart::Series> curvesOf(const MemoryReport &report, const QString &name)
{
    const ReportSpreads spreads = spreadsOf(report);
    // Points and spreads are parallel lists, matched by position. That is why each is appended
    // together with the other, and a point that lacks a figure is left out of both.
    ReportChart::Series bandwidth{name, {}, {}}, latency{name, {}, {}};
    for (const SweepPoint &point : report.sweep) {
        // The spread is found by the exact size in bytes; a size without an entry gives a default
        // pair, and its place in the list is still filled.
        const auto s = spreads.sweep.value(point.sizeBytes);
        if (point.read) {
            bandwidth.points << QPointF(double(point.sizeBytes), *point.read);
            bandwidth.spreads << s.first;
        }
        if (point.latency) {
            latency.points << QPointF(double(point.sizeBytes), *point.latency);
            latency.spreads << s.second;
        }
    }
    return {bandwidth, latency};
}

// Schema 2: one thread's latency while the others read memory, from idle (at zero) to all they can.
ReportChart::Series loadedOf(const MemoryReport &report, const QString &name)
{
    // The horizontal place is what the other threads read. Idle is set to 0 whatever the report
    // gives, and a missing rate counts as 0 too; a point without a latency is not drawn.
    ReportChart::Series loaded{name, {}, {}};
    for (const LoadedPoint &point : report.loadedLatency)
        if (point.latency)
            loaded.points << QPointF(point.othersIdle ? 0 : point.othersRead.value_or(0), *point.latency);
    return loaded;
}

// Each level ends where the cache serving this process ends: the size found, or the size reported
// where none was found.
QList<ReportChart::Mark> cacheMarks(const MemoryReport &report)
{
    QList<ReportChart::Mark> marks;
    // A cache with neither size gets no line at all. With an L3 found at 16 MiB and reported as 32
    // MiB the line stands at 16; with nothing found it stands at 32.
    const auto mark = [&](const QString &name, qint64 found, qint64 reported) {
        const qint64 bytes = found > 0 ? found : reported;
        if (bytes > 0)
            marks << ReportChart::Mark{name, double(bytes)};
    };
    mark(u"L1"_s, report.found.l1d, report.reported.l1d);
    mark(u"L2"_s, report.found.l2, report.reported.l2);
    mark(u"L3"_s, report.found.l3, report.reported.l3);
    return marks;
}

} // namespace

void MemoryReportWindow::showCharts(const MemoryReport &report)
{
    // The note belongs to an overlay of too many runs. It is hidden here, and historyChoiceChanged
    // shows it again afterwards if it still applies.
    m_ui->LabelChartsNote->hide();
    const auto [bandwidth, latency] = curvesOf(report, QString());
    for (ReportChart *chart : {m_ui->ChartBandwidth, m_ui->ChartLatency})
        chart->setMarks(cacheMarks(report));
    // The series has an empty name because a single run needs none to tell it from others;
    // showOverlay passes the runs' names.
    m_ui->ChartBandwidth->setSeries({bandwidth});
    m_ui->ChartLatency->setSeries({latency});
    m_ui->ChartLoaded->setSeries({loadedOf(report, QString())});
    // A report from before the curve was measured, or of one thread, has none: it says so. A report
    // still running has no rows yet, and its chart stays an empty grid until it ends.
    m_ui->ChartLoaded->setEmptyText(report.levels.isEmpty() ? QString() : notMeasuredText());
}

// Draws the chosen runs over each other in place of the single curves that showReport has just
// set, so it has to run after it.
void MemoryReportWindow::showOverlay()
{
    QList<ReportChart::Series> bandwidth, latency, loaded;
    // m_overlaid and m_overlaidNames are filled in step by historyChoiceChanged, and one index
    // serves both.
    for (qsizetype i = 0; i < m_overlaid.size(); ++i) {
        const auto [b, l] = curvesOf(m_overlaid[i], m_overlaidNames[i]);
        bandwidth << b;
        latency << l;
        loaded << loadedOf(m_overlaid[i], m_overlaidNames[i]);
    }
    // The cache marks of the newest run: the charts show one set of lines.
    for (ReportChart *chart : {m_ui->ChartBandwidth, m_ui->ChartLatency})
        chart->setMarks(m_overlaid.isEmpty() ? QList<ReportChart::Mark>() : cacheMarks(m_overlaid.last()));
    m_ui->ChartBandwidth->setSeries(bandwidth);
    m_ui->ChartLatency->setSeries(latency);
    m_ui->ChartLoaded->setSeries(loaded);
    m_ui->ChartLoaded->setEmptyText(m_overlaid.isEmpty() ? QString() : notMeasuredText());
}

namespace {

// What reading the history file gave: the runs and notes, or why the file could not be read.
HistoryLoad readHistoryFile(const QString &path)
{
    // Runs on the worker thread, where an exception must not escape. The failure becomes a note,
    // which then appears below the history list as skipped lines do, beside an empty list of runs.
    try {
        return loadHistory(path);
    } catch (const std::exception &error) {
        HistoryLoad failed;
        failed.notes << QString::fromUtf8(error.what());
        return failed;
    }
}

// Carries results from the worker thread to the window. The thread writes it before it finishes
// and the window reads it after that, so no lock is needed; the shared pointer keeps it alive for
// whichever side ends last.
struct HistoryJob
{
    QString failure; // what the change reported
    HistoryLoad load;
};

} // namespace

// Runs `change`, if there is one, and then reads the history again, both on a new thread.
// `changed` gets the change's failure text, empty on success, on the window's thread before the
// list is filled.
void MemoryReportWindow::updateHistory(std::function<QString()> change,
                                       std::function<void(const QString &)> changed)
{
    // A long history takes a while to read, and a change may wait for another instance's: the
    // window stays usable, and the list fills when the file has been read. The thread is never
    // waited for; it frees itself when done, whether or not the window is still there to show what
    // it read.
    auto job = std::make_shared<HistoryJob>();
    QThread *thread = QThread::create([job, change = std::move(change), path = m_historyPath] {
        // The change goes before the reading, so what is loaded already contains it. An empty
        // function means a reading without a change.
        if (change)
            job->failure = change();
        job->load = readHistoryFile(path);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Another job is still under way, so the order in which the two reach the file is not known,
    // and neither result can be taken as the final one.
    if (m_historyJobs > 0)
        m_historyOverlapped = true;
    ++m_historyJobs;
    // With the window as context the handler runs on the window's thread, and Qt drops the
    // connection when the window is destroyed, so `this` is never used after its end.
    connect(thread, &QThread::finished, this, [this, job, changed = std::move(changed)] {
        --m_historyJobs;
        // The outcome of a change is reported for each job, even when its reading is then thrown
        // away because others overlapped it.
        if (changed)
            changed(job->failure);
        // Not the last job: the list waits. If two overlap, the first to end leaves a count of 1
        // and returns here; the second brings it to 0, finds the flag set and starts a third
        // reading, whose result is shown.
        if (m_historyJobs > 0)
            return;
        // Readings that overlapped may each have read before another's change: one more reading,
        // after all of them, shows the file as it is.
        if (std::exchange(m_historyOverlapped, false)) {
            updateHistory();
            return;
        }
        showHistory(job->load);
        // The idle text names the length of the last run, which may have become known just now. It
        // must not overwrite the status of a run in progress, a shown report or the main window's
        // benchmark.
        if (!m_runner->isRunning() && !m_shown && !m_ownWork)
            showIdleStatus();
        // Emitted once the list is filled, so a receiver finds the runs in place. Jobs that
        // overlap lead to one signal, from the last reading.
        emit historyRead();
    });
    thread->start();
}

void MemoryReportWindow::showHistory(const HistoryLoad &load)
{
    // From here until the list is filled again, the indexes stored in its items may point to other
    // runs or past the end, so fillHistoryList follows in the same call.
    m_history = load.runs;
    m_historyNotes = load.notes;
    fillHistoryList();
}

void MemoryReportWindow::fillHistoryList()
{
    // Clearing the list may change the selection, and historyChoiceChanged would then look up
    // items in run lists that have already changed.
    const QSignalBlocker blocker(m_ui->ListHistory);
    m_ui->ListHistory->clear();
    // Every run listed, this machine's and the opened ones, gets a name of its own.
    QList<QDateTime> dates;
    // The history's dates go first and the opened runs' after them. The names come back in that
    // order, so an opened run's name is at its own index plus the size of the history.
    for (const HistoryRun &run : m_history)
        dates << run.report.date;
    for (const OpenedRun &run : m_opened)
        dates << run.run.report.date;
    const QStringList names = uniqueRunNames(dates, QLocale());
    const auto add = [&](const MemoryReport &report, int index, bool opened, const QString &name,
                         const QString &origin) {
        QString text = name;
        if (!origin.isEmpty())
            text += u"  ["_s + origin + u']';
        if (report.memoryPerformance)
            text += u"  \u2014  "_s + bandwidthText(report.memoryPerformance) + u" MB/s"_s;
        QString said = text;
        if (report.disturbed) {
            text += u"  "_s + warned(TranslateText(u"disturbed"_s));
            said += u", "_s + disturbedText(report);
        }
        // Constructed with the list as parent, the item is added at the end and owned by the list.
        auto *item = new QListWidgetItem(text, m_ui->ListHistory);
        // Three roles tie an item to its run: the index, which of the two lists it counts in, and
        // the name for charts and summaries. reportOf reads the first two; they hold until one of
        // the lists changes.
        item->setData(Qt::UserRole, index);
        item->setData(Qt::UserRole + 1, opened);
        item->setData(Qt::UserRole + 2, name + (origin.isEmpty() ? QString() : u" ["_s + origin + u']'));
        // The spoken text gives the disturbance with its reason in words, where the visible one
        // has the mark and a single word.
        item->setData(Qt::AccessibleTextRole, said);
        QStringList tip{report.machine.cpuModel};
        if (!origin.isEmpty())
            tip << filled(TranslateText(u"Opened from %s"_s), {origin});
        if (report.disturbed)
            tip << disturbedText(report);
        item->setToolTip(tip.join(u'\n'));
    };
    // This machine's runs, newest first, then the opened ones in the order they were opened.
    for (qsizetype i = m_history.size() - 1; i >= 0; --i)
        add(m_history[i].report, int(i), false, names[i], QString());
    // The opened runs must come last and in order: openReportFiles takes the final rows of the
    // list for those it has just added.
    for (qsizetype i = 0; i < m_opened.size(); ++i)
        add(m_opened[i].run.report, int(i), true, names[m_history.size() + i], m_opened[i].origin);

    // Notes from the history file and from opened files share the label, and five at most are
    // shown, so a badly damaged file cannot fill the window.
    const QStringList notes = m_historyNotes + m_openNotes;
    m_ui->LabelHistoryNotes->setVisible(!notes.isEmpty());
    m_ui->LabelHistoryNotes->setText(TranslateText(u"Some history lines were skipped:"_s) + u'\n' +
                                     notes.mid(0, 5).join(u'\n'));
    // The refill has dropped the selection, so a comparison still on view would belong to runs
    // that are no longer chosen.
    clearComparison();
}

const MemoryReport &MemoryReportWindow::reportOf(const QListWidgetItem *item) const
{
    // The reference points into m_history or m_opened and lasts until that list changes. Whoever
    // needs the report for longer copies it, as historyChoiceChanged does for m_shown and
    // m_overlaid.
    const int index = item->data(Qt::UserRole).toInt();
    return item->data(Qt::UserRole + 1).toBool() ? m_opened[index].run.report : m_history[index].report;
}

void MemoryReportWindow::clearComparison()
{
    m_ui->TableCompare->clear();
    // clear() leaves the empty grid standing, so the rows and columns are removed as well.
    m_ui->TableCompare->setRowCount(0);
    m_ui->TableCompare->setColumnCount(0);
    m_ui->LabelSummary->clear();
    m_ui->LabelSummary->hide();
}

void MemoryReportWindow::historyChoiceChanged()
{
    // The chosen runs, oldest first: a comparison reads from the earlier run to the later.
    QList<const QListWidgetItem *> chosen;
    for (const QListWidgetItem *item : m_ui->ListHistory->selectedItems())
        chosen << item;
    // Stable, so that runs with the same date keep the order in which the list gave them.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [this](const QListWidgetItem *a, const QListWidgetItem *b) {
                         return reportOf(a).date < reportOf(b).date;
                     });
    m_ui->ButtonDelete->setEnabled(!chosen.isEmpty() && !m_runner->isRunning());
    // While a report is being measured the tables and charts show its live pieces, and a choice in
    // the list must not draw over them.
    if (m_runner->isRunning())
        return;
    clearComparison();
    m_overlaid.clear();
    m_overlaidNames.clear();
    if (chosen.isEmpty())
        return;
    // The newest chosen run is the report the window shows, and the one it exports.
    const QListWidgetItem *newest = chosen.last();
    // A copy, so that it outlasts a refill of the history. A later reading replaces m_history
    // while the shown report stays exportable.
    m_shown = reportOf(newest);
    m_shownName = newest->data(Qt::UserRole + 2).toString();
    showReport(*m_shown);
    showRunStatus(*m_shown, m_shownName, false);
    // Called for its effect on the buttons, as m_shown now allows exports. It also moves the focus
    // to Run, so the next line gives it back to the list, where the arrow keys go on working.
    setRunning(false);
    m_ui->ListHistory->setFocus();
    // With one run the overlay stays empty, and paintCharts then takes its caption from m_shown.
    if (chosen.size() == 1)
        return;
    // The list is sorted by date, so the oldest of the chosen runs are the ones overlaid when
    // there are more than the charts can hold.
    for (const QListWidgetItem *item : chosen.mid(0, ReportChart::MaxSeries)) {
        m_overlaid << reportOf(item);
        m_overlaidNames << item->data(Qt::UserRole + 2).toString();
    }
    showOverlay();
    if (chosen.size() > ReportChart::MaxSeries) {
        m_ui->LabelChartsNote->setText(
            filled(TranslateText(u"The charts show the first %s of the chosen runs."_s),
                   {QString::number(ReportChart::MaxSeries)}));
        // This has to come after showReport, because showCharts hides the note.
        m_ui->LabelChartsNote->show();
    }
    // The order of `chosen` makes the earlier run the first, so changes read forward in time. Any
    // other number of runs gets a hint in place of the table.
    if (chosen.size() == 2)
        showComparison(reportOf(chosen[0]), reportOf(chosen[1]), chosen[0]->data(Qt::UserRole + 2).toString(),
                       chosen[1]->data(Qt::UserRole + 2).toString());
    else {
        m_ui->LabelSummary->setText(TranslateText(
            u"Choose two runs to compare their figures; the charts overlay up to four runs."_s));
        m_ui->LabelSummary->show();
    }
}

void MemoryReportWindow::showComparison(const MemoryReport &first, const MemoryReport &second,
                                        const QString &firstName, const QString &secondName)
{
    const QLocale locale;
    const QList<ComparisonRow> rows = compareReports(first, second);
    const QPalette palette = m_ui->TableCompare->palette();
    const QColor greyed = palette.color(QPalette::PlaceholderText);
    // A row with an empty level is the headline figure, which belongs to no level; the same test
    // recurs in the summary and in the threads column.
    const auto rowName = [](const ComparisonRow &row) {
        return row.level.isEmpty() ? TranslateText(u"Memory performance MB/s"_s)
                                   : levelName(row.level) + u", "_s + figureName(row.figure);
    };

    // The summary: the headline and memory with all threads, each change in words.
    QStringList summary{filled(TranslateText(u"From %s to %s:"_s), {firstName, secondName})};
    for (const ComparisonRow &row : rows) {
        const bool headline = row.level.isEmpty();
        // Of memory's rows the summary takes four figures, with all threads; the others, and those
        // of the caches, are left to the table.
        const bool memory = row.level == u"memory"_s && row.allThreads &&
                            (row.figure == ReportFigure::Read || row.figure == ReportFigure::Write ||
                             row.figure == ReportFigure::Copy || row.figure == ReportFigure::Latency);
        if (!headline && !memory)
            continue;
        const QString words = changeInWords(row, locale);
        if (words.isEmpty())
            continue;
        const std::optional<Change> change = changeOf(row);
        // A latency's change names its figure itself.
        const QString figure =
            headline ? TranslateText(u"Memory performance"_s)
            : row.figure == ReportFigure::Latency && std::abs(change->percent) >= 0.05
                ? levelName(row.level)
                : levelName(row.level) + u' ' + figureName(row.figure).section(u' ', 0, -2);
        // The figure's name stands without its unit, since section() cut off the last word: "Read
        // MB/s" becomes "Read". A latency that moved by less than 0.05 percent keeps its name as
        // well, while a larger move names the level alone.
        QString line = figure + u": "_s + words;
        if (change && change->withinSpread)
            line += u" ("_s + TranslateText(u"within the runs' spread"_s) + u')';
        summary << line;
    }
    // The warnings come after the changes, one for each disturbed run. Pointers are paired with
    // the names so that the reports themselves are not copied.
    for (const auto &[report, name] : {std::pair{&first, firstName}, std::pair{&second, secondName}})
        if (report->disturbed)
            summary << warned(name + u": "_s + disturbedText(*report));
    m_ui->LabelSummary->setText(summary.join(u'\n'));
    m_ui->LabelSummary->show();

    const auto header = [](const MemoryReport &report, const QString &name) {
        return report.disturbed ? name + u'\n' + warned(TranslateText(u"disturbed"_s)) : name;
    };
    startTable(m_ui->TableCompare,
               {TranslateText(u"Figure"_s), TranslateText(u"Threads"_s), header(first, firstName),
                header(second, secondName), TranslateText(u"Change"_s)});
    // Columns 2 and 3 hold the two runs. The header items are made by startTable, so their tool
    // tips can be set only after it.
    for (const auto &[column, report] : {std::pair{2, &first}, std::pair{3, &second}})
        if (report->disturbed)
            m_ui->TableCompare->horizontalHeaderItem(column)->setToolTip(disturbedText(*report));
    for (const ComparisonRow &row : rows) {
        const QString threads = row.level.isEmpty() ? QString()
                                : row.allThreads    ? TranslateText(u"all"_s)
                                                    : u"1"_s;
        auto *change = cell(changeInWords(row, locale));
        // A change no larger than the runs' own spread is greyed so that it is not read as a real
        // one. Since colour alone does not reach everyone, the tool tip and the spoken text say it
        // too.
        if (const std::optional<Change> c = changeOf(row); c && c->withinSpread) {
            change->setForeground(greyed);
            change->setToolTip(TranslateText(u"within the runs' spread"_s));
            change->setData(Qt::AccessibleTextRole,
                            change->text() + u", "_s + TranslateText(u"within the runs' spread"_s));
        }
        // The cells follow the order of the headers given to startTable. Each figure cell brings
        // its own run's spread and mark, apart from the change between the two.
        appendRow(m_ui->TableCompare,
                  {cell(rowName(row), false), cell(threads),
                   figureCell(row.figure, row.first, row.firstSpread, palette),
                   figureCell(row.figure, row.second, row.secondSpread, palette), change});
    }
    m_ui->TableCompare->resizeColumnsToContents();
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
    // A run of the history is identified by its stored line and not by its index, because the file
    // may have changed since it was read.
    QList<QByteArray> lines;
    QList<int> opened;
    for (const QListWidgetItem *item : chosen) {
        if (item->data(Qt::UserRole + 1).toBool())
            opened << item->data(Qt::UserRole).toInt();
        else
            lines << m_history[item->data(Qt::UserRole).toInt()].line;
    }
    // An opened run leaves the list only; its file is not this program's to change.
    std::sort(opened.begin(), opened.end(), std::greater<>());
    // The indexes are sorted from high to low, so that a removal does not move those still to
    // come. For 1 and 3, taking 1 out first would bring what was at 4 to place 3.
    for (const int index : opened)
        m_opened.removeAt(index);
    // The shown and overlaid reports were taken from the chosen runs, so the window goes back to
    // its empty state instead of offering a deleted run for export.
    m_shown.reset();
    m_overlaid.clear();
    showReport(MemoryReport{});
    showIdleStatus();
    // The opened runs have moved up in their list, so the items need new indexes now. Runs of the
    // history stay listed until the reading below has finished.
    fillHistoryList();
    setRunning(m_runner->isRunning());
    // A failed rewrite leaves the file whole; it is reported and the list shows the file as it is.
    updateHistory(
        [path = m_historyPath, lines] {
            // The lines are removed one after another, and the first failure ends the loop; those
            // removed before it stay removed. The reading that follows shows what is left in
            // either case.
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

void MemoryReportWindow::openReports()
{
    const QStringList paths = chooseOpenFiles(TranslateText(u"Memory reports"_s) + u" (*.json *.jsonl);;"_s +
                                              TranslateText(u"All files"_s) + u" (*)"_s);
    if (!paths.isEmpty())
        openReportFiles(paths);
}

void MemoryReportWindow::openReportFiles(const QStringList &paths)
{
    // The notes tell of the latest opening alone, while the opened runs themselves add up over
    // several.
    m_openNotes.clear();
    int added = 0;
    for (const QString &path : paths) {
        try {
            // Each file has a try block of its own, so one that cannot be read becomes a note and
            // the remaining ones are still opened.
            const HistoryLoad load = readReportFile(path);
            const QString origin = originName(path);
            for (const HistoryRun &run : load.runs) {
                // A run already listed, opened twice or from this machine's own history, is listed once.
                const auto same = [&](const HistoryRun &other) { return other.line == run.line; };
                // Two runs are the same when their stored lines are equal byte for byte; neither
                // date nor machine is compared. The check also covers runs added earlier in this
                // loop, so a file that holds a run twice adds it once.
                if (std::any_of(m_history.begin(), m_history.end(), same) ||
                    std::any_of(m_opened.begin(), m_opened.end(),
                                [&](const OpenedRun &other) { return same(other.run); }))
                    continue;
                m_opened.append({run, origin});
                ++added;
            }
            for (const QString &note : load.notes)
                m_openNotes << origin + u": "_s + note;
        } catch (const std::exception &error) {
            m_openNotes << QString::fromLocal8Bit(error.what());
        }
    }
    // The list is filled even when nothing was added, because the notes about unreadable files are
    // shown by the same call.
    fillHistoryList();
    m_ui->Tabs->setCurrentIndex(2);
    if (added > 0) {
        // The runs just opened are chosen, so that they show at once.
        m_ui->ListHistory->clearSelection();
        // The new runs are the last rows: with 10 rows and 3 added, rows 7, 8 and 9 are chosen.
        // This counts on fillHistoryList putting the opened runs at the end in the order of
        // m_opened.
        for (int row = m_ui->ListHistory->count() - added; row < m_ui->ListHistory->count(); ++row)
            m_ui->ListHistory->item(row)->setSelected(true);
    }
}

void MemoryReportWindow::saveExport(const QString &suffix, const QString &filter,
                                    const std::function<QByteArray()> &contents)
{
    if (!m_shown)
        return;
    // The question comes before the contents are made, so a cancelled dialog costs no drawing or
    // encoding.
    const QString path = chooseSaveFile(proposedReportFileName(*m_shown, suffix), filter);
    if (path.isEmpty())
        return;
    // A failed save is reported and changes nothing else.
    try {
        // The contents are produced inside the try block too, so a failure to build them is
        // reported like a failure to write the file.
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
    const QPalette palette = exportPalette();
    // Filled first because an SVG has no background of its own, and the area around the charts
    // would otherwise show whatever lies behind the picture.
    painter.fillRect(QRect(QPoint(0, 0), size), palette.color(QPalette::Base));
    // The caption: which run, on what, and whether to trust it; one line a run when curves are
    // overlaid.
    QStringList caption;
    // A run without a name, which is one just measured, is named by its date. The reason for a
    // disturbance goes into the line, since a picture has no tool tip.
    const auto describe = [](const MemoryReport &report, const QString &name) {
        QString line = (name.isEmpty() ? QLocale().toString(report.date, QLocale::ShortFormat) : name) +
                       u" \u2014 "_s + report.machine.cpuModel + u", "_s + threadsText(report.threads);
        if (report.disturbed)
            line += u" \u2014 "_s + warned(TranslateText(u"disturbed"_s)) + u": "_s + reasonText(report);
        return line;
    };
    if (!m_overlaid.isEmpty())
        for (qsizetype i = 0; i < m_overlaid.size(); ++i)
            caption << describe(m_overlaid[i], m_overlaidNames[i]);
    else if (m_shown)
        caption << describe(*m_shown, m_shownName);
    // Pen and font are changed for the caption alone; the restore below gives the charts the
    // painter as it came.
    painter.save();
    painter.setPen(palette.color(QPalette::Text));
    // Measured with the normal font before the bold one is set, since these metrics also shorten
    // the caption lines, which are drawn in the normal weight.
    const QFontMetricsF metrics(painter.font());
    const double line = metrics.height();
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRectF(8, 6, size.width() - 16, line), Qt::AlignLeft, TranslateText(u"Memory Report"_s));
    painter.setFont(QFont(bold.family(), bold.pointSize()));
    for (qsizetype i = 0; i < caption.size(); ++i)
        painter.drawText(QRectF(8, 6 + line * double(i + 1), size.width() - 16, line), Qt::AlignLeft,
                         metrics.elidedText(caption[i], Qt::ElideRight, size.width() - 16));
    painter.restore();
    const double top = 12 + line * double(caption.size() + 1);
    const double third = (size.height() - top) / 3.0;
    m_ui->ChartBandwidth->paint(painter, QRectF(0, top, size.width(), third), palette);
    m_ui->ChartLatency->paint(painter, QRectF(0, top + third, size.width(), third), palette);
    m_ui->ChartLoaded->paint(painter, QRectF(0, top + 2 * third, size.width(), third), palette);
}

void MemoryReportWindow::saveChartsPng()
{
    saveExport(u"png"_s, u"PNG (*.png)"_s, [this] {
        // Drawn at twice the size in pixels, so that it stays sharp on a high-density screen.
        const QSize size(800, 1260);
        // The image has 1600 by 2520 pixels, but with a device pixel ratio of 2 the painter still
        // works in 800 by 1260. The ratio has to be set before the painter is opened on the image.
        QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintCharts(painter, size);
        // Painting has to be finished before the image is encoded; the painter would otherwise
        // still be active on it during the save.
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
        const QSize size(800, 1260);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        // The view box equals the size, so one unit of the drawing is one pixel and paintCharts
        // needs no scaling of its own.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(TranslateText(u"Memory Report"_s));
        // The charts' descriptions in words go into the file, so that a reader who cannot see the
        // curves still gets what they show. QSvgGenerator takes title and description before
        // painting begins.
        QStringList description{m_ui->ChartBandwidth->description(), m_ui->ChartLatency->description(),
                                m_ui->ChartLoaded->description()};
        svg.setDescription(description.join(u' '));
        QPainter painter(&svg);
        paintCharts(painter, size);
        // The generator writes the document to the buffer when painting ends, so `bytes` is
        // complete only after this call.
        painter.end();
        return bytes;
    });
}
