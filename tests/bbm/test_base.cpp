#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bbm/SchemeRegistration.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

constexpr uint32_t kBlocks = 32, kImage = 10, kPpb = 4, kData = 256, kSpare = 8;

// The stand-in built as the core builds a scheme, its counts those of the image.
class Base : public ::testing::Test {
protected:
    Base() {
        StandIn::knobs().markOffset = 7;
        StandIn::knobs().progBlocks = kImage;
        StandIn::knobs().readBlocks = kImage;
        scheme = d.construct(StandIn::kId);
    }
    SchemeDriver d{SchemeGeometry(kBlocks, kImage, kPpb, 4, kData, kSpare, 16)};
    BadBlockMgr* scheme = nullptr;
};

// A scheme that answers only the three operations it must (the translation and the two
// counts: "Skip Bad Blocks") runs a whole job as the base's answers say: factory marks at
// the device's own position, no marking, fill or pre-programming, pages with their spare,
// the bit errors the option allows, a full erase that spares the bad blocks.
TEST(BaseDefaults, AJobOfASchemeThatAnswersNothingElse) {
    SimProgrammer p(DeviceShape::Small8());
    p.host.setOption("Bad block handling type", 1);
    p.host.setOption("bad block detection", 2);
    p.host.setOption("Error bits allowed in one page", 1);
    p.board.nand(1).setFactoryBad(5, 1, 5);
    p.host.setImage(p.patternImage());
    ASSERT_TRUE(p.start());
    EXPECT_TRUE(p.logged("BBM Use BBMARK_DEFAULT BB mark style\n"));
    EXPECT_FALSE(p.debugHas("blocks needs to be pre-programmed!"));
    EXPECT_FALSE(p.debugHas("BBMDisturbBlankCheck return true"));
    ASSERT_EQ(p.program(), 0);
    // Logical block 5 of DUT 1 went to block 6; block 5 kept only its mark.
    for (uint32_t pg = 0; pg < 4; ++pg) {
        EXPECT_EQ(p.board.nand(1).page(6, pg), p.imageWords(5, pg)) << pg;
        EXPECT_FALSE(p.board.nand(1).isProgrammed(5, pg)) << pg;
        EXPECT_EQ(p.board.nand(0).page(5, pg), p.imageWords(5, pg)) << pg;
    }
    EXPECT_FALSE(p.debugHas("STDNAND::PreProgVeriBlocks()"));
    p.board.nand(2).addBitFlip(3, 2, 100, 0x01);
    EXPECT_EQ(p.verify(), 0);
    EXPECT_TRUE(p.host.failures().empty());
    ASSERT_EQ(p.nand()->Erase(), 0);
    EXPECT_TRUE(p.debugHas("StdNand::EraseFullDevice()"));
    EXPECT_EQ(p.board.nand(1).eraseCount(5), 0u);
    EXPECT_EQ(p.board.nand(0).eraseCount(5), 1u);
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    EXPECT_TRUE(p.host.failures().empty());
}

TEST_F(Base, WordsPerPageFollowTheSpareFlagAndTheSchemesOwnCount) {
    StandIn fresh(kBlocks, kImage, kPpb, 4, kData, kSpare, &d.host, 16, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(fresh.ProgSpare(), 0u);
    EXPECT_EQ(fresh.NumWordsProgPerPageGet(0, 0), kData);
    EXPECT_EQ(scheme->ProgSpare(), 1u);
    // The read count asks the program count of the scheme's own.
    StandIn::knobs().words = [](uint32_t, uint32_t page, uint32_t) { return 1000 + page; };
    EXPECT_EQ(scheme->NumWordsReadPerPageGet(1, 3), 1003u);
}

TEST_F(Base, ConstructorDerivesThePageSizesFromTheBusWidth) {
    struct Case {
        uint8_t bus;
        uint32_t bytesPerPage;
    } cases[] = {{8, kData + kSpare}, {16, 2 * (kData + kSpare)}};
    for (const auto& c : cases) {
        StandIn s(kBlocks, kImage, kPpb, 4, kData, kSpare, &d.host, c.bus, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(s.BytesPerPage(), c.bytesPerPage);
        EXPECT_FALSE(s.IsInitialized());
        EXPECT_EQ(s.BBList(0), nullptr);
    }
}

TEST_F(Base, SchemesArePlacedInThePoolAndReleasedByDeleteObj) {
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 1);
    const long heap = sim::kernel::heapLive();
    EXPECT_GT(heap, 0);  // the lists
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{"StandIn: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    EXPECT_EQ(sim::kernel::heapLive(), heap - 5);  // four lists and the scratch array
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
}

// --- the linear page lookup ---

TEST_F(Base, PageLookupServesEveryImagePageFromTheWindow) {
    const uint32_t bpp = 2 * (kData + kSpare);
    ImagePageInfo win = d.host.window(2, 3, kPpb * bpp);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    uint8_t* data[4] = {};
    for (uint32_t blk = 2; blk < 5; ++blk)
        for (uint32_t p = 0; p < kPpb; ++p) {
            scheme->PageDataGet(blk, p, mode, data, win);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
            EXPECT_EQ(data[0], d.host.image().data() + (blk * kPpb + p) * bpp);
            for (int s = 1; s < 4; ++s) EXPECT_EQ(data[s], data[0]);
        }
    // The read form takes the base lookup even where the scheme's own lookup answers otherwise.
    StandIn::knobs().perSocket[{4, 3}] = {0xF, nullptr};
    uint8_t* readPtr = nullptr;
    scheme->PageDataGetRead(4, 3, readPtr, win);
    EXPECT_EQ(readPtr, d.host.image().data() + (4 * kPpb + 3) * bpp);
}

TEST_F(Base, PageLookupRefusesPagesOutsideTheImageTheCountsOrTheWindow) {
    const uint32_t bpp = 2 * (kData + kSpare);
    ImagePageInfo win = d.host.window(3, 2, kPpb * bpp);  // blocks 3 and 4
    ImagePageInfo all = d.host.window(0, kImage, kPpb * bpp);
    struct Case {
        const char* what;
        uint32_t prog, read, block, page;
        ImagePageInfo* w;
        bool raises;
    } cases[] = {
        {"last page of the last image block", kImage, kImage, kImage - 1, kPpb - 1, &all, false},
        {"offset equal to the image size", kImage + 5, kImage + 5, kImage, 0, &all, true},
        {"page equal to pages per block", kImage, kImage, 1, kPpb, &all, true},
        {"block equal to the larger count", 4, 6, 6, 0, &all, true},
        {"block below the read count only", 4, 6, 5, 0, &all, false},
        {"page beyond the window's last byte", kImage, kImage, 5, 0, &win, true},
        {"last page inside the window", kImage, kImage, 4, kPpb - 1, &win, false},
        {"page before the window's first byte", kImage, kImage, 2, kPpb - 1, &win, true},
        {"first page of the image, window later", kImage, kImage, 0, 0, &win, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn::knobs().progBlocks = static_cast<int>(c.prog);
        StandIn::knobs().readBlocks = static_cast<int>(c.read);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        auto lookup = [&] { scheme->PageDataGet(c.block, c.page, mode, data, *c.w); };
        if (c.raises) {
            ExpectHostError(lookup, 40, "");
        } else {
            EXPECT_NO_THROW(lookup());
            EXPECT_EQ(data[0], d.host.image().data() + (c.block * kPpb + c.page) * bpp);
        }
    }
}

// --- the skip translation ---

TEST(SkipTranslation, TableOfBadBlockPatternsPerSocket) {
    struct Case {
        const char* what;
        uint8_t active;
        std::vector<uint32_t> bad[4];
        uint32_t logical, firstBlock;
        uint32_t expected[4];
        bool raises;
    } cases[] = {
        {"no bad blocks is the identity", 0xF, {{}, {}, {}, {}}, 7, 0, {7, 7, 7, 7}, false},
        {"3 and 4 bad, logical 3", 0xF, {{3, 4}, {}, {}, {}}, 3, 0, {5, 3, 3, 3}, false},
        {"3 and 4 bad, logical 2", 0xF, {{3, 4}, {}, {}, {}}, 2, 0, {2, 2, 2, 2}, false},
        {"first block 4 keeps bad block 3", 0xF, {{}, {4, 3}, {}, {}}, 3, 4, {3, 3, 3, 3}, false},
        {"first block 4 skips bad block 4", 0xF, {{}, {4, 3}, {}, {}}, 4, 4, {4, 5, 4, 4}, false},
        {"unsorted list, chained skips", 0xF, {{}, {}, {9, 2, 5, 3}, {0}}, 4, 0, {4, 4, 7, 5}, false},
        {"bad blocks beyond the result do not count", 0xF, {{20, 21}, {}, {}, {}}, 10, 0, {10, 10, 10, 10}, false},
        {"too few good blocks on an active socket", 0xF, {{}, {}, {28, 29, 30, 31}, {}}, 28, 0, {}, true},
        {"too few good blocks on an inactive socket", 0xB, {{}, {}, {28, 29, 30, 31}, {}}, 28, 0, {28, 28, 32, 28},
         false},
        {"inactive sockets keep values past the end", 0x1, {{}, {30, 31}, {0}, {}}, 31, 0, {31, 33, 32, 31},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(SchemeGeometry(32, 20, 4, 6, 256, 8, 8));
        BadBlockMgr* s = d.construct(StandIn::kId);
        d.reportInactiveSockets = true;
        for (int k = 0; k < 4; ++k) d.setBadBlocks(k, c.bad[k]);
        d.powerUp();
        d.setActive(c.active);
        uint32_t phys[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        if (c.raises) {
            ExpectHostError([&] { s->BlockNumTranslate_Skip(c.logical, phys, c.firstBlock); }, 40);
            continue;
        }
        ASSERT_NO_THROW(s->BlockNumTranslate_Skip(c.logical, phys, c.firstBlock));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], c.expected[k]) << "socket index " << k;
    }
}

// --- the copy routines ---

TEST_F(Base, SwapEndianReversesEachUnit) {
    struct Case {
        uint8_t bits;
        uint32_t length;
        std::vector<uint8_t> out;
    } cases[] = {
        {8, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {16, 8, {2, 1, 4, 3, 6, 5, 8, 7}},
        {32, 8, {4, 3, 2, 1, 8, 7, 6, 5}},
        {0, 6, {2, 1, 4, 3, 6, 5, 7, 8}},  // the device word: 16 bits here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.bits));
        uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t dst[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        scheme->BBMgr_SwapEndian(src, c.length, dst, c.bits);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), c.out);
        scheme->BBMgr_SwapEndian(src, c.length, nullptr, c.bits);  // in place
        EXPECT_EQ(std::vector<uint8_t>(src, src + 8), c.out);
    }
    // Length 0 is one page.
    std::vector<uint8_t> pageBuf(scheme->BytesPerPage());
    for (std::size_t i = 0; i < pageBuf.size(); ++i) pageBuf[i] = static_cast<uint8_t>(i);
    scheme->BBMgr_SwapEndian(pageBuf.data(), 0, nullptr, 16);
    EXPECT_EQ(pageBuf[0], 1);
    EXPECT_EQ(pageBuf[pageBuf.size() - 1], static_cast<uint8_t>(pageBuf.size() - 2));
}

TEST_F(Base, SwapEndianRefusesBadArguments) {
    uint8_t buf[8] = {};
    struct Case {
        uint8_t* src;
        uint32_t length;
        uint8_t bits;
        const char* message;
    } cases[] = {
        {nullptr, 4, 16, "wrong parameters 1\n"},
        {buf, 3, 16, "wrong parameters A\n"},
        {buf, 6, 32, "wrong parameters A\n"},
        {buf, 8, 24, "wrong parameters 2\n"},
    };
    for (const auto& c : cases) {
        ExpectHostError([&] { scheme->BBMgr_SwapEndian(c.src, c.length, nullptr, c.bits); }, 553, c.message);
    }
}

TEST_F(Base, FlexmemcpyNarrowsSixteenBitTablesToTheBus) {
    uint8_t src[4] = {0x12, 0x34, 0x56, 0x78};
    uint8_t dst[4] = {0, 0, 0, 0};
    scheme->BBTable_Flexmemcpy(dst, src, 2, 8);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{0x34, 0x78, 0, 0}));
    scheme->BBTable_Flexmemcpy(dst, src, 2, 0);  // 16-bit device
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    ExpectHostError([&] { scheme->BBTable_Flexmemcpy(dst, src, 2, 12); }, 553, "BBTable_Flexmemcpy Error\n");
    // Count 0 is one page of words.
    std::vector<uint8_t> table(2 * (kData + kSpare), 0xA5), out(2 * (kData + kSpare) + 2, 0);
    scheme->BBTable_Flexmemcpy(out.data(), table.data(), 0, 16);
    EXPECT_EQ(out[2 * (kData + kSpare) - 1], 0xA5);
    EXPECT_EQ(out[2 * (kData + kSpare)], 0);
}

}  // namespace
