// The scrambled values as read back from the settings: any stored text unscrambles without harm,
// one with a character that is not a hexadecimal digit gives nothing, and every text comes back
// from being scrambled as it went in.
#include "core/scramble.h"
#include "fuzzcheck.h"

#include <algorithm>

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString stored = QString::fromLatin1(fuzz::bytes(data, size));
    const QString text = UnscrambleText(stored);
    const QString paired = stored.left(stored.size() & ~qsizetype(1));
    if (!std::all_of(paired.cbegin(), paired.cend(), isHexDigit))
        FUZZ_CHECK(text.isEmpty());
    FUZZ_CHECK(UnscrambleText(ScrambleText(text)) == text);

    // Any text, lone surrogates included, is scrambled into upper-case hexadecimal, two digits a
    // byte of its UTF-8 form, and comes back as that form reads.
    const QString any = fuzz::utf16(data, size);
    const QString scrambled = ScrambleText(any);
    FUZZ_CHECK(scrambled.size() == any.toUtf8().size() * 2);
    for (const QChar c : scrambled)
        FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
    FUZZ_CHECK(UnscrambleText(scrambled) == QString::fromUtf8(any.toUtf8()));
    FUZZ_CHECK(UnscrambleText(scrambled.toLower()) == UnscrambleText(scrambled));
    FUZZ_CHECK(Md5Hex(any).size() == 32);
    return 0;
}
