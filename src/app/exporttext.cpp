/*
 * Turns the texts of a benchmark result into lines, with a time stamp and, when there is a figure,
 * a closing bandwidth line, and saves the finished text, reporting failure by exception.
 */
#include "app/exporttext.h"

#include "core/savefile.h"
#include "platform/datetimetext.h"

#include <QDir>
#include <QStringList>
#include <stdexcept>

// The comparison is exact, so the label has to be set from this same constant to count as
// untested.
bool hasBandwidth(const QString &bandwidthLabel)
{
    return bandwidthLabel != QString::fromUtf16(NotTestedText);
}

QString exportDateTimeText(const QDateTime &when)
{
    const QDate day = when.date();
    const QTime time = when.time();
    const platform::LocalTime local{day.year(),  day.month(),   day.day(),
                                    time.hour(), time.minute(), time.second()};
    const QString date = QString::fromStdString(platform::shortDateText(local));
    // The comparison includes milliseconds: 00:00:00.000 gives the date alone, while 00:00:00.500
    // still gets a time.
    if (time == QTime(0, 0))
        return date;
    return date + u' ' + QString::fromStdString(platform::longTimeText(local));
}

QString exportText(const ExportFields &fields)
{
    QStringList lines{
        fields.appTitle + u' ' + fields.appVersion,
        exportDateTimeText(fields.now),
        QString(),
        QStringLiteral("Block Size: ") + fields.blockSizeText + QStringLiteral(" GB"),
        QStringLiteral("Repeat: ") + QString::number(fields.repeatCount),
        QString(),
        QStringLiteral("Elapsed Time: ") + fields.elapsed,
        QStringLiteral("Speed (Avg): ") + fields.speedAvg,
        QStringLiteral("Speed (Min): ") + fields.speedMin,
        QStringLiteral("Speed (Max): ") + fields.speedMax,
    };
    if (hasBandwidth(fields.bandwidth))
        lines << QStringLiteral("Bandwidth: ") + fields.bandwidth;
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void writeExportFile(const QString &path, const QString &text)
{
    QString reason;
    // The save reports failure by its return value and fills `reason`; both become one exception
    // here, so a caller that ignores it cannot mistake a failed save for success.
    if (!saveWholeFile(path, text.toUtf8(), &reason)) {
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(QDir::toNativeSeparators(path), reason)
                                     .toStdString());
    }
}
