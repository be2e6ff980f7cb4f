// SHA-256 and HMAC-SHA-256 in plain C++, so that the platform layer needs no crypto library on
// either system.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest (FIPS 180-4) of `data`.
Sha256Digest sha256(std::string_view data);

// HMAC-SHA-256 (RFC 2104) of `message` under `key`.
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

} // namespace platform
