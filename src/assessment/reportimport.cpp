#include "assessment/reportimport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw HistoryError((path + u": "_s + reason).toStdString());
}

} // namespace

HistoryLoad reportsFromBytes(const QByteArray &contents, const QString &path)
{
    HistoryLoad load;
    // An export is one indented document; try it whole before taking it line by line.
    if (contents.trimmed().startsWith('{')) {
        try {
            MemoryReport report = parseMemoryReport(contents);
            QByteArray line = QJsonDocument(report.document).toJson(QJsonDocument::Compact);
            load.runs.append({std::move(report), std::move(line)});
            return load;
        } catch (const NewerReportError &error) {
            fail(path, QString::fromStdString(error.what()));
        } catch (const ReportError &) {
            // Not one document: a history's lines, or damaged; the lines tell.
        }
    }
    load = historyFromBytes(contents);
    if (load.runs.isEmpty())
        fail(path, load.notes.isEmpty() ? u"no memory report in the file"_s : load.notes.first());
    return load;
}

HistoryLoad readReportFile(const QString &path)
{
    // A pipe or a device under a report's name would keep the window waiting: only a file is read.
    if (!QFileInfo(path).isFile())
        fail(path, u"not a file"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    // Read one byte past the bound, so that a file growing while it is read is still caught.
    const QByteArray contents = file.read(OpenedReportMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());
    if (contents.size() > OpenedReportMaxBytes)
        fail(path, u"larger than 64 MiB"_s);
    return reportsFromBytes(contents, path);
}

QString originName(const QString &path)
{
    const QFileInfo info(path);
    if (info.fileName() == QString::fromUtf16(HistoryFileName))
        return info.absoluteDir().dirName();
    const QString name = info.completeBaseName();
    return name.isEmpty() ? info.fileName() : name;
}
