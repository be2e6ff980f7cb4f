/*
 * Computes SHA-256 digests and, on top of them, keyed HMAC digests, entirely in memory. Bytes
 * passed to add() collect in a 64-byte block; each time it fills, compress() mixes it into the
 * eight state words and empties it. finish() pads the remainder, appends the message length and
 * reads the digest out of the state. It does not reset the state, so each digest needs a fresh
 * object, as the HMAC function shows with its inner and outer hash.
 */
#include "platform/sha256.h"

#include <cstddef>
#include <string>

namespace platform {

namespace {

constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Holds for n from 1 to 31; with 0 the left shift would be by 32 bits, which is undefined for a
// 32-bit value.
constexpr std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

class Sha256
{
public:
    void add(std::string_view data)
    {
        for (const char c : data) {
            m_block[m_used++] = static_cast<std::uint8_t>(c);
            // Compressing as soon as the block is full keeps m_used below 64 between calls, so
            // finish() has room for its first padding byte without a check.
            if (m_used == m_block.size())
                compress();
        }
        m_length += data.size();
    }

    Sha256Digest finish()
    {
        // Padding goes straight into m_block and not through add(), so it is never counted in the
        // message length.
        const std::uint64_t bits = m_length * 8u;
        m_block[m_used++] = 0x80;
        // The length takes the last 8 bytes, so the 0x80 marker must end by offset 56. A 55-byte
        // message just fits in one block; with 56 bytes m_used is 57, so this block is filled with
        // zeros and the length goes into a second one.
        if (m_used > 56) {
            while (m_used < 64)
                m_block[m_used++] = 0;
            compress();
        }
        while (m_used < 56)
            m_block[m_used++] = 0;
        // The length is stored with its highest byte first; "abc" gives 24 bits, hence seven zero
        // bytes and then 0x18.
        for (int i = 7; i >= 0; --i)
            m_block[m_used++] = static_cast<std::uint8_t>(bits >> (8 * i));
        compress();

        Sha256Digest digest{};
        for (std::size_t i = 0; i < 8; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                digest[4 * i + j] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
        return digest;
    }

private:
    void compress()
    {
        std::array<std::uint32_t, 64> w{};
        for (std::size_t i = 0; i < 16; ++i)
            w[i] = std::uint32_t(m_block[4 * i]) << 24 | std::uint32_t(m_block[4 * i + 1]) << 16 |
                   std::uint32_t(m_block[4 * i + 2]) << 8 | std::uint32_t(m_block[4 * i + 3]);
        // The 16 words of the block are stretched to 64, each built from earlier ones, so the loop
        // must run upwards.
        for (std::size_t i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        std::uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
        for (std::size_t i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choice + roundConstants[i] + w[i];
            const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            // The shift runs from h back to a, so that each variable is copied before it is
            // overwritten.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
        m_state[4] += e;
        m_state[5] += f;
        m_state[6] += g;
        m_state[7] += h;
        m_used = 0;
    }

    std::array<std::uint32_t, 8> m_state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_used = 0;
    std::uint64_t m_length = 0;
};

} // namespace

Sha256Digest sha256(std::string_view data)
{
    Sha256 hash;
    hash.add(data);
    return hash.finish();
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message)
{
    constexpr std::size_t blockSize = 64;
    std::string paddedKey;
    // A key longer than a block is replaced by its 32-byte digest; a key of exactly 64 bytes is
    // used as it is. Either way zeros then fill it up to 64.
    if (key.size() > blockSize) {
        const Sha256Digest hashedKey = sha256(key);
        paddedKey.assign(hashedKey.begin(), hashedKey.end());
    } else {
        paddedKey.assign(key);
    }
    paddedKey.resize(blockSize, '\0');

    std::string innerPad(blockSize, '\0'), outerPad(blockSize, '\0');
    for (std::size_t i = 0; i < blockSize; ++i) {
        innerPad[i] = static_cast<char>(paddedKey[i] ^ 0x36);
        outerPad[i] = static_cast<char>(paddedKey[i] ^ 0x5c);
    }

    Sha256 inner;
    inner.add(innerPad);
    inner.add(message);
    const Sha256Digest innerDigest = inner.finish();

    Sha256 outer;
    outer.add(outerPad);
    outer.add(std::string_view(reinterpret_cast<const char *>(innerDigest.data()), innerDigest.size()));
    return outer.finish();
}

} // namespace platform
