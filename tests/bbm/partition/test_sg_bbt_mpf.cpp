// "Skip_SG_BBT_MPF": QMP partitions in any order, each written over its own good blocks, and
// the SG bad-block table in two copies on each socket's two highest good blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "platform/byteorder.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using testsupport::TestDevice8Bit;

namespace {

constexpr uint32_t kSgBbtMpf = 0xF4;
// This is room for sixteen pages of 2048 + 64 bytes, given to the host before the scheme is
// constructed.
constexpr uint32_t kWorkSpace = 16 * 2112;
constexpr uint32_t kNo = SchemeDriver::kNowhere;

// The 64 options: partitions as SetPartitions gives them, every Attribute 0.
void SetSgPartitions(sim::SimHost& host, const std::vector<Part>& parts) {
    // The scheme reads its partitions under the QMP option names, so the names of 0x1A serve here
    // too.
    SetPartitions(host, 0x1A, parts);
    // Unused partitions get their Attribute as well, since construction stops at a missing one.
    for (uint32_t n = 1; n <= 16; ++n) host.setOption(OptionName(0x1A, n, "Attribute"), 0);
}

// The array is not initialised, so the result relies on the scheme filling in an entry for all
// four sockets, unplaced blocks included.
std::vector<uint32_t> Translate(BadBlockMgr* s, uint32_t logical) {
    uint32_t phys[4];
    s->BlockNumTranslate(logical, phys);
    return {phys[0], phys[1], phys[2], phys[3]};
}

// The bytes of page `page` of table block `block` the scheme gives DUT s.
std::vector<uint8_t> TablePageOf(SchemeDriver& d, uint32_t block, uint32_t page, int s) {
    // The mode starts as the other value, so the check below shows that the scheme itself set it.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    ImagePageInfo none{};
    d.scheme()->PageDataGet(block, page, mode, data, none);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // The bytes are copied out, so the result does not depend on the scheme's buffer after the
    // next request.
    return std::vector<uint8_t>(data[s], data[s] + 2112);
}

// One partition of 1000 blocks holds 980 image blocks, which leaves a reserve of 20. Construction
// is left to the tests, so that bad blocks and options can be changed first.
class SgBbtMpf : public ::testing::Test {
protected:
    SchemeDriver d{TestDevice8Bit()};
    void SetUp() override {
        d.host.setWorkSpace(kWorkSpace);
        SetSgPartitions(d.host, {{0, 999, 980}});
    }
};

// Only the partition's image blocks and the two table blocks are flagged, in one commit.
TEST_F(SgBbtMpf, DeclaresThePartitionsDataAndTheTwoTopBlocks) {
    d.host.clearCalls();
    d.construct(kSgBbtMpf);
    std::vector<std::string> want;
    for (uint32_t b = 0; b < 2048; ++b) want.push_back(Declared(b, 0));
    for (uint32_t b = 0; b < 980; ++b) want.push_back(Declared(b, 1));
    // The tables are declared after the partition's data, with the highest block first.
    want.push_back(Declared(2047, 1));
    want.push_back(Declared(2046, 1));
    want.push_back(kCommit);
    EXPECT_EQ(Declarations(d.host), want);
    EXPECT_EQ(d.markOffset(), 48u);
}

TEST_F(SgBbtMpf, MapsThePartitionOverItsGoodBlocksAndTheTablesOnTheTopGoodBlocks) {
    d.setBadBlocks(2, {10});
    d.setBadBlocks(3, {2047});
    d.construct(kSgBbtMpf);
    // False means the power-up went on to its end; true is the answer when the host stops it.
    EXPECT_FALSE(d.powerUp());
    EXPECT_TRUE(d.host.failures().empty());
    EXPECT_EQ(Translate(d.scheme(), 10), (std::vector<uint32_t>{10, 10, 11, 10}));
    EXPECT_EQ(Translate(d.scheme(), 979), (std::vector<uint32_t>{979, 979, 980, 979}));
    // DUT 3 has lost block 2047, so its two copies move down by one to 2046 and 2045. The logical
    // numbers 2047 and 2046 stay the same for the four sockets.
    EXPECT_EQ(Translate(d.scheme(), 2047), (std::vector<uint32_t>{2047, 2047, 2047, 2046}));
    EXPECT_EQ(Translate(d.scheme(), 2046), (std::vector<uint32_t>{2046, 2046, 2046, 2045}));
    for (uint32_t l : {1000u, 1500u, 2045u}) EXPECT_EQ(Translate(d.scheme(), l), std::vector<uint32_t>(4, kNo)) << l;
    // Each copy's header counts the socket's listed bad blocks; the block page marks them.
    for (uint32_t block : {2047u, 2046u}) {
        const std::vector<uint8_t> header = TablePageOf(d, block, 0, 3);
        EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.begin() + 4), (std::vector<uint8_t>{0x42, 0x42, 0x54, 0x00}));
        EXPECT_EQ(be::getLe32(&header[8]), block == 2047 ? 0u : 1u);
        EXPECT_EQ(be::getLe32(&header[16]), 1u);
        // The block page gives each block two bits, cleared when it is bad. Block 2047 is 511 x 4
        // + 3, the top pair of byte 511, giving 0x3F. Block 10 is 2 x 4 + 2, the third pair of
        // byte 2, giving 0xCF.
        EXPECT_EQ(TablePageOf(d, block, 1, 3)[511], 0x3F);
        EXPECT_EQ(TablePageOf(d, block, 1, 2)[2], 0xCF);
    }
}

// Twenty-one bad blocks in a partition with a reserve of 20: the line and the failure, and
// the maps and tables built all the same.
TEST_F(SgBbtMpf, APartitionShortOfGoodBlocksFailsItsSocketAndTheTablesAreStillBuilt) {
    std::vector<uint32_t> bad;
    // Blocks 100 to 120 leave 979 good blocks for 980 image blocks, one too few.
    for (uint32_t b = 100; b < 121; ++b) bad.push_back(b);
    d.setBadBlocks(0, bad);
    d.construct(kSgBbtMpf);
    d.host.clearEventLog();
    EXPECT_FALSE(d.powerUp());
    const auto& log = d.host.eventLog();
    // The line counts DUTs down from 4, so socket 0 is DUT4, while the failure's mask uses bit 0
    // for it. Partitions are numbered from 0 here, though their options start at 1.
    EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT4 \n"), log.end());
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].op, 6u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x1);
    EXPECT_EQ(d.host.failures()[0].addr, 0u);
    EXPECT_EQ(d.host.failures()[0].expected, 1u);
    EXPECT_EQ(Translate(d.scheme(), 99)[0], 99u);
    EXPECT_EQ(Translate(d.scheme(), 100)[0], 121u);
    EXPECT_EQ(be::getLe32(&TablePageOf(d, 2047, 0, 0)[16]), 21u);
}

TEST_F(SgBbtMpf, EveryPartitionNeedsItsAttribute) {
    // Partition 5 is not used by this fixture, and its Attribute is still required.
    d.host.clearOption("QMP Partition 5 Attribute");
    ExpectHostError([&] { d.construct(kSgBbtMpf); }, 553, std::string("Missing parameter: QMP Partition 5 Attribute"));
}

// Refused before any block is declared.
TEST(SgBbtMpfOptions, RefusesPartitionsItCannotServe) {
    // The device has blocks 0 to 2047, so an End of 2048 is one too high. A Length of 100 from
    // 2000 also exceeds its own partition, but the device limit is what gets reported. An overlap
    // is reported against the later partition's Start.
    struct Case {
        const char* what;
        std::vector<Part> parts;
        const char* text;
    } cases[] = {
        {"End past the device", {{0, 2048, 10}}, "Partition End Address exceeds device size."},
        {"Start past the device", {{3000, 100, 0}}, "Partition Start Address is invalid value."},
        {"data past the device", {{2000, 2047, 100}}, "Partition Length is invalid value."},
        {"Length above the partition", {{0, 9, 11}}, "Unexpected setting for QMP Partition 1 Length"},
        {"overlapping partitions", {{0, 99, 10}, {50, 149, 10}}, "Unexpected setting for QMP Partition 2 Start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(TestDevice8Bit());
        d.host.setWorkSpace(kWorkSpace);
        SetSgPartitions(d.host, c.parts);
        d.host.clearCalls();
        ExpectHostError([&] { d.construct(kSgBbtMpf); }, 553, std::string(c.text));
        EXPECT_TRUE(Declarations(d.host).empty());
    }
    // Partitions in any order.
    SchemeDriver d(TestDevice8Bit());
    d.host.setWorkSpace(kWorkSpace);
    SetSgPartitions(d.host, {{100, 199, 10}, {0, 99, 10}});
    EXPECT_NO_THROW(d.construct(kSgBbtMpf));
}

// 64 blocks of 2 pages of 2048 + 64 bytes, 4 bad blocks allowed, the image over the device.
struct SmallSg : ::testing::Test {
    SchemeDriver d{SchemeGeometry(64, 64, 2, 4, 2048, 64, 8)};
    void SetUp() override { d.host.setWorkSpace(kWorkSpace); }
};

TEST_F(SmallSg, WritesTheImageAndBothCopiesOnEverySocket) {
    SetSgPartitions(d.host, {{0, 31, 20}, {40, 59, 10}});
    // Bad block 5 shifts the first partition from logical 5 on and leaves the second where it was,
    // as each partition counts its own good blocks. Bad block 63 moves the tables down to 62 and
    // 61.
    d.setBadBlocks(1, {5, 63});
    ASSERT_TRUE(d.run(kSgBbtMpf));
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::vector<uint32_t> layout = d.layout(s);
        for (uint32_t l = 0; l < 20; ++l) EXPECT_EQ(layout[l], s == 1 && l >= 5 ? l + 1 : l) << l;
        for (uint32_t l = 40; l < 50; ++l) EXPECT_EQ(layout[l], l) << l;
        for (uint32_t l : {20u, 39u, 50u, 61u}) EXPECT_EQ(layout[l], kNo) << l;
        // These are physical blocks, read from the socket's own contents, so the expected places
        // differ on DUT 1.
        const uint32_t main = s == 1 ? 62 : 63, mirror = s == 1 ? 61 : 62;
        EXPECT_EQ(be::getLe32(&d.bytes(s, main, 0)[8]), 0u);
        EXPECT_EQ(be::getLe32(&d.bytes(s, mirror, 0)[8]), 1u);
        EXPECT_EQ(be::getLe32(&d.bytes(s, main, 0)[16]), s == 1 ? 2u : 0u);
    }
    EXPECT_TRUE(d.verify().empty());
    EXPECT_TRUE(d.rewrites().empty());
    EXPECT_TRUE(d.badBlockWrites().empty());
}

// A programmed partition block that lands on one of the socket's table blocks fails that
// socket with its partition's line: nothing is written there twice; a host answer of 0 ends
// the power-up.
TEST(SgBbtMpfTables, APartitionBlockOnATableBlockFailsTheSocket) {
    for (bool endAnswer : {false, true}) {
        SCOPED_TRACE(endAnswer);
        SchemeDriver dr(SchemeGeometry(64, 64, 2, 4, 2048, 64, 8));
        dr.host.setWorkSpace(kWorkSpace);
        // 62 image blocks and two tables need all 64 blocks, so a single bad block is already too
        // many.
        SetSgPartitions(dr.host, {{0, 63, 62}});
        dr.setBadBlocks(1, {63});  // tables on 62 and 61, logical 61 on 61
        if (endAnswer) dr.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
        dr.construct(kSgBbtMpf);
        EXPECT_EQ(dr.powerUp(), endAnswer);
        const auto& log = dr.host.eventLog();
        EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT3 \n"), log.end());
        ASSERT_EQ(dr.host.failures().size(), 1u);
        EXPECT_EQ(dr.host.failures()[0].dutMask, 0x2);
        EXPECT_EQ(dr.host.failures()[0].op, 6u);
        // After an ended power-up there is nothing to program, so the checks on the device's
        // contents are for the other answer.
        if (endAnswer) continue;
        dr.program();
        EXPECT_TRUE(dr.rewrites().empty());
        // The failed socket receives nothing at all, while socket 0 still holds logical 61 just
        // below its tables.
        EXPECT_TRUE(dr.device(1).empty());
        EXPECT_EQ(dr.layout(0)[61], 61u);
    }
}

TEST_F(SmallSg, TheDestructorWritesItsLinesAndGivesEveryBufferBack) {
    SetSgPartitions(d.host, {{0, 31, 20}});
    ASSERT_TRUE(d.run(kSgBbtMpf));
    EXPECT_EQ(d.host.liveBuffers(), 5);  // four maps, the erased page
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(),
              (std::vector<std::string>{"BBMgr_SG_BBT_MPF: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

TEST_F(SmallSg, ABufferTheHostCannotGiveRaisesBeforeAnythingIsWritten) {
    SetSgPartitions(d.host, {{0, 31, 20}});
    // The five requests are the four maps, then the erased page, so the text changes at the fifth.
    for (uint32_t n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        d.host.failBufAllocAt(n);
        ExpectHostError([&] { d.construct(kSgBbtMpf); }, 553,
                        std::string(n <= 4 ? "Allocation of partition map Failed." : "Allocation of SG BBT erased page Failed."));
        // Construction has stopped partway, and destroying must still give back the buffers
        // obtained before the refusal.
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

}  // namespace
