// The update notice's link: an address from the network is handed to the browser only when it is
// an http or https address with a host, and then in one fully encoded form that names the same
// place (same scheme, host, port, path and query) and passes the same check again unchanged;
// anything else opens the maker's web site.
#include "fuzzcheck.h"
#include "update/noticelink.h"

#include <QUrl>

namespace {

bool isEncodedCharacter(QChar c)
{
    // What a fully encoded address may hold: printable ASCII without blanks, quotes or angle
    // brackets, which a command line or a desktop's opener could take apart.
    return c.unicode() > u' ' && c.unicode() < 0x7F && !QStringView(u"\"<>\\^`{|}").contains(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString address = QString::fromUtf8(fuzz::bytes(data, size));
    const bool web = isWebAddress(address);
    const QString lower = address.toLower();
    if (web) {
        FUZZ_CHECK(lower.startsWith(QStringLiteral("http://")) ||
                   lower.startsWith(QStringLiteral("https://")));
        FUZZ_CHECK(!QUrl(address).host().isEmpty());
    }

    const QString target = noticeLinkTarget(address);
    if (!web) {
        FUZZ_CHECK(target == makerWebSite());
        return 0;
    }
    for (const QChar c : target)
        FUZZ_CHECK(isEncodedCharacter(c));
    FUZZ_CHECK(target.startsWith(QStringLiteral("http://")) || target.startsWith(QStringLiteral("https://")));
    const QUrl given(address);
    const QUrl opened(target);
    FUZZ_CHECK(opened.isValid());
    FUZZ_CHECK(opened.scheme() == given.scheme());
    FUZZ_CHECK(opened.host() == given.host());
    FUZZ_CHECK(opened.port() == given.port());
    FUZZ_CHECK(opened.path(QUrl::FullyEncoded) == given.path(QUrl::FullyEncoded));
    FUZZ_CHECK(opened.query(QUrl::FullyEncoded) == given.query(QUrl::FullyEncoded));
    // The form handed on is its own target.
    FUZZ_CHECK(isWebAddress(target));
    FUZZ_CHECK(noticeLinkTarget(target) == target);
    return 0;
}
