// memassess's JSON writer: whatever bytes the system hands it for a text (a CPU's name, a kernel's),
// the document it writes parses strictly as JSON and is UTF-8 throughout, and a text that was UTF-8
// to begin with reads back unchanged.
#include "fuzzcheck.h"
#include "output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <string>

namespace {

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(bytes);
    return !strict.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The input's two halves stand for two texts of the system, one of them also a key.
    const std::string first = input.substr(0, size / 2);
    const std::string second = input.substr(size / 2);

    memassess::JsonObject machine;
    machine.addText("cpu_model", first).addText("kernel", second).addCount("cores", 4);
    memassess::JsonObject item;
    item.addText(second, first);
    memassess::JsonObject root;
    root.addText("tool", input).addObject("machine", machine).addArray("items", {item, item});
    const QByteArray document = QByteArray::fromStdString(root.document());

    FUZZ_CHECK(isUtf8(document));
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    FUZZ_CHECK(parsed.isObject());
    const QJsonObject object = parsed.object();
    const QString kept = object.value(u"machine").toObject().value(u"cpu_model").toString();
    FUZZ_CHECK(kept == QString::fromStdString(memassess::validUtf8(first)));
    if (isUtf8(QByteArray::fromStdString(first)))
        FUZZ_CHECK(kept == QString::fromStdString(first));
    FUZZ_CHECK(object.value(u"items").toArray().size() == 2);
    return 0;
}
