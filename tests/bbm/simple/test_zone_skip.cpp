// "1000 Logical Block Skip" (0x15) and "1000 Logical Block Skip 2.0" (0x36): zones of 1024
// blocks, bad blocks skipped inside their zone, sockets with a zone too full failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ose/Kernel.h"
#include "SchemeTestHelpers.h"
#include "support/SchemeDriver.h"

using testsupport::Blocks;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using simpletest::BlockRange;
using simpletest::Translated;
using testsupport::SchemeGeometry;

namespace {

constexpr uint32_t kZone = 0x15, kZone2 = 0x36;

// 2048 blocks of one small page, M = 40; an image of `imageBlocks`.
testsupport::DriverDevice zoned(uint32_t imageBlocks) { return SchemeGeometry(2048, imageBlocks, 1, 40, 16, 2, 8); }

TEST(ZoneSkip, TranslatesInsideEachZone) {
    struct Case {
        const char* what;
        uint32_t id;
        Blocks bad;  // on DUT 1
        uint32_t logical;
        uint32_t dut0, dut1;
    };
    const Case cases[] = {
        {"0x15: logical 0 in zone 0", kZone, {}, 0, 0, 0},
        {"0x15: zone 0 holds logical 1000", kZone, {}, 1000, 1000, 1000},
        {"0x15: logical 1001 starts zone 1", kZone, {}, 1001, 1024, 1024},
        {"0x15: logical 2000 ends zone 1", kZone, {}, 2000, 2023, 2023},
        {"0x15: a bad 1024 moves 1001", kZone, {1024}, 1001, 1024, 1025},
        {"0x15: a bad 1024 leaves zone 0", kZone, {1024}, 1000, 1000, 1000},
        {"0x15: bad blocks of zone 0 stay there", kZone, {3, 1000}, 999, 999, 1001},
        {"0x36: zone 0 ends at 999", kZone2, {}, 999, 999, 999},
        {"0x36: logical 1000 starts zone 1", kZone2, {}, 1000, 1024, 1024},
        {"0x36: logical 1999 ends zone 1", kZone2, {}, 1999, 2023, 2023},
        {"0x36: a bad 1024 moves 1000", kZone2, {1024}, 1000, 1024, 1025},
        {"0x36: bad blocks of zone 0 stay there", kZone2, {5, 6}, 1000, 1024, 1024},
        {"0x36: and shift zone 0", kZone2, {5, 6}, 998, 998, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(zoned(8));
        d.setBadBlocks(1, c.bad);
        d.construct(c.id);
        ASSERT_FALSE(d.powerUp());
        EXPECT_EQ(Translated(d, c.logical, 0), c.dut0);
        EXPECT_EQ(Translated(d, c.logical, 1), c.dut1);
    }
}

TEST(ZoneSkip, ProgramCountsLeaveEachZoneItsSpareBlocks) {
    struct Case {
        uint32_t id, imageBlocks, count;
    } cases[] = {{kZone, 3000, 2001}, {kZone, 100, 100}, {kZone2, 3000, 2000}, {kZone2, 2000, 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeDriver d(zoned(c.imageBlocks));
        d.construct(c.id);
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), c.count);
        EXPECT_EQ(d.scheme()->NumBlocksReadGet(), c.count);
    }
}

// A whole image over both zones, bad blocks in each: every block in its zone, none twice.
TEST(ZoneSkip, ProgramsAndReadsTheImageZoneByZone) {
    for (uint32_t id : {kZone, kZone2}) {
        SCOPED_TRACE(id);
        SchemeDriver d(zoned(2001));
        d.windowBlocks = 0;
        d.setBadBlocks(0, {1, 2, 1030});
        d.setBadBlocks(3, BlockRange(2030, 18));
        ASSERT_TRUE(d.run(id));
        EXPECT_TRUE(d.host.failures().empty());
        EXPECT_TRUE(d.rewrites().empty());
        EXPECT_TRUE(d.badBlockWrites().empty());
        EXPECT_TRUE(d.verify().empty());
        for (int s = 0; s < 4; ++s) {
            std::vector<uint8_t> want = d.host.image();
            want.resize(d.scheme()->NumBlocksReadGet() * d.blockBytes());
            EXPECT_EQ(d.read(s), want) << "socket index " << s;
        }
        // The last logical block of zone 0 and the first of zone 1 on DUT 0.
        const uint32_t lastOfZone0 = id == kZone ? 1000 : 999;
        EXPECT_EQ(Translated(d, lastOfZone0, 0), lastOfZone0 + 2);
        EXPECT_EQ(Translated(d, lastOfZone0 + 1, 0), 1024u);
    }
}

TEST(ZoneSkip, ASocketWithTooManyBadBlocksInOneZoneIsFailed) {
    struct Case {
        const char* what;
        uint32_t id;
        Blocks bad;  // on DUT 0
        std::string line;  // empty: passes
    };
    const Case cases[] = {
        {"0x15: 22 in zone 1 pass", kZone, BlockRange(1024, 22), ""},
        {"0x15: 23 in zone 1 fail", kZone, BlockRange(1024, 23), "Too many bad blocks in DUT1 (Zone 1: 23 blks)"},
        {"0x15: 23 in zone 0 fail", kZone, BlockRange(100, 23), "Too many bad blocks in DUT1 (Zone 0: 23 blks)"},
        {"0x15: 20 in each zone pass", kZone, [] { Blocks b = BlockRange(100, 20), c = BlockRange(1100, 20);
                                                  b.insert(b.end(), c.begin(), c.end()); return b; }(), ""},
        {"0x36: 23 in zone 1 pass", kZone2, BlockRange(1024, 23), ""},
        {"0x36: 24 in zone 0 pass", kZone2, BlockRange(10, 24), ""},
        {"0x36: 25 in zone 0 fail", kZone2, BlockRange(10, 25), "Too many bad blocks in DUT1 (Zone 0: 25 blks)"},
        {"0x36: 30 in zone 1 fail", kZone2, BlockRange(1500, 30), "Too many bad blocks in DUT1 (Zone 1: 30 blks)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(zoned(8));
        d.setBadBlocks(0, c.bad);
        d.construct(c.id);
        d.host.clearEventLog();
        EXPECT_FALSE(d.powerUp());
        simpletest::ExpectOnlyFailure(d, 0x1, c.line);
    }
}

// 0x36 let a zone with 25 bad blocks run into the next: two logical blocks on one block.
// The socket is failed and programmed no more; the others are programmed whole.
TEST(ZoneSkip, AFailedZoneIsNotProgrammedOverTheNext) {
    SchemeDriver d(zoned(1100));
    d.setBadBlocks(2, BlockRange(10, 25));
    ASSERT_TRUE(d.run(kZone2));
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x4);
    EXPECT_TRUE(d.rewrites().empty());
    EXPECT_TRUE(d.device(2).empty());
    EXPECT_EQ(d.device(0).size(), 1100u);
    EXPECT_TRUE(d.verify().empty());
}

// A zone-failed socket whose shift runs past the device has no block there: no error 40
// ends the job of the other sockets.
TEST(ZoneSkip, AFailedSocketPastTheDeviceEndHasNoBlockThere) {
    for (uint32_t id : {kZone, kZone2}) {
        SCOPED_TRACE(id);
        SchemeDriver d(zoned(2001));
        d.windowBlocks = 0;
        d.setBadBlocks(1, BlockRange(2010, 30));
        ASSERT_TRUE(d.run(id));
        ASSERT_EQ(d.host.failures().size(), 1u);
        const uint32_t last = d.scheme()->NumBlocksProgGet() - 1;
        EXPECT_EQ(Translated(d, last, 1), SchemeDriver::kNowhere);
        EXPECT_EQ(Translated(d, last, 0), 2023u);
        EXPECT_TRUE(d.verify().empty());
        EXPECT_EQ(d.device(0).size(), last + 1);
    }
}

TEST(ZoneSkip, AZeroAnswerEndsThePowerUp) {
    SchemeDriver d(zoned(8));
    d.setBadBlocks(3, BlockRange(1024, 30));
    d.construct(kZone);
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_TRUE(d.powerUp());
}

TEST(ZoneSkip, ADeviceWithoutAWholeZoneIsRefused) {
    for (uint32_t id : {kZone, kZone2}) {
        SCOPED_TRACE(id);
        SchemeDriver d(SchemeGeometry(1023, 8, 1, 20, 16, 2, 8));
        ExpectHostError([&] { d.construct(id); }, 553,
                        std::string("Device does not contain the correct number of blocks for this method"));
    }
}

TEST(ZoneSkip, OnlyTheFirstSchemeMovesTheMarkOfA2048WordPage) {
    struct Case {
        uint32_t id, dataWords, offset;
    } cases[] = {{kZone, 2048, 53}, {kZone2, 2048, 0}, {kZone2, 1024, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeDriver d(SchemeGeometry(2048, 2, 1, 40, c.dataWords, 64, 8));
        d.host.setOption("Bad Block Marker Offset", 1);
        d.construct(c.id);
        EXPECT_EQ(d.markOffset(), c.offset);
    }
    SchemeDriver d(SchemeGeometry(2048, 2, 1, 40, 1024, 32, 16));
    d.host.setOption("Bad Block Marker Offset", 1);
    ExpectHostError([&] { d.construct(kZone); }, 553, std::string("Invalid setting for \"BB Marker Offset\""));
    d.host.setOption("Bad Block Marker Offset", 2);
    d.construct(kZone);
    EXPECT_EQ(d.markOffset(), 0u);
}

TEST(ZoneSkip, DestructorsNameTheirClass) {
    struct Case {
        uint32_t id;
        const char* line;
    } cases[] = {{kZone, "BBMgr_1000_Logical_Block_Skip: dtor"}, {kZone2, "BBMgr_2_1000_LogBlock_Skip: dtor"}};
    for (const auto& c : cases) {
        SchemeDriver d(zoned(8));
        d.construct(c.id);
        sim::kernel::clearDebugOutput();
        d.destroy();
        EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{c.line, "BadBlockMgr: dtor"}));
    }
}

}  // namespace
