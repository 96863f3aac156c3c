// "Skip BBT": the image shifted up by one block, block 0 holding each socket's block table.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/byteorder.h"
#include "support/SchemeDriver.h"

using testsupport::Blocks;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

constexpr uint32_t kSkipBbt = 0xF7;
using Bytes = std::vector<uint8_t>;

// The table entries as the device holds them: 16-bit words, high byte first, across the
// data areas of block 0's pages.
std::vector<uint32_t> tableOnDevice(const SchemeDriver& d, int dut, uint32_t entries) {
    const uint32_t dataBytes = d.params.m_DataWordsPerPage * (d.params.m_BusWidth / 8u);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < entries; ++i) {
        const Bytes page = d.bytes(dut, 0, 2 * i / dataBytes);
        out.push_back(be::get16(&page[2 * i % dataBytes]));
    }
    return out;
}

bool allFF(const Bytes& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0xFF) return false;
    return true;
}

// The table a socket's target reads: 0, then per logical block its block, the table block
// (the last one programmed) 0, and 0xFFFF for a block past the device.
std::vector<uint32_t> expectedTable(uint32_t entries, uint32_t programmed, uint32_t blocks,
                                    const std::set<uint32_t>& bad) {
    std::vector<uint32_t> t{0};
    for (uint32_t l = 0; l + 1 < entries; ++l) {
        if (l == programmed - 1) {
            t.push_back(0);
            continue;
        }
        uint32_t b = 0, good = 0;  // the (l + 1)-th good block counted from block 0
        for (; b < blocks; ++b)
            if (!bad.count(b) && good++ == l + 1) break;
        t.push_back(b < blocks ? b : 0xFFFF);
    }
    return t;
}

TEST(SkipBbt, ImageShiftsUpOneBlockAndBlockZeroHoldsTheTable) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    d.setBadBlocks(1, {3});
    d.setBadBlocks(2, {100, 2000, 2001});
    ASSERT_TRUE(d.run(kSkipBbt));
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(d.layout(0), (Blocks{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(d.layout(1), (Blocks{1, 2, 4, 5, 6, 7, 8, 9}));
    const std::set<uint32_t> bad[4] = {{}, {3}, {100, 2000, 2001}, {}};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::vector<uint32_t> table = tableOnDevice(d, s, 2009);
        EXPECT_EQ(table, expectedTable(2009, 2008, 2048, bad[s]));
        // The last page carries the table to its end, entry 2008: the table block.
        EXPECT_EQ(table[2008], 0u);
        EXPECT_TRUE(allFF(d.bytes(s, 0, 0), 2048, 2112)) << "spare of page 0";
        EXPECT_TRUE(allFF(d.bytes(s, 0, 1), 2 * (2009 - 1024), 2112)) << "past the last entry";
        for (uint32_t p = 2; p < 64; ++p) EXPECT_EQ(d.bytes(s, 0, p), Bytes(2112, 0xFF)) << p;
        EXPECT_EQ(d.read(s), d.host.image());
    }
    EXPECT_EQ(tableOnDevice(d, 1, 5), (std::vector<uint32_t>{0, 1, 2, 4, 5}));
    EXPECT_TRUE(d.badBlockWrites().empty());
    EXPECT_TRUE(d.verify().empty());
}

TEST(SkipBbt, TableDescribesEveryLogicalBlockPastAShortImage) {
    // 60 entries past entry 0 while 16 blocks are programmed; socket index 0 has M bad blocks
    // low down, so the last logical block would lie past the device.
    SchemeDriver d(SchemeGeometry(64, 16, 8, 4, 256, 8, 16));
    d.setBadBlocks(0, {1, 2, 3, 4});
    d.construct(kSkipBbt);
    ASSERT_NO_THROW(EXPECT_FALSE(d.powerUp()));
    d.program();
    for (int s : {0, 1}) {
        SCOPED_TRACE(s);
        const std::vector<uint32_t> table = tableOnDevice(d, s, 61);
        EXPECT_EQ(table, expectedTable(61, 16, 64, s == 0 ? std::set<uint32_t>{1, 2, 3, 4} : std::set<uint32_t>{}));
        EXPECT_EQ(table[16], 0u);
        EXPECT_EQ(table[60], s == 0 ? 0xFFFFu : 60u);
    }
    // The last image block is the table block: its data is not programmed.
    EXPECT_EQ(d.layout(1)[14], 15u);
    EXPECT_EQ(d.layout(1)[15], SchemeDriver::kNowhere);
    EXPECT_TRUE(d.verify().empty());
}

TEST(SkipBbt, LastTablePageCarriesTheTableToItsEndWhateverTheBadBlocks) {
    // 16 entries a page, 49 entries: pages 0 to 2 full, page 3 entry 48 alone.
    SchemeDriver d(SchemeGeometry(64, 16, 8, 16, 32, 8, 8));
    d.setBadBlocks(2, {5, 6});
    ASSERT_TRUE(d.run(kSkipBbt));
    for (int s : {0, 2}) {
        SCOPED_TRACE(s);
        const std::set<uint32_t> bad = s == 2 ? std::set<uint32_t>{5, 6} : std::set<uint32_t>{};
        EXPECT_EQ(tableOnDevice(d, s, 49), expectedTable(49, 16, 64, bad));
        const Bytes last = d.bytes(s, 0, 3);
        EXPECT_EQ(be::get16(last.data()), s == 2 ? 50u : 48u);
        EXPECT_TRUE(allFF(last, 2, last.size()));
        for (uint32_t p = 0; p < 3; ++p) EXPECT_TRUE(allFF(d.bytes(s, 0, p), 32, 40)) << "spare of page " << p;
        for (uint32_t p = 4; p < 8; ++p) EXPECT_EQ(d.bytes(s, 0, p), Bytes(40, 0xFF)) << p;
    }
    EXPECT_TRUE(d.verify().empty());
}

TEST(SkipBbt, SpecialPartitionEndLeavesTheBlocksFromItUnprogrammedButTheTableBlock) {
    struct Case {
        const char* what;
        bool set;
        uint32_t end;
        uint32_t programmed;  // logical blocks programmed from 0, the table block apart
    } cases[] = {{"absent", false, 0, 59}, {"20", true, 20, 20}, {"past the device", true, 65556, 59}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(SchemeGeometry(64, 60, 8, 4, 256, 8, 16));
        if (c.set) d.host.setOption("Special partition end block", c.end);
        ASSERT_TRUE(d.run(kSkipBbt));
        for (uint32_t l = 0; l < 64; ++l)
            EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, l), l < c.programmed || l == 59 ? 1 : 0)
                << l;
        std::set<uint32_t> written;
        for (const auto& [block, pages] : d.device(0)) written.insert(block);
        std::set<uint32_t> want{0};
        for (uint32_t l = 0; l < c.programmed; ++l) want.insert(l + 1);
        EXPECT_EQ(written, want);
        // The table still describes every logical block.
        EXPECT_EQ(tableOnDevice(d, 0, 61), expectedTable(61, 60, 64, {}));
    }
}

TEST(SkipBbt, RefusesATableLargerThanItsBlock) {
    SchemeDriver d(SchemeGeometry(64, 16, 2, 4, 32, 8, 8));
    ExpectHostError([&] { d.construct(kSkipBbt); }, 552,
                    std::string("Skip BBT: a table of 61 entries does not fit one block of 32 entries"));
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

}  // namespace
