// Whole jobs of the PAN boot-area schemes on the test device (2048-byte pages of 64: a boot
// area of 512 blocks, its top 32 the reserve): bad blocks replaced from the top of the
// boot area, a socket over its limit failed at power-up while the others are programmed.
#include <gtest/gtest.h>

#include <string>

#include "JobFileRun.h"
#include "include/ToolDoor.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::blockRange;
using toolstest::JobFileRun;
using toolstest::tomlList;

namespace {

std::vector<uint8_t> testDeviceImage(uint32_t blocks) {
    return nandprog::generatedImage(blocks, tooldoor::GeometryOf(tooldoor::TestDevice8Bit()));
}

std::string job(uint32_t id, unsigned socket, const std::vector<uint32_t>& bad) {
    return "device = \"test-8bit\"\noperations = [\"erase\", \"program\", \"verify\", \"read\"]\n[options]\n"
           "\"Bad block handling type\" = " + std::to_string(id) + "\n[socket." + std::to_string(socket) +
           "]\nbad_blocks = " + tomlList(bad) + "\n";
}

TEST(PanJob, ReplacesBadBlocksFromTheTopOfTheBootArea) {
    const std::vector<uint8_t> image = testDeviceImage(21);
    JobFileRun run(image, job(0x7F, 2, {10, 20, 509, 511}));
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->code << ": " << r.error->message;
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(r.liveBuffersAfter, 0);
    EXPECT_TRUE(run.block(2, 510) == run.imageBlock(10));
    EXPECT_TRUE(run.block(2, 508) == run.imageBlock(20));
    EXPECT_FALSE(run.block(2, 10) == run.imageBlock(10)) << "not in the bad block";
    EXPECT_FALSE(run.block(2, 20) == run.imageBlock(20)) << "not in the bad block";
    for (uint32_t b : {0u, 9u, 11u, 19u}) EXPECT_TRUE(run.block(2, b) == run.imageBlock(b)) << b;
    EXPECT_TRUE(run.block(1, 10) == run.imageBlock(10));
    EXPECT_TRUE(r.readBack == image);
}

// 33 bad blocks in the data part are more than the reserve takes: that socket is failed at
// power-up, no error 40 ends the job, the others are programmed.
TEST(PanJob, ASocketOverTheReserveIsFailedAndTheOthersProgrammed) {
    const std::vector<uint8_t> image = testDeviceImage(3);
    JobFileRun run(image, job(0x7F, 1, blockRange(100, 33)));
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->code << ": " << r.error->message;
    EXPECT_TRUE(run.logged("Too many bad blocks in SKT1 (33 bad blks)"));
    EXPECT_EQ(run.failedSockets(), (std::vector<unsigned>{1}));
    EXPECT_EQ(r.failures[0].step, "PowerUp");
    EXPECT_FALSE(run.blockWritten(1, 0));
    for (unsigned k = 2; k <= 4; ++k) {
        EXPECT_TRUE(r.sockets[k - 1].passed) << k;
        for (uint32_t b = 0; b < 3; ++b) EXPECT_TRUE(run.block(k, b) == run.imageBlock(b)) << k << " " << b;
    }
}

// Bad blocks above the boot area count against "PAN No Map style"'s reserve, not against
// the configurable scheme's allowance.
TEST(PanJob, TheConfigurableSchemeCountsOnlyBadBlocksInsideTheBootArea) {
    const std::vector<uint8_t> image = testDeviceImage(3);
    const std::vector<uint32_t> bad = blockRange(1000, 33);
    {
        JobFileRun config(image, job(0xA9, 3, bad));
        ASSERT_FALSE(config.report().error);
        EXPECT_TRUE(config.report().passed());
        EXPECT_TRUE(config.report().readBack == image);
    }
    JobFileRun noMap(image, job(0x7F, 3, bad));
    ASSERT_FALSE(noMap.report().error);
    EXPECT_TRUE(noMap.logged("Too many bad blocks in SKT3 (33 bad blks)"));
    EXPECT_EQ(noMap.failedSockets(), (std::vector<unsigned>{3}));
}

}  // namespace
