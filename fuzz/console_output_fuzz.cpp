// The assessment's output decoder: however the pipe cuts the output into pieces, the text is what
// decoding the whole output at once gives. The first bytes of the input choose the cuts.
#include "assessment/assessment.h"
#include "fuzzcheck.h"

#include <QStringDecoder>
#include <algorithm>
#include <vector>

namespace {

QString decodeInPieces(const QByteArray &output, const std::vector<qsizetype> &cuts)
{
    ConsoleTextDecoder decoder;
    QString text;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        text += decoder.decode(output.constData() + from, std::size_t(cut - from));
        from = cut;
    }
    text += decoder.decode(output.constData() + from, std::size_t(output.size() - from));
    return text + decoder.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::size_t cutBytes = size > 0 ? std::min<std::size_t>(data[0] % 8, size - 1) : 0;
    QByteArray output = size > 0 ? fuzz::bytes(data + 1 + cutBytes, size - 1 - cutBytes) : QByteArray();
    // A zero byte ends its piece, so where the pipe cuts would matter: the output has none.
    output.replace('\0', 'z');

    std::vector<qsizetype> cuts;
    qsizetype at = 0;
    for (std::size_t i = 0; i < cutBytes; ++i) {
        at += data[1 + i] % 6;
        if (at > output.size())
            break;
        cuts.push_back(at);
    }
    const QString whole = decodeInPieces(output, {});
    FUZZ_CHECK(decodeInPieces(output, cuts) == whole);

    // Every piece a single byte: the hardest cut of all.
    std::vector<qsizetype> everyByte;
    for (qsizetype i = 1; i < output.size() && i < 64; ++i)
        everyByte.push_back(i);
    if (output.size() <= 64)
        FUZZ_CHECK(decodeInPieces(output, everyByte) == whole);

    // The whole output as the console shows it: line breaks as LF, characters as UTF-8 gives them,
    // a byte-order mark at the very start dropped (any other U+FEFF kept), and a character cut off
    // at the very end shown as broken (a stateless decoder ends there; one with state would hold it
    // back).
    QString console = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(output);
    FUZZ_CHECK(whole == console.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return 0;
}
