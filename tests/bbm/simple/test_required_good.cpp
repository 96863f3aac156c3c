// "Skip_Inventec" 0x58 and "Skip with Required Good Blocks" 0x5E: a bad block inside the
// required-good range fails its socket when power-up reports it and is never listed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kInventec = 0x58, kRgb = 0x5E, kPrivateArea = 0x6B;
const char* const kLargePageOnly = "Only Large page devices supportted by this BBM now";

// Both on the test device, a 12-block image so that block 10 lies inside it.
struct RequiredGood : ::testing::Test {
    SchemeDriver d{testsupport::TestDevice8Bit()};
    void SetUp() override {
        d.setImage(testsupport::PatternImage(12, d.params.m_PagesPerBlock, d.bytesPerPage()));
        sim::kernel::clearDebugOutput();
    }
    bool debugHas(const std::string& text) const {
        return sim::kernel::debugOutput().find(text) != std::string::npos;
    }
    void expectRefusedAtReport(const sim::SocketFailure& f, uint8_t mask, uint32_t block) {
        EXPECT_EQ(f.op, 6u);
        EXPECT_EQ(f.dutMask, mask);
        EXPECT_EQ(f.addr, block * 4096 + 2048);
        EXPECT_EQ(f.expected, 0u);
    }
};

TEST_F(RequiredGood, InventecFailsABadBlock9AtReportTimeAndSkipsABadBlock10) {
    d.setBadBlocks(2, {9});
    d.setBadBlocks(1, {10});
    d.construct(kInventec);
    EXPECT_FALSE(d.powerUp());
    ASSERT_EQ(d.host.failures().size(), 1u);
    expectRefusedAtReport(d.host.failures()[0], 0x4, 9);
    EXPECT_EQ(d.host.failures()[0].addr, 0x9800u);
    EXPECT_TRUE(debugHas("BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not "
                         "allowed\n"));
    // The refused block is neither listed nor counted as found.
    EXPECT_EQ(d.scheme()->NumBBListed(2), 0u);
    EXPECT_EQ(d.scheme()->NumBBFound(2), 0u);
    EXPECT_EQ(d.scheme()->NumBBListed(1), 1u);
    d.program();
    EXPECT_TRUE(d.device(2).empty());
    EXPECT_EQ(d.layout(1), (testsupport::Blocks{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}));
    EXPECT_EQ(d.read(1), d.host.image());
    EXPECT_TRUE(d.verify().empty());
}

TEST_F(RequiredGood, ABlockBadOnSeveralSocketsFailsEachAndAZeroAnswerIsPassedOn) {
    d.construct(kInventec);
    d.scheme()->NewDevicesNotify();
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });
    EXPECT_EQ(d.scheme()->ReportBadBlock(0x5, 0), 0);
    ASSERT_EQ(d.host.failures().size(), 2u);
    expectRefusedAtReport(d.host.failures()[0], 0x1, 0);
    expectRefusedAtReport(d.host.failures()[1], 0x4, 0);
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_EQ(d.scheme()->ReportBadBlock(0x2, 3), 1);
    EXPECT_EQ(d.scheme()->NumBBFound(1), 0u);
}

TEST_F(RequiredGood, ReportsBeforeInitializeAreRefused) {
    d.host.setOption("Bad block handling type", kInventec);
    BadBlockMgr* s = d.adopt(BadBlockMgr::Construct(&d.params, nullptr), false);
    ASSERT_NE(s, nullptr);
    ExpectHostError([&] { s->ReportBadBlock(0x1, 3); }, 32, std::string("not intialized"));
    EXPECT_TRUE(d.host.failures().empty());
}

TEST_F(RequiredGood, RgbRefuses103AndLists104WithStart100AndSize4) {
    d.host.setOption("Required good block area: Start block", 100);
    d.host.setOption("Required good block area: Number of blocks", 4);
    d.setBadBlocks(0, {99, 103});
    d.setBadBlocks(3, {104});
    d.construct(kRgb);
    EXPECT_TRUE(debugHas("RequiredGood Block start=#100, Number of Required good block=#4\n"));
    EXPECT_FALSE(d.powerUp());
    ASSERT_EQ(d.host.failures().size(), 1u);
    expectRefusedAtReport(d.host.failures()[0], 0x1, 103);
    EXPECT_TRUE(debugHas("BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#103 found within the block#100~#103 is "
                         "not allowed\n"));
    EXPECT_EQ(d.scheme()->NumBBListed(0), 1u);  // 99 only
    EXPECT_EQ(d.scheme()->BBList(0)[0].m_BlockNum, 99u);
    EXPECT_EQ(d.scheme()->NumBBListed(3), 1u);
    EXPECT_EQ(d.scheme()->BBList(3)[0].m_BlockNum, 104u);
}

TEST(RequiredGoodOptions, RgbNeedsBothOfItsOptions) {
    struct Case {
        const char* missing;
        const char* text;
    } cases[] = {
        {"Required good block area: Start block", "Missed Special Feature 'Required good block area: Start block'"},
        {"Required good block area: Number of blocks",
         "Missed Special Feature 'Required good block area: Number of blocks'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        SchemeDriver d(testsupport::TestDevice8Bit());
        d.host.setOption("Required good block area: Start block", 100);
        d.host.setOption("Required good block area: Number of blocks", 4);
        d.host.clearOption(c.missing);
        ExpectHostError([&] { d.construct(kRgb); }, 553, std::string(c.text));
    }
}

// Pages of 32 spare words (the configured device) or 16 are not large pages to these schemes.
TEST(RequiredGoodOptions, SmallerSpareAreasAreRefused) {
    const testsupport::DriverDevice devices[] = {testsupport::ConfiguredDevice(),
                                                 testsupport::SchemeGeometry(64, 16, 4, 4, 512, 16, 8)};
    for (const auto& dev : devices) {
        for (uint32_t id : {kInventec, kRgb, kPrivateArea}) {
            SCOPED_TRACE(id);
            SchemeDriver d(dev);
            d.host.setOption("Required good block area: Start block", 1);
            d.host.setOption("Required good block area: Number of blocks", 2);
            d.host.setOption("Blocks of Private Area", 4);
            ExpectHostError([&] { d.construct(id); }, 553, std::string(kLargePageOnly));
        }
    }
}

}  // namespace
