// The two-bit on-device table: what a writer clears is what both read-back rules find.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "CodeTestData.h"
#include "bbm/codes/TwoBitTable.h"

namespace {

using codes_test::Bytes;
using namespace bbm::codes;

TEST(TwoBitTable, ListedBlocksRoundTripUnderBothRules) {
    std::mt19937 rng(61);
    const uint32_t blocks = 3001, tableBytes = 1024;  // room for 4096 blocks
    std::set<uint32_t> bad = {0, 1, 2, 3, 4, blocks - 1};
    while (bad.size() < 80) bad.insert(rng() % blocks);
    Bytes table(tableBytes, 0xFF);
    for (uint32_t b : bad) ASSERT_TRUE(BbtMarkBad(table.data(), tableBytes, b));

    for (uint32_t b = 0; b < blocks; ++b) {
        const bool listed = bad.count(b) != 0;
        ASSERT_EQ(BbtIsBad(table.data(), b, BbtRule::Strict), listed) << b;
        ASSERT_EQ(BbtIsBad(table.data(), b, BbtRule::Zero), listed) << b;
    }
    for (uint32_t b = blocks; b < 4 * tableBytes; ++b) ASSERT_FALSE(BbtIsBad(table.data(), b, BbtRule::Strict)) << b;
    EXPECT_EQ(table[0], 0x00);  // blocks 0..3
    EXPECT_EQ(table[1] & 0x03, 0x00);
    for (uint32_t j = (blocks + 3) / 4; j < tableBytes; ++j) ASSERT_EQ(table[j], 0xFF) << j;
}

TEST(TwoBitTable, EachBlockOfAByteHasItsOwnBits) {
    const uint8_t expected[4] = {0xFC, 0xF3, 0xCF, 0x3F};
    for (uint32_t k = 0; k < 4; ++k) {
        Bytes table(2, 0xFF);
        BbtMarkBad(table.data(), 2, 4 + k);
        EXPECT_EQ(table[0], 0xFF);
        EXPECT_EQ(table[1], expected[k]) << k;
    }
}

TEST(TwoBitTable, RulesDifferOnHalfClearedFields) {
    struct Case {
        uint8_t field;
        bool strictBad, zeroBad;
    } cases[] = {{0x3, false, false}, {0x2, true, false}, {0x1, true, false}, {0x0, true, true}};
    for (const Case& c : cases) {
        const uint8_t table[1] = {static_cast<uint8_t>(0xF0 | c.field << 2 | 0x3)};  // block 1
        EXPECT_EQ(BbtIsBad(table, 1, BbtRule::Strict), c.strictBad) << int(c.field);
        EXPECT_EQ(BbtIsBad(table, 1, BbtRule::Zero), c.zeroBad) << int(c.field);
        EXPECT_FALSE(BbtIsBad(table, 0, BbtRule::Strict));
    }
}

// In pages of 512-byte sectors with spare bytes behind each, sector s describes blocks
// 2048 s.. 2048 s + 2047 and the spare bytes are skipped.
TEST(TwoBitTable, SectorLayoutsSkipTheSpareBytes) {
    for (uint32_t sectorBytes : {528u, 520u}) {
        SCOPED_TRACE(sectorBytes);
        Bytes page(2 * sectorBytes, 0xFF);
        ASSERT_TRUE(BbtMarkBad(page.data(), 1024, 2050, sectorBytes));
        EXPECT_EQ(page[sectorBytes], 0xCF);
        EXPECT_TRUE(BbtIsBad(page.data(), 2050, BbtRule::Zero, sectorBytes));
        EXPECT_FALSE(BbtIsBad(page.data(), 2049, BbtRule::Strict, sectorBytes));
        for (uint32_t i = 512; i < sectorBytes; ++i) EXPECT_EQ(page[i], 0xFF);
    }
}

TEST(TwoBitTable, ABlockPastTheTableIsLeftOut) {
    Bytes table(5, 0xFF);  // 4 table bytes and one byte behind them
    EXPECT_FALSE(BbtMarkBad(table.data(), 4, 16));
    EXPECT_EQ(table, Bytes(5, 0xFF));
    EXPECT_TRUE(BbtMarkBad(table.data(), 4, 15));
}

TEST(TwoBitTable, PatternsTellMainFromMirror) {
    uint8_t at[4];
    BbtWritePattern(at, BbtPattern::Main);
    EXPECT_EQ(Bytes(at, at + 4), (Bytes{'B', 'b', 't', '0'}));
    EXPECT_EQ(BbtReadPattern(at), BbtPattern::Main);
    BbtWritePattern(at, BbtPattern::Mirror);
    EXPECT_EQ(Bytes(at, at + 4), (Bytes{'1', 't', 'b', 'B'}));
    EXPECT_EQ(BbtReadPattern(at), BbtPattern::Mirror);
    const uint8_t neither[4] = {'B', 'b', 't', '1'};
    EXPECT_EQ(BbtReadPattern(neither), BbtPattern::None);
    const uint8_t erased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BbtReadPattern(erased), BbtPattern::None);
}

}  // namespace
