// The e-mail check against the pattern it stands for, written out by hand:
//     ^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$ over the whole text.
#include "fuzzcheck.h"
#include "web/feedbackpost.h"

#include <cstring>

namespace {

bool isAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool allOf(QStringView text, const char *extra)
{
    for (const QChar c : text) {
        if (!isAlnum(c) && !(c.unicode() < 128 && std::strchr(extra, char(c.unicode())) && c != u'\0'))
            return false;
    }
    return true;
}

// The local part cannot hold "@" and the first domain label no ".", so both splits are fixed.
bool matchesPattern(const QString &address)
{
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || !allOf(QStringView(address).left(at), "_.+-"))
        return false;
    const QStringView domain = QStringView(address).mid(at + 1);
    const qsizetype dot = domain.indexOf(u'.');
    if (dot <= 0 || !allOf(domain.left(dot), "-"))
        return false;
    const QStringView rest = domain.mid(dot + 1);
    return !rest.isEmpty() && allOf(rest, "-.") && isAlnum(rest.back());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString address = QString::fromUtf8(fuzz::bytes(data, size));
    FUZZ_CHECK(IsValidEmail(address) == matchesPattern(address));
    const QString raw = fuzz::utf16(data, size);
    FUZZ_CHECK(IsValidEmail(raw) == matchesPattern(raw));
    return 0;
}
