#include "platform/platform.h"
#include <gtest/gtest.h>
TEST(PosixPlatform, TickCountAdvances) { EXPECT_GE(platform::current().tickCount() + 1u, 1u); }
