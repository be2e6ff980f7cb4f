/*
 * Checks the SHA-256 and HMAC-SHA-256 functions against fixed vectors, then the identifier that is
 * made from the text of a machine id. The hash tests compare lower-case hexadecimal text, so a
 * mismatch can be read in the test output. The identifier tests pass the machine id in as a string
 * and so need no file; they cover unusable text, one pinned answer, the GUID shape and which
 * differences in the text count.
 */
#include "platform/machineid.h"
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes the high half of a byte first, so 0xe3 becomes "e3" and a digest of 32 bytes gives 64
// characters, in the order the expected values are written.
std::string hex(const platform::Sha256Digest &digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

struct DigestCase
{
    // Becomes part of the test's name, so it has to be unique within the table and made of letters
    // and digits.
    const char *name;
    std::string message;
    const char *expected;
};

class Sha256Vectors : public testing::TestWithParam<DigestCase>
{
};

// The 119-byte message is the two-block counterpart of 55: with one padding byte and eight length
// bytes it comes to 128, exactly two blocks of 64. One byte more would need a third block.
TEST_P(Sha256Vectors, MatchTheStandardDigest)
{
    EXPECT_EQ(hex(platform::sha256(GetParam().message)), GetParam().expected);
}

// The published vectors, and lengths on both sides of the padding boundaries (55/56 bytes fit
// the length in one block or need a second, 64 fills a block exactly).
INSTANTIATE_TEST_SUITE_P(
    Sha256, Sha256Vectors,
    testing::Values(
        DigestCase{"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"twoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"a55", std::string(55, 'a'),
                   "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestCase{"a56", std::string(56, 'a'),
                   "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        DigestCase{"a64", std::string(64, 'a'),
                   "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        DigestCase{"a119", std::string(119, 'a'),
                   "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        DigestCase{"millionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const testing::TestParamInfo<DigestCase> &row) { return std::string(row.param.name); });

struct HmacCase
{
    const char *name;
    // A std::string because keys are bytes, not text: two of the rows use 0x0b and 0xaa repeated.
    std::string key;
    std::string message;
    const char *expected;
};

class HmacSha256Vectors : public testing::TestWithParam<HmacCase>
{
};

// The key lengths take different paths in HMAC: 20 and 4 bytes are filled up with zeros to the
// 64-byte block, while 131 bytes are first hashed down to 32.
TEST_P(HmacSha256Vectors, MatchRfc4231)
{
    EXPECT_EQ(hex(platform::hmacSha256(GetParam().key, GetParam().message)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    HmacSha256, HmacSha256Vectors,
    testing::Values(HmacCase{"shortKey", std::string(20, '\x0b'), "Hi There",
                             "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
                    HmacCase{"textKey", "Jefe", "what do ya want for nothing?",
                             "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
                    HmacCase{"keyLongerThanBlock", std::string(131, '\xaa'),
                             "Test Using Larger Than Block-Size Key - Hash Key First",
                             "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"}),
    [](const testing::TestParamInfo<HmacCase> &row) { return std::string(row.param.name); });

class NoMachineId : public testing::TestWithParam<const char *>
{
};

// Unusable text gives an empty identifier rather than a hash of it; otherwise machines without a
// proper id would share one identifier.
TEST_P(NoMachineId, GivesEmptyIdentifier)
{
    EXPECT_EQ(platform::appSpecificMachineId(GetParam()), "");
}

// Missing, uninitialised (systemd's first boot), too short, too long, not hexadecimal, split.
INSTANTIATE_TEST_SUITE_P(MachineId, NoMachineId,
                         testing::Values("", "\n", "uninitialized\n", "0123456789abcdef0123456789abcde",
                                         "0123456789abcdef0123456789abcdef0",
                                         "0123456789abcdef0123456789abcdeg",
                                         "0123456789abcdef 0123456789abcdef"),
                         [](const testing::TestParamInfo<const char *> &row) {
                             // Named by position because the inputs themselves hold characters a
                             // test name may not have, and one is empty: "case0" is the empty
                             // text, "case2" is "uninitialized".
                             return "case" + std::to_string(row.index);
                         });

TEST(MachineId, IsAKeyedHashShapedLikeAGuid)
{
    // A fixed answer: the identifier must not change between versions of the program, or the
    // web service would count every machine anew.
    EXPECT_EQ(platform::appSpecificMachineId("0123456789abcdef0123456789abcdef\n"),
              "c42d3dd7-323f-8074-844a-e8914b2aafa0");
    const std::string id = platform::appSpecificMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4");
    // Thirty-two digits and four dashes. An ASSERT, because the checks below index into the text.
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(id[i], '-') << i;
        else
            EXPECT_NE(std::string("0123456789abcdef").find(id[i]), std::string::npos) << i;
    }
    // Position 14 opens the third group and holds the UUID version, 8.
    EXPECT_EQ(id[14], '8');
    // Position 19 opens the fourth group. Its top two bits are the UUID variant, binary 10, which
    // leaves the digits 8, 9, a and b; the pinned answer above has 8 there, in "844a".
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
}

TEST(MachineId, DependsOnTheMachineIdOnly)
{
    const std::string id = platform::appSpecificMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4");
    // Upper-case digits and a CR LF at the end are the same machine id, so they must give the same
    // identifier.
    EXPECT_EQ(platform::appSpecificMachineId("3D1219C7C4C5404AAA1F6D2A48ADFDA4\r\n"), id);
    // Only the last digit differs, 5 instead of 4, which is a single bit.
    EXPECT_NE(platform::appSpecificMachineId("3d1219c7c4c5404aaa1f6d2a48adfda5"), id);
}

} // namespace
