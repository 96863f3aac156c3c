// "Skip with Specail Bad Block Mark" 0x3C: the mark descriptor its two options give, its
// refusals, and the blocks the core lists with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/SpecialMark.h"
#include "include/ToolDoor.h"
#include "support/SchemeDriver.h"
#include "support/SimProgrammer.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kBBMark = 0x3C;
constexpr int kMissing = -1;

struct DescriptorCase {
    const char* name;
    bool wide;
    uint32_t offset;
    int masks;                      // kMissing: the option is not given
    std::vector<uint32_t> marked;   // positions examined, all with `code`
    uint16_t code;
};

class Descriptors : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptors, ExamineSpareZeroFiveAndTheOffsetWithTheMasksCode) {
    const DescriptorCase& c = GetParam();
    SchemeDriver d(c.wide ? testsupport::ConfiguredDevice() : testsupport::TestDevice8Bit());
    d.host.setOption("Bad Block Marker Offset", c.offset);
    if (c.masks != kMissing) d.host.setOption("Bad Block Mark Masks", static_cast<uint32_t>(c.masks));
    BadBlockMgr* s = d.construct(kBBMark);
    ASSERT_TRUE(s->HasSpecialBBmark());
    std::vector<uint16_t> want(32, specialmark::kNotExamined);
    for (uint32_t p : c.marked) want[p] = c.code;
    want[31] = specialmark::kEnd;
    const uint16_t* codes = s->GetSpecialBBmark();
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(codes, codes + 32), want);
    EXPECT_EQ(d.host.liveBuffers(), 1);
    d.destroy();
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Descriptors,
    ::testing::Values(
        DescriptorCase{"EightBitAnyMasksLowByte", false, 5, 2, {0, 5}, specialmark::kLowByteAnd},
        DescriptorCase{"EightBitOffset2", false, 2, kMissing, {0, 2, 5}, specialmark::kLowByteAnd},
        DescriptorCase{"WideMasks0WholeWord", true, 2, 0, {0, 2, 5}, specialmark::kWordAnd},
        DescriptorCase{"WideNoMasksWholeWord", true, 2, kMissing, {0, 2, 5}, specialmark::kWordAnd},
        DescriptorCase{"WideMasks1LowByte", true, 2, 1, {0, 2, 5}, specialmark::kLowByteAnd},
        DescriptorCase{"WideMasks2HighByte", true, 2, 2, {0, 2, 5}, specialmark::kHighByteAnd},
        DescriptorCase{"WideMasks7NoPosition", true, 2, 7, {}, specialmark::kNotExamined},
        DescriptorCase{"WideOffset0", true, 0, 1, {0, 5}, specialmark::kLowByteAnd},
        DescriptorCase{"LastUsablePosition30", true, 30, 1, {0, 5, 30}, specialmark::kLowByteAnd}),
    [](const ::testing::TestParamInfo<DescriptorCase>& i) { return std::string(i.param.name); });

// The offset indexes a 32-entry list whose last entry ends it: 31 would lose the end code,
// more would write past the list. Refused before the scheme examines anything.
TEST(SpecialMarkOptions, AnOffsetPastTheListOrNoneIsRefused) {
    struct Case {
        bool given;
        uint32_t offset;
        const char* text;
    } cases[] = {
        {false, 0, "Missing parameter: Bad Block Marker Offset"},
        {true, 31, "Unexpected setting for Bad Block Marker Offset"},
        {true, 32, "Unexpected setting for Bad Block Marker Offset"},
        {true, 0xFFFFFFFFu, "Unexpected setting for Bad Block Marker Offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        SchemeDriver d(testsupport::TestDevice8Bit());
        if (c.given) d.host.setOption("Bad Block Marker Offset", c.offset);
        ExpectHostError([&] { d.construct(kBBMark); }, 553, std::string(c.text));
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

TEST(SpecialMarkLayout, SkipsTheListedBlocksAsSkipBadBlocksDoes) {
    SchemeDriver d(testsupport::SmallDevice16());
    d.host.setOption("Bad Block Marker Offset", 2);
    d.setBadBlocks(1, {2, 5});
    ASSERT_TRUE(d.run(kBBMark));
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 60u);  // N - M
    EXPECT_EQ(d.layout(1), (testsupport::Blocks{0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_TRUE(d.verify().empty());
    EXPECT_EQ(d.read(1), d.host.image());
}

// The core reads the marks with the descriptor: offset 2, masks 1 on the configured page
// (1024 + 32 words) lists a block only when the low bytes of spare words 0, 2 and 5 all
// show 0x00.
TEST(SpecialMarkScan, ListsABlockOnlyWhenEveryPositionShowsTheMarksByte) {
    testsupport::SimProgrammer p(testsupport::DeviceShape::Small16());
    p.host.setOption("Bad Block Marker Offset", 2);
    p.host.setOption("Bad Block Mark Masks", 1);
    auto& dut = p.board.nand(1);
    for (uint32_t w : {0u, 2u, 5u}) dut.setFactoryBad(4, 0, w, 0xA500);   // low bytes 0x00
    for (uint32_t w : {0u, 2u}) dut.setFactoryBad(6, 0, w, 0x0000);       // words 0 and 2 only
    for (uint32_t w : {0u, 2u, 5u}) dut.setFactoryBad(8, 0, w, 0x00FF);   // high bytes only
    ASSERT_TRUE(p.start(kBBMark));
    tooldoor::BadBlockList lists;
    ASSERT_TRUE(tooldoor::SchemeBadBlocks(p.alg, 1, lists));
    EXPECT_EQ(lists.listed, (std::vector<uint32_t>{4}));
    for (unsigned other : {0u, 2u, 3u}) {
        ASSERT_TRUE(tooldoor::SchemeBadBlocks(p.alg, other, lists));
        EXPECT_TRUE(lists.listed.empty()) << "DUT " << other;
    }
    EXPECT_TRUE(p.host.failures().empty());
}

}  // namespace
