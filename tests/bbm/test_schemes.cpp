#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

constexpr uint32_t kNone = 0x0, kSkip = 0x1;

struct Geometry {
    const char* what;
    uint32_t dataWords, spareWords;
    uint8_t bus;
};
const Geometry kGeometries[] = {{"8-bit, 256 + 8", 256, 8, 8}, {"16-bit, 128 + 8", 128, 8, 16}};

// The l-th good block of a socket, counted independently of the scheme.
uint32_t nthGood(const std::set<uint32_t>& bad, uint32_t l) {
    uint32_t b = 0;
    for (;; ++b) {
        if (bad.count(b)) continue;
        if (l == 0) return b;
        --l;
    }
}

void expectImageAt(const SchemeDriver& d, int dut, uint32_t physical, uint32_t logical) {
    for (uint32_t p = 0; p < d.params.m_PagesPerBlock; ++p)
        ASSERT_EQ(d.bytes(dut, physical, p), d.imagePage(logical, p))
            << "socket index " << dut << " block " << physical << " page " << p;
}

TEST(SkipBadBlocks, LaysTheImageOutAroundEachSocketsBadBlocks) {
    const std::set<uint32_t> bad[4] = {{}, {3, 4}, {1, 7, 8, 30}, {19}};
    for (const auto& g : kGeometries) {
        SCOPED_TRACE(g.what);
        SchemeDriver d(SchemeGeometry(32, 20, 4, 6, g.dataWords, g.spareWords, g.bus));
        for (int s = 0; s < 4; ++s) d.setBadBlocks(s, {bad[s].begin(), bad[s].end()});
        d.construct(kSkip);
        EXPECT_FALSE(d.powerUp());
        EXPECT_TRUE(d.host.failures().empty());
        ASSERT_EQ(d.scheme()->NumBlocksProgGet(), 20u);
        d.program();
        for (int s = 0; s < 4; ++s) {
            std::set<uint32_t> used;
            for (uint32_t l = 0; l < 20; ++l) {
                used.insert(nthGood(bad[s], l));
                expectImageAt(d, s, nthGood(bad[s], l), l);
            }
            // Nothing else was written: not the bad blocks, not the reserve.
            for (const auto& [block, pages] : d.device(s)) EXPECT_TRUE(used.count(block)) << block;
            EXPECT_EQ(d.read(s), d.host.image()) << "socket index " << s;
        }
        EXPECT_TRUE(d.rewrites().empty());
        EXPECT_TRUE(d.badBlockWrites().empty());
    }
}

TEST(SkipBadBlocks, SocketsFailedAtPowerUpAreNotProgrammed) {
    SchemeDriver d(SchemeGeometry(32, 12, 2, 6, 256, 8, 8));
    d.setBadBlocks(1, {0});
    d.setBadBlocks(3, {2, 4, 6, 8, 10, 12, 14});  // seven, one more than M
    d.construct(kSkip);
    EXPECT_FALSE(d.powerUp());
    ASSERT_EQ(d.host.failures().size(), 2u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x2);
    EXPECT_EQ(d.host.failures()[1].dutMask, 0x8);
    d.program();
    EXPECT_TRUE(d.device(1).empty());
    EXPECT_TRUE(d.device(3).empty());
    for (uint32_t l = 0; l < 12; ++l) expectImageAt(d, 0, l, l);
}

TEST(SkipBadBlocks, ProgramCountKeepsTheReserve) {
    struct Case {
        uint32_t blocks, image, badMax, count;
    } cases[] = {{2048, 3000, 40, 2008}, {2048, 100, 40, 100}, {2048, 2008, 40, 2008}};
    for (const auto& c : cases) {
        SchemeDriver d(SchemeGeometry(c.blocks, c.image, 2, c.badMax, 256, 8, 8));
        d.construct(kSkip);
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), c.count);
        EXPECT_EQ(d.scheme()->NumBlocksReadGet(), c.count);
    }
}

TEST(SkipBadBlocks, TranslationSkipsPerSocket) {
    SchemeDriver d(SchemeGeometry(16, 16, 2, 2, 256, 8, 8));
    d.setBadBlocks(2, {0, 1});
    d.construct(kSkip);
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });
    d.powerUp();
    uint32_t phys[4];
    d.scheme()->BlockNumTranslate(0, phys);
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{0, 0, 2, 0}));
    auto* skip = static_cast<BBMgr_Skip*>(d.scheme());
    skip->BlockNumTranslate(1, phys, 1);  // listed block 0 lies below the first block
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{1, 1, 2, 1}));
}

TEST(SkipBadBlocks, TranslationPastTheDeviceEndRaisesOnEverySocket) {
    // A list still holding its entry past the limit (no check has cut it back) pushes the
    // last logical block past the device end on a socket that is not in the job.
    SchemeDriver d(SchemeGeometry(16, 16, 2, 2, 256, 8, 8));
    d.construct(kSkip);
    d.setActive(0x7);
    BadBlockMgr* s = d.scheme();
    s->NewDevicesNotify();
    for (uint32_t b : {13u, 14u, 15u}) s->ReportBadBlock(0x8, b);
    uint32_t phys[4];
    ExpectHostError([&] { s->BlockNumTranslate(13, phys); }, 40, "");
    // The base's skip translation leaves the inactive socket's value alone.
    ASSERT_NO_THROW(s->BlockNumTranslate_Skip(13, phys, 0));
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{13, 13, 13, 16}));
    d.setActive(0xF);
    ExpectHostError([&] { s->BlockNumTranslate_Skip(13, phys, 0); }, 40);
}

TEST(None, WritesTheImageBlockForBlockIgnoringBadBlocks) {
    for (const auto& g : kGeometries) {
        SCOPED_TRACE(g.what);
        SchemeDriver d(SchemeGeometry(16, 16, 4, 2, g.dataWords, g.spareWords, g.bus));
        const std::vector<uint32_t> bad[4] = {{0}, {0, 5}, {1, 2, 3, 4, 6}, {15}};
        for (int s = 0; s < 4; ++s) d.setBadBlocks(s, bad[s]);
        d.construct(kNone);
        EXPECT_FALSE(d.powerUp());
        EXPECT_TRUE(d.host.failures().empty());
        d.program();
        for (int s = 0; s < 4; ++s) {
            for (uint32_t l = 0; l < 16; ++l) expectImageAt(d, s, l, l);
            EXPECT_EQ(d.read(s), d.host.image());
        }
        EXPECT_FALSE(d.badBlockWrites().empty());  // bad blocks are written too
    }
}

TEST(None, ImageLargerThanTheDeviceStopsAtTheLastBlock) {
    SchemeDriver d(SchemeGeometry(8, 12, 2, 2, 256, 8, 8));
    d.construct(kNone);
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 8u);
    EXPECT_EQ(d.scheme()->NumBlocksReadGet(), 8u);
    d.powerUp();
    d.program();
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(d.device(s).size(), 8u);
        EXPECT_EQ(d.device(s).rbegin()->first, 7u);
        const std::vector<uint8_t> read = d.read(s);
        ASSERT_EQ(read.size(), 8u * d.blockBytes());
        EXPECT_TRUE(std::equal(read.begin(), read.end(), d.host.image().begin()));
    }
}

TEST(None, MarkerOffsetOption) {
    struct Case {
        bool set;
        uint32_t value, dataWords;
        bool raises;
        uint32_t offset;
    } cases[] = {
        {false, 0, 2048, false, 0}, {true, 1, 2048, false, 48}, {true, 0, 2048, false, 0},
        {true, 2, 2048, false, 0},  {true, 1, 1024, true, 0},
    };
    for (const auto& c : cases) {
        SchemeDriver d(SchemeGeometry(16, 8, 2, 2, c.dataWords, 64, 8));
        if (c.set) d.host.setOption("Bad Block Marker Offset", c.value);
        if (c.raises) {
            ExpectHostError([&] { d.construct(kNone); }, 553, "Invalid setting for \"BB Marker Offset\"");
            EXPECT_EQ(d.scheme(), nullptr);
            EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
            continue;
        }
        ASSERT_NO_THROW(d.construct(kNone));
        EXPECT_EQ(d.markOffset(), c.offset);
    }
}

TEST(Schemes, LeaveNoHostBufferOrHeapBehind) {
    const long heap = sim::kernel::heapLive();
    for (uint32_t id : {kNone, kSkip}) {
        SchemeDriver d(SchemeGeometry(16, 8, 2, 2, 256, 8, 8));
        d.setBadBlocks(0, {3});
        d.construct(id);
        d.powerUp();
        d.program();
        d.read(0);
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
        EXPECT_EQ(sim::kernel::heapLive(), heap);
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    }
}

}  // namespace
