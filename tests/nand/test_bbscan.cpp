// Bad-block detection at power-up as the host sees it: the per-block table, the scheme's
// protocols, the fallbacks, the safety ID check, the scan phase and the host's buffers.
#include "MarksFixture.h"
#include "sim/ose/Kernel.h"

using namespace markstest;

namespace {

// --- factory marks ----------------------------------------------------------------------

class FactoryMarks : public BBFixture {};

// The blocks are chosen in pairs of counted and ignored marks. Blocks 3 and 9 carry a non-erased
// value at spare position 5 on page 0 or 1, while blocks 11, 12 and 13 each miss one condition:
// the page, the spare position or the spare area. A scan that drops one of those conditions adds
// an entry to the table and fails the comparison.
TEST_F(FactoryMarks, EachMarkGivesItsSocketsBitAndOnlyMarkPagesCount) {
    build(DeviceShape::Small8());
    p.board.nand(0).setFactoryBad(3, 0, 5);      // mark page 0
    p.board.nand(2).setFactoryBad(9, 1, 5);      // mark page 1 alone counts
    p.board.nand(3).setFactoryBad(9, 0, 5, 0x7F);
    p.board.nand(1).setFactoryBad(11, 2, 5);     // page 2 is not a mark page
    p.board.nand(1).setFactoryBad(12, 0, 4);     // not the mark position
    p.board.nand(3).setMarkAt(13, 0, 5, 0);      // data area, not the spare
    p.host.clearCalls();
    ASSERT_EQ(alg()->PowerUp(), 0);
    // Each entry pairs a block with a socket mask in which DUT n is bit n. Block 9 is marked on
    // DUT 2 and DUT 3 through different pages, so the two bits merge into one entry: 0x4 | 0x8 =
    // 0xC.
    EXPECT_EQ(table(), (Bad{{3, 0x1}, {9, 0xC}}));
    EXPECT_TRUE(p.host.failures().empty());
    expectScansBracketed(1);
    auto lines = sim::kernel::debugLines();
    // The message counts sockets from one, so index 3 appears as DUT4. The 0x7F is the value
    // planted above, which shows that a mark need not be zero to count.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "StdNand::BadBlockMemUpdate(): read 0x7F on blk 9, page 0 on DUT4"),
              lines.end());

    // Power-down's scan finds the same marks, and each scan leaves the compare mask as it
    // found it; the next power-up reads the same table again.
    p.host.clearCalls();
    ASSERT_EQ(alg()->PowerDown(), 0);
    EXPECT_TRUE(p.host.failures().empty());
    expectScansBracketed(1);
    EXPECT_EQ(p.board.fpga.compareMask(), alg()->DefaultMarkMask());
    p.host.clearCalls();
    // Cleared so that the comparison after the next power-up rests on what that power-up reports
    // and cannot pass on entries left from the first one.
    StandIn::record().table.clear();
    ASSERT_EQ(alg()->PowerUp(), 0);
    expectScansBracketed(1);
    EXPECT_EQ(table(), (Bad{{3, 0x1}, {9, 0xC}}));
}

// The value 0xFFFE has a single cleared bit, in the low byte, and still makes block 2 bad on DUT
// 1. A check for zero, or of the high byte alone, would miss it. Block 5 has its mark on page 1
// and gives DUT 3's bit, 0x8.
TEST_F(FactoryMarks, SixteenBitMarkWordIsComparedWhole) {
    build(DeviceShape::Small16());
    p.board.nand(1).setFactoryBad(2, 0, 0, 0xFFFE);
    p.board.nand(3).setFactoryBad(5, 1, 0, 0x0000);
    p.board.nand(0).setFactoryBad(6, 0, 1, 0x0000);  // spare word 1: not the mark
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(table(), (Bad{{2, 0x2}, {5, 0x8}}));
    ASSERT_EQ(alg()->PowerDown(), 0);
}

// On a 16-bit small-page device the module's own descriptor names the mark's spare word:
// the one "BB: mark position" gives, or the scheme's offset, which wins; no other word counts.
struct SmallPageMarkCase {
    const char* name;
    // Signed so that -1 can stand for an absent option; 0 remains usable as a real position.
    int option;          // "BB: mark position"; -1 not given
    uint32_t scheme;     // the scheme's mark offset (0: none)
    uint32_t markWord;   // spare word holding DUT 1's mark on block 2
    bool found;
};

class SmallPageMarkPosition : public BBFixture, public ::testing::WithParamInterface<SmallPageMarkCase> {};

TEST_P(SmallPageMarkPosition, IsTheSpareWordTheOptionOrTheSchemeNames) {
    const SmallPageMarkCase& c = GetParam();
    // The option is set only for values from 0 up. Setting it for -1 as well would cast to
    // 0xFFFFFFFF and hand the module a position instead of leaving the choice to its default.
    if (c.option >= 0) p.host.setOption("BB: mark position", static_cast<uint32_t>(c.option));
    StandIn::knobs().markOffset = c.scheme;
    build(DeviceShape::SmallPage16());
    p.board.nand(1).setFactoryBad(2, 0, c.markWord, 0x0000);
    ASSERT_EQ(alg()->PowerUp(), 0);
    // A clean block has no entry at all, so the expected table for an unfound mark is empty rather
    // than block 2 with a zero mask.
    EXPECT_EQ(table(), (c.found ? Bad{{2, 0x2}} : Bad{}));
    ASSERT_EQ(alg()->PowerDown(), 0);
    EXPECT_TRUE(p.host.failures().empty());
}

// Each named position is tested with a mark on it and with marks elsewhere. For option 3 the
// misses are word 0, the default, and word 6, which is where a position wrongly doubled would
// land. With option 5 and scheme offset 2 together, word 2 is found and word 5 is not, which fixes
// the precedence.
INSTANTIATE_TEST_SUITE_P(
    Table, SmallPageMarkPosition,
    ::testing::Values(SmallPageMarkCase{"DefaultWordZero", -1, 0, 0, true},
                      SmallPageMarkCase{"OptionThree", 3, 0, 3, true},
                      SmallPageMarkCase{"OptionThreeNotWordSix", 3, 0, 6, false},
                      SmallPageMarkCase{"OptionThreeNotWordZero", 3, 0, 0, false},
                      SmallPageMarkCase{"SchemeTwo", -1, 2, 2, true},
                      SmallPageMarkCase{"SchemeTwoOverOptionFive", 5, 2, 2, true},
                      SmallPageMarkCase{"SchemeTwoNotTheOptionsWord", 5, 2, 5, false}),
    [](const ::testing::TestParamInfo<SmallPageMarkCase>& i) { return std::string(i.param.name); });

// --- the scheme's special mark descriptor ------------------------------------------------

struct DescriptorCase {
    const char* name;
    // One code per spare word, starting at word 0. Code 0 skips its word but still advances, and
    // 15 ends the list. Codes 1 and 2 compare the whole word, 3 and 4 the low byte, 5 and 6 the
    // high byte. Odd codes combine their sockets by AND, even codes by OR.
    std::vector<uint16_t> descriptor;
    struct Mark {
        int dut;
        uint32_t spareWord;
        uint16_t value;
    };
    std::vector<Mark> marks;  // on block 2, page 0
    int expected;             // block 2's bits
};

class DescriptorCodes : public BBFixture, public ::testing::WithParamInterface<DescriptorCase> {};

// Runs one descriptor against marks on block 2, page 0. The sockets differ within a row, so the
// resulting mask tells which positions were examined and how their answers were combined.
TEST_P(DescriptorCodes, GiveTheBlocksBits) {
    const DescriptorCase& c = GetParam();
    StandIn::knobs().descriptor = c.descriptor;
    build(DeviceShape::Small16());
    for (auto& m : c.marks) p.board.nand(m.dut).setFactoryBad(2, 0, m.spareWord, m.value);
    ASSERT_EQ(alg()->PowerUp(), 0);
    Bad want;
    // An expected mask of zero means no entry for the block, so the list stays empty in that case.
    if (c.expected) want.emplace_back(2, c.expected);
    EXPECT_EQ(table(), want);
}

// Two rows traced. OddCodesAnd: word 0 is marked on DUTs 0 and 2 (0x5), word 1 on DUT 0 (0x1), and
// 0x5 & 0x1 = 0x1. LowThenHighByteAnd: the low byte of word 0 is marked on DUTs 0 and 1 (0x3), the
// high byte of word 1 on DUTs 0 and 2 (0x5), and again only 0x1 is left. The rows with an unmarked
// first odd position expect 0 even though the following even code would find a mark.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptorCodes,
    ::testing::Values(
        DescriptorCase{"EvenCodeReadsOnePosition", {2, 0, 15}, {{1, 0, 0x0000}}, 0x2},
        DescriptorCase{"ZeroCodeIsNotExamined", {2, 0, 15}, {{1, 1, 0x0000}}, 0},
        DescriptorCase{"EvenCodesOr", {2, 2, 15}, {{0, 0, 0x0000}, {3, 1, 0x0000}}, 0x9},
        DescriptorCase{"OddCodesAnd", {1, 1, 15}, {{0, 0, 0x0000}, {0, 1, 0x0000}, {2, 0, 0x0000}}, 0x1},
        DescriptorCase{"OddCodeWithNoMarkAnswersNothing", {1, 2, 15}, {{3, 1, 0x0000}}, 0},
        DescriptorCase{"Mask0x0000ComparesTheWord", {2, 15}, {{0, 0, 0xFFFE}, {1, 0, 0x7FFF}}, 0x3},
        DescriptorCase{"MaskFF00ComparesTheLowByte", {4, 15}, {{0, 0, 0xFF00}, {1, 0, 0x00FF}}, 0x1},
        DescriptorCase{"Mask00FFComparesTheHighByte", {6, 15}, {{0, 0, 0xFF00}, {1, 0, 0x00FF}}, 0x2},
        DescriptorCase{"LowThenHighByteAnd", {3, 5, 15}, {{0, 0, 0xFF00}, {0, 1, 0x00FF}, {1, 0, 0xFF00}, {2, 1, 0x0000}}, 0x1},
        // Once the first odd position found a mark, an even one adds its sockets.
        DescriptorCase{"OddThenEvenAddsByOr", {3, 6, 15}, {{0, 0, 0xFF00}, {1, 1, 0x00FF}}, 0x3},
        DescriptorCase{"FirstOddPositionWithoutMarkEndsTheWalk", {3, 6, 15}, {{1, 1, 0x00FF}}, 0},
        DescriptorCase{"SkippedPositionsStillAdvance", {0, 0, 2, 15}, {{2, 2, 0x0000}, {3, 0, 0x0000}}, 0x4},
        DescriptorCase{"EndCodeFirstAnswersNothing", {15}, {{0, 0, 0x0000}}, 0}),
    [](const ::testing::TestParamInfo<DescriptorCase>& i) { return std::string(i.param.name); });

// In this mode a block is bad where the examined byte equals a given flag, the reverse of the
// usual test for a value that differs from erased. Descriptor {5, 15} limits the examination to
// the high byte of spare word 0.
class FlagMode : public BBFixture {
protected:
    void SetUp() override {
        BBFixture::SetUp();
        p.host.setOption("Bad Block Flag Type", 1);
        StandIn::knobs().descriptor = {5, 15};
    }
};

// With flag 0x5A00 the low byte plays no part: 0x5A34 and 0x5AFF both match. The value 0x4A00 on
// block 8 is not erased either, so an ordinary comparison would report it, but its high byte
// differs from 0x5A and the block stays good.
TEST_F(FlagMode, BadWhereTheHighByteEqualsTheFlagOnSocketsTakingPart) {
    p.host.setOption("Special BB flag", 0x5A00);
    build(DeviceShape::Small16());
    p.board.nand(1).setFactoryBad(4, 0, 0, 0x5A34);
    p.board.nand(2).setFactoryBad(7, 1, 0, 0x5AFF);
    p.board.nand(0).setFactoryBad(8, 0, 0, 0x4A00);
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(table(), (Bad{{4, 0x2}, {7, 0x4}}));
    ASSERT_EQ(alg()->PowerDown(), 0);

    // DUT 2 is socket 2 to the host; while it takes no part its mark is not counted.
    p.host.setSocketActive(2, false);
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(table(), (Bad{{4, 0x2}}));
}

// The fixture selects flag mode but leaves "Special BB flag" unset, so the scan has nothing to
// compare with and raises. The compare mask and the live-buffer count are checked afterwards
// because the raise must undo the scan's settings just as a normal end does.
TEST_F(FlagMode, WithoutTheFlagTheScanRaisesAndStillEndsItsPhase) {
    p.host.setOption("BB: mark mask", 0x00FF);  // the scan's mask differs from the default
    build(DeviceShape::Small16());
    p.host.clearCalls();
    HostError e = ExpectHostError([&] { alg()->PowerUp(); }, 552, "Cannot find Special BB mark");
    expectScansBracketed(1);
    EXPECT_EQ(p.board.fpga.compareMask(), alg()->DefaultMarkMask());
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// --- the fallbacks of "bad block detection" --------------------------------------------

class Fallback : public BBFixture, public ::testing::WithParamInterface<int> {};

// The scheme is given pages to read but infoAnswer is left unset, so it supplies no table. With
// detection value 1 that is final: all four sockets are failed (0xF) and the call raises, although
// a factory mark is present on DUT 3.
TEST_P(Fallback, NoTableFromTheScheme) {
    const int style = GetParam();
    StandIn::knobs().style = style;
    // Pages are set for both protocols, one mark page per block and one table page, so the same
    // body serves style 1 and style 2.
    StandIn::knobs().markPagesPerBlock = 1;
    StandIn::knobs().tablePages = {{0, 0}};
    p.host.setOption("bad block detection", 1);
    build(DeviceShape::Small8());
    p.board.nand(3).setFactoryBad(6, 0, 5);
    p.host.clearCalls();
    HostError e = ExpectHostError([&] { alg()->PowerUp(); }, 553, "Unknown error calling BadBlockMemUpdate");
    EXPECT_TRUE(p.logged("BB mark style As error met\n"));
    ASSERT_FALSE(p.host.failures().empty());
    EXPECT_EQ(p.host.failures()[0].op, 7u);
    EXPECT_EQ(p.host.failures()[0].dutMask, 0xF);
    expectScansBracketed(1);
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// The same missing table as in the test above, but detection value 2 turns the error into a
// reading of the factory marks. Power-up succeeds and DUT 3's mark on block 6 arrives as 0x8.
TEST_P(Fallback, LargerDetectionValueReadsTheFactoryMarks) {
    StandIn::knobs().style = GetParam();
    StandIn::knobs().markPagesPerBlock = 1;
    StandIn::knobs().tablePages = {{0, 0}};
    p.host.setOption("bad block detection", 2);
    build(DeviceShape::Small8());
    p.board.nand(3).setFactoryBad(6, 0, 5);
    p.host.clearCalls();
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_TRUE(p.logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    // This text is also the tail of the message expected one line earlier, so the two checks can
    // hold together only while logged() does not accept a match in the middle of a line.
    EXPECT_FALSE(p.logged("BB mark style As error met\n"));
    EXPECT_EQ(table(), (Bad{{6, 0x8}}));
    EXPECT_TRUE(p.host.failures().empty());
    expectScansBracketed(1);
    EXPECT_EQ(p.host.liveBuffers(), held);
}

INSTANTIATE_TEST_SUITE_P(Styles, Fallback, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 1 ? "PageCheck" : "Table"; });

// --- the table-page protocol ------------------------------------------------------------

class TableProtocol : public BBFixture {};

// Two table pages are read from each of four sockets, and the test checks that every word reaches
// the scheme under the right page and socket, spare words included. The final table is the
// scheme's own infoTable and is not derived from the page contents.
TEST_F(TableProtocol, HandsTheSchemeEachSocketsPageWordForWord) {
    auto& s = StandIn::knobs();
    s.style = 2;
    s.tablePages = {{4, 1}, {6, 3}};
    s.infoAnswer = true;
    s.infoTable = {{5, 0x3}, {12, 0x8}};
    p.host.setOption("bad block detection", 1);
    build(DeviceShape::Small16());
    const uint32_t words = 1024 + 32;
    // For a given word, sockets differ by multiples of 0x1111 and the two pages by 0x301, while
    // neighbouring words differ by 7. Swapped sockets, swapped pages or a shift by one word
    // therefore all show. Example: DUT 2, word 10, second page gives 70 + 0x2222 + 0x301 = 0x2569.
    auto content = [&](int d, uint32_t w, int which) { return static_cast<uint16_t>((w * 7 + d * 0x1111 + which * 0x301) & 0xFFFF); };
    for (int d = 0; d < 4; ++d) {
        std::vector<uint16_t> a(words), b(words);
        for (uint32_t w = 0; w < words; ++w) {
            a[w] = content(d, w, 0);
            b[w] = content(d, w, 1);
        }
        p.board.nand(d).loadPage(4, 1, a);
        p.board.nand(d).loadPage(6, 3, b);
    }
    p.board.nand(2).setFactoryBad(9, 0, 0);  // the scheme's table wins: no factory reading
    ASSERT_EQ(alg()->PowerUp(), 0);

    auto& rec = StandIn::record();
    ASSERT_EQ(rec.tableData.size(), 2u);
    for (int i = 0; i < 2; ++i)
        for (int d = 0; d < 4; ++d) {
            ASSERT_EQ(rec.tableData[i][d].size(), words);
            for (uint32_t w = 0; w < words; ++w)
                ASSERT_EQ(rec.tableData[i][d][w], content(d, w, i)) << "page " << i << " DUT " << d << " word " << w;
        }
    EXPECT_EQ(table(), (Bad{{5, 0x3}, {12, 0x8}}));
    EXPECT_EQ(p.host.liveBuffers(), held);
}

TEST_F(TableProtocol, AnAnalysisAnswerOfZeroStopsTheReading) {
    auto& s = StandIn::knobs();
    s.style = 2;
    s.tablePages = {{1, 0}, {2, 0}, {3, 0}};
    // One answer per table page. The second is 0, so the page in block 3 is not read and two pages
    // are recorded instead of three.
    s.tableAnswers = {1, 0, 1};
    s.infoAnswer = true;
    p.host.setOption("bad block detection", 1);
    build(DeviceShape::Small8());
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(StandIn::record().tableData.size(), 2u);
}

TEST_F(TableProtocol, AFailedBufferIsRaisedAndNothingStaysTaken) {
    StandIn::knobs().style = 2;
    StandIn::knobs().tablePages = {{1, 0}};
    p.host.setOption("bad block detection", 1);
    build(DeviceShape::Small8());
    p.host.clearCalls();
    // Failing a later allocation than the first means buffers are already taken when the error is
    // raised. They have to be given back on that path, which the live-buffer count at the end
    // verifies.
    p.host.failBufAllocAt(3);
    HostError e = ExpectHostError([&] { alg()->PowerUp(); }, 553, "No enough memory allocated\n");
    expectScansBracketed(1);
    EXPECT_EQ(p.board.fpga.compareMask(), alg()->DefaultMarkMask());
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// --- the mark-page protocol -------------------------------------------------------------

class MarkProtocol : public BBFixture {
protected:
    // Sets up a scheme that asks for one page per block, page 2, and answers with its own table.
    // Page 2 is not a factory mark page, so the readings recorded by these tests come from the
    // scheme's request.
    void SetUp() override {
        BBFixture::SetUp();
        auto& s = StandIn::knobs();
        s.style = 1;
        s.markPagesPerBlock = 1;
        s.markPage = [](int, int) { return 2; };
        // Every word compared with the erased value, no bit left out.
        s.markSetup = [](int, int, uint16_t* values, uint16_t* masks, uint32_t words) {
            for (uint32_t w = 0; w < words; ++w) {
                values[w] = 0xFFFF;
                masks[w] = 0x0000;
            }
        };
        s.infoAnswer = true;
        p.host.setOption("bad block detection", 1);
    }
};

// The scheme receives one value per word of the page, with a bit set for each socket whose word
// differs from the expected one. DUT 1 gives 0x2 at word 7, and DUT 3 gives 0x8 at spare word 20,
// where 0xFF7F differs in a single bit.
TEST_F(MarkProtocol, HandsTheSchemeEachWordsSocketVerdicts) {
    StandIn::knobs().infoTable = {{3, 0xA}};
    build(DeviceShape::Small16());
    p.board.nand(1).setMarkAt(3, 2, 7, 0x0000);
    p.board.nand(3).setMarkAt(3, 2, 1024 + 20, 0xFF7F);
    p.board.nand(2).setMarkAt(3, 1, 7, 0x0000);  // not the page the scheme asked for
    ASSERT_EQ(alg()->PowerUp(), 0);

    auto& rec = StandIn::record();
    // One page per block makes the index into markResults equal to the block number, which the
    // loop below relies on.
    ASSERT_EQ(rec.markResults.size(), 16u);  // one page of every block
    for (uint32_t b = 0; b < 16; ++b) {
        ASSERT_EQ(rec.markResults[b].size(), 1024u + 32u);
        for (uint32_t w = 0; w < 1024 + 32; ++w) {
            uint16_t want = 0;
            if (b == 3 && w == 7) want = 0x2;
            if (b == 3 && w == 1024 + 20) want = 0x8;
            ASSERT_EQ(rec.markResults[b][w], want) << "block " << b << " word " << w;
        }
    }
    // The arguments are the index of the query within the block, the block, and the page that the
    // scheme answered.
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "BB_MarkQueryPage(0, 3, 2)"), rec.calls.end());
    // The scheme fills the table itself.
    EXPECT_EQ(table(), (Bad{{3, 0xA}}));
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// The scheme asks for 100 pages per block and returns the index as the page. The reading stops at
// the 4 pages a block has, giving 16 * 4 = 64 results; without the bound, indexes from 4 up would
// name pages outside the block.
TEST_F(MarkProtocol, PagesAskedForAreBoundByTheBlock) {
    StandIn::knobs().markPagesPerBlock = 100;
    StandIn::knobs().markPage = [](int index, int) { return index; };
    build(DeviceShape::Small8());
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(StandIn::record().markResults.size(), 16u * 4u);
}

TEST_F(MarkProtocol, AnActiveSocketInTheAnswersHighByteEndsTheReading) {
    StandIn::knobs().markAnalyze = [](int, int block, const uint16_t*) -> uint16_t {
        // The high byte of the answer is a socket mask: 0x0400 names DUT 2, which is active.
        // Blocks 0 to 5 have been read by then, hence six results.
        return block == 5 ? 0x0400 : 0;
    };
    build(DeviceShape::Small8());
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(StandIn::record().markResults.size(), 6u);
}

TEST_F(MarkProtocol, AFailedBufferIsRaisedAndNothingStaysTaken) {
    build(DeviceShape::Small8());
    p.host.clearCalls();
    p.host.failBufAllocAt(2);
    HostError e = ExpectHostError([&] { alg()->PowerUp(); }, 553, "NO enough memory for pcompmask\n");
    expectScansBracketed(1);
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// The safety ID check runs for each block before its marks are read: a socket whose ID
// turns wrong is failed from that block on, and the others go on.
TEST_F(MarkProtocol, SafetyIDCheckFailsASocketFromTheBlockWhereItsIDTurnsWrong) {
    // The page query doubles as a hook into the middle of the scan. For block 5 it runs after that
    // block's ID check, so the wrong ID is first noticed at block 6, the number the log message
    // gives.
    StandIn::knobs().markPage = [this](int, int block) {
        if (block == 5) p.board.nand(1).setId({0x00, 0x00});
        return 2;
    };
    build(DeviceShape::Small8());
    ASSERT_EQ(alg()->PowerUp(), 0);
    // The ID stays wrong for all the remaining blocks, yet the socket is reported once.
    ASSERT_EQ(p.host.failures().size(), 1u);
    EXPECT_EQ(p.host.failures()[0].op, 0u);
    EXPECT_EQ(p.host.failures()[0].dutMask, 0x2);
    EXPECT_EQ(p.host.failures()[0].addr, 0u);
    EXPECT_EQ(p.host.failures()[0].expected, 0xADu);
    EXPECT_TRUE(p.logged("StdNand::BadBlockMemUpdate(): ID read failed at blk=6 on socket(s): 3, "));
    // The reading went on to the last block.
    EXPECT_EQ(StandIn::record().markResults.size(), 16u);
}

// --- Fill00 to Initial BB ---------------------------------------------------------------

TEST_F(FactoryMarks, Fill00ZeroesTheMarkPagesOnTheBadSocketOnly) {
    p.host.setJobType(1);
    p.host.setOption("Fill00 to Initial BB", 1);
    build(DeviceShape::Small8());
    // The mark is on page 1 alone, but the fill is expected on both mark pages, 0 and 1.
    p.board.nand(2).setFactoryBad(5, 1, 5);
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(table(), (Bad{{5, 0x4}}));
    for (uint32_t pg = 0; pg < 2; ++pg) {
        std::vector<uint16_t> page = p.board.nand(2).page(5, pg);
        // The device is 8 bits wide while page() returns 16-bit words, so only the low byte is
        // compared.
        for (uint32_t w = 0; w < 2048; ++w) ASSERT_EQ(page[w] & 0xFF, 0) << "page " << pg << " byte " << w;
        EXPECT_EQ(p.board.nand(2).programCount(5, pg), 1u);
    }
    // Page 2 is the first page past the mark pages; the fill must stop before it.
    EXPECT_FALSE(p.board.nand(2).isProgrammed(5, 2));
    for (int d : {0, 1, 3})
        for (uint32_t b = 0; b < 16; ++b)
            for (uint32_t pg = 0; pg < 4; ++pg) ASSERT_FALSE(p.board.nand(d).isProgrammed(b, pg)) << d << " " << b;
    EXPECT_EQ(p.host.liveBuffers(), held);
}

}  // namespace
