#include "assessment/reportrunner.h"

#include "platform/processgroup.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype MaxEventLine = 64 * 1024;
constexpr qsizetype KeptMessages = 4;
// The report takes about 20 s on a small machine; a tool still running after two minutes is hung.
constexpr int DefaultTimeout = 120 * 1000;

} // namespace

ReportRunner::ReportRunner(QString program, QObject *parent)
    : QObject(parent), m_program(std::move(program)), m_arguments{u"report"_s, u"--json"_s, u"--progress"_s}
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(DefaultTimeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] { fail(Failure::TimedOut, {}); });
}

ReportRunner::~ReportRunner()
{
    stop();
}

bool ReportRunner::isRunning() const
{
    return m_process != nullptr;
}

void ReportRunner::start()
{
    stop();
    m_output.clear();
    m_errorLine.clear();
    m_errorLineTooLong = false;
    m_messages.clear();
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments(m_arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
#ifndef Q_OS_WIN
    // The tool leads a process group of its own, so that what it starts ends with it.
    m_process->setChildProcessModifier([] { platform::leadOwnProcessGroup(); });
#endif
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ReportRunner::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &ReportRunner::readErrors);
    connect(m_process, &QProcess::started, this, [this] { m_group = m_process->processId(); });
    connect(m_process, &QProcess::finished, this, &ReportRunner::processEnded);
    connect(m_process, &QProcess::errorOccurred, this, &ReportRunner::processError);
    m_timeout.start();
    m_process->start();
}

void ReportRunner::cancel()
{
    stop();
}

void ReportRunner::stop()
{
    m_timeout.stop();
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    // Whatever the tool started (a wrapper's children) ends with it, whether the tool itself has
    // ended or is killed here.
    platform::endProcessGroup(std::exchange(m_group, 0));
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Killed at once; the object goes once the process has been reaped (or never started), so that
    // this thread never waits for it.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    process->setParent(nullptr);
    process->kill();
}

void ReportRunner::readOutput()
{
    m_output += m_process->read(MemoryReportMaxBytes + 1 - m_output.size());
    if (m_output.size() > MemoryReportMaxBytes)
        fail(Failure::TooMuch, u"more than 4 MiB on standard output"_s);
}

void ReportRunner::readErrors()
{
    // The error stream is read as it comes, whatever its size; only a bounded line is kept.
    if (m_process) {
        const QByteArray chunk = m_process->readAllStandardError();
        qsizetype start = 0;
        while (m_process && start < chunk.size()) {
            const qsizetype end = chunk.indexOf('\n', start);
            const QByteArray piece = chunk.sliced(start, (end < 0 ? chunk.size() : end) - start);
            if (m_errorLine.size() + piece.size() > MaxEventLine) {
                m_errorLine.clear();
                m_errorLineTooLong = true;
            } else if (!m_errorLineTooLong) {
                m_errorLine += piece;
            }
            if (end < 0)
                break;
            if (!m_errorLineTooLong)
                handleErrorLine(m_errorLine);
            m_errorLine.clear();
            m_errorLineTooLong = false;
            start = end + 1;
        }
    }
}

void ReportRunner::handleErrorLine(const QByteArray &line)
{
    const std::optional<ProgressEvent> event = parseProgressLine(line);
    if (!event) {
        const QString message = QString::fromUtf8(line).trimmed().left(500);
        if (!message.isEmpty() && !message.startsWith(u'{')) {
            m_messages << message;
            if (m_messages.size() > KeptMessages)
                m_messages.removeFirst();
        }
        return;
    }
    switch (event->kind) {
    case ProgressEvent::Kind::Step:
        emit stepReached(*event);
        break;
    case ProgressEvent::Kind::Level:
        emit levelFinished(event->finishedLevel);
        break;
    case ProgressEvent::Kind::Scaling:
        emit scalingRowFinished(event->scalingRow);
        break;
    case ProgressEvent::Kind::Sweep:
        emit sweepPointFinished(event->sweepPoint);
        break;
    }
}

void ReportRunner::processEnded(int exitCode, QProcess::ExitStatus status)
{
    readOutput();
    if (!m_process)
        return;
    readErrors();
    if (!m_errorLine.isEmpty() && !m_errorLineTooLong)
        handleErrorLine(m_errorLine);
    if (!m_process)
        return;
    const QString messages = m_messages.join(u'\n');
    if (status == QProcess::CrashExit)
        return fail(Failure::Crashed, messages);
    if (exitCode != 0)
        return fail(Failure::ExitCode, messages.isEmpty() ? u"exit code %1"_s.arg(exitCode) : messages);
    try {
        const MemoryReport report = parseMemoryReport(m_output);
        stop();
        emit finished(report);
    } catch (const NewerReportError &error) {
        fail(Failure::NewerReport, QString::fromStdString(error.what()));
    } catch (const ReportError &error) {
        fail(Failure::BadReport, QString::fromStdString(error.what()));
    }
}

void ReportRunner::processError(QProcess::ProcessError error)
{
    // Only a failed start is reported here; a crash also ends in processEnded.
    if (error == QProcess::FailedToStart)
        fail(Failure::NotStarted, m_process->errorString());
}

void ReportRunner::fail(Failure failure, const QString &detail)
{
    stop();
    emit failed(failure, detail);
}
