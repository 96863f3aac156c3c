// Marking and filling of bad blocks before the first program pass, and the image check
// that refuses a page which would write a bad-block mark.
#include "BBFixture.h"

using bbtest::BBFixture;
using initrig::expectHostError;
using testsupport::TestScheme;

namespace {

using Bad = std::vector<std::pair<uint32_t, int>>;

class Marking : public BBFixture {
protected:
    // Blocks of every page programmed on socket `dut`.
    std::vector<std::pair<uint32_t, uint32_t>> programmed(int dut) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t b = 0; b < shape.blocks; ++b)
            for (uint32_t pg = 0; pg < shape.pagesPerBlock; ++pg)
                if (p.board.nand(dut).isProgrammed(b, pg)) out.emplace_back(b, pg);
        return out;
    }
    using Pages = std::vector<std::pair<uint32_t, uint32_t>>;
};

// --- WriteNewBadBlocks ------------------------------------------------------------------

TEST_F(Marking, NewBadBlocksAreWrittenOnlyWhereTheSchemeNamedThem) {
    auto& s = TestScheme::script();
    s.blocksToMarkResult = 0;
    s.blocksToMark[1] = {7};
    s.blocksToMark[2] = {7, 9};
    s.markPageCount = 1;
    s.markContent.assign(2048 + 64, 0xFF);
    s.markContent[2048 + 5] = 0x00;
    build(shape8());
    p.board.nand(2).setFactoryBad(9, 0, 5);  // already bad there: not written again
    ASSERT_EQ((*rig)->PowerUp(), 0);
    EXPECT_EQ(badBlocks(table()), (Bad{{7, 0x6}, {9, 0x4}}));

    ASSERT_EQ(alg()->WriteNewBadBlocks(), 0);
    EXPECT_EQ(programmed(0), Pages{});
    EXPECT_EQ(programmed(1), (Pages{{7, 0}}));
    EXPECT_EQ(programmed(2), (Pages{{7, 0}}));
    EXPECT_EQ(programmed(3), Pages{});
    EXPECT_EQ(p.board.nand(1).word(7, 0, 2048 + 5), 0x00);
    EXPECT_EQ(p.board.nand(1).word(7, 0, 2048 + 4), 0xFF);
    EXPECT_TRUE(p.host.failures().empty());

    // The marks just written are the ones the scheme asked for: power-down finds nothing changed.
    p.host.clearEventLog();
    ASSERT_EQ((*rig)->PowerDown(), 0);
    for (auto& l : p.host.eventLog()) EXPECT_EQ(l.rfind("Inconsistent Bad Block Info", 0), std::string::npos) << l;
    EXPECT_TRUE(p.host.failures().empty());
    EXPECT_EQ(badBlocks(alg()->SecondaryBadBlockTable()), Bad{});  // cleared at power-down
}

TEST_F(Marking, PagesToMarkNeverReachIntoTheNextBlock) {
    auto& s = TestScheme::script();
    s.blocksToMarkResult = 0;
    s.blocksToMark[0] = {6};
    s.markPageCount = 10;  // more than the block has
    s.markContent.assign(2048 + 64, 0x00);
    build(shape8());
    ASSERT_EQ((*rig)->PowerUp(), 0);
    ASSERT_EQ(alg()->WriteNewBadBlocks(), 0);
    EXPECT_EQ(programmed(0), (Pages{{6, 0}, {6, 1}, {6, 2}, {6, 3}}));
    for (int d = 1; d < 4; ++d) EXPECT_EQ(programmed(d), Pages{}) << "DUT " << d;
    ASSERT_EQ((*rig)->PowerDown(), 0);
}

// --- FillBadBlock -----------------------------------------------------------------------

TEST_F(Marking, FillZeroesPagesZeroAndOneOnTheBadSocketsOnly) {
    build(shape8());
    p.board.nand(0).setFactoryBad(4, 0, 5);
    p.board.nand(3).setFactoryBad(10, 1, 5);
    ASSERT_EQ((*rig)->PowerUp(), 0);
    ASSERT_EQ(alg()->FillBadBlock(), 0);
    EXPECT_EQ(programmed(0), (Pages{{4, 0}, {4, 1}}));
    EXPECT_EQ(programmed(1), Pages{});
    EXPECT_EQ(programmed(2), Pages{});
    EXPECT_EQ(programmed(3), (Pages{{10, 0}, {10, 1}}));
    for (uint32_t w = 0; w < 2048 + 64; ++w) ASSERT_EQ(p.board.nand(0).word(4, 1, w), 0x00) << w;
    for (int d = 0; d < 4; ++d) EXPECT_EQ(p.board.nand(d).eraseCount(4), 0u);
    EXPECT_TRUE(p.host.failures().empty());
    EXPECT_EQ(p.host.liveBuffers(), held);
    ASSERT_EQ((*rig)->PowerDown(), 0);
}

// An erase outlasts the program time-out: the fill waits for it with the erase time-out.
TEST_F(Marking, EraseBeforeFillWaitsWithTheEraseTimeOut) {
    TestScheme::script().eraseBeforeFill = true;
    sim::NandGeometry g = sim::NandGeometry::small8();
    g.eraseBusyPolls = 1000;  // program time-out 500, erase time-out 3000
    build(shape8(), &g);
    p.board.nand(2).setFactoryBad(4, 0, 5);
    ASSERT_EQ((*rig)->PowerUp(), 0);
    ASSERT_EQ(alg()->FillBadBlock(), 0);
    EXPECT_TRUE(p.host.failures().empty());
    for (int d = 0; d < 4; ++d) EXPECT_EQ(p.board.nand(d).eraseCount(4), 1u) << "DUT " << d;
    EXPECT_EQ(programmed(2), (Pages{{4, 0}, {4, 1}}));
    EXPECT_EQ(programmed(0), Pages{});
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// --- MarkBadBlock -----------------------------------------------------------------------

class MarkPages : public Marking, public ::testing::WithParamInterface<bool> {};

TEST_P(MarkPages, EveryPageOfABadBlockGetsTheMarkOnItsSocket) {
    const bool wide = GetParam();
    build(wide ? shape16() : shape8());
    p.board.nand(1).setFactoryBad(3, 0, wide ? 0 : 5);
    ASSERT_EQ((*rig)->PowerUp(), 0);
    ASSERT_EQ(alg()->MarkBadBlock(), 0);
    EXPECT_EQ(programmed(1), (Pages{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
    for (int d : {0, 2, 3}) EXPECT_EQ(programmed(d), Pages{}) << "DUT " << d;
    // Spare bytes 5, 21, 37 and 53 are 0x00, the rest stays erased.
    for (uint32_t spareByte = 0; spareByte < 64; ++spareByte) {
        bool mark = spareByte == 5 || spareByte == 21 || spareByte == 37 || spareByte == 53;
        uint8_t v;
        if (wide) {
            uint16_t w = p.board.nand(1).word(3, 2, 1024 + spareByte / 2);
            v = static_cast<uint8_t>(spareByte % 2 ? w : w >> 8);
        } else {
            v = static_cast<uint8_t>(p.board.nand(1).word(3, 2, 2048 + spareByte));
        }
        EXPECT_EQ(v, mark ? 0x00 : 0xFF) << "spare byte " << spareByte;
    }
    EXPECT_EQ(p.host.liveBuffers(), held);
}

INSTANTIATE_TEST_SUITE_P(Widths, MarkPages, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Bits16" : "Bits8"; });

TEST_F(Marking, MarkNeedsPagesOf2048DataBytes) {
    initrig::RigNand::Shape s = shape16();
    s.dataWords = 2048;  // 4,096 data bytes: offsets 2,053 on would lie in the data area
    s.spareWords = 64;
    sim::NandGeometry g = sim::NandGeometry::small16();
    g.dataWords = 2048;
    g.spareWords = 64;
    build(s, &g);
    ASSERT_EQ((*rig)->PowerUp(), 0);
    HostError e = expectHostError([&] { alg()->MarkBadBlock(); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "MarkBadBlock() can only run with large page device!");
    for (int d = 0; d < 4; ++d) EXPECT_EQ(programmed(d), Pages{});
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// --- CheckImageBadBlkmark ---------------------------------------------------------------

struct ImageCase {
    const char* name;
    bool wide;
    std::vector<uint16_t> descriptor;  // empty: none
    std::vector<std::pair<uint32_t, uint16_t>> spare;  // position (byte or word) -> value
    int failIndex;  // -1: passes; else the index the refusal names (descriptor) or 0
};

class ImageMarks : public BBFixture, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageMarks, RefusePagesThatWouldWriteAMark) {
    const ImageCase& c = GetParam();
    build(c.wide ? shape16() : shape8());
    ASSERT_EQ((*rig)->PowerUp(), 0);
    const uint32_t dataWords = c.wide ? 1024 : 2048;
    const uint32_t words = dataWords + (c.wide ? 32 : 64);
    std::vector<uint8_t> page(words * (c.wide ? 2 : 1), 0xFF);
    const uint32_t spare = 2048;  // data bytes on both devices
    for (auto& [pos, v] : c.spare) {
        if (c.wide) {
            page[spare + 2 * pos] = static_cast<uint8_t>(v >> 8);
            page[spare + 2 * pos + 1] = static_cast<uint8_t>(v);
        } else {
            page[spare + pos] = static_cast<uint8_t>(v);
        }
    }
    uchar* data[4] = {page.data(), page.data(), page.data(), page.data()};
    std::vector<uint16_t> marks = c.descriptor;
    ushort* m = marks.empty() ? nullptr : marks.data();
    if (c.failIndex < 0) {
        EXPECT_EQ(alg()->CheckImageBadBlkmark(words, data, BadBlockMgr::DATA_MODE_COMMON, 3, 1, m), 0);
        for (auto& l : p.host.eventLog()) EXPECT_EQ(l.rfind("Datafile has invalid", 0), std::string::npos) << l;
        return;
    }
    p.host.clearEventLog();
    HostError e = expectHostError(
        [&] { alg()->CheckImageBadBlkmark(words, data, BadBlockMgr::DATA_MODE_COMMON, 3, 1, m); });
    EXPECT_EQ(e.code(), 553u);
    if (m) {
        std::string want = "Datafile has invalid bad block mark: blk=3, page=1 BBmark != NULL i =  " +
                           std::to_string(c.failIndex) + "\n";
        EXPECT_EQ(e.message(), want);
        EXPECT_TRUE(logged(want));
    } else {
        EXPECT_TRUE(logged("Datafile has invalid bad block mark: blk=3, page=1\n"));
        std::string second = std::string("m_DataWidth = ") + (c.wide ? "16" : "8") +
                             ", m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = " + (c.wide ? "0" : "5") +
                             ", m_BadBlkmarkOffset = " + (c.wide ? "0" : "5") + "\n";
        EXPECT_EQ(e.message(), second);
        EXPECT_TRUE(logged(second));
    }
    // Nothing is checked once the page carries no spare words.
    EXPECT_EQ(alg()->CheckImageBadBlkmark(dataWords, data, BadBlockMgr::DATA_MODE_COMMON, 3, 1, m), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImageMarks,
    ::testing::Values(
        ImageCase{"Code1ErasedWordPasses", true, {1, 15}, {}, -1},
        ImageCase{"Code1MarkedWordFails", true, {1, 15}, {{0, 0x0000}}, 1},
        ImageCase{"Code2ErasedPasses", true, {2, 15}, {}, -1},
        ImageCase{"Code2AnyBitFails", true, {2, 15}, {{0, 0xFFFE}}, 0},
        ImageCase{"Code3LowByteErasedPasses", true, {3, 15}, {{0, 0x00FF}}, -1},
        ImageCase{"Code4LowByteMarkedFails", true, {4, 15}, {{0, 0xFF00}}, 0},
        ImageCase{"Code4HighByteIsNotLooked", true, {4, 15}, {{0, 0x00FF}}, -1},
        ImageCase{"Code5HighByteErasedPasses", true, {5, 15}, {{0, 0xFF00}}, -1},
        ImageCase{"Code5HighByteMarkedFails", true, {5, 15}, {{0, 0x00FF}}, 1},
        ImageCase{"Code6HighByteMarkedFails", true, {6, 15}, {{0, 0x7FFF}}, 0},
        ImageCase{"SkippedPositionsCount", true, {0, 2, 15}, {{0, 0x0000}, {1, 0x0000}}, 1},
        ImageCase{"OddPositionsAllMarkedFail", true, {1, 1, 15}, {{0, 0x0000}, {1, 0x0000}}, 2},
        ImageCase{"OneOddPositionErasedPasses", true, {1, 1, 15}, {{0, 0x0000}}, -1},
        ImageCase{"EndCodeFirstFails", true, {15}, {}, 0},
        ImageCase{"EightBitCode4ReadsTheByte", false, {0, 4, 15}, {{1, 0x00}}, 1},
        ImageCase{"EightBitCode2ErasedPasses", false, {2, 15}, {{1, 0x00}}, -1},
        ImageCase{"NoDescriptor16BitErasedPasses", true, {}, {{1, 0x0000}}, -1},
        ImageCase{"NoDescriptor16BitAnyBitFails", true, {}, {{0, 0xEFFF}}, 0},
        ImageCase{"NoDescriptor8BitMarkFails", false, {}, {{5, 0x00}}, 0},
        ImageCase{"NoDescriptor8BitOtherBytePasses", false, {}, {{4, 0x00}, {6, 0x00}}, -1}),
    [](const ::testing::TestParamInfo<ImageCase>& i) { return std::string(i.param.name); });

TEST_F(Marking, ImageCheckNamesTheSocketOfItsBuffer) {
    build(shape16());
    ASSERT_EQ((*rig)->PowerUp(), 0);
    const uint32_t words = 1024 + 32;
    std::vector<uint8_t> good(words * 2, 0xFF), bad(words * 2, 0xFF);
    bad[2048 + 1] = 0x00;
    uchar* data[4] = {good.data(), nullptr, bad.data(), good.data()};
    std::vector<uint16_t> marks = {2, 15};
    HostError e = expectHostError(
        [&] { alg()->CheckImageBadBlkmark(words, data, BadBlockMgr::DATA_MODE_PER_DUT, 5, 0, marks.data()); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Datafile has invalid bad block mark: blk=5, page=0 skt=2 BBmark != NULL i =  0\n");
}

// --- SetBadBlockMarks -------------------------------------------------------------------

TEST_F(Marking, SetBadBlockMarksReadsTheMarksAgainAndReportsThemToTheScheme) {
    build(shape8());
    ASSERT_EQ((*rig)->PowerUp(), 0);
    EXPECT_EQ(alg()->Scheme()->NumBBFound(2), 0u);
    p.board.nand(2).setFactoryBad(8, 1, 5);  // appears after power-up
    p.host.clearCalls();
    ASSERT_EQ(alg()->SetBadBlockMarks(), 0);
    expectScansBracketed(1);
    EXPECT_EQ(badBlocks(table()), (Bad{{8, 0x4}}));
    EXPECT_EQ(alg()->Scheme()->NumBBFound(2), 1u);
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// A re-scan that fails leaves the table incomplete: the call raises before erasing anything.
TEST_F(Marking, SetBadBlockMarksErasesNothingWhenTheRescanFails) {
    build(shape8());
    ASSERT_EQ((*rig)->PowerUp(), 0);
    p.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    p.board.nand(1).setStuckBusy(true);
    HostError e = expectHostError([&] { alg()->SetBadBlockMarks(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Unknown error calling BadBlockMemUpdate");
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < shape.blocks; ++b) EXPECT_EQ(p.board.nand(d).eraseCount(b), 0u) << d << " " << b;
    EXPECT_EQ(p.host.liveBuffers(), held);
}

}  // namespace
