// The HTTP reply reader: a reply read whole and read in pieces gives the same state, status, type
// and body (the body once it is taken), and never a body over the limit. The input's first byte
// sets the piece size and whether the connection closes after the rest.
#include "fuzzcheck.h"
#include "web/httpreply.h"

namespace {

constexpr qsizetype Limit = 4096;

HttpReplyReader read(QByteArrayView bytes, qsizetype piece, bool closed)
{
    HttpReplyReader reader(Limit);
    for (qsizetype at = 0; at < bytes.size() && reader.state() == HttpReplyReader::State::Reading;
         at += piece)
        reader.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
    if (closed)
        reader.finish();
    return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    const qsizetype piece = 1 + (data[0] & 0x3f);
    const bool closed = data[0] & 0x80;
    const HttpReplyReader whole = read(input, std::max<qsizetype>(1, input.size()), closed);
    const HttpReplyReader pieces = read(input, piece, closed);
    FUZZ_CHECK(whole.state() == pieces.state());
    FUZZ_CHECK(whole.status() == pieces.status());
    FUZZ_CHECK(whole.body().size() <= Limit && pieces.body().size() <= Limit);
    if (whole.state() == HttpReplyReader::State::Done) {
        FUZZ_CHECK(whole.body() == pieces.body());
        FUZZ_CHECK(whole.contentType() == pieces.contentType());
    }
    return 0;
}
