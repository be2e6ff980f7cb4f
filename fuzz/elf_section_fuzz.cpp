// The ELF reader: whatever the file holds, a block it gives is a checked version block that lies in
// the file as it is, no larger than 64 KiB, and the buffer past it is cleared.
#include "fuzzcheck.h"
#include "platform/fileversion.h"
#include "platform/versionblock.h"

#include <QTemporaryFile>

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryFile *file = [] {
        auto *made = new QTemporaryFile;
        if (!made->open())
            std::abort();
        return made;
    }();
    file->resize(0);
    file->seek(0);
    if (file->write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file->flush())
        std::abort();
    const std::string path = file->fileName().toStdString();

    const std::uint32_t blockSize = platform::getFileVersionInfoSize(path);
    if (blockSize == 0) {
        FUZZ_CHECK(platform::lastErrorCode() != 0);
        return 0;
    }
    FUZZ_CHECK(blockSize <= 0xFFFF && blockSize <= size);

    std::vector<std::uint8_t> block(blockSize + 8, 0xAA);
    FUZZ_CHECK(platform::getFileVersionInfo(path, std::uint32_t(block.size()), block.data()));
    std::uint16_t rootLength = 0;
    FUZZ_CHECK(platform::checkVersionBlockRoot(block.data(), blockSize, rootLength));
    FUZZ_CHECK(rootLength == blockSize);
    for (std::size_t i = blockSize; i < block.size(); ++i)
        FUZZ_CHECK(block[i] == 0);
    FUZZ_CHECK(std::search(data, data + size, block.begin(), block.begin() + blockSize) != data + size);

    // A buffer one byte short is refused.
    std::vector<std::uint8_t> small(blockSize);
    FUZZ_CHECK(!platform::getFileVersionInfo(path, blockSize - 1, small.data()));
    return 0;
}
