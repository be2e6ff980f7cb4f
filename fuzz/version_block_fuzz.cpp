// The version-block reader: every value found lies inside the block, texts included, whatever the
// block holds. The path comes from the input too.
#include "fuzzcheck.h"
#include "platform/versionblock.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

void checkQuery(const std::uint8_t *block, std::size_t size, std::u16string_view path)
{
    platform::VersionValue value;
    if (platform::queryVersionBlock(block, size, path, value) != platform::VersionQuery::Found)
        return;
    const auto *at = static_cast<const std::uint8_t *>(value.data);
    FUZZ_CHECK(at != nullptr);
    if (value.length == 0)
        return;
    FUZZ_CHECK(at >= block && at < block + size);
    const std::size_t bytes = value.text ? std::size_t(value.length) * 2 : value.length;
    FUZZ_CHECK(bytes <= std::size_t(block + size - at));
    if (value.text) {
        // The text ends with a zero inside the block.
        bool ended = false;
        for (const std::uint8_t *p = at; p + 2 <= block + size && !ended; p += 2)
            ended = p[0] == 0 && p[1] == 0;
        FUZZ_CHECK(ended);
    }
    // Read as text, whatever the node's type: never past the block.
    const std::u16string text = platform::versionText(block, size, value.data, value.length);
    FUZZ_CHECK(text.size() <= value.length && text.size() * 2 <= std::size_t(block + size - at));
    FUZZ_CHECK(text.find(u'\0') == std::u16string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte says how much of the end is the path; the rest is the block, in a buffer of
    // its own size so that any read past it is caught.
    std::size_t pathBytes = 0;
    if (size > 0) {
        pathBytes = std::min<std::size_t>(data[0], size - 1) & ~std::size_t(1);
        ++data;
        --size;
    }
    const std::size_t blockSize = size - pathBytes;
    const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[blockSize ? blockSize : 1]);
    std::copy(data, data + blockSize, block.get());
    std::u16string path;
    for (std::size_t i = blockSize; i + 1 < size; i += 2)
        path += char16_t(data[i] | data[i + 1] << 8);

    std::uint16_t rootLength = 0;
    if (platform::checkVersionBlockRoot(block.get(), blockSize, rootLength))
        FUZZ_CHECK(rootLength <= blockSize && rootLength >= platform::kVersionNodeHeaderSize);

    checkQuery(block.get(), blockSize, path);
    checkQuery(block.get(), blockSize, u"\\");
    checkQuery(block.get(), blockSize, u"\\VarFileInfo\\Translation");
    checkQuery(block.get(), blockSize, u"\\StringFileInfo\\040904E4\\CompanyName");
    return 0;
}
