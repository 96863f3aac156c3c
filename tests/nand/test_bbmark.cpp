// Marking and filling of bad blocks before the first program pass, and the image check
// that refuses a page which would write a bad-block mark.
#include "MarksFixture.h"

#include "bbm/SpecialMark.h"
#include "include/ToolDoor.h"

using namespace markstest;

namespace {

class Marking : public BBFixture {
protected:
    // The first program pass after power-up, over a window of no blocks: its marking, fills
    // and pre-programming, nothing of the image.
    int firstPass() { return p.programWindow(0, 0); }
    // Blocks of every page programmed on socket `dut`.
    std::vector<std::pair<uint32_t, uint32_t>> programmed(int dut) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t b = 0; b < shape.blocks; ++b)
            for (uint32_t pg = 0; pg < shape.pagesPerBlock; ++pg)
                if (p.board.nand(dut).isProgrammed(b, pg)) out.emplace_back(b, pg);
        return out;
    }
    using Pages = std::vector<std::pair<uint32_t, uint32_t>>;
    // Bad blocks the scheme found on DUT `dut` at the last scan it was told of.
    uint32_t found(unsigned dut) {
        tooldoor::BadBlockList lists;
        tooldoor::SchemeBadBlocks(p.alg, dut, lists);
        return lists.found;
    }
};

// --- WriteNewBadBlocks ------------------------------------------------------------------

TEST_F(Marking, NewBadBlocksAreWrittenOnlyWhereTheSchemeNamedThem) {
    auto& s = StandIn::knobs();
    s.blocksToMarkResult = 0;
    s.blocksToMark[1] = {7};
    s.blocksToMark[2] = {7, 9};
    s.markPageCount = 1;
    s.markContent.assign(2048 + 64, 0xFF);
    s.markContent[2048 + 5] = 0x00;
    build(DeviceShape::Small8());
    p.board.nand(2).setFactoryBad(9, 0, 5);  // already bad there: not written again
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(table(), (Bad{{7, 0x6}, {9, 0x4}}));

    ASSERT_EQ(firstPass(), 0);
    EXPECT_EQ(programmed(0), Pages{});
    EXPECT_EQ(programmed(1), (Pages{{7, 0}}));
    EXPECT_EQ(programmed(2), (Pages{{7, 0}}));
    EXPECT_EQ(programmed(3), Pages{});
    EXPECT_EQ(p.board.nand(1).word(7, 0, 2048 + 5), 0x00);
    EXPECT_EQ(p.board.nand(1).word(7, 0, 2048 + 4), 0xFF);
    EXPECT_TRUE(p.host.failures().empty());

    // The marks just written are the ones the scheme asked for: power-down finds nothing changed.
    p.host.clearEventLog();
    ASSERT_EQ(alg()->PowerDown(), 0);
    for (auto& l : p.host.eventLog()) EXPECT_EQ(l.rfind("Inconsistent Bad Block Info", 0), std::string::npos) << l;
    EXPECT_TRUE(p.host.failures().empty());
}

TEST_F(Marking, PagesToMarkNeverReachIntoTheNextBlock) {
    auto& s = StandIn::knobs();
    s.blocksToMarkResult = 0;
    s.blocksToMark[0] = {6};
    s.markPageCount = 10;  // more than the block has
    s.markContent.assign(2048 + 64, 0x00);
    build(DeviceShape::Small8());
    ASSERT_EQ(alg()->PowerUp(), 0);
    ASSERT_EQ(firstPass(), 0);
    EXPECT_EQ(programmed(0), (Pages{{6, 0}, {6, 1}, {6, 2}, {6, 3}}));
    for (int d = 1; d < 4; ++d) EXPECT_EQ(programmed(d), Pages{}) << "DUT " << d;
    ASSERT_EQ(alg()->PowerDown(), 0);
}

// A device reset that fails ends the call before the first-pass steps: they stay pending and
// the next call does them, once.
TEST_F(Marking, FirstPassStepsPendingAfterAFailedResetRunOnTheNextCall) {
    StandIn::knobs().fillWithZeros = true;
    build(DeviceShape::Small8());
    p.board.nand(0).setFactoryBad(4, 0, 5);
    ASSERT_EQ(alg()->PowerUp(), 0);
    p.board.nand(3).setStuckBusy(true);
    p.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_EQ(firstPass(), 6);
    EXPECT_EQ(programmed(0), Pages{});
    p.board.nand(3).setStuckBusy(false);
    p.host.setFailAnswer(nullptr);
    p.host.clearFailures();
    ASSERT_EQ(firstPass(), 0);
    EXPECT_EQ(programmed(0), (Pages{{4, 0}, {4, 1}}));
    ASSERT_EQ(firstPass(), 0);
    EXPECT_EQ(p.board.nand(0).programCount(4, 0), 1u);
    EXPECT_TRUE(p.host.failures().empty());
    ASSERT_EQ(alg()->PowerDown(), 0);
}

// --- FillBadBlock -----------------------------------------------------------------------

TEST_F(Marking, FillZeroesPagesZeroAndOneOnTheBadSocketsOnly) {
    StandIn::knobs().fillWithZeros = true;
    build(DeviceShape::Small8());
    p.board.nand(0).setFactoryBad(4, 0, 5);
    p.board.nand(3).setFactoryBad(10, 1, 5);
    ASSERT_EQ(alg()->PowerUp(), 0);
    ASSERT_EQ(firstPass(), 0);
    EXPECT_EQ(programmed(0), (Pages{{4, 0}, {4, 1}}));
    EXPECT_EQ(programmed(1), Pages{});
    EXPECT_EQ(programmed(2), Pages{});
    EXPECT_EQ(programmed(3), (Pages{{10, 0}, {10, 1}}));
    for (uint32_t w = 0; w < 2048 + 64; ++w) ASSERT_EQ(p.board.nand(0).word(4, 1, w), 0x00) << w;
    for (int d = 0; d < 4; ++d) EXPECT_EQ(p.board.nand(d).eraseCount(4), 0u);
    EXPECT_TRUE(p.host.failures().empty());
    EXPECT_EQ(p.host.liveBuffers(), held);
    ASSERT_EQ(alg()->PowerDown(), 0);
}

// An erase outlasts the program time-out: the fill waits for it with the erase time-out.
TEST_F(Marking, EraseBeforeFillWaitsWithTheEraseTimeOut) {
    StandIn::knobs().eraseBeforeFill = true;
    // The option asks for the fill as the scheme's own answer does.
    p.host.setOption("Fill bad block with zero", 1);
    sim::NandGeometry g = sim::NandGeometry::small8();
    g.eraseBusyPolls = 1000;  // program time-out 500, erase time-out 3000
    build(DeviceShape::Small8(), &g);
    p.board.nand(2).setFactoryBad(4, 0, 5);
    ASSERT_EQ(alg()->PowerUp(), 0);
    ASSERT_EQ(firstPass(), 0);
    EXPECT_TRUE(p.host.failures().empty());
    for (int d = 0; d < 4; ++d) EXPECT_EQ(p.board.nand(d).eraseCount(4), 1u) << "DUT " << d;
    EXPECT_EQ(programmed(2), (Pages{{4, 0}, {4, 1}}));
    EXPECT_EQ(programmed(0), Pages{});
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// --- MarkBadBlock -----------------------------------------------------------------------

// The marking belongs to the scheme built under identifier 0x58, "Skip_Inventec": large
// pages (64 spare words), blocks 0 to 9 required good.
class MarkScheme : public Marking {
protected:
    void SetUp() override {
        Marking::SetUp();
        p.host.setOption("Bad block handling type", kMarkScheme);
    }
    static constexpr uint32_t kMarkScheme = 0x58;
    // The spare byte `spareByte` of a page of DUT `dut` as the device holds it.
    uint8_t spareByte(int dut, uint32_t block, uint32_t page, uint32_t spareByte) const {
        if (shape.width == 8) return static_cast<uint8_t>(p.board.nand(dut).word(block, page, 2048 + spareByte));
        const uint16_t w = p.board.nand(dut).word(block, page, 1024 + spareByte / 2);
        return static_cast<uint8_t>(spareByte % 2 ? w : w >> 8);
    }
};

class MarkPages : public MarkScheme, public ::testing::WithParamInterface<bool> {};

// A bad block past the required-good range is marked on every page; one inside it fails its
// socket at power-up and is never written.
TEST_P(MarkPages, EveryPageOfABadBlockGetsTheMarkOnItsSocket) {
    const bool wide = GetParam();
    build(wide ? DeviceShape::Small8().withPage(16, 1024, 64) : DeviceShape::Small8());
    p.board.nand(1).setFactoryBad(12, 0, wide ? 0 : 5);
    p.board.nand(2).setFactoryBad(9, 0, wide ? 0 : 5);
    ASSERT_EQ(alg()->PowerUp(), 0);
    ASSERT_EQ(p.host.failures().size(), 1u);
    EXPECT_EQ(p.host.failures()[0].dutMask, 0x4);
    EXPECT_EQ(p.host.failures()[0].addr, 9u * 4096 + 2048);
    EXPECT_EQ(p.host.failures()[0].expected, 0u);
    EXPECT_TRUE(p.debugHas("BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is "
                           "not allowed\n"));
    EXPECT_EQ(found(2), 0u);
    ASSERT_EQ(firstPass(), 0);
    EXPECT_EQ(programmed(1), (Pages{{12, 0}, {12, 1}, {12, 2}, {12, 3}}));
    for (int d : {0, 2, 3}) EXPECT_EQ(programmed(d), Pages{}) << "DUT " << d;
    // Spare bytes 5, 21, 37 and 53 are 0x00, the rest stays erased (page 0 shows its factory mark).
    for (uint32_t page = 1; page < 4; ++page)
        for (uint32_t b = 0; b < 64; ++b) {
            const bool mark = b == 5 || b == 21 || b == 37 || b == 53;
            EXPECT_EQ(spareByte(1, 12, page, b), mark ? 0x00 : 0xFF) << "page " << page << " spare byte " << b;
        }
    EXPECT_EQ(p.host.liveBuffers(), held);
}

INSTANTIATE_TEST_SUITE_P(Widths, MarkPages, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Bits16" : "Bits8"; });

TEST_F(MarkScheme, MarkNeedsPagesOf2048DataBytes) {
    DeviceShape s = DeviceShape::Small16();
    s.dataWords = 2048;  // 4,096 data bytes: offsets 2,053 on would lie in the data area
    s.spareWords = 64;
    build(s);
    ASSERT_EQ(alg()->PowerUp(), 0);
    ExpectHostError([&] { firstPass(); }, 552, "MarkBadBlock() can only run with large page device!");
    for (int d = 0; d < 4; ++d) EXPECT_EQ(programmed(d), Pages{});
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// --- the image check of the first program pass ------------------------------------------

struct ImageCase {
    const char* name;
    bool wide;
    std::vector<uint16_t> descriptor;  // empty: none
    std::vector<std::pair<uint32_t, uint16_t>> spare;  // position (byte or word) -> value
    int failIndex;  // -1: passes; else the index the refusal names (descriptor) or 0
};

class ImageMarks : public Marking, public ::testing::WithParamInterface<ImageCase> {
protected:
    // An erased image but for the spare area of block 3 page 0, a mark page.
    void imageWithSpare(const std::vector<std::pair<uint32_t, uint16_t>>& spare) {
        std::vector<uint8_t> img(shape.blocks * p.blockBytes(), 0xFF);
        uint8_t* page = img.data() + 3 * shape.pagesPerBlock * p.pageBytes();
        const uint32_t spareAt = 2048;  // data bytes on both devices
        for (auto& [pos, v] : spare) {
            if (shape.width == 16) {
                page[spareAt + 2 * pos] = static_cast<uint8_t>(v >> 8);
                page[spareAt + 2 * pos + 1] = static_cast<uint8_t>(v);
            } else {
                page[spareAt + pos] = static_cast<uint8_t>(v);
            }
        }
        p.host.setImage(img);
    }
};

TEST_P(ImageMarks, RefusePagesThatWouldWriteAMark) {
    const ImageCase& c = GetParam();
    StandIn::knobs().descriptor = c.descriptor;
    build(c.wide ? DeviceShape::Small16() : DeviceShape::Small8());
    ASSERT_EQ(alg()->PowerUp(), 0);
    imageWithSpare(c.spare);
    p.host.clearEventLog();
    if (c.failIndex < 0) {
        EXPECT_EQ(p.programWindow(3, 1), 0);
        for (auto& l : p.host.eventLog()) EXPECT_EQ(l.rfind("Datafile has invalid", 0), std::string::npos) << l;
        return;
    }
    if (!c.descriptor.empty()) {
        std::string want = "Datafile has invalid bad block mark: blk=3, page=0 BBmark != NULL i =  " +
                           std::to_string(c.failIndex) + "\n";
        ExpectHostError([&] { p.programWindow(3, 1); }, 553, want);
        EXPECT_TRUE(p.logged(want));
    } else {
        std::string second = std::string("m_DataWidth = ") + (c.wide ? "16" : "8") +
                             ", m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = " + (c.wide ? "0" : "5") +
                             ", m_BadBlkmarkOffset = " + (c.wide ? "0" : "5") + "\n";
        ExpectHostError([&] { p.programWindow(3, 1); }, 553, second);
        EXPECT_TRUE(p.logged("Datafile has invalid bad block mark: blk=3, page=0\n"));
        EXPECT_TRUE(p.logged(second));
    }
    // Nothing is checked once the page carries no spare words.
    const uint32_t dataWords = c.wide ? 1024 : 2048;
    StandIn::knobs().words = [dataWords](uint32_t, uint32_t, uint32_t) { return dataWords; };
    EXPECT_EQ(p.programWindow(3, 1), 0);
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

// The check holds for every standard pass, and a pass completed in an earlier power cycle
// does not end it for the next one: its first pass's pre-programming still refuses a page
// that would write a mark.
TEST_F(Marking, ImageCheckOutlivesNoPowerCycle) {
    StandIn::knobs().progBlocks = 8;
    build(DeviceShape::Small8());
    std::vector<uint8_t> img(shape.blocks * p.blockBytes(), 0xFF);
    img[5 * p.blockBytes() + 2048 + 5] = 0x00;  // block 5 page 0: its mark byte
    p.host.setImage(img);
    ASSERT_EQ(alg()->PowerUp(), 0);
    const std::string second = "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 5, "
                               "m_BadBlkmarkOffset = 5\n";
    ASSERT_EQ(p.programWindow(0, 3), 0);  // a pass completed
    ExpectHostError([&] { p.programWindow(3, 3); }, 553, second);
    ASSERT_EQ(p.programWindow(6, 2), 0);  // the job's last pass completed too
    ASSERT_EQ(alg()->PowerDown(), 0);

    // The next job pre-programs block 5 before its pass.
    StandIn::knobs().preProg = {{5, {12, 12, 12, 12}}};
    ASSERT_EQ(alg()->Initialize(), 0);
    ASSERT_EQ(alg()->PowerUp(), 0);
    ExpectHostError([&] { p.programWindow(0, 3); }, 553, second);
    for (int d = 0; d < 4; ++d) EXPECT_FALSE(p.board.nand(d).isProgrammed(12, 0)) << "DUT " << d;
    ASSERT_EQ(alg()->PowerDown(), 0);
}

TEST_F(Marking, ImageCheckNamesTheSocketOfItsBuffer) {
    auto& k = StandIn::knobs();
    k.descriptor = {specialmark::kWordOr, specialmark::kEnd};
    // Block 5 page 0 one buffer per socket: none for DUT 1, a marked spare word for DUT 2.
    k.perSocket[{5, 0}] = {0x2, [](int dut, uint8_t* page, uint32_t) {
                               if (dut == 2) page[2048 + 1] = 0x00;
                           }};
    build(DeviceShape::Small16());
    ASSERT_EQ(alg()->PowerUp(), 0);
    p.host.setImage(std::vector<uint8_t>(shape.blocks * p.blockBytes(), 0xFF));
    ExpectHostError([&] { p.programWindow(5, 1); }, 553,
                    "Datafile has invalid bad block mark: blk=5, page=0 skt=2 BBmark != NULL i =  0\n");
}

// --- SetBadBlockMarks -------------------------------------------------------------------

TEST_F(Marking, SetBadBlockMarksReadsTheMarksAgainAndReportsThemToTheScheme) {
    build(DeviceShape::Small8());
    ASSERT_EQ(alg()->PowerUp(), 0);
    EXPECT_EQ(found(2), 0u);
    p.board.nand(2).setFactoryBad(8, 1, 5);  // appears after power-up
    p.host.clearCalls();
    ASSERT_EQ(alg()->SetBadBlockMarks(), 0);
    expectScansBracketed(1);
    tooldoor::BadBlockList lists;
    ASSERT_TRUE(tooldoor::SchemeBadBlocks(p.alg, 2, lists));
    EXPECT_EQ(lists.listed, std::vector<uint32_t>{8});
    EXPECT_EQ(found(2), 1u);
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// A re-scan that fails leaves the table incomplete: the call raises before erasing anything.
TEST_F(Marking, SetBadBlockMarksErasesNothingWhenTheRescanFails) {
    build(DeviceShape::Small8());
    ASSERT_EQ(alg()->PowerUp(), 0);
    p.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    p.board.nand(1).setStuckBusy(true);
    ExpectHostError([&] { alg()->SetBadBlockMarks(); }, 553, "Unknown error calling BadBlockMemUpdate");
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < shape.blocks; ++b) EXPECT_EQ(p.board.nand(d).eraseCount(b), 0u) << d << " " << b;
    EXPECT_EQ(p.host.liveBuffers(), held);
}

}  // namespace
