// The plain-text summary of a benchmark result that the export window shows and saves.
#pragma once

#include <QDateTime>
#include <QString>

// What the summary is made of, read from the main window as it stands at the moment of the export.
struct ExportFields
{
    QString appTitle;
    QString appVersion;
    QDateTime now;
    QString blockSizeText; // the block-size field's text, which may differ from the size of the run shown
    int repeatCount = 0;
    QString elapsed;   // Label6
    QString speedAvg;  // Label7
    QString speedMin;  // Label11
    QString speedMax;  // Label13
    QString bandwidth; // Label15
};

// The bandwidth label's text before any assessment; the summary and the X text leave the
// bandwidth out while the label reads exactly this.
inline constexpr char16_t NotTestedText[] = u"Not tested";
bool hasBandwidth(const QString &bandwidthLabel);

// The user's short date, a blank and the long time without the time zone, as the system writes
// them (see platform/datetimetext.h); only the date at exactly midnight.
QString exportDateTimeText(const QDateTime &when);

// The summary: every line followed by CR LF.
QString exportText(const ExportFields &fields);

// Writes `text` to `path` as UTF-8 without a byte-order mark, replacing the file whole (see
// core/savefile.h): a failed save, a full disk included, leaves an existing file as it was and no
// partial file behind. Anything but a regular file at `path` (a folder, a pipe, a socket) is
// refused and left alone, and so is a link that another user put into a shared folder. Throws
// std::runtime_error with the reason on failure.
void writeExportFile(const QString &path, const QString &text);
