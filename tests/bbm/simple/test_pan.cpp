// "PAN No Map style" (0x7F) and "PAN No Map Config style" (0xA9): the image in a boot area
// at the device start, its bad blocks replaced from the reserve at the area's top.
#include <gtest/gtest.h>

#include <set>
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
using testsupport::TestDevice8Bit;

namespace {

// Runs both schemes through the same cases where they agree and apart where their limits differ.
// On the test device the boot area is blocks 0 to 511: image data goes below 480, and blocks 480
// to 511 are the reserve, handed out from 511 downwards. Each socket gets its own map at power-up,
// or none if it has too many bad blocks, while unsuitable geometries and settings are refused at
// construction.
constexpr uint32_t kNoMap = 0x7F, kConfig = 0xA9;
const uint32_t kSchemes[] = {kNoMap, kConfig};

// Boot area 512 - 32 reserve blocks on the test device; the others by their page geometry.
TEST(PanBootArea, TheBootAreaFollowsThePageGeometry) {
    // count is the number of blocks for data, the reserve not included.
    struct Case {
        uint32_t dataWords, pages, spare, count;
    } cases[] = {{2048, 64, 64, 480}, {512, 32, 16, 992}, {4096, 64, 128, 240}};
    for (uint32_t id : kSchemes)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + std::to_string(c.dataWords));
            SchemeDriver d(SchemeGeometry(2048, 1, c.pages, 40, c.dataWords, c.spare, 8));
            // More image blocks than the device's 2048, set before construct: both counts must
            // still come from the page geometry and not from the image.
            d.params.m_NumImageBlocks = 3000;
            d.construct(id);
            EXPECT_EQ(d.scheme()->NumBlocksProgGet(), c.count);
            EXPECT_EQ(d.scheme()->NumBlocksReadGet(), c.count);
        }
}

TEST(PanBootArea, BadBlocksOfTheDataPartTakeGoodReserveBlocksFromTheTop) {
    struct Case {
        const char* what;
        Blocks bad;
        std::vector<std::pair<uint32_t, uint32_t>> moved;
    };
    // The search runs down from 511 and passes over bad blocks: with 509 and 511 bad, 10 takes 510
    // and 20 takes 508. A bad reserve block gets no replacement itself, and a bad block above 511
    // has no effect on the map.
    const Case cases[] = {
        {"two bad blocks", {10, 20}, {{10, 511}, {20, 510}}},
        {"bad reserve blocks passed over", {10, 20, 509, 511}, {{10, 510}, {20, 508}}},
        {"a bad reserve block only", {509}, {}},
        {"bad blocks above the boot area", {10, 600}, {{10, 511}}},
    };
    for (uint32_t id : kSchemes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + c.what);
            SchemeDriver d(TestDevice8Bit());
            d.setBadBlocks(2, c.bad);
            d.construct(id);
            ASSERT_FALSE(d.powerUp());
            EXPECT_TRUE(d.host.failures().empty());
            std::set<uint32_t> moved;
            for (const auto& [from, to] : c.moved) {
                EXPECT_EQ(Translated(d, from, 2), to) << from;
                // Socket 1 has no bad blocks, so another socket's replacements must not show in
                // its map.
                EXPECT_EQ(Translated(d, from, 1), from) << from;
                moved.insert(from);
            }
            // Sweeps the whole data part, so a replacement that shifted or disturbed a
            // neighbouring block would show.
            for (uint32_t l = 0; l < 480; ++l) {
                if (moved.count(l)) continue;
                ASSERT_EQ(Translated(d, l, 2), l) << "a good block maps to itself";
            }
        }
}

// A whole image on each socket: nothing but the image, nothing in a bad block.
TEST(PanBootArea, ProgramsAndReadsTheImageAroundEachSocketsBadBlocks) {
    for (uint32_t id : kSchemes) {
        SCOPED_TRACE(id);
        SchemeDriver d(TestDevice8Bit());
        d.setBadBlocks(0, {2, 511});
        d.setBadBlocks(3, {5, 6});
        ASSERT_TRUE(d.run(id));
        EXPECT_TRUE(d.verify().empty());
        EXPECT_TRUE(d.badBlockWrites().empty());
        EXPECT_TRUE(d.rewrites().empty());
        // 511 is bad on this socket, so block 2 goes to 510. On socket 3, block 5 is served first
        // and takes 511, and block 6 takes 510.
        EXPECT_EQ(d.layout(0), (Blocks{0, 1, 510, 3, 4, 5, 6, 7}));
        EXPECT_EQ(d.layout(3), (Blocks{0, 1, 2, 3, 4, 511, 510, 7}));
        EXPECT_EQ(d.layout(1), (Blocks{0, 1, 2, 3, 4, 5, 6, 7}));
        for (int s = 0; s < 4; ++s) {
            // Eight blocks written for eight image blocks: no table or other extra block reaches
            // the device.
            EXPECT_EQ(d.device(s).size(), 8u);
            EXPECT_EQ(d.read(s), d.host.image()) << s;
        }
    }
}

TEST(PanBootArea, BlocksFromTheReserveUpAreDeclaredNotToBeProgrammed) {
    for (uint32_t id : kSchemes) {
        SCOPED_TRACE(id);
        SchemeDriver d(TestDevice8Bit());
        // The declarations are made during construct, so the call record is emptied just before
        // it.
        d.host.clearCalls();
        d.construct(id);
        std::vector<std::string> attrs;
        for (const auto& c : d.host.calls())
            if (c.rfind("BlockAttr", 0) == 0) attrs.push_back(c);
        // One call for each of the 1568 blocks from 480 to 2047, the reserve included. The check
        // is fatal because front and back need a filled vector.
        ASSERT_EQ(attrs.size(), 2048u - 480u);
        EXPECT_EQ(attrs.front(), "BlockAttrSet(1,480,0)");
        EXPECT_EQ(attrs.back(), "BlockAttrSet(1,2047,0)");
        EXPECT_EQ(d.host.blockAttrCommits(), 0u);
    }
}

// "PAN No Map style" counts every listed bad block against the reserve; the configurable
// scheme only those inside the boot area, against its allowance.
TEST(PanBootArea, SocketsOverTheirLimitAreFailed) {
    struct Case {
        const char* what;
        uint32_t id;
        int allowance;  // -1: not given
        Blocks bad;     // on DUT 0 (SKT4)
        std::string line;
    };
    // The limit is inclusive: 32 pass and 33 fail. With an allowance of 5, blocks 1 to 4 and 500
    // make 5 and pass; adding 511 makes 6. Bad reserve blocks therefore count, while 900 lies
    // outside the boot area and does not.
    const Case cases[] = {
        {"No Map: 32 pass", kNoMap, -1, BlockRange(100, 32), ""},
        {"No Map: 33 fail", kNoMap, -1, BlockRange(100, 33), "Too many bad blocks in SKT4 (33 bad blks)"},
        {"No Map: above the boot area count", kNoMap, -1, BlockRange(1000, 33), "Too many bad blocks in SKT4 (33 bad blks)"},
        {"Config: above the boot area do not count", kConfig, -1, BlockRange(1000, 33), ""},
        {"Config: 33 inside fail", kConfig, -1, BlockRange(200, 33),
         "Too many bad blocks in Boot Storage Area of SKT4 (33 bad blks)"},
        {"Config: allowance 5 takes 5", kConfig, 5, {1, 2, 3, 4, 500, 900}, ""},
        {"Config: allowance 5 fails 6", kConfig, 5, {1, 2, 3, 4, 500, 511, 900},
         "Too many bad blocks in Boot Storage Area of SKT4 (6 bad blks)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(TestDevice8Bit());
        // At -1 the option is left unset, and the scheme then allows 32, the size of the reserve.
        if (c.allowance >= 0) d.host.setOption("# of Allowable Bad Blocks in Boot Area", c.allowance);
        d.setBadBlocks(0, c.bad);
        d.construct(c.id);
        d.host.clearEventLog();
        // Even a failed socket leaves three others, so powerUp is false in every case.
        EXPECT_FALSE(d.powerUp());
        simpletest::ExpectOnlyFailure(d, 0x1, c.line);
    }
}

// The reserve cannot take 33 bad blocks of the data part: the socket is failed and gets no
// map; before, building its map raised 40 and ended the power-up on every socket.
TEST(PanBootArea, ASocketFailedOverItsLimitGetsNoMapAndTheOthersGoOn) {
    SchemeDriver d(TestDevice8Bit());
    d.setBadBlocks(3, BlockRange(100, 33));
    d.setBadBlocks(1, {7});
    ASSERT_TRUE(d.run(kNoMap));
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x8);
    EXPECT_EQ(d.host.eventLog().back(), "Too many bad blocks in SKT1 (33 bad blks)");
    // Block 0 is good on this socket, yet translates to nowhere, because the socket has no map at
    // all.
    EXPECT_EQ(Translated(d, 0, 3), SchemeDriver::kNowhere);
    // A socket after which another one fails is still served: block 7 goes to the top of the
    // reserve.
    EXPECT_EQ(Translated(d, 7, 1), 511u);
    EXPECT_TRUE(d.device(3).empty());
    EXPECT_EQ(d.device(0).size(), 8u);
    EXPECT_TRUE(d.verify().empty());
}

TEST(PanBootArea, AZeroAnswerEndsThePowerUp) {
    SchemeDriver d(TestDevice8Bit());
    d.setBadBlocks(2, BlockRange(10, 33));
    d.construct(kConfig);
    // The other three sockets are good; it is the host's answer of 0 that ends the job.
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_TRUE(d.powerUp());
}

TEST(PanBootArea, GeometriesOutsideTheTableAreRefused) {
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
    };
    // The second and third cases use the 2048 + 64 page that is otherwise accepted: 256 blocks
    // cannot hold a boot area of 512, and 32 pages per block do not match the 64 expected.
    const Case cases[] = {
        {"the configured device", testsupport::ConfiguredDevice()},
        {"fewer blocks than the boot area", SchemeGeometry(256, 4, 64, 8, 2048, 64, 8)},
        {"a known page with other pages per block", SchemeGeometry(2048, 4, 32, 40, 2048, 64, 8)},
    };
    for (uint32_t id : kSchemes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + c.what);
            const long heap = sim::kernel::heapLive();
            SchemeDriver d(c.device);
            ExpectHostError([&] { d.construct(id); }, 40, std::string("Device with these parameters is not found in table"));
            // The driver is still alive here and destroy was not called, so the refused construct
            // itself must have given back what it took.
            EXPECT_EQ(sim::kernel::heapLive(), heap);
        }
}

TEST(PanBootArea, AnAllowanceAboveTheReserveIsRefused) {
    struct Case {
        uint32_t allowance;
        // 32 equals the reserve and is the largest value accepted; 0 is valid too. 0xFFFFFFFF
        // would be -1 if taken as signed and would slip under an upper bound.
        bool refused;
    } cases[] = {{32, false}, {0, false}, {33, true}, {0xFFFFFFFF, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allowance);
        SchemeDriver d(TestDevice8Bit());
        d.host.setOption("# of Allowable Bad Blocks in Boot Area", c.allowance);
        d.host.clearCalls();
        if (!c.refused) {
            EXPECT_NE(d.construct(kConfig), nullptr);
            continue;
        }
        ExpectHostError([&] { d.construct(kConfig); }, 553,
                        std::string("Unexpected setting for # of Allowable Bad Blocks in Boot Area"));
        // The setting has to be checked before the blocks are declared, so that a refusal leaves
        // the host untouched.
        EXPECT_TRUE(d.host.calls().empty()) << "nothing declared";
    }
}

TEST(PanBootArea, AFailedMapAllocationRaisesNamingIt) {
    const long heap = sim::kernel::heapLive();
    // Fails each of the first four heap allocations in turn. From the second on, earlier ones have
    // succeeded and must be released when construct throws.
    for (uint32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        SchemeDriver d(TestDevice8Bit());
        sim::kernel::failHeapAllocAt(n);
        ExpectHostError([&] { d.construct(kNoMap); }, 553, std::string("Allocation of boot map Failed."));
        // The failure point belongs to the simulated kernel and not to the driver, so it is
        // cleared by hand before the next round.
        sim::kernel::failHeapAllocAt(0);
        EXPECT_EQ(sim::kernel::heapLive(), heap);
    }
}

TEST(PanBootArea, DestructorsNameTheirClass) {
    struct Case {
        uint32_t id;
        const char* line;
    } cases[] = {{kNoMap, "BBMgrPAN_No_Map: dtor"}, {kConfig, "BBMgrPAN_No_Map_Config: dtor"}};
    for (const auto& c : cases) {
        // Taken before the driver exists, so the final comparison covers construction and
        // destruction together.
        const long heap = sim::kernel::heapLive();
        SchemeDriver d(TestDevice8Bit());
        d.construct(c.id);
        sim::kernel::clearDebugOutput();
        d.destroy();
        EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{c.line, "BadBlockMgr: dtor"}));
        EXPECT_EQ(sim::kernel::heapLive(), heap);
    }
}

}  // namespace
