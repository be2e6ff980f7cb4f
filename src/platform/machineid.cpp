#include "platform/machineid.h"

#include "platform/sha256.h"

#include <array>
#include <cstdint>

namespace platform {

namespace {

// The key that makes the derived identifier Quorvane's own. It is not a secret: it only keeps
// Quorvane's identifier apart from those other programs derive from the same machine id. Changing
// it changes every machine's identifier.
constexpr std::array<std::uint8_t, 32> applicationKey = {
    0xe4, 0x96, 0xa1, 0xfb, 0x30, 0x39, 0x8e, 0xee, 0xce, 0xdb, 0xb5, 0xe7, 0xba, 0xa2, 0x2f, 0x25,
    0xdd, 0xf4, 0x6c, 0x44, 0x1a, 0xd6, 0x08, 0x93, 0x37, 0x4e, 0xbb, 0x60, 0xe7, 0x5b, 0x77, 0xff};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string appSpecificMachineId(std::string_view machineIdText)
{
    // machine-id(5): one line of 32 lower-case hex digits. A missing, empty or "uninitialized" id
    // means the machine has none yet.
    std::string_view id = machineIdText;
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ' || id.back() == '\t'))
        id.remove_suffix(1);
    if (id.size() != 32)
        return {};
    std::string normalised;
    for (const char c : id) {
        if (!isHexDigit(c))
            return {};
        normalised += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }

    const std::string_view key(reinterpret_cast<const char *>(applicationKey.data()), applicationKey.size());
    Sha256Digest bytes = hmacSha256(key, normalised);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x80); // version 8: application-defined
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // the RFC 4122 variant

    static constexpr char digits[] = "0123456789abcdef";
    std::string guid;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            guid += '-';
        guid += digits[bytes[i] >> 4];
        guid += digits[bytes[i] & 0x0f];
    }
    return guid;
}

} // namespace platform
