// After the whole program: no host anywhere was destroyed with a buffer still live.
#include <gtest/gtest.h>

#include "sim/host/SimHost.h"

namespace {
class NoHostBufferLeftLive : public ::testing::Environment {
public:
    void TearDown() override { EXPECT_EQ(sim::SimHost::buffersLeftLive(), 0); }
};
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new NoHostBufferLeftLive);
}  // namespace
