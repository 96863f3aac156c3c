// The scheme driver drives a scheme as the core does: power-up from the devices' own pages,
// the first program pass, verify, read and erase, on its named devices.
#include <gtest/gtest.h>

#include "bbm/SpecialMark.h"
#include "include/ToolDoor.h"
#include "support/SchemeDriver.h"
#include "support/StandInScheme.h"

using testsupport::Blocks;
using testsupport::ConfiguredDevice;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using testsupport::SmallDevice16;
using testsupport::StandIn;
using testsupport::TestDevice8Bit;

namespace {

constexpr uint32_t kSkip = 0x1, kNone = 0x0;
const uint32_t kNowhere = SchemeDriver::kNowhere;

TEST(DriverDevices, NamedDevicesAreTheConfiguredAndTheTestDevice) {
    const tooldoor::DeviceGeometry g = tooldoor::GeometryOf(tooldoor::ConfiguredDevice());
    {
        SchemeDriver configured(ConfiguredDevice());
        EXPECT_EQ(configured.params.m_NumBlocks, g.blocks);
        EXPECT_EQ(configured.params.m_BlkBadMax, g.maxBadBlocks);
        EXPECT_EQ(configured.bytesPerPage(), g.pageBytes());
    }
    // The test device is the one a job names "test-8bit".
    const tooldoor::DeviceGeometry t = tooldoor::GeometryOf(tooldoor::TestDevice8Bit());
    SchemeDriver test8(TestDevice8Bit());
    EXPECT_EQ(test8.params.m_BusWidth, 8);
    EXPECT_EQ(test8.bytesPerPage(), 2048u + 64u);
    EXPECT_EQ(test8.params.m_NumBlocks * test8.params.m_PagesPerBlock, 2048u * 64u);
    EXPECT_EQ(test8.params.m_BlkBadMax, 40u);
    EXPECT_EQ(test8.params.m_NumBlocks, t.blocks);
    EXPECT_EQ(test8.bytesPerPage(), t.pageBytes());
    EXPECT_EQ(test8.imageBlocks(), 8u);
}

// A block the scheme flags past the image (a table block) is in the host's windows, as
// erased bytes the scheme may fill.
TEST(DriverLayouts, ABlockFlaggedPastTheImageIsProgrammedFromErasedBytes) {
    SchemeDriver d(SmallDevice16());
    StandIn::knobs().flagForProgram = {20};
    StandIn::knobs().perSocket[{20, 1}].edit = [](int dut, uint8_t* page, uint32_t) {
        page[0] = static_cast<uint8_t>(dut);
    };
    ASSERT_TRUE(d.run(StandIn::kId));
    for (int s = 0; s < 4; ++s) {
        ASSERT_NE(d.page(s, 20, 1), nullptr) << "DUT " << s;
        SchemeDriver::Page want(d.bytesPerPage(), 0xFF);
        want[0] = static_cast<uint8_t>(s);
        EXPECT_EQ(*d.page(s, 20, 1), want);
        EXPECT_EQ(d.bytes(s, 20, 0), SchemeDriver::Page(d.bytesPerPage(), 0xFF));
        EXPECT_EQ(d.page(s, 19, 0), nullptr);
    }
    EXPECT_TRUE(d.verify().empty());
}

// A skip layout in a few lines: where each image block went on each socket.
TEST(DriverLayouts, SkipPassesEachSocketsBadBlocks) {
    SchemeDriver d(SmallDevice16());
    d.setBadBlocks(2, {1, 2});
    d.setBadBlocks(0, {3, 9});
    ASSERT_TRUE(d.run(kSkip));
    EXPECT_EQ(d.layout(0), (Blocks{0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(d.layout(2), (Blocks{0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_TRUE(d.verify().empty());
    EXPECT_EQ(d.read(2), d.host.image());
}

TEST(DriverLayouts, TheHostsFlagsLeaveBlocksOut) {
    SchemeDriver d(SmallDevice16());
    d.construct(kNone);
    d.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 1, false);
    ASSERT_FALSE(d.powerUp());
    d.program();
    EXPECT_EQ(d.layout(0)[1], kNowhere);
    EXPECT_EQ(d.layout(0)[2], 2u);
}

TEST(DriverVerify, PagesDifferingByMoreThanTheAllowedBitsAreTheSocketsFailures) {
    SchemeDriver d(SmallDevice16());
    ASSERT_TRUE(d.run(kNone));
    d.flipBits(1, 4, 2, 10, 0x03);
    d.flipBits(3, 5, 0, 7, 0x01);
    EXPECT_EQ(d.verify(), (std::vector<SchemeDriver::Mismatch>{{1, 4, 2, 2}, {3, 5, 0, 1}}));
    d.host.setOption("Error bits allowed in one page", 1);
    EXPECT_EQ(d.verify(), (std::vector<SchemeDriver::Mismatch>{{1, 4, 2, 2}}));
    // Where on-chip ECC is on, the spare is not the device's to match.
    StandIn::knobs().onChipEccBlocks = {4};
    ASSERT_TRUE(d.run(StandIn::kId));
    d.flipBits(1, 4, 2, d.bytesPerPage() - 1, 0xFF);
    EXPECT_TRUE(d.verify().empty());
}

// With "bad block detection", a table-style scheme reads its table back from the pages
// program wrote.
TEST(DriverPowerUp, TablePagesAreReadBackFromTheDevices) {
    SchemeDriver d(SmallDevice16());
    auto& k = StandIn::knobs();
    k.style = 2;
    k.tablePages = {{5, 0}, {6, 1}};
    k.infoAnswer = true;
    k.infoTable = {{3, 0x2}};
    d.host.setOption("bad block detection", 1);
    ASSERT_TRUE(d.run(StandIn::kId));
    StandIn::record() = {};
    ASSERT_FALSE(d.powerUp());
    const auto& pages = StandIn::record().tableData;
    ASSERT_EQ(pages.size(), 2u);
    const auto image = d.imagePage(6, 1);
    for (int s = 0; s < 4; ++s)
        for (uint32_t w = 0; w < pages[1][s].size(); ++w)
            ASSERT_EQ(pages[1][s][w], image[2 * w] << 8 | image[2 * w + 1]) << "DUT " << s << " word " << w;
    EXPECT_EQ(d.badBlockTable()[3], 0x2);
    EXPECT_EQ(StandIn::record().table[3], 0x2);
}

// A mark-page scheme sees each word's sockets that differ from its compare, factory marks
// included.
TEST(DriverPowerUp, MarkPagesShowTheFactoryMarks) {
    SchemeDriver d(SmallDevice16());
    auto& k = StandIn::knobs();
    k.style = 1;
    k.markPagesPerBlock = 1;
    k.markSetup = [](int, int, uint16_t* values, uint16_t* masks, uint32_t words) {
        for (uint32_t w = 0; w < words; ++w) values[w] = 0xFFFF, masks[w] = 0;
    };
    k.infoAnswer = true;
    d.setBadBlocks(1, {3});
    d.host.setOption("bad block detection", 1);
    d.construct(StandIn::kId);
    ASSERT_FALSE(d.powerUp());
    const auto& results = StandIn::record().markResults;
    ASSERT_EQ(results.size(), d.params.m_NumBlocks);
    EXPECT_EQ(results[3][d.params.m_DataWordsPerPage], 0x2);
    EXPECT_EQ(results[2][d.params.m_DataWordsPerPage], 0);
}

TEST(DriverPowerUp, WithoutTheSchemesTableTheFirstDetectionValueFailsEverySocket) {
    SchemeDriver d(SmallDevice16());
    StandIn::knobs().style = 2;
    d.host.setOption("bad block detection", 1);
    d.construct(StandIn::kId);
    ExpectHostError([&] { d.powerUp(); }, 553, "Unknown error calling BadBlockMemUpdate");
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0xF);
}

// The first program pass: the blocks the scheme named at power-up are marked on their own
// sockets, the pre-programmed blocks written before the rest; or the bad blocks filled.
TEST(DriverFirstPass, MarksAndPreProgrammedBlocks) {
    SchemeDriver d(SmallDevice16());
    auto& k = StandIn::knobs();
    k.blocksToMarkResult = 0;
    k.blocksToMark[1] = {20};
    k.markPageCount = 1;
    k.markContent.assign(d.bytesPerPage(), 0xA5);
    k.preProg = {{2, {24, 25, 26, 27}}};
    ASSERT_TRUE(d.run(StandIn::kId));
    EXPECT_EQ(d.bytes(1, 20, 0), SchemeDriver::Page(d.bytesPerPage(), 0xA5));
    EXPECT_EQ(d.page(1, 20, 1), nullptr);
    EXPECT_EQ(d.page(0, 20, 0), nullptr);
    EXPECT_EQ(d.badBlockTable()[20], 0x2);
    // Image block 2 was taken from the normal pass: it lies at the scheme's blocks only.
    EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 2), 0);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(d.layout(s)[2], 24u + s) << "DUT " << s;
    EXPECT_TRUE(d.rewrites().empty());
}

TEST(DriverFirstPass, FillZeroesPagesZeroAndOneOfTheBadBlocksOnTheirSockets) {
    SchemeDriver d(SmallDevice16());
    StandIn::knobs().fillWithZeros = true;
    d.setBadBlocks(3, {20});
    ASSERT_TRUE(d.run(StandIn::kId));
    for (uint32_t pg : {0u, 1u}) EXPECT_EQ(d.bytes(3, 20, pg), SchemeDriver::Page(d.bytesPerPage(), 0x00)) << pg;
    EXPECT_EQ(d.page(3, 20, 2), nullptr);
    EXPECT_EQ(d.page(2, 20, 0), nullptr);
}

TEST(DriverErase, SparesTheBadBlocksButForNone) {
    for (uint32_t id : {kSkip, kNone}) {
        SchemeDriver d(SmallDevice16());
        d.setBadBlocks(0, {20});
        ASSERT_TRUE(d.run(id));
        d.flipBits(0, 20, 0, 0, 0x01);  // the block holds something
        d.erase();
        EXPECT_EQ(d.page(0, 20, 0) != nullptr, id == kSkip) << id;
        for (int s = 0; s < 4; ++s) EXPECT_EQ(d.page(s, 3, 0), nullptr) << s;
    }
}

TEST(DriverErase, WithTheSchemesEraseOnlyItsFlaggedBlocks) {
    SchemeDriver d(SmallDevice16());
    StandIn::knobs().schemeErase = true;
    StandIn::knobs().physical[{2, 1}] = testsupport::kNoBlock;
    ASSERT_TRUE(d.run(StandIn::kId));
    d.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_ERASE, 4, false);
    d.erase();
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(d.page(s, 1, 0), nullptr) << s;
        EXPECT_NE(d.page(s, 4, 0), nullptr) << s;
        EXPECT_EQ(d.page(s, 5, 0), nullptr) << s;
    }
}

}  // namespace
