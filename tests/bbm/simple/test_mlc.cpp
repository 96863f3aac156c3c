// The MLC skip schemes: the layout of "Skip Bad Blocks", with pages of logical block 0 left
// erased (0x62; 0x8A, 0xB0, 0xBA), or every all-0xFF page left erased while programming (0x8B).
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using testsupport::Blocks;
using testsupport::PatternImage;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using testsupport::SmallDevice16;

namespace {

struct LeftOut {
    const char* name;
    uint32_t id;
    std::set<uint32_t> pages;  // of logical block 0
    const char* dtorLine;
};
const LeftOut kLeftOut[] = {
    {"Skip Bad Blocks for MLC", 0x62, {2, 3, 4, 5, 126, 127}, "BBMgr_Skip_MLC: dtor"},
    {"Skip bad blocks MLC2", 0x8A, {4, 5, 6, 7, 8, 9, 126, 127}, "BBMgr_Skip_MLC2: dtor"},
    {"Skip bad blocks MLC4", 0xB0, {4, 5, 6, 7, 8, 9, 126, 127}, "BBMgr_Skip_MLC4: dtor"},
    {"Skip bad blocks MLC5", 0xBA, {4, 5, 6, 7, 8, 9, 126, 127}, "BBMgr_Skip_MLC5: dtor"},
};

void PrintTo(const LeftOut& c, std::ostream* os) { *os << c.name; }

class MlcPages : public ::testing::TestWithParam<LeftOut> {};

// 128 pages per block, so that pages 126 and 127 exist; bad block 1 on one socket moves
// logical block 1 (whose pages are all written) to block 2 there.
TEST_P(MlcPages, LeavesItsPagesOfLogicalBlockZeroErasedOnEverySocket) {
    const LeftOut& c = GetParam();
    SchemeDriver d(SchemeGeometry(32, 4, 128, 4, 256, 8, 8));
    d.setBadBlocks(2, {1});
    d.construct(c.id);
    EXPECT_EQ(d.host.eventLog().front(), std::string("Bad blocking scheme = ") + c.name);
    EXPECT_FALSE(d.powerUp());
    d.program();
    EXPECT_EQ(d.layout(0), (Blocks{SchemeDriver::kNowhere, 1, 2, 3}));  // block 0 is not whole
    EXPECT_EQ(d.layout(2), (Blocks{SchemeDriver::kNowhere, 2, 3, 4}));
    for (int s = 0; s < 4; ++s) {
        for (uint32_t p = 0; p < 128; ++p) {
            if (c.pages.count(p)) EXPECT_EQ(d.page(s, 0, p), nullptr) << "socket index " << s << " page " << p;
            else EXPECT_EQ(d.bytes(s, 0, p), d.imagePage(0, p)) << "socket index " << s << " page " << p;
        }
        // Verify leaves them out; read gives what the device holds there: erased bytes.
        std::vector<uint8_t> want = d.host.image();
        for (uint32_t p : c.pages)
            std::fill(want.begin() + p * d.bytesPerPage(), want.begin() + (p + 1) * d.bytesPerPage(), 0xFF);
        EXPECT_EQ(d.read(s), want) << "socket index " << s;
    }
    EXPECT_TRUE(d.verify().empty());
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{c.dtorLine, "BadBlockMgr: dtor"}));
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
}

// On 8 pages per block only the pages below 8 of the list take effect.
TEST_P(MlcPages, OnAShortBlockLeavesOutOnlyThePagesItHas) {
    const LeftOut& c = GetParam();
    SchemeDriver d(SmallDevice16());
    d.construct(c.id);
    d.powerUp();
    d.program();
    for (uint32_t p = 0; p < 8; ++p) EXPECT_EQ(d.page(1, 0, p) == nullptr, c.pages.count(p) != 0) << p;
    EXPECT_TRUE(d.verify().empty());
}

std::string leftOutName(const ::testing::TestParamInfo<LeftOut>& info) {
    char b[16];
    std::snprintf(b, sizeof b, "id0x%X", info.param.id);
    return b;
}

INSTANTIATE_TEST_SUITE_P(Schemes, MlcPages, ::testing::ValuesIn(kLeftOut), leftOutName);

// "Skip bad blocks MLC3": image block 1 page 3 is all 0xFF; block 2 page 5 too, but for one
// byte of its spare area.
struct Mlc3 : ::testing::Test {
    static constexpr uint32_t kMlc3 = 0x8B;
    SchemeDriver d{SmallDevice16()};
    void SetUp() override {
        std::vector<uint8_t> img = PatternImage(16, 8, d.bytesPerPage());
        const uint32_t n = d.bytesPerPage();
        std::fill(img.begin() + (1 * 8 + 3) * n, img.begin() + (1 * 8 + 4) * n, 0xFF);
        std::fill(img.begin() + (2 * 8 + 5) * n, img.begin() + (2 * 8 + 6) * n, 0xFF);
        img[(2 * 8 + 6) * n - 2] = 0x7F;
        d.setImage(img);
        d.setBadBlocks(3, {1});
        d.construct(kMlc3);
        d.powerUp();
    }
};

TEST_F(Mlc3, WhileProgrammingLeavesAnErasedPageOutAndSaysSo) {
    sim::kernel::clearDebugOutput();
    d.host.setOperation(3);
    d.program();
    for (int s = 0; s < 4; ++s) {
        const uint32_t b1 = s == 3 ? 2 : 1, b2 = s == 3 ? 3 : 2;
        EXPECT_EQ(d.page(s, b1, 3), nullptr) << "socket index " << s;
        ASSERT_NE(d.page(s, b2, 5), nullptr) << "socket index " << s;
        EXPECT_EQ(*d.page(s, b2, 5), d.imagePage(2, 5));
        EXPECT_EQ(d.bytes(s, b1, 2), d.imagePage(1, 2));
    }
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{"Page Skip on Blk = 1, Page = 3"}));
    // A separate verify compares the erased page with the image's 0xFF bytes.
    d.host.setOperation(4);
    EXPECT_TRUE(d.verify().empty());
    for (int s = 0; s < 4; ++s) EXPECT_EQ(d.read(s), d.host.image()) << "socket index " << s;
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{"BBMgr_Skip_MLC3: dtor", "BadBlockMgr: dtor"}));
}

TEST_F(Mlc3, HandsTheErasedPageOverUnderAnyOtherOperation) {
    for (uint32_t op : {1u, 2u, 4u, 5u, 13u}) {
        SCOPED_TRACE(op);
        d.host.setOperation(op);
        sim::kernel::clearDebugOutput();
        ImagePageInfo window{};
        std::vector<uint8_t> img = d.host.image();
        window.beg_data_p = img.data();
        window.end_data_p = img.data() + img.size() - 1;
        window.beg_addr = 0;
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        d.scheme()->PageDataGet(1, 3, mode, data, window);
        for (auto* p : data) EXPECT_EQ(p, img.data() + (1 * 8 + 3) * d.bytesPerPage());
        EXPECT_TRUE(sim::kernel::debugLines().empty());
    }
}

TEST(MlcSchemes, GiveBackTheirMemory) {
    const long heap = sim::kernel::heapLive();
    for (uint32_t id : {0x62u, 0x8Au, 0x8Bu, 0xB0u, 0xBAu}) {
        SchemeDriver d(SmallDevice16());
        d.construct(id);
        d.powerUp();
        d.program();
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
        EXPECT_EQ(sim::kernel::heapLive(), heap) << id;
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    }
}

}  // namespace
