// "BBM_ReadBack" 0x8C: the window of device blocks a read brings into the image, moved or
// in place, with blocks listed bad left out on every socket; its mark style; no checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"
#include "support/SimProgrammer.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kReadBack = 0x8C;
const char* const kMove = "BBM RB: Move Read Blocks";
const char* const kFrom = "BBM RB: Read Chip Blocks From";
const char* const kTotal = "BBM RB: Total Read Blocks";
const char* const kReadBad = "BBM RB: Read Bad Blocks";

using Options = std::map<std::string, uint32_t>;

// 32 blocks of 2 pages, the image as large as the device, every device block holding the
// image block of its own number (written by "None").
struct ReadBack : ::testing::Test {
    SchemeDriver d{testsupport::SchemeGeometry(32, 32, 2, 4, 256, 8, 8)};
    void SetUp() override { ASSERT_TRUE(d.run(0x0)); }
    void build(const Options& options) {
        for (const auto& [name, value] : options) d.host.setOption(name, value);
        d.host.clearEventLog();
        sim::kernel::clearDebugOutput();
        d.construct(kReadBack);
        ASSERT_FALSE(d.powerUp());
    }
    // What a read of DUT `dut` should bring: image block l from device block `from[l]`, zeros
    // (the host's buffer as it was) where `from` has none.
    std::vector<uint8_t> expected(const std::map<uint32_t, uint32_t>& from, uint32_t blocks) const {
        std::vector<uint8_t> out(static_cast<std::size_t>(blocks) * d.blockBytes(), 0);
        for (auto [l, device] : from)
            std::copy_n(d.host.image().begin() + device * d.blockBytes(), d.blockBytes(),
                        out.begin() + l * d.blockBytes());
        return out;
    }
    static std::map<uint32_t, uint32_t> window(uint32_t imageFirst, uint32_t deviceFirst, uint32_t count) {
        std::map<uint32_t, uint32_t> m;
        for (uint32_t i = 0; i < count; ++i) m[imageFirst + i] = deviceFirst + i;
        return m;
    }
    std::vector<std::string> logFrom(const std::string& first) const {
        const auto& log = d.host.eventLog();
        auto at = std::find(log.begin(), log.end(), first);
        return {at, log.end()};
    }
};

struct WindowCase {
    const char* name;
    Options options;
    uint32_t count;      // NumBlocksReadGet
    uint32_t imageFirst, deviceFirst, blocks;   // the window read
};

class Windows : public ReadBack, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(Windows, ReadTheWindowIntoItsImageBlocks) {
    const WindowCase& c = GetParam();
    build(c.options);
    EXPECT_EQ(d.scheme()->NumBlocksReadGet(), c.count);
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), c.count);
    for (int s : {0, 3}) EXPECT_EQ(d.read(s), expected(window(c.imageFirst, c.deviceFirst, c.blocks), c.count)) << s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Windows,
    ::testing::Values(
        WindowCase{"NoOptionsTheWholeDeviceInPlace", {}, 32, 0, 0, 32},
        WindowCase{"MovedFrom4For3", {{kMove, 1}, {kFrom, 4}, {kTotal, 3}}, 3, 0, 4, 3},
        WindowCase{"InPlaceFrom10AsManyAsFit", {{kFrom, 10}, {kTotal, 0}}, 32, 10, 10, 22},
        WindowCase{"InPlaceFrom10For5", {{kFrom, 10}, {kTotal, 5}}, 32, 10, 10, 5},
        WindowCase{"InPlaceTotalTooLargeTakesTheRest", {{kFrom, 10}, {kTotal, 23}}, 32, 10, 10, 22},
        // A total that would wrap past 32 bits beside the start is too large, not small.
        WindowCase{"InPlaceHugeTotalTakesTheRest", {{kFrom, 1}, {kTotal, 0xFFFFFFFFu}}, 32, 1, 1, 31},
        WindowCase{"InPlaceStartPastTheDeviceIsZero", {{kFrom, 32}, {kTotal, 4}}, 32, 0, 0, 4},
        WindowCase{"MovedStartPastTheDeviceIsZero", {{kMove, 1}, {kFrom, 40}, {kTotal, 4}}, 4, 0, 0, 4},
        WindowCase{"MovedHugeTotalTakesTheRest", {{kMove, 1}, {kFrom, 4}, {kTotal, 0xFFFFFFFFu}}, 28, 0, 4, 28},
        // Without a total the moved window ends at the device's last block.
        WindowCase{"MovedFrom20WithoutTotalEndsAtTheDevice", {{kMove, 1}, {kFrom, 20}}, 12, 0, 20, 12}),
    [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

TEST(ReadBackCounts, AMoveFrom100WithoutATotalReads1948BlocksOfTheConfiguredDevice) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    d.host.setOption(kMove, 1);
    d.host.setOption(kFrom, 100);
    d.construct(kReadBack);
    EXPECT_EQ(d.scheme()->NumBlocksReadGet(), 1948u);
    uint32_t phys[4];
    d.scheme()->BlockNumTranslate(1947, phys);
    EXPECT_EQ(phys[0], 2047u);
}

TEST_F(ReadBack, PostsItsBannerAndSettings) {
    build({{kMove, 1}, {kFrom, 4}, {kTotal, 3}});
    EXPECT_EQ(logFrom("BBMgr_ReadBack::Initialize()\n"),
              (std::vector<std::string>{
                  "BBMgr_ReadBack::Initialize()\n",
                  "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
                  "This BBM can only be used for 'Load Master' or 'Read Job'\n",
                  "If you machine get dead while read or verify, Please ask Quorvant Algo Engineer\n",
                  "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
                  "properly\n",
                  "\nAnd, it's prefered to close the 'partial download' feature\n",
                  "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
                  "\nAccording the default settings and/or the special feature settings, \n",
                  "This BBM will work as below information: \n",
                  "Only blocks #4th ~ #6th of the chip will be read and other location of the image file is "
                  "meaningless\n",
                  "#4th ~ #6th blocks of the chip will located from 0th ~ #2th blocks of the image file.\n",
                  "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
                  "range!\n",
                  "Skt4 bad blocks= < 0>",
                  "Skt3 bad blocks= < 0>",
                  "Skt2 bad blocks= < 0>",
                  "Skt1 bad blocks= < 0>",
              }));
}

TEST_F(ReadBack, InPlaceSettingsAndTheReadBadBlocksNotes) {
    build({{kFrom, 10}, {kTotal, 5}, {kReadBad, 1}});
    const auto lines = logFrom("This BBM will work as below information: \n");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 6),
              (std::vector<std::string>{
                  "As enabled to read the bad block, Please pay attention to the below settings:\n",
                  "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
                  "___2nd, Verify may have errors because of the error-bits;\n\n",
                  "Only blocks #10th ~ #14th of the chip will be read and other location of the image file is "
                  "meaningless\n",
                  "#10th ~ #14th blocks of the chip will located at the same location of the image file.\n",
              }));
}

TEST_F(ReadBack, ABlockListedBadOnOneSocketIsLeftOutOnAll) {
    d.setBadBlocks(2, {5});
    build({{kMove, 1}, {kFrom, 4}, {kTotal, 3}});
    uint32_t phys[4];
    d.scheme()->BlockNumTranslate(1, phys);
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{5, 5, 0, 5}));
    EXPECT_NE(sim::kernel::debugOutput().find("BlockNumTranslate Bad block at dut #2, block #5\n"), std::string::npos);
    const auto want = expected({{0, 4}, {2, 6}}, 3);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(d.read(s), want) << s;
    EXPECT_NE(sim::kernel::debugOutput().find("PageDataGetRead Bad block at dut #2, block #5\n"), std::string::npos);
}

TEST_F(ReadBack, ReadBadBlocksReadsThemLikeAnyOther) {
    d.setBadBlocks(2, {5});
    build({{kReadBad, 1}});
    uint32_t phys[4];
    d.scheme()->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[2], 5u);
    EXPECT_EQ(d.read(2), d.host.image());
}

TEST_F(ReadBack, PagesOutsideTheWindowAreLeftOutAndNamedOnce) {
    build({{kFrom, 10}, {kTotal, 5}});
    d.read(0);
    EXPECT_EQ(testsupport::DebugLinesStartingWith("PageDataGetRead Block #9 over range A").size(), 1u);
    EXPECT_EQ(testsupport::DebugLinesStartingWith("PageDataGetRead Block #15 over range A").size(), 1u);
    EXPECT_TRUE(testsupport::DebugLinesStartingWith("PageDataGetRead Block #10 ").empty());
}

// Program and verify take the same window: a moved window writes image block l into
// device block start + l.
TEST(ReadBackProgram, WritesTheMovedWindow) {
    SchemeDriver d(testsupport::SchemeGeometry(32, 32, 2, 4, 256, 8, 8));
    d.host.setOption(kMove, 1);
    d.host.setOption(kFrom, 4);
    d.host.setOption(kTotal, 3);
    ASSERT_TRUE(d.run(kReadBack));
    const testsupport::Blocks layout = d.layout(1);
    EXPECT_EQ(testsupport::Blocks(layout.begin(), layout.begin() + 3), (testsupport::Blocks{4, 5, 6}));
    EXPECT_EQ(d.device(1).size(), 3u);
    EXPECT_TRUE(d.verify().empty());
}

TEST_F(ReadBack, NoSocketIsFailedWhateverItsBadBlocks) {
    d.setBadBlocks(0, {0, 1, 2, 3, 4, 5, 6, 7});  // block 0 and twice M
    build({});
    EXPECT_TRUE(d.host.failures().empty());
}

TEST(ReadBackMarkStyle, AStyleAndLocationGiveTheDescriptor) {
    SchemeDriver d(testsupport::SmallDevice16());  // 8 spare words
    d.host.setOption("BBM RB: BB Mark Style", 3);
    d.host.setOption("BBM RB: BB Mark Location", 2);
    BadBlockMgr* s = d.construct(kReadBack);
    ASSERT_TRUE(s->HasSpecialBBmark());
    const uint16_t* codes = s->GetSpecialBBmark();
    EXPECT_EQ(std::vector<uint16_t>(codes, codes + 9), (std::vector<uint16_t>{0, 0, 3, 15, 15, 15, 15, 15, 15}));
    const auto& log = d.host.eventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "BB mark located at #2th of spare area, style is 0x3\n"), log.end());
    EXPECT_EQ(d.host.liveBuffers(), 1);
    d.destroy();
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

TEST(ReadBackMarkStyle, ALocationMustBeGivenInsideTheSpareArea) {
    struct Case {
        uint32_t style;
        bool located;
        uint32_t location;
        const char* text;   // null: accepted, the core's own mark
    } cases[] = {
        {3, false, 0, "'BBM RB: BB Mark Location' missed"},
        {3, true, 8, "'BBM RB: BB Mark Location' has bad value"},
        {3, true, 0xFFFFFFFFu, "'BBM RB: BB Mark Location' has bad value"},
        {0, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        SchemeDriver d(testsupport::SmallDevice16());
        d.host.setOption("BBM RB: BB Mark Style", c.style);
        if (c.located) d.host.setOption("BBM RB: BB Mark Location", c.location);
        if (c.text) {
            ExpectHostError([&] { d.construct(kReadBack); }, 553, std::string(c.text));
            continue;
        }
        EXPECT_FALSE(d.construct(kReadBack)->HasSpecialBBmark());
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

}  // namespace
