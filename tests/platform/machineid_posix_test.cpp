// Quorvane's identifier of a Linux machine, through a derivation of the test's own: the text it
// gives, the application id it asks for, and a machine without a machine id. That the real
// derivation agrees with systemd's own tool is tested on the native platform.
#include "platform/machineid.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct FakeDerivation
{
    int status = 0;
    platform::Id128 answer{};
    platform::Id128 askedFor{};
};
FakeDerivation fake;

int fakeAppSpecificId(const platform::Id128 &applicationId, platform::Id128 &result)
{
    fake.askedFor = applicationId;
    if (fake.status >= 0)
        result = fake.answer;
    return fake.status;
}

std::string hex(const platform::Id128 &id)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : id) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

TEST(MachineId, IsTheDerivedIdShapedLikeAGuid)
{
    fake = {};
    fake.answer = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x40, 0x71,
                   0x82, 0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9};
    EXPECT_EQ(platform::appSpecificMachineId(fakeAppSpecificId), "0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9");
    // A fixed application id: were it changed, every machine's identifier would change with it and
    // the web service would count every machine anew.
    EXPECT_EQ(hex(fake.askedFor), "bdac67fad5934330baedb3d74036cf19");
}

class NoMachineId : public testing::TestWithParam<int>
{
};

TEST_P(NoMachineId, GivesEmptyIdentifier)
{
    fake = {};
    fake.status = GetParam();
    fake.answer.fill(0x77); // whatever a failed derivation leaves behind is not used
    EXPECT_EQ(platform::appSpecificMachineId(fakeAppSpecificId), "");
}

// What libsystemd answers for a missing /etc/machine-id, an empty or all-zero one, systemd's first
// boot ("uninitialized"), and a read error.
INSTANTIATE_TEST_SUITE_P(MachineId, NoMachineId, testing::Values(-ENOENT, -ENOMEDIUM, -ENOPKG, -EIO),
                         [](const testing::TestParamInfo<int> &row) {
                             return "errno" + std::to_string(-row.param);
                         });

} // namespace
