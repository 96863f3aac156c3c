// The QMP partition machinery as "Qualcomm Multiple Partition style" and its kin use it:
// the declarations of the blocks without image data, the per-socket maps, the shortage of
// good blocks in a partition and the maps and descriptor kept for the scheme's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::Blocks;
using testsupport::SchemeDriver;

namespace {

// Partition 1 = blocks 0..99 holding 90 image blocks, partition 2 = 100..199 holding 95.
const std::vector<Part> kTwoPartitions = {{0, 99, 90}, {100, 199, 95}};

struct TwoPartitions : ::testing::Test {
    SchemeDriver d{Device1024()};
    void SetUp() override { SetPartitions(d.host, 0x1A, kTwoPartitions); }
};

TEST_F(TwoPartitions, DeclareTheBlocksWithoutImageDataTopDownWithOneCommitPerPartition) {
    d.host.clearCalls();
    ASSERT_NE(d.construct(0x1A), nullptr);
    std::vector<std::string> want;
    for (int n = 15; n > 2; --n) want.push_back(kCommit);
    ClearedDown(want, 1023, 195);  // from partition 2's data end to the device end
    want.push_back(kCommit);
    ClearedDown(want, 99, 90);  // partition 1's reserve
    want.push_back(kCommit);
    want.push_back(kCommit);
    EXPECT_EQ(Declarations(d.host), want);
    EXPECT_EQ(d.host.blockAttrCommits(), 16u);
    for (uint32_t b = 0; b < 200; ++b)
        EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b), (b < 90 || (b >= 100 && b < 195)) ? 1 : 0)
            << "block " << b;
}

TEST_F(TwoPartitions, WriteEachPartitionOverItsOwnGoodBlocks) {
    d.setBadBlocks(1, {3, 5});
    ASSERT_TRUE(d.run(0x1A));
    const std::vector<std::pair<uint32_t, uint32_t>> places = {{0, 0}, {2, 2}, {3, 4}, {4, 6}, {99, 101}};
    for (auto [logical, physical] : places)
        EXPECT_EQ(Physical(d.scheme(), logical, 1), physical) << "logical " << logical;
    EXPECT_EQ(Physical(d.scheme(), 100, 1), 100u);  // partition 2 starts afresh
    const Blocks layout = d.layout(1);
    EXPECT_EQ(layout[3], 4u);
    EXPECT_EQ(layout[89], 91u);
    EXPECT_EQ(layout[90], SchemeDriver::kNowhere);  // reserve: not programmed
    EXPECT_EQ(layout[100], 100u);
    EXPECT_EQ(d.layout(0)[4], 4u);
    EXPECT_TRUE(d.badBlockWrites().empty());
    EXPECT_TRUE(d.verify().empty());
    EXPECT_TRUE(d.host.failures().empty());
}

TEST_F(TwoPartitions, RebuildTheMapsAtEveryPowerUp) {
    d.setBadBlocks(2, {3, 5});
    ASSERT_TRUE(d.run(0x1A));
    EXPECT_EQ(Physical(d.scheme(), 3, 2), 4u);
    d.setBadBlocks(2, {7, 120});
    ASSERT_FALSE(d.powerUp());
    EXPECT_EQ(Physical(d.scheme(), 3, 2), 3u);
    EXPECT_EQ(Physical(d.scheme(), 7, 2), 8u);
    EXPECT_EQ(Physical(d.scheme(), 120, 2), 121u);
}

TEST_F(TwoPartitions, BlocksOutsideEveryPartitionHaveNoBlock) {
    ASSERT_TRUE(d.run(0x1A));
    for (uint32_t l : {200u, 500u, 1023u})
        for (int s = 0; s < 4; ++s) EXPECT_EQ(Physical(d.scheme(), l, s), 0xFFFFFFFFu) << l;
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(d.scheme()->NumBlocksReadGet(), 1024u);
}

// Before the first power-up, and past the device, a logical block has no block.
TEST(QmpMaps, TranslateToNoBlockBeforeTheFirstPowerUpAndPastTheDevice) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, 0x1A, {{0, 31, 16}});
    ASSERT_NE(d.construct(0x1A), nullptr);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(Physical(d.scheme(), 0, s), 0xFFFFFFFFu);
    ASSERT_FALSE(d.powerUp());
    EXPECT_EQ(Physical(d.scheme(), 0, 0), 0u);
    for (uint32_t l : {64u, 0xFFFFFFFEu}) EXPECT_EQ(Physical(d.scheme(), l, 0), 0xFFFFFFFFu) << l;
}

// Flagged blocks that no used partition maps are written on no socket and read erased.
TEST(QmpMaps, WithEveryPartitionUnusedNothingIsWritten) {
    for (uint32_t id : {0x1A, 0x74}) {
        SCOPED_TRACE(id);
        SchemeDriver d(testsupport::SchemeGeometry(64, 64, 2, 4, 256, 8, 16));
        d.setImage(testsupport::PatternImage(16, 2, d.bytesPerPage()));
        SetPartitions(d.host, id, {});
        ASSERT_TRUE(d.run(id));
        for (int s = 0; s < 4; ++s) {
            EXPECT_TRUE(d.device(s).empty()) << "DUT " << s;
            EXPECT_EQ(d.read(s), std::vector<uint8_t>(d.host.image().size(), 0xFF));
        }
        EXPECT_TRUE(d.verify().empty());
    }
}

// Eleven bad blocks in partition 1 (reserve 10) on DUT 0, shown as socket 4: each scheme's
// line, the socket failed, the maps built all the same and the power-up going on whatever
// the host answers.
TEST(QmpShortage, EachSchemePostsItsLineFailsTheSocketAndStillMaps) {
    struct Case {
        uint32_t id;
        const char* line;
    };
    const char* skt = "Not enough blocks in partition 0 on SKT 4 \n";
    const char* dut = "Not enough blocks in partition 0 on DUT4 \n";
    const Case cases[] = {{0x1A, skt}, {0xD9, skt}, {0xDB, skt}, {0xE7, skt}, {0x69, dut}, {0x72, dut}, {0x74, dut},
                          {0x81, dut}, {0x88, dut}, {0x99, dut}, {0xBE, dut}, {0xDD, dut}};
    for (const Case& c : cases) {
        for (int answer : {1, 0}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.id << " host answers " << answer);
            SchemeDriver d(Device1024());
            SetPartitions(d.host, c.id, kTwoPartitions);
            d.setBadBlocks(0, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
            d.host.setFailAnswer([answer](const sim::SocketFailure&) { return answer; });
            d.construct(c.id);
            d.host.clearEventLog();
            EXPECT_FALSE(d.powerUp());
            const auto& log = d.host.eventLog();
            EXPECT_EQ(std::count(log.begin(), log.end(), std::string(c.line)), 1);
            ASSERT_EQ(d.host.failures().size(), 1u);
            const sim::SocketFailure f = d.host.failures()[0];
            EXPECT_EQ(f.op, 6u);
            EXPECT_EQ(f.dutMask, 0x1);
            EXPECT_EQ(f.addr, 0u);
            EXPECT_EQ(f.expected, 1u);
            EXPECT_EQ(Physical(d.scheme(), 10, 0), 21u);
            EXPECT_EQ(Physical(d.scheme(), 99, 0), 110u);  // past the partition's end
            EXPECT_EQ(Physical(d.scheme(), 150, 0), 150u);
        }
    }
}

TEST(QmpShortage, AReserveExactlyUsedUpIsEnough) {
    SchemeDriver d(Device1024());
    SetPartitions(d.host, 0x1A, kTwoPartitions);
    d.setBadBlocks(3, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    ASSERT_TRUE(d.run(0x1A));
    EXPECT_TRUE(d.host.failures().empty());
    EXPECT_EQ(d.layout(3)[89], 99u);
    EXPECT_TRUE(d.verify().empty());
}

// A later Initialize declares again but keeps the maps and the descriptor (with the mark
// options read the first time).
TEST(QmpLifetime, ASecondInitializeKeepsMapsAndDescriptor) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, 0x1A, {{0, 31, 16}});
    d.host.setOption("Special BB Mark Valid", 1);
    d.host.setOption("Bad Block Marker Offset", 3);
    ASSERT_NE(d.construct(0x1A), nullptr);
    const uint16_t* mark = d.scheme()->GetSpecialBBmark();
    const uint32_t allocs = d.host.bufAllocCalls();
    d.host.setOption("Bad Block Marker Offset", 4);
    d.host.clearCalls();
    d.scheme()->Initialize();
    EXPECT_EQ(d.host.bufAllocCalls(), allocs);
    EXPECT_EQ(d.scheme()->GetSpecialBBmark(), mark);
    EXPECT_EQ(mark[3], 1);
    EXPECT_EQ(mark[4], 0);
    EXPECT_EQ(d.host.blockAttrCommits(), 32u);
    EXPECT_FALSE(Declarations(d.host).empty());
}

}  // namespace
