// The update service's reply: its lines joined give the reply with every line break as LF; a tag's
// value put back between its tags gives the line; the notice rule opens the notice only for a
// numeric version other than this one, with notifications on; and the download address survives
// being stored scrambled.
#include "core/scramble.h"
#include "fuzzcheck.h"
#include "update/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString reply = QString::fromUtf8(fuzz::bytes(data, size));
    const QStringList lines = splitReplyLines(reply);

    QString expected = reply;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (expected.endsWith(u'\n'))
        expected.chop(1);
    FUZZ_CHECK(lines.join(u'\n') == expected);
    FUZZ_CHECK(!reply.isEmpty() || lines.isEmpty());

    for (const QString &name : {QStringLiteral("version"), QStringLiteral("url"), QStringLiteral("result"),
                                QStringLiteral("Version")}) {
        for (const QString &line : lines) {
            const QString value = ExtractTag(line, name);
            if (value.isEmpty())
                continue;
            FUZZ_CHECK(QStringLiteral("<%1>%2</%1>").arg(name.toLower(), value) == line);
        }
    }

    const QString version = ExtractTag(lines.value(0), QStringLiteral("version"));
    const QString url = ExtractTag(lines.value(1), QStringLiteral("url"));
    const std::int32_t showUpdate = size > 0 ? std::int32_t(data[0] % 3) : 1;
    const int dayCount = size > 1 ? data[1] % 7 : 0;
    const QString today = QStringLiteral("16.12.2026");
    const QString prevDay = size > 2 && data[2] % 2 ? today : QStringLiteral("15.12.2026");
    if (noticeWanted(version, QStringLiteral("1.6"), showUpdate, prevDay, today, dayCount)) {
        FUZZ_CHECK(version != QStringLiteral("1.6") && showUpdate == 1);
        FUZZ_CHECK(isInt32Text(QString(version).remove(u'.')));
        FUZZ_CHECK(prevDay != today || dayCount <= 3);
    }

    // The address as stored: scrambled into hexadecimal and back. The reply was decoded from UTF-8,
    // so the text has no lone surrogate and survives the trip whole.
    const QString stored = ScrambleText(url);
    FUZZ_CHECK(stored.size() == url.toUtf8().size() * 2);
    FUZZ_CHECK(UnscrambleText(stored) == url);
    return 0;
}
