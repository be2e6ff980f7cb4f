// WebHost(): whatever QUORVANE_WEB_HOST holds, the host is either that value as given (trimmed)
// when it is a plain host with an optional port, or the built-in one; it never carries a user, a
// path, a query or a blank that would make the address name another place.
#include "core/webhost.h"
#include "fuzzcheck.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray value = fuzz::bytes(data, size);
    value.replace('\0', ' '); // an environment value ends at its first zero
    qputenv("QUORVANE_WEB_HOST", value);
    const QString host = WebHost();
    const QString given = QString::fromLocal8Bit(value).trimmed();
    FUZZ_CHECK(host == given || host == QStringLiteral(QUORVANE_DEFAULT_WEB_HOST));
    for (const QChar c : host)
        FUZZ_CHECK(c.unicode() > u' ' && !QStringView(u"/\\?#@").contains(c));

    // The addresses built on it name that host and nothing else.
    const QUrl url(QStringLiteral("https://") + host + QStringLiteral("/php/check2.php"));
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(url.path() == QStringLiteral("/php/check2.php") && url.userInfo().isEmpty());
    FUZZ_CHECK(url.authority().compare(host, Qt::CaseInsensitive) == 0);
    return 0;
}
