// The reply body decoding: without a charset, or with UTF-8 named in any of the ways a header may
// name it, the body is its UTF-8 text; any other declared charset decodes without harm. The input
// is a Content-Type value, a line feed, then the body.
#include "fuzzcheck.h"
#include "web/postform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\n');
    const QByteArray contentType = split < 0 ? QByteArray() : input.left(split);
    const QByteArray body = split < 0 ? input : input.mid(split + 1);

    const QString asUtf8 = QString::fromUtf8(body);
    decodeReplyBody(body, contentType);
    FUZZ_CHECK(decodeReplyBody(body, QByteArray()) == asUtf8);
    FUZZ_CHECK(decodeReplyBody(body, "text/plain") == asUtf8);
    FUZZ_CHECK(decodeReplyBody(body, "text/plain; charset=utf-8") == asUtf8);
    FUZZ_CHECK(decodeReplyBody(body, "text/plain;Charset=\"UTF-8\" ") == asUtf8);
    // A charset no decoder knows falls back to UTF-8 too.
    FUZZ_CHECK(decodeReplyBody(body, "text/plain; charset=x-no-such-set") == asUtf8);
    FUZZ_CHECK(decodeReplyBody(body, "text/plain; charset=iso-8859-1") == QString::fromLatin1(body));
    return 0;
}
