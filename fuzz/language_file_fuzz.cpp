// Language and mapping files: the lines hold no line break, and a line end added after a last line
// that has none changes nothing, so no character at the end of a file is lost or held back.
#include "core/text.h"
#include "fuzzcheck.h"
#include "i18n/translation.h"

namespace {

bool hasBreak(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line.contains(u'\r') || line.contains(u'\n'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);

    const QStringList language = languageFileLines(input);
    FUZZ_CHECK(!hasBreak(language));
    // (Without any line, a line end adds an empty one.)
    if (!language.isEmpty() && !input.endsWith('\n'))
        FUZZ_CHECK(languageFileLines(input + "\n") == language);
    // A translation is the rest of a line.
    const QString translated = TranslateFromLines(QStringLiteral("Yes"), language);
    FUZZ_CHECK(translated == QStringLiteral("Yes") || language.join(u'\n').contains(translated));

    const QStringList mapping = mappingFileLines(input);
    FUZZ_CHECK(!hasBreak(mapping));
    // The line end in the file's own encoding.
    const QByteArray lineEnd = input.startsWith("\xFF\xFE")   ? QByteArray("\n\0", 2)
                               : input.startsWith("\xFE\xFF") ? QByteArray("\0\n", 2)
                                                              : QByteArray("\n");
    if (!mapping.isEmpty() && (lineEnd.size() == 1 || size % 2 == 0) && !input.endsWith(lineEnd))
        FUZZ_CHECK(mappingFileLines(input + lineEnd) == mapping);
    const QString id = size >= 2 ? QString::number(data[0] | data[1] << 8) : QStringLiteral("1031");
    const QString name = mappedLanguageFile(mapping, id);
    FUZZ_CHECK(name == trimBlanks(name));
    FUZZ_CHECK(name.isEmpty() || mapping.join(u'\n').contains(name));
    return 0;
}
