// "Skip_SG_BBT": the skip layout below, the SG bad-block table in two copies at the top.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbm/codes/Checksums.h"
#include "platform/byteorder.h"
#include "support/SchemeDriver.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using testsupport::TestDevice8Bit;

namespace {

constexpr uint32_t kSgBbt = 0xE3;
constexpr uint32_t kWorkSpace = 16 * 2112;
using Bytes = std::vector<uint8_t>;

// One table page as the target reads it, built here: the header or the block page of a copy.
Bytes headerPage(uint32_t copy, uint32_t listed) {
    Bytes p(2112, 0xFF);
    std::fill(p.begin(), p.begin() + 31, 0x00);
    p[0] = 0x42, p[1] = 0x42, p[2] = 0x54, p[3] = 0x00;
    be::putLe32(&p[8], copy);
    be::putLe32(&p[12], 0x200);
    be::putLe32(&p[16], listed);
    return p;
}
Bytes blockPage(const std::set<uint32_t>& bad) {
    Bytes p(2112, 0xFF);
    for (uint32_t b : bad) p[b / 4] = static_cast<uint8_t>(p[b / 4] & ~(3u << (2 * (b % 4))));
    return p;
}
// The chunk words of the eight 256-byte eighths of the data area, low byte first.
Bytes withChunkWords(Bytes p) {
    for (uint32_t m = 0; m < 8; ++m) be::putLe16(&p[2048 + 2 * m], bbm::codes::Ecc1ChunkWord(&p[256 * m]));
    return p;
}

class SgBbt : public ::testing::Test {
protected:
    SchemeDriver d{TestDevice8Bit()};
    void SetUp() override { d.host.setWorkSpace(kWorkSpace); }
    std::vector<uint32_t> translate(uint32_t logical) {
        uint32_t phys[4];
        d.scheme()->BlockNumTranslate(logical, phys);
        return {phys[0], phys[1], phys[2], phys[3]};
    }
};

TEST_F(SgBbt, MainAndMirrorTakeEachSocketsTwoHighestGoodBlocks) {
    const std::set<uint32_t> bad[4] = {{}, {2047}, {2047, 2046, 5}, {2046}};
    const uint32_t main[4] = {2047, 2046, 2045, 2047}, mirror[4] = {2046, 2045, 2044, 2045};
    for (int s = 0; s < 4; ++s) d.setBadBlocks(s, {bad[s].begin(), bad[s].end()});
    ASSERT_TRUE(d.run(kSgBbt));
    EXPECT_EQ(d.markOffset(), 48u);
    EXPECT_TRUE(d.host.failures().empty());
    EXPECT_EQ(translate(2047), std::vector<uint32_t>(main, main + 4));
    EXPECT_EQ(translate(2046), std::vector<uint32_t>(mirror, mirror + 4));
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const uint32_t n = static_cast<uint32_t>(bad[s].size());
        EXPECT_EQ(d.bytes(s, main[s], 0), withChunkWords(headerPage(0, n)));
        EXPECT_EQ(d.bytes(s, main[s], 1), withChunkWords(blockPage(bad[s])));
        EXPECT_EQ(d.bytes(s, mirror[s], 0), withChunkWords(headerPage(1, n)));
        EXPECT_EQ(d.bytes(s, mirror[s], 1), withChunkWords(blockPage(bad[s])));
        // Later pages of the table blocks lie past the image: erased, as the host holds them.
        EXPECT_EQ(d.bytes(s, main[s], 2), Bytes(2112, 0xFF));
        EXPECT_NE(d.page(s, mirror[s], 63), nullptr);
    }
    // Bad block 5: byte 1 of the block page with bits 2 and 3 cleared.
    EXPECT_EQ(d.bytes(2, 2045, 1)[1], 0xF3);
    EXPECT_EQ(d.bytes(2, 2044, 1)[1], 0xF3);
    EXPECT_TRUE(d.badBlockWrites().empty());
    EXPECT_TRUE(d.rewrites().empty());
    EXPECT_TRUE(d.verify().empty());
}

TEST_F(SgBbt, ImageBlocksSkipBadBlocksAndTheBlocksBelowTheTableHaveNone) {
    d.setBadBlocks(1, {2, 3});
    ASSERT_TRUE(d.run(kSgBbt));
    EXPECT_EQ(d.layout(0), (testsupport::Blocks{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(d.layout(1), (testsupport::Blocks{0, 1, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(d.read(1), d.host.image());
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(translate(2007), (std::vector<uint32_t>{2007, 2009, 2007, 2007}));
    const std::vector<uint32_t> none(4, SchemeDriver::kNowhere);
    for (uint32_t l : {2008u, 2030u, 2045u, 2048u, 0xFFFFFFFFu}) EXPECT_EQ(translate(l), none) << l;
}

TEST_F(SgBbt, ASocketWhoseDataReachesItsTableBlocksIsFailedAtPowerUp) {
    std::vector<uint32_t> m1, m2;  // M - 1 and M - 2 bad blocks
    for (uint32_t b = 0; b < 39; ++b) m1.push_back(100 + b);
    m2.assign(m1.begin(), m1.end() - 1);
    d.setBadBlocks(0, m1);
    d.setBadBlocks(3, m2);
    d.construct(kSgBbt);
    d.host.clearEventLog();
    EXPECT_FALSE(d.powerUp());
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x1);
    EXPECT_EQ(d.host.failures()[0].op, 6u);
    EXPECT_EQ(d.host.eventLog().back(), "To many bad blocks on Skt4, need:40 blocks");
    d.program();
    EXPECT_TRUE(d.device(0).empty());
    EXPECT_FALSE(d.device(3).empty());
}

TEST(SgBbtShortOfBlocks, HostAnswerZeroEndsThePowerUp) {
    SchemeDriver d(TestDevice8Bit());
    d.host.setWorkSpace(kWorkSpace);
    std::vector<uint32_t> bad;
    for (uint32_t b = 0; b < 39; ++b) bad.push_back(2000 + b);
    d.setBadBlocks(2, bad);
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    d.construct(kSgBbt);
    EXPECT_TRUE(d.powerUp());
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x4);
}

TEST_F(SgBbt, EachPowerUpRebuildsTheTables) {
    d.setBadBlocks(0, {5, 2047});
    ASSERT_TRUE(d.run(kSgBbt));
    d.setBadBlocks(0, {});
    EXPECT_FALSE(d.powerUp());
    EXPECT_EQ(translate(2047)[0], 2047u);
    d.erase();
    d.program();
    EXPECT_EQ(d.bytes(0, 2047, 0), withChunkWords(headerPage(0, 0)));
    EXPECT_EQ(d.bytes(0, 2047, 1), withChunkWords(blockPage({})));
}

TEST(SgBbtDevice, WorkSpaceHoldsSixteenPagesOfTheDevice) {
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
        uint32_t workSpace;
        bool refused;
    } cases[] = {
        {"2112-byte pages, 33,791 bytes", TestDevice8Bit(), kWorkSpace - 1, true},
        {"2112-byte pages, 33,792 bytes", TestDevice8Bit(), kWorkSpace, false},
        {"4224-byte pages, 33,792 bytes", SchemeGeometry(64, 8, 4, 4, 2048, 64, 16), kWorkSpace, true},
        {"4224-byte pages, 67,584 bytes", SchemeGeometry(64, 8, 4, 4, 2048, 64, 16), 2 * kWorkSpace, false},
        {"no work space", TestDevice8Bit(), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver dr(c.device);
        dr.host.setWorkSpace(c.workSpace);
        if (!c.refused) {
            EXPECT_NO_THROW(dr.construct(kSgBbt));
            continue;
        }
        ExpectHostError([&] { dr.construct(kSgBbt); }, 545,
                        std::string("Work Space not large enough, check Database !!!"));
    }
}

TEST(SgBbtDevice, RefusesPagesOtherThan2048DataWordsAndDevicesPast8192Blocks) {
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"configured device", testsupport::ConfiguredDevice(), 553, "Not supported NAND GEOMETRY "},
        {"512 data words", SchemeGeometry(64, 8, 4, 4, 512, 16, 8), 553, "Not supported NAND GEOMETRY "},
        {"8193 blocks", SchemeGeometry(8193, 8, 2, 40, 2048, 64, 8), 552,
         "The SG bad block table describes at most 8192 blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver dr(c.device);
        dr.host.setWorkSpace(kWorkSpace);
        ExpectHostError([&] { dr.construct(kSgBbt); }, c.code, std::string(c.text));
        EXPECT_EQ(dr.host.liveBuffers(), 0);
    }
    SchemeDriver dr(SchemeGeometry(8192, 8, 2, 40, 2048, 64, 8));
    dr.host.setWorkSpace(kWorkSpace);
    EXPECT_NO_THROW(dr.construct(kSgBbt));
}

TEST_F(SgBbt, DeclaresBothTableBlocksForProgramming) {
    d.construct(kSgBbt);
    const auto& attrs = d.host.blockAttrs();
    EXPECT_TRUE(attrs.at({FlashProgAPI::BLOCK_ATTR_PROGRAM, 2047}));
    EXPECT_TRUE(attrs.at({FlashProgAPI::BLOCK_ATTR_PROGRAM, 2046}));
    EXPECT_FALSE(attrs.at({FlashProgAPI::BLOCK_ATTR_PROGRAM, 2045}));
    EXPECT_EQ(d.host.blockAttrCommits(), 1u);
}

}  // namespace
