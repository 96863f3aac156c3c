// Where the skip-with-partition schemes put the image: pairs of good blocks inside the
// special range of "Skip with Partition V21 style" (0xD7), copies of image block 0 in the
// boot partition of 0x78, and nothing outside the partitions or past a partition's End.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "SmpTestSupport.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace smptest;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kV21 = 0xD7, kNoOmap = 0x95, kOmap = 0x78;
constexpr uint32_t kNowhere = SchemeDriver::kNowhere;
using Places = std::vector<std::pair<uint32_t, uint32_t>>;  // logical -> physical

uint32_t Count(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<uint32_t>(std::count(log.begin(), log.end(), line));
}

// With the default special range (509..3708), blocks 600..699 are mapped in pairs counted
// from 600; blocks 500..599 (starting below the range) block by block. DUT 0's bad blocks.
// Where a socket's bad blocks put logical blocks.
struct PlacesCase {
    const char* what;
    std::vector<uint32_t> bad;
    Places places;
};

// 0xD7 with `parts`, the special range first..last and DUT `dut`'s bad blocks, powered up;
// the event log holds the power-up's lines alone.
void PowerUpPaired(SchemeDriver& d, const std::vector<Blocks>& parts, uint32_t first, uint32_t last, int dut,
                   const std::vector<uint32_t>& bad) {
    SetBlocks(d.host, parts);
    d.host.setOption("SWP: Special Range Start Block", first);
    d.host.setOption("SWP: Special Range End Block", last);
    d.setBadBlocks(dut, bad);
    ASSERT_NE(d.construct(kV21), nullptr);
    d.host.clearEventLog();
    EXPECT_FALSE(d.powerUp());
}

void ExpectPlaces(SchemeDriver& d, int dut, const Places& places) {
    for (auto [logical, physical] : places) EXPECT_EQ(Physical(d.scheme(), logical, dut), physical) << logical;
}

TEST(SkipPartitionPairs, PassOverEveryPairWithABadBlock) {
    const PlacesCase cases[] = {
        {"no bad block", {}, {{600, 600}, {601, 601}, {699, 699}}},
        {"601: the pair 600/601 passed over", {601}, {{600, 602}, {601, 603}, {602, 604}, {603, 605}}},
        {"601 and 602: two pairs passed over", {601, 602}, {{600, 604}, {601, 605}, {602, 606}}},
        {"602 and 603: one pair, later bad blocks still passed over",
         {602, 603, 610},
         {{600, 600}, {601, 601}, {602, 604}, {603, 605}, {607, 609}, {608, 612}, {609, 613}}},
        {"501 below the range: block by block", {501}, {{500, 500}, {501, 502}, {502, 503}}},
    };
    for (const PlacesCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Device());
        SetBlocks(d.host, {{500, 599, 50}, {600, 699, 50}});
        d.setBadBlocks(0, c.bad);
        ASSERT_NE(d.construct(kV21), nullptr);
        ASSERT_FALSE(d.powerUp());
        for (auto [logical, physical] : c.places) {
            EXPECT_EQ(Physical(d.scheme(), logical, 0), physical) << "logical " << logical;
            EXPECT_EQ(Physical(d.scheme(), logical, 1), logical) << "logical " << logical << " on DUT 1";
        }
        EXPECT_TRUE(d.host.failures().empty());
    }
}

// Blocks 0..9 holding 8 and 10..19 holding 2, both paired (range 0..99). Two bad blocks in
// two pairs leave the reserve count satisfied but cost four blocks: the data's last pair
// would lie on partition 2. The socket is failed with the shortage line; the blocks past
// End get no block. A count already short posts its line once.
TEST(SkipPartitionPairs, APartitionShortOfPairsFailsItsSocketAndWritesNothingPastItsEnd) {
    const PlacesCase cases[] = {
        {"1 and 3: the count fits, the pairs do not", {1, 3}, {{5, 9}, {6, kNoBlock}, {7, kNoBlock}, {10, 10}}},
        {"1, 3 and 5: the count is short too", {1, 3, 5}, {{3, 9}, {4, kNoBlock}, {7, kNoBlock}, {10, 10}}},
    };
    for (const PlacesCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Device());
        PowerUpPaired(d, {{0, 9, 8}, {10, 19, 2}}, 0, 99, 2, c.bad);
        EXPECT_EQ(Count(d.host.eventLog(), "Not enough blocks in partition 0 on DUT2 \n"), 1u);
        ASSERT_EQ(d.host.failures().size(), 1u);
        EXPECT_EQ(Report(d.host.failures()[0]), std::vector<uint32_t>({6, 4, 0, 1}));
        ExpectPlaces(d, 2, c.places);
        EXPECT_EQ(Physical(d.scheme(), 7, 0), 7u);
    }
}

// A paired partition of odd size ending at the device's last block: its last pair reaches
// past the device, and the map holds no entry for it.
TEST(SkipPartitionPairs, AnOddPartitionAtTheDeviceEndStaysInsideTheMap) {
    struct Case {
        std::vector<uint32_t> bad;
        Places places;
        bool short_;
    } cases[] = {
        {{}, {{1019, 1019}, {1022, 1022}, {1023, 1023}}, false},
        {{1020}, {{1019, 1021}, {1020, 1022}, {1021, 1023}, {1022, kNoBlock}, {1023, kNoBlock}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.size());
        SchemeDriver d(Device());
        PowerUpPaired(d, {{1019, 1023, 5}}, 1000, 1023, 3, c.bad);
        ExpectPlaces(d, 3, c.places);
        EXPECT_EQ(Count(d.host.eventLog(), "Not enough blocks in partition 0 on DUT1 \n"), c.short_ ? 1u : 0u);
    }
}

// Partition 1 = blocks 0..3: every good block of it but the last gets image block 0, data
// and spare; a second bad block fails the socket. Partition 2 takes its own image blocks.
TEST(SkipPartitionBoot, CopiesImageBlockZeroIntoEveryGoodBlockOfPartitionOneButItsLast) {
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;  // DUT 1
        testsupport::Blocks copies;  // DUT 1's blocks holding block 0
        bool fails;
    } cases[] = {
        {"no bad block", {}, {0, 1, 2}, false},
        {"block 1 bad", {1}, {0, 2, 3}, false},
        {"blocks 1 and 2 bad", {1, 2}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Device());
        SetPages(d.host, {{0, 255, 0}, InPages({4, 99, 4})});
        d.setBadBlocks(1, c.bad);
        d.construct(kOmap);
        d.host.clearEventLog();
        ASSERT_FALSE(d.powerUp());
        d.program();
        EXPECT_EQ(Count(d.host.eventLog(), "Not enough blocks in partition 0 on DUT3 \n"), c.fails ? 1u : 0u);
        EXPECT_EQ(d.host.failures().size(), c.fails ? 1u : 0u);
        auto holdsBlockZero = [&](int dut, uint32_t block) {
            for (uint32_t p = 0; p < kPagesPerBlock; ++p) {
                const SchemeDriver::Page* page = d.page(dut, block, p);
                if (!page || *page != d.imagePage(0, p)) return false;
            }
            return true;
        };
        for (uint32_t b = 0; b < 4; ++b) {
            const bool copy = std::find(c.copies.begin(), c.copies.end(), b) != c.copies.end();
            EXPECT_EQ(holdsBlockZero(1, b), copy) << "DUT 1 block " << b;
            EXPECT_EQ(holdsBlockZero(0, b), b < 3) << "DUT 0 block " << b;
        }
        EXPECT_EQ(d.device(0).count(3), 0u);
        for (int dut : {0, 1}) {
            const testsupport::Blocks layout = d.layout(dut);
            if (dut == 0 || !c.fails) {
                EXPECT_EQ(std::vector<uint32_t>(layout.begin() + 4, layout.end()), Range(4, 7));
            }
        }
        EXPECT_TRUE(d.verify().empty());
        EXPECT_TRUE(d.rewrites().empty());
        EXPECT_TRUE(d.badBlockWrites().empty());
    }
}

// Image block 0 goes to the host's work space: one too small for a block, or an image
// that does not deliver a whole block, is refused at Initialize.
TEST(SkipPartitionBoot, NeedsTheWholeOfImageBlockZeroInTheWorkSpace) {
    struct Case {
        const char* what;
        int64_t workSpaceDelta;   // bytes beside one block; -1 - block: none
        uint32_t imagePages;      // pages of image
        uint32_t code;            // 0: accepted
        const char* text;
    };
    const char* const kSmall = "Work Space not large enough, check Database !!!";
    const char* const kShort = "ImageBufGet Failed";
    const Case cases[] = {
        {"one block", 0, 8 * kPagesPerBlock, 0, nullptr},
        {"larger", 4096, 8 * kPagesPerBlock, 0, nullptr},
        {"a byte short", -1, 8 * kPagesPerBlock, 545, kSmall},
        {"no work space", -2, 8 * kPagesPerBlock, 545, kSmall},
        {"half a block of image", 0, kPagesPerBlock / 2, 552, kShort},
        {"no image", 0, 0, 552, kShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Device());
        SetPages(d.host, {{0, 255, 0}});
        d.setImage(testsupport::PatternImage(1, c.imagePages, d.bytesPerPage()));
        const uint32_t block = d.blockBytes();
        d.host.setWorkSpace(c.workSpaceDelta == -2 ? 0 : static_cast<uint32_t>(int64_t{block} + c.workSpaceDelta));
        if (!c.code) {
            EXPECT_NE(d.construct(kOmap), nullptr);
            continue;
        }
        ExpectHostError([&] { d.construct(kOmap); }, c.code, std::string(c.text));
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

// 0x78 leaves the blocks outside the partitions to the host's flags, which here ask for
// every block of the image: none of them is written on any socket, nor partition 1's last
// block or partition 2's reserve.
TEST(SkipPartitionBoot, WritesNothingOutsideThePartitions) {
    SchemeDriver d(Device());
    d.setImage(testsupport::PatternImage(24, kPagesPerBlock, d.bytesPerPage()));
    SetBlocks(d.host, {{0, 3, 0}, {10, 19, 5}});
    d.setBadBlocks(2, {11});
    ASSERT_TRUE(d.run(kOmap));
    for (int s = 0; s < 4; ++s) {
        // DUT 2's bad block 11 moves image block 14 onto block 15.
        const testsupport::Blocks empty = Join({Range(3, 9), s == 2 ? testsupport::Blocks{} : Range(15, 15),
                                                Range(16, 23)});
        for (uint32_t b : empty) EXPECT_EQ(d.device(s).count(b), 0u) << "DUT " << s << " block " << b;
        for (uint32_t l = 4; l < 10; ++l) EXPECT_EQ(Physical(d.scheme(), l, s), kNoBlock) << l;
    }
    EXPECT_EQ(d.layout(2)[14], 15u);
    EXPECT_TRUE(d.rewrites().empty());
    EXPECT_TRUE(d.verify().empty());
}

// 0x95 leaves partition 1's reserve and the blocks outside the partitions to the host's
// flags. Outside the partitions nothing is written on any socket; a reserve block that DUT
// 0's bad block 2 pushes past End is not written onto partition 2's first block.
TEST(SkipPartitionNoOmap, WritesNothingOutsideThePartitionsNorPastPartitionOne) {
    SchemeDriver d(Device());
    d.setImage(testsupport::PatternImage(24, kPagesPerBlock, d.bytesPerPage()));
    SetBlocks(d.host, {{0, 9, 4}, {10, 19, 5}});
    d.setBadBlocks(0, {2});
    ASSERT_TRUE(d.run(kNoOmap));
    testsupport::Blocks dut0 = {0, 1, 3, 4, 5, 6, 7, 8, 9, kNowhere};
    testsupport::Blocks dut1 = Range(0, 9);
    for (testsupport::Blocks* b : {&dut0, &dut1}) {
        const testsupport::Blocks tail = Join({Range(10, 14), testsupport::Blocks(9, kNowhere)});
        b->insert(b->end(), tail.begin(), tail.end());
    }
    EXPECT_EQ(d.layout(0), dut0);
    EXPECT_EQ(d.layout(1), dut1);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b = 20; b < 24; ++b) EXPECT_EQ(d.device(s).count(b), 0u) << "DUT " << s << " block " << b;
    EXPECT_TRUE(d.rewrites().empty());
    EXPECT_TRUE(d.verify().empty());
    const std::vector<uint8_t> read = d.read(1);
    const std::size_t block = d.blockBytes();
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 15 * block, d.host.image().begin()));
    EXPECT_TRUE(std::all_of(read.begin() + 20 * block, read.end(), [](uint8_t v) { return v == 0xFF; }));
}

}  // namespace
