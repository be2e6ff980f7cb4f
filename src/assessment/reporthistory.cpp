#include "assessment/reporthistory.h"

#include "core/filelock.h"
#include "core/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw HistoryError((path + u": "_s + reason).toStdString());
}

// The name the history is reached by, every link on the way followed and checked.
QString trustedName(const QString &path)
{
    QString reason;
    const QString name = trustedFileName(path, &reason);
    if (name.isEmpty())
        fail(path, reason);
    return name;
}

// Opens the history at its trusted name `name` for `purpose`; false when there is none to read.
bool openHistory(QFile &file, const QString &path, const QString &name, platform::OpenFor purpose)
{
    const QFileInfo entry(name);
    if (purpose == platform::OpenFor::Reading && !entry.exists() && !entry.isSymLink())
        return false;
    QString reason;
    if (!openTrustedFile(file, name, purpose, &reason))
        fail(path, reason);
    return true;
}

// The history's lock, beside the file under its trusted name, held until the result goes.
std::unique_ptr<QLockFile> lockHistory(const QString &path, const QString &name)
{
    FileLock lock = takeFileLock(name + u".lock"_s, std::chrono::seconds(HistoryLockWaitSeconds),
                                 std::chrono::seconds(3 * HistoryLockWaitSeconds));
    if (!lock.file) {
        const QString why = lock.refusal == LockRefusal::Busy
                                ? u"another instance of the program is changing the history; nothing was "
                                  u"changed, try again in a moment. "_s
                                : u"the history's lock cannot be had, so nothing was changed. "_s;
        fail(path, why + lock.reason);
    }
    return std::move(lock.file);
}

// Writes all of `bytes` to `file`, a short write repeated with the rest, so that a full disk ends
// it with the system's own reason rather than a count that came up short.
bool writeAll(QFile &file, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

HistoryLoad historyFromBytes(const QByteArray &contents)
{
    struct Line
    {
        int number = 0;
        QByteArray text;
        std::optional<MemoryReport> report;
        QString note;
    };
    std::vector<Line> lines;
    qsizetype start = 0;
    int number = 0;
    while (start < contents.size()) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        ++number;
        QByteArray text = contents.sliced(start, end - start).trimmed();
        start = end + 1;
        if (!text.isEmpty())
            lines.push_back({number, std::move(text), std::nullopt, {}});
    }

    // Nothing may leave a reading thread: memory running out for one run skips that run.
    const auto read = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            Line &line = lines[i];
            try {
                line.report = parseMemoryReport(line.text);
            } catch (const NewerReportError &error) {
                line.note =
                    u"line %1: %2, skipped"_s.arg(line.number).arg(QString::fromStdString(error.what()));
            } catch (const ReportError &error) {
                line.note = u"line %1: damaged (%2), skipped"_s.arg(line.number)
                                .arg(QString::fromStdString(error.what()));
            } catch (const std::exception &error) {
                line.report.reset();
                line.note = u"line %1: cannot be read (%2), skipped"_s.arg(line.number)
                                .arg(QString::fromStdString(error.what()));
            }
        }
    };
    // A long history is read on every processor: each line stands alone, and a thousand runs are
    // megabytes of JSON.
    const std::size_t workers =
        lines.size() < 64 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::thread> threads;
    const std::size_t share = (lines.size() + workers - 1) / workers;
    for (std::size_t w = 1; w < workers; ++w)
        threads.emplace_back(read, std::min(w * share, lines.size()),
                             std::min((w + 1) * share, lines.size()));
    read(0, std::min(share, lines.size()));
    for (std::thread &thread : threads)
        thread.join();

    HistoryLoad load;
    for (Line &line : lines) {
        if (line.report)
            load.runs.append({std::move(*line.report), std::move(line.text)});
        else
            load.notes << line.note;
    }
    return load;
}

HistoryLoad loadHistory(const QString &path)
{
    QFile file;
    if (!openHistory(file, path, trustedName(path), platform::OpenFor::Reading))
        return {};
    // Only the file's last HistoryReadBytes are read, from the start of a line: the newest runs.
    const qint64 size = file.size();
    QString partNote;
    if (size > HistoryReadBytes) {
        file.seek(size - HistoryReadBytes);
        partNote =
            u"the oldest runs: only the last %1 MiB of the history's %2 MiB are read (line numbers count "
            u"from there)"_s.arg(HistoryReadBytes / (1024 * 1024))
                .arg(size / (1024 * 1024));
    }
    QByteArray contents = file.read(HistoryReadBytes);
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    if (!partNote.isEmpty()) {
        const qsizetype lineStart = contents.indexOf('\n');
        contents.remove(0, lineStart < 0 ? contents.size() : lineStart + 1);
    }
    HistoryLoad load = historyFromBytes(contents);
    if (!partNote.isEmpty())
        load.notes.prepend(partNote);
    return load;
}

QByteArray appendToHistory(const QString &path, const MemoryReport &report)
{
    const QByteArray line = QJsonDocument(report.document).toJson(QJsonDocument::Compact);
    const QString name = trustedName(path);
    const std::unique_ptr<QLockFile> lock = lockHistory(path, name);
    QFile file;
    // Unbuffered: a write that fails is over when write() returns, with nothing left to retry later.
    openHistory(file, path, name, platform::OpenFor::Appending);
    const qint64 before = file.size();
    // A line cut short by an earlier crash has no line break: the new line must not join it.
    QByteArray record;
    if (before > 0) {
        file.seek(before - 1);
        if (file.read(1) != "\n")
            record += '\n';
    }
    record += line + '\n';
    // The whole line in append mode: it lands after whatever is there, whole.
    if (!writeAll(file, record)) {
        const QString reason = file.errorString();
        // A full disk may have taken part of the line: the file goes back to the bytes it had.
        file.resize(before);
        fail(path, reason);
    }
    return line;
}

bool removeFromHistory(const QString &path, const QByteArray &line)
{
    const QString name = trustedName(path);
    const std::unique_ptr<QLockFile> lock = lockHistory(path, name);
    QFile source;
    if (!openHistory(source, path, name, platform::OpenFor::Reading))
        return false;
    // Read and written a piece at a time: the history may be larger than it is wise to hold. A line
    // is held only as long as it may still be the one to go; a longer one is copied as it comes.
    constexpr qint64 Piece = 1024 * 1024;
    const qsizetype longestMatch = line.size() + 4096;
    bool found = false;
    QString readError;
    const auto produce = [&](const std::function<bool(QByteArrayView)> &write) -> QString {
        QByteArray held;      // the start of the line being read
        bool copying = false; // the line being read is too long to match and is being copied
        for (;;) {
            const QByteArray piece = source.read(Piece);
            if (source.error() != QFileDevice::NoError) {
                readError = source.errorString();
                return readError;
            }
            if (piece.isEmpty())
                break;
            qsizetype start = 0;
            while (start < piece.size()) {
                const qsizetype end = piece.indexOf('\n', start);
                const QByteArrayView part =
                    QByteArrayView(piece).sliced(start, (end < 0 ? piece.size() : end) - start);
                if (found || copying) {
                    if (!write(part))
                        return u"write"_s;
                } else if (held.size() + part.size() > longestMatch) {
                    if (!write(held) || !write(part))
                        return u"write"_s;
                    held.clear();
                    copying = true;
                } else {
                    held += part;
                }
                if (end < 0)
                    break;
                // The line is whole.
                if (!found && !copying && held.trimmed() == line) {
                    found = true;
                } else if (!copying && !found) {
                    if (!write(held) || !write("\n"))
                        return u"write"_s;
                } else if (!write("\n")) {
                    return u"write"_s;
                }
                held.clear();
                copying = false;
                start = end + 1;
            }
        }
        // A last line without a line break.
        if (!held.isEmpty()) {
            if (!found && held.trimmed() == line)
                found = true;
            else if (!write(held))
                return u"write"_s;
        }
        return found ? QString() : u"no match"_s;
    };
    QString reason;
    if (saveWholeFileFrom(name, produce, &reason))
        return true;
    if (!readError.isEmpty())
        fail(path, readError);
    if (!found)
        return false;
    fail(path, reason);
}
