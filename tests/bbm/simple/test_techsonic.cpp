// "Techsonic Mode4 style" (0x35) and "Techsonic Mode5 style" (0x48): a table block at each
// socket's first good block, the image one block up.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using testsupport::Blocks;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

constexpr uint32_t kMode4 = 0x35, kMode5 = 0x48;
using Bytes = std::vector<uint8_t>;

// N = 2048, M = 40, pages of 256 + 8 bytes, two per block.
testsupport::DriverDevice techsonic(uint32_t imageBlocks) { return SchemeGeometry(2048, imageBlocks, 2, 40, 256, 8, 8); }

// The table page as the target reads it.
Bytes tablePage(uint32_t pageBytes, const char* signature, uint32_t countBytes, const Blocks& bad) {
    Bytes t(pageBytes, 0xFF);
    std::copy(signature, signature + 13, t.begin());
    t[13] = 0x00;
    const uint32_t n = static_cast<uint32_t>(bad.size()) + 1;
    t[16] = static_cast<uint8_t>(n);
    if (countBytes == 2) t[17] = static_cast<uint8_t>(n >> 8);
    t[16 + countBytes] = t[17 + countBytes] = 0x00;
    for (std::size_t j = 0; j < bad.size(); ++j) {
        t[18 + countBytes + 2 * j] = static_cast<uint8_t>(bad[j]);
        t[19 + countBytes + 2 * j] = static_cast<uint8_t>(bad[j] >> 8);
    }
    return t;
}

uint32_t nthGood(const Blocks& bad, uint32_t l) {
    const std::set<uint32_t> b(bad.begin(), bad.end());
    for (uint32_t x = 0;; ++x) {
        if (b.count(x)) continue;
        if (l-- == 0) return x;
    }
}

struct Mode {
    uint32_t id;
    const char* signature;
    uint32_t countBytes;
};
const Mode kModes[] = {{kMode4, "NAND128MMODE4", 1}, {kMode5, "NAND002GMODE5", 2}};

// The table on every page of each socket's first good block, the image one block up.
TEST(Techsonic, WritesEachSocketsTableInFrontOfTheImage) {
    const Blocks bad[4] = {{}, {5, 300}, {1, 2}, {7}};
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.signature);
        SchemeDriver d(techsonic(100));
        for (int s = 0; s < 4; ++s) d.setBadBlocks(s, bad[s]);
        d.construct(m.id);
        // Mode4 adds the table after the image's 100 blocks; Mode5 puts it on the last one.
        const uint32_t table = m.id == kMode4 ? 100 : 99;
        ASSERT_EQ(d.scheme()->NumBlocksProgGet(), table + 1);
        EXPECT_EQ(d.scheme()->NumBlocksReadGet(), 100u);
        d.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, table, true);
        ASSERT_FALSE(d.powerUp());
        d.program();
        EXPECT_TRUE(d.host.failures().empty());
        EXPECT_TRUE(d.rewrites().empty());
        EXPECT_TRUE(d.badBlockWrites().empty());
        EXPECT_TRUE(d.verify().empty());
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            const Bytes want = tablePage(d.bytesPerPage(), m.signature, m.countBytes, bad[s]);
            for (uint32_t p = 0; p < 2; ++p) EXPECT_EQ(d.bytes(s, 0, p), want) << "page " << p;
            const std::vector<uint32_t> at = d.layout(s);
            for (uint32_t l = 0; l < table; ++l) ASSERT_EQ(at[l], nthGood(bad[s], l + 1)) << "image block " << l;
            if (m.id == kMode5) {
                EXPECT_EQ(at[99], SchemeDriver::kNowhere) << "the table took its number";
            }
        }
    }
}

// Mode4 counts in one byte, Mode5 in two: 300 listed bad blocks show as 0x2D, 0x2D 0x01.
TEST(Techsonic, TheCountFieldIsOneByteOnMode4AndTwoOnMode5) {
    Blocks bad;
    for (uint32_t b = 1; b <= 300; ++b) bad.push_back(b);
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.signature);
        SchemeDriver d(SchemeGeometry(4096, 8, 1, 300, 1024, 32, 8));
        d.setBadBlocks(0, {});
        d.setBadBlocks(2, bad);
        d.construct(m.id);
        d.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, d.scheme()->NumBlocksProgGet() - 1, true);
        ASSERT_FALSE(d.powerUp());
        d.program();
        const Bytes page = d.bytes(2, 0, 0);
        EXPECT_EQ(page, tablePage(d.bytesPerPage(), m.signature, m.countBytes, bad));
        EXPECT_EQ(page[16], 0x2D);
        EXPECT_EQ(page[17], m.id == kMode4 ? 0x00 : 0x01);
    }
}

TEST(Techsonic, Mode5CountsTheTableInOnlyForALongImage) {
    struct Case {
        uint32_t id, imageBlocks, count, read;
    } cases[] = {{kMode4, 100, 101, 100},    {kMode4, 3000, 2009, 2008}, {kMode5, 100, 100, 100},
                 {kMode5, 2008, 2009, 2008}, {kMode5, 3000, 2009, 2008}, {kMode5, 2007, 2007, 2007}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.imageBlocks));
        SchemeDriver d(SchemeGeometry(2048, c.imageBlocks, 1, 40, 256, 8, 8));
        d.construct(c.id);
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), c.count);
        EXPECT_EQ(d.scheme()->NumBlocksReadGet(), c.read);
    }
}

// The block-attribute calls a scheme made.
std::vector<std::string> attrCalls(const SchemeDriver& d) {
    std::vector<std::string> attrs;
    for (const auto& c : d.host.calls())
        if (c.rfind("BlockAttr", 0) == 0) attrs.push_back(c);
    return attrs;
}

TEST(Techsonic, Mode5DeclaresItsTableBlockOnceAtInitialize) {
    struct Case {
        uint32_t id;
        std::vector<std::string> calls;
    } cases[] = {{kMode5, {"BlockAttrSet(1,99,1)", "BlockAttrSet(0,99,1)", "BlockAttrCommit()"}}, {kMode4, {}}};
    for (const auto& c : cases) {
        SchemeDriver d(techsonic(100));
        d.construct(c.id);
        ASSERT_FALSE(d.powerUp());
        ASSERT_FALSE(d.powerUp());
        d.program();
        EXPECT_EQ(attrCalls(d), c.calls);
    }
}

// With an offset, no table: the image starts offset + 1 blocks up and the count has no
// table block.
TEST(Techsonic, AnOffsetMovesTheImageUpAndWritesNoTable) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.signature);
        SchemeDriver d(techsonic(6));
        d.host.setOption("device blocks offset", 2);
        d.setBadBlocks(1, {4});
        ASSERT_TRUE(d.run(m.id));
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 6u);
        EXPECT_EQ(d.layout(0), (Blocks{3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(d.layout(1), (Blocks{3, 5, 6, 7, 8, 9}));
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(d.page(s, 0, 0), nullptr);
            EXPECT_EQ(d.device(s).size(), 6u);
            EXPECT_EQ(d.read(s), d.host.image());
        }
    }
}

TEST(Techsonic, AnOffsetLeavingNoRoomIsRefused) {
    struct Case {
        uint32_t offset;
        bool refused;
    } cases[] = {{2007, false}, {2008, true}, {0xFFFFFFFF, true}};
    for (const Mode& m : kModes)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(m.signature) + " " + std::to_string(c.offset));
            SchemeDriver d(techsonic(6));
            d.host.setOption("device blocks offset", c.offset);
            if (!c.refused) {
                d.construct(m.id);
                EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 1u);
                continue;
            }
            ExpectHostError([&] { d.construct(m.id); }, 553, std::string("Unexpected setting for device blocks offset"));
            EXPECT_TRUE(attrCalls(d).empty()) << "nothing declared";
        }
}

// The layout needs N - M + 1 good blocks: a socket with M listed bad blocks is failed at
// power-up, and the others are programmed, verified and read whole, without error 40.
TEST(Techsonic, ASocketWithoutRoomForTheTableIsFailedAtPowerUp) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.signature);
        SchemeDriver d(SchemeGeometry(64, 64, 1, 4, 256, 8, 8));
        d.windowBlocks = 0;
        d.setBadBlocks(1, {10, 20, 30, 40});
        d.setBadBlocks(2, {10, 20, 30});
        d.construct(m.id);
        d.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, d.scheme()->NumBlocksProgGet() - 1, true);
        d.host.clearEventLog();
        ASSERT_FALSE(d.powerUp());
        ASSERT_EQ(d.host.failures().size(), 1u);
        EXPECT_EQ(d.host.failures()[0].dutMask, 0x2);
        EXPECT_EQ(d.host.failures()[0].op, 6u);
        EXPECT_EQ(d.host.eventLog().back(), "To many bad blocks on Skt3, need:5 blocks");
        d.program();
        EXPECT_TRUE(d.verify().empty());
        EXPECT_TRUE(d.device(1).empty());
        EXPECT_EQ(d.device(2).size(), 61u);
        uint32_t phys[4];
        d.scheme()->BlockNumTranslate(59, phys);
        EXPECT_EQ(phys[1], SchemeDriver::kNowhere);
        EXPECT_EQ(phys[2], 63u);
        std::vector<uint8_t> want = d.host.image();
        want.resize(60 * d.blockBytes());
        for (int s : {0, 2, 3}) EXPECT_TRUE(d.read(s) == want) << s;
    }
}

TEST(Techsonic, AZeroAnswerToAShortSocketEndsThePowerUp) {
    SchemeDriver d(SchemeGeometry(64, 64, 1, 4, 256, 8, 8));
    d.setBadBlocks(3, {1, 2, 3, 4});
    d.construct(kMode4);
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_TRUE(d.powerUp());
}

// The table follows the bad blocks of each power-up.
TEST(Techsonic, EachPowerUpRebuildsTheTable) {
    SchemeDriver d(techsonic(4));
    d.construct(kMode5);
    d.setBadBlocks(0, {9});
    ASSERT_FALSE(d.powerUp());
    d.setBadBlocks(0, {11, 12});
    ASSERT_FALSE(d.powerUp());
    d.program();
    EXPECT_EQ(d.bytes(0, 0, 1), tablePage(d.bytesPerPage(), "NAND002GMODE5", 2, {11, 12}));
}

TEST(Techsonic, PagesOutsideTheProgramCountAreRefused) {
    SchemeDriver d(techsonic(4));
    d.construct(kMode4);
    ASSERT_FALSE(d.powerUp());
    ImagePageInfo w = d.host.window(0, 5, d.blockBytes());
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4];
    ExpectHostError([&] { d.scheme()->PageDataGet(5, 0, mode, data, w); }, 40, std::string());
    ExpectHostError([&] { d.scheme()->PageDataGet(4, 2, mode, data, w); }, 40, std::string());
    d.scheme()->PageDataGet(4, 1, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
}

TEST(Techsonic, APageTooSmallForTheTableIsRefused) {
    SchemeDriver d(SchemeGeometry(64, 8, 1, 30, 64, 8, 8));
    ExpectHostError([&] { d.construct(kMode5); }, 552,
                    std::string("Bad block table of 30 entries exceeds the page of 72 bytes"));
}

// Each heap block Initialize takes, refused in turn: 553 naming it, nothing left behind.
TEST(Techsonic, AFailedTablePageAllocationRaisesNamingIt) {
    std::set<std::string> texts;
    const long heap = sim::kernel::heapLive();
    for (uint32_t n = 1; n <= 12; ++n) {
        SchemeDriver d(techsonic(4));
        sim::kernel::failHeapAllocAt(n);
        try {
            d.construct(kMode4);
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), 553u);
            texts.insert(e.message());
        }
        sim::kernel::failHeapAllocAt(0);
        d.destroy();
        EXPECT_EQ(sim::kernel::heapLive(), heap);
    }
    EXPECT_EQ(texts.count("Allocation of bad block table page Failed."), 1u);
}

TEST(Techsonic, DestructorsNameTheirClassBeforeSkips) {
    for (const Mode& m : kModes) {
        SchemeDriver d(techsonic(4));
        d.construct(m.id);
        sim::kernel::clearDebugOutput();
        d.destroy();
        const std::string own = m.id == kMode4 ? "BBMgr_MODE4: dtor" : "BBMgr_MODE5: dtor";
        EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{own, "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    }
}

}  // namespace
