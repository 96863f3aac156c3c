// "Mixed style Multiple Partition" (0xCB): image blocks 0..3 in the good blocks of 0..7, the
// file system from block 8, its length and allowance, and its warning on 16-bit devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "SmpTestSupport.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kPhoenix = 0xCB;
const char* const kLength = "Phoenix FileSystem Partition Length";
const char* const kWarning =
    "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under 16bit "
    "mode.\n";
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

uint32_t Physical(BadBlockMgr* s, uint32_t logical, int dut) { return qmptest::Physical(s, logical, dut); }

std::vector<uint32_t> Blocks(uint32_t from, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(from + i);
    return out;
}

uint32_t Shortages(const std::vector<std::string>& log) {
    return static_cast<uint32_t>(std::count_if(
        log.begin(), log.end(), [](const std::string& l) { return l.rfind("Not enough blocks in partition", 0) == 0; }));
}

// On the test device (2048 blocks, 40 bad blocks allowed): the length L (default 2000)
// programs image blocks 0 .. L + 3 and no more; the file system takes as many bad blocks
// as its reserve 2040 - L leaves, at most 40. One more bad block there than allowed fails
// the socket, shown as socket 3.
TEST(PhoenixLengths, ProgramTheBootAreaAndTheFileSystemAndAllowItsReserve) {
    struct Case {
        uint32_t length;      // kAbsent: the option not given
        uint32_t programmed;  // image blocks 0 .. programmed - 1
        uint32_t allowed;     // bad blocks the file system takes
    } cases[] = {{kAbsent, 2004, 40}, {2030, 2034, 10}, {2010, 2014, 30}, {2001, 2005, 39},
                 {2040, 2044, 0},     {4, 8, 40}};
    for (const Case& c : cases) {
        for (uint32_t extra : {0u, 1u}) {
            const uint32_t bad = c.allowed + extra;
            if (bad > 40) continue;  // the common limit fails it first
            SCOPED_TRACE(testing::Message() << "length " << c.length << ", " << bad << " bad blocks");
            SchemeDriver d(testsupport::TestDevice8Bit());
            if (c.length != kAbsent) d.host.setOption(kLength, c.length);
            d.setBadBlocks(1, Blocks(100, bad));
            d.host.clearCalls();
            ASSERT_NE(d.construct(kPhoenix), nullptr);
            for (uint32_t b : {0u, c.programmed - 1, c.programmed, 2047u})
                EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b), b < c.programmed ? 1 : 0) << b;
            EXPECT_EQ(d.host.blockAttrCommits(), 1u);
            d.host.clearEventLog();
            EXPECT_FALSE(d.powerUp());
            const auto& log = d.host.eventLog();
            EXPECT_EQ(Shortages(log), extra);
            EXPECT_EQ(d.host.failures().size(), extra);
            if (extra) {
                EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Not enough blocks in partition 1 on skt 3 \n")), 1);
                EXPECT_EQ(smptest::Report(d.host.failures()[0]), std::vector<uint32_t>({6, 2, 0, 1}));
            }
            // The last programmed block lies on the device exactly when the socket passed;
            // past it the socket has no block.
            const uint32_t last = Physical(d.scheme(), c.programmed - 1, 1);
            EXPECT_EQ(last >= 2048u, extra == 1u) << last;
        }
    }
}

TEST(PhoenixLengths, ALengthPastTheDeviceIsRefusedBeforeAnyBlockIsDeclared) {
    for (uint32_t length : {2041u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        SchemeDriver d(testsupport::TestDevice8Bit());
        d.host.setOption(kLength, length);
        d.host.clearCalls();
        ExpectHostError([&] { d.construct(kPhoenix); }, 553, std::string("Unexpected setting for ") + kLength);
        EXPECT_TRUE(qmptest::Declarations(d.host).empty());
    }
}

// Logical 0..3 on the first four good blocks of 0..7, logical 4 on from the first good block
// from 8; more than four bad blocks in 0..7 fail the socket.
TEST(PhoenixMaps, PlaceTheBootAreaInBlocksZeroToSevenAndTheFileSystemAfter) {
    struct Case {
        const char* what;
        int dut;
        std::vector<uint32_t> bad;
        std::vector<std::pair<uint32_t, uint32_t>> places;
        const char* line;
    } cases[] = {
        {"block 1 bad", 0, {1}, {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 8}, {5, 9}}, nullptr},
        {"block 8 bad", 2, {8}, {{3, 3}, {4, 9}, {5, 10}}, nullptr},
        {"four bad in 0..7", 0, {1, 2, 3, 5}, {{0, 0}, {1, 4}, {2, 6}, {3, 7}, {4, 8}}, nullptr},
        {"five bad in 0..7", 0, {1, 2, 3, 5, 6}, {{1, 4}, {2, 7}, {4, 8}}, "Not enough blocks in partition 0 on skt 4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(testsupport::TestDevice8Bit());
        d.host.setOption(kLength, 4);
        d.setBadBlocks(c.dut, c.bad);
        d.construct(kPhoenix);
        d.host.clearEventLog();
        EXPECT_FALSE(d.powerUp());
        for (auto [logical, physical] : c.places) {
            EXPECT_EQ(Physical(d.scheme(), logical, c.dut), physical) << logical;
            EXPECT_EQ(Physical(d.scheme(), logical, 1), logical < 4 ? logical : logical + 4) << logical;
        }
        const auto& log = d.host.eventLog();
        EXPECT_EQ(Shortages(log), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(std::count(log.begin(), log.end(), std::string(c.line)), 1);
            continue;
        }
        d.program();
        testsupport::Blocks want;
        for (uint32_t l = 0; l < 8; ++l) want.push_back(Physical(d.scheme(), l, c.dut));
        EXPECT_EQ(d.layout(c.dut), want);
        EXPECT_TRUE(d.verify().empty());
        EXPECT_TRUE(d.rewrites().empty());
    }
}

// The warning on a 16-bit device, once per Initialize; none on an 8-bit one.
TEST(PhoenixDevices, WarnOnSixteenBitDevices) {
    for (bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen);
        SchemeDriver d(sixteen ? testsupport::ConfiguredDevice() : testsupport::TestDevice8Bit());
        d.host.setOption(kLength, 4);
        d.host.clearEventLog();
        ASSERT_NE(d.construct(kPhoenix), nullptr);
        d.scheme()->Initialize();
        const auto& log = d.host.eventLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string(kWarning)), sixteen ? 2 : 0);
        ASSERT_TRUE(d.run(kPhoenix));
        EXPECT_TRUE(d.verify().empty());
        EXPECT_EQ(d.read(0), d.host.image());
    }
}

TEST(PhoenixLifetime, WritesItsLinesAndGivesItsMapsBack) {
    SchemeDriver d(testsupport::TestDevice8Bit());
    d.host.setOption(kLength, 4);
    sim::kernel::clearDebugOutput();
    ASSERT_NE(d.construct(kPhoenix), nullptr);
    const std::vector<std::string> lines = sim::kernel::debugLines();
    for (const char* l : {"BBMgr_PhoenixSkipType: construct", "*******StdNand was built at 17:02:49*******************"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(l)), 1) << l;
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(),
              (std::vector<std::string>{"BBMgr_PhoenixSkipType: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

TEST(PhoenixLifetime, AMapTheHostCannotGiveRaisesNamingIt) {
    for (uint32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        SchemeDriver e(testsupport::TestDevice8Bit());
        e.host.failBufAllocAt(n);
        ExpectHostError([&] { e.construct(kPhoenix); }, 553, std::string("Allocation of partition map Failed."));
        e.destroy();
        EXPECT_EQ(e.host.liveBuffers(), 0);
    }
}

}  // namespace
