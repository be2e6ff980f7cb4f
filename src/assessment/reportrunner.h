// Runs `memassess report --json --progress` as a child process without blocking the thread that
// owns the runner: progress and each finished piece arrive as signals while it measures, then the
// whole report or the reason it failed. Everything runs on the owner's thread's event loop.
//
// Nothing the tool writes is trusted: standard output is read up to MemoryReportMaxBytes (more ends
// the run), a progress line longer than 64 KiB is dropped, and a tool that does not end within the
// time-out is killed, with every process it started (its process group).
#pragma once

#include "assessment/memoryreport.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

class ReportRunner : public QObject
{
    Q_OBJECT

public:
    enum class Failure {
        NotStarted,  // missing, not executable
        Crashed,     // ended by a signal
        ExitCode,    // ended with a non-zero code
        TimedOut,    // killed after the time-out
        TooMuch,     // more output than a report can be
        BadReport,   // ended well but its document could not be read
        NewerReport, // ended well with a report of a newer schema
    };
    Q_ENUM(Failure)

    // `program` is the tool; `arguments` default to the report with its progress events.
    explicit ReportRunner(QString program, QObject *parent = nullptr);
    ~ReportRunner() override;

    const QString &program() const { return m_program; }
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setTimeout(int milliseconds) { m_timeout.setInterval(milliseconds); }

    // Starts a run; a run already going is cancelled first.
    void start();
    // Ends the tool's process at once; nothing more is signalled for that run.
    void cancel();
    bool isRunning() const;

signals:
    void stepReached(const ProgressEvent &step);
    void levelFinished(const ReportLevel &level);
    void scalingRowFinished(const ScalingRow &row);
    void sweepPointFinished(const SweepPoint &point);
    void finished(const MemoryReport &report);
    // `detail` is English: the tool's own message, or what was wrong with its report.
    void failed(ReportRunner::Failure failure, const QString &detail);

private:
    void readOutput();
    void readErrors();
    void handleErrorLine(const QByteArray &line);
    void processEnded(int exitCode, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void fail(Failure failure, const QString &detail);
    void stop();

    QString m_program;
    QStringList m_arguments;
    QProcess *m_process = nullptr;
    qint64 m_group = 0; // the tool's process id, which names its process group
    QTimer m_timeout;
    QByteArray m_output;
    QByteArray m_errorLine; // the error stream's line still being written
    bool m_errorLineTooLong = false;
    QStringList m_messages; // the tool's last plain-text lines on its error stream
};
