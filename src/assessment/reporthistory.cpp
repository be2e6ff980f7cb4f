#include "assessment/reporthistory.h"

#include "core/savefile.h"

#include <QFile>
#include <QJsonDocument>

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

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    return contents;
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
    return historyFromBytes(readWhole(path));
}

QByteArray appendToHistory(const QString &path, const MemoryReport &report)
{
    const QByteArray line = QJsonDocument(report.document).toJson(QJsonDocument::Compact);
    QFile file(path);
    // Unbuffered: a write that fails is over when write() returns, with nothing left to retry later.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        fail(path, file.errorString());
    const qint64 before = file.size();
    // A line cut short by an earlier crash has no line break: the new line must not join it.
    QByteArray record;
    if (before > 0) {
        file.seek(before - 1);
        if (file.read(1) != "\n")
            record += '\n';
    }
    record += line + '\n';
    // One write of the whole line, in append mode: it lands after whatever is there, whole.
    if (file.write(record) != record.size()) {
        const QString reason = file.errorString();
        // A full disk may have taken part of the line: the file goes back to the bytes it had.
        file.resize(before);
        fail(path, reason);
    }
    return line;
}

bool removeFromHistory(const QString &path, const QByteArray &line)
{
    const QByteArray contents = readWhole(path);
    QList<QByteArray> lines = contents.split('\n');
    const auto match = std::find_if(lines.begin(), lines.end(),
                                    [&](const QByteArray &each) { return each.trimmed() == line; });
    if (match == lines.end())
        return false;
    lines.erase(match);
    QString reason;
    if (!saveWholeFile(path, lines.join('\n'), &reason))
        fail(path, reason);
    return true;
}
