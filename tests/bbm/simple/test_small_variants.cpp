// The small skip variants: "Skip Bad Blocks within PrivateArea" 0x6B, "Block 0 Only" 0xD1
// and "Skip with Check image ECC" 0xFE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/AlgorithmTypes.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"
#include "support/SimProgrammer.h"

using testsupport::Blocks;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kPrivateArea = 0x6B, kBlock0Only = 0xD1, kCheckImageEcc = 0xFE;

bool debugHas(const std::string& text) { return sim::kernel::debugOutput().find(text) != std::string::npos; }

// --- "Skip Bad Blocks within PrivateArea" ---

TEST(PrivateArea, ProgramsItsBlocksOfALongerImageAroundTheBadOnes) {
    SchemeDriver d(testsupport::TestDevice8Bit());
    d.setImage(testsupport::PatternImage(36, d.params.m_PagesPerBlock, d.bytesPerPage()));
    d.host.setOption("Blocks of Private Area", 33);
    d.setBadBlocks(3, {7});
    sim::kernel::clearDebugOutput();
    ASSERT_TRUE(d.run(kPrivateArea));
    EXPECT_TRUE(debugHas("BBMgr_Skip_PRA::Initialize ()\n"));
    EXPECT_TRUE(debugHas("Blocks of Private Area=#33\n"));
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 33u);
    EXPECT_EQ(d.scheme()->NumBlocksReadGet(), 33u);
    EXPECT_EQ(d.device(0).size(), 33u);
    EXPECT_EQ(d.device(3).size(), 33u);
    EXPECT_EQ(d.device(3).rbegin()->first, 33u);  // image block 32 moved past bad block 7
    EXPECT_EQ(d.layout(3)[32], 33u);
    EXPECT_EQ(d.layout(3)[33], SchemeDriver::kNowhere);
    EXPECT_TRUE(d.verify().empty());
}

TEST(PrivateArea, ItsSizeMustBeGivenAndFitTheGoodBlocks) {
    struct Case {
        bool given;
        uint32_t blocks;
        const char* text;   // null: accepted
    } cases[] = {
        {false, 0, "Missed Special Feature 'Blocks of Private Area'"},
        {true, 2009, "the value of 'Blocks of Private Area' is over range!"},
        {true, 0xFFFFFFFFu, "the value of 'Blocks of Private Area' is over range!"},
        {true, 2008, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        SchemeDriver d(testsupport::TestDevice8Bit());
        if (c.given) d.host.setOption("Blocks of Private Area", c.blocks);
        if (c.text) {
            ExpectHostError([&] { d.construct(kPrivateArea); }, 553, std::string(c.text));
            continue;
        }
        d.construct(kPrivateArea);
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 2008u);
    }
}

// --- "Block 0 Only" ---

TEST(Block0Only, FlagsBlock0AloneForProgrammingAndCommitsOnce) {
    SchemeDriver d(testsupport::TestDevice8Bit());
    d.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 2047, true);
    d.host.clearCalls();
    sim::kernel::clearDebugOutput();
    d.construct(kBlock0Only);
    EXPECT_TRUE(debugHas("*******StdNand was built at "));
    std::vector<std::string> want{"BlockAttrSet(1,0,1)"};
    for (uint32_t b = 1; b <= 2046; ++b) want.push_back("BlockAttrSet(1," + std::to_string(b) + ",0)");
    want.push_back("BlockAttrCommit()");
    std::vector<std::string> got;
    for (const auto& c : d.host.calls())
        if (c.rfind("BlockAttr", 0) == 0) got.push_back(c);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 2047));
}

// The counts leave the reserve for the bad blocks: with a bad block skipped, the last
// logical block of min(image, N) would lie past the device end and a full read end with 40.
TEST(Block0Only, ProgramsBlock0OnlyAndReadsAFullWindowBackOnASocketWithABadBlock) {
    SchemeDriver d(testsupport::SmallDevice16());  // 64 blocks, M = 4
    d.setImage(testsupport::PatternImage(64, d.params.m_PagesPerBlock, d.bytesPerPage()));
    d.setBadBlocks(1, {5});
    ASSERT_TRUE(d.run(kBlock0Only));
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 60u);
    EXPECT_EQ(d.scheme()->NumBlocksReadGet(), 60u);
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(d.device(s).size(), 1u) << s;
        EXPECT_EQ(d.device(s).begin()->first, 0u) << s;
    }
    std::vector<uint8_t> back;
    ASSERT_NO_THROW(back = d.read(1));
    ASSERT_EQ(back.size(), 60u * d.blockBytes());
    const std::vector<uint8_t>& img = d.host.image();
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + d.blockBytes(), img.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + d.blockBytes(), back.end(), [](uint8_t b) { return b == 0xFF; }));
}

// --- "Skip with Check image ECC" ---

TEST(CheckImageEcc, Block0StaysInPlaceAndCountsAsSkipped) {
    SchemeDriver d(testsupport::SmallDevice16());
    d.setBadBlocks(1, {1});
    d.setBadBlocks(2, {0});
    d.setBadBlocks(3, {0, 2});
    ASSERT_TRUE(d.run(kCheckImageEcc));
    EXPECT_TRUE(d.host.failures().empty());
    EXPECT_EQ(d.layout(0)[1], 1u);
    EXPECT_EQ(d.layout(1)[1], 2u);
    EXPECT_EQ(d.layout(2)[1], 2u);
    EXPECT_EQ(d.layout(3)[1], 3u);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(d.layout(s)[0], 0u) << s;
    EXPECT_EQ(d.verify(), std::vector<SchemeDriver::Mismatch>{});
    EXPECT_EQ(d.read(3), d.host.image());
}

TEST(CheckImageEcc, ABadBlockInTheRequiredGoodAreaFailsTheSocketWithTheCommonText) {
    SchemeDriver d(testsupport::SmallDevice16());
    d.host.setOption("Required good block area: Start block", 3);
    d.host.setOption("Required good block area: Number of blocks", 2);
    d.setBadBlocks(0, {0, 4});
    d.setBadBlocks(2, {0});
    d.construct(kCheckImageEcc);
    EXPECT_FALSE(d.powerUp());
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x1);
    const auto& log = d.host.eventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Bad block in Required good block area on Skt4"), log.end());
    for (const auto& l : log) EXPECT_EQ(l.find("Block 0 is bad"), std::string::npos) << l;
}

// Erase reaches only the blocks the image goes to: what lies past them stays.
TEST(CheckImageEcc, EraseTouchesOnlyTranslatedBlocks) {
    SchemeDriver d(testsupport::SmallDevice16());
    d.setImage(testsupport::PatternImage(20, d.params.m_PagesPerBlock, d.bytesPerPage()));
    ASSERT_TRUE(d.run(0x0));  // "None" fills blocks 0-19 everywhere
    d.setImage(testsupport::PatternImage(8, d.params.m_PagesPerBlock, d.bytesPerPage()));
    for (uint32_t b = 8; b < 64; ++b) d.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_ERASE, b, false);
    d.setBadBlocks(1, {3});
    d.construct(kCheckImageEcc);
    ASSERT_FALSE(d.powerUp());
    EXPECT_TRUE(d.scheme()->NeedBBMStyleErase());
    d.erase();
    for (uint32_t b = 0; b < 20; ++b) {
        const bool erasedOn0 = b < 8, erasedOn1 = b < 9 && b != 3;
        EXPECT_EQ(d.page(0, b, 0) == nullptr, erasedOn0) << "block " << b;
        EXPECT_EQ(d.page(1, b, 0) == nullptr, erasedOn1) << "block " << b;
    }
}

// A factory-bad block 0 is erased and programmed on every socket, as any block 0; the core's
// own checks then judge what the device shows. The erase takes the mark away: verify passes,
// and power-down's mark comparison fails that socket while "Check BB Marker In DataFile" is
// on. On a device whose mark survives the erase it reads back where the image has none, and
// verify fails that socket.
TEST(CheckImageEcc, AFactoryBadBlock0IsWrittenAndTheCoresChecksJudgeIt) {
    struct Case {
        const char* what;
        uint32_t checkMarks;
        bool markSurvives;
        uint32_t failedOp;        // the one failure of DUT 1; 0: none
        bool inconsistent;        // power-down names block 0 changed
    } cases[] = {
        {"mark erased, not checked", 0, false, 0, false},
        {"mark erased, checked", 1, false, AlgorithmTypes::READ, true},
        {"mark survives, not checked", 0, true, AlgorithmTypes::VERIFY, false},
        {"mark survives, checked", 1, true, AlgorithmTypes::VERIFY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SimProgrammer p(testsupport::DeviceShape::Small8());
        p.host.setOption("Check BB Marker In DataFile", c.checkMarks);
        p.host.setImage(p.patternImage());
        sim::NandDevice& dut1 = p.board.nand(1);
        dut1.setFactoryBad(0, 0, 5);
        ASSERT_TRUE(p.start(kCheckImageEcc));
        EXPECT_TRUE(p.host.failures().empty());
        ASSERT_EQ(p->Erase(), 0);
        if (c.markSurvives) dut1.setFactoryBad(0, 0, 5);
        ASSERT_EQ(p.program(), 0);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(p.board.nand(s).eraseCount(0), 1u) << s;
            EXPECT_TRUE(p.board.nand(s).isProgrammed(0, 0)) << s;
        }
        ASSERT_EQ(p.verify(), 0);
        ASSERT_EQ(p->PowerDown(), 0);
        if (!c.failedOp) {
            EXPECT_TRUE(p.host.failures().empty());
        } else {
            ASSERT_EQ(p.host.failures().size(), 1u);
            EXPECT_EQ(p.host.failures()[0].op, c.failedOp);
            EXPECT_EQ(p.host.failures()[0].dutMask, 0x2);
            EXPECT_EQ(p.host.failures()[0].addr, 0u);
        }
        EXPECT_EQ(p.logged("Inconsistent Bad Block Info: Block 0 was 0x2, now it's 0x0\n"), c.inconsistent);
    }
}

}  // namespace
