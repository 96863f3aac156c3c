// Program on the standard and the state-machine path: one table of cases, run on both,
// the same image and faults giving the same device contents and reports.
#include <gtest/gtest.h>

#include "PVFixture.h"

namespace pvtest {
namespace {

constexpr uint32_t kOpProgram = 3;

class ProgramTest : public ::testing::TestWithParam<Path> {
protected:
    ProgramTest() : f(GetParam()) {}
    PVFixture f;

    void expectPage(int dut, uint32_t physBlock, uint32_t logBlock, uint32_t page) {
        EXPECT_EQ(f.dev(dut).page(physBlock, page), f.imageWords(logBlock, page))
            << "DUT " << dut << " block " << physBlock << " page " << page;
    }
    void expectErased(int dut, uint32_t block, uint32_t page) {
        EXPECT_FALSE(f.dev(dut).isProgrammed(block, page)) << "DUT " << dut << " block " << block << " page " << page;
    }
};

TEST_P(ProgramTest, NoneWritesDataAndSpareOnFourSockets) {
    f.start(0);
    EXPECT_EQ(f.program(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < f.geometry().blocks; ++b)
            for (uint32_t p = 0; p < f.geometry().pagesPerBlock; ++p) {
                expectPage(d, b, b, p);
                EXPECT_EQ(f.dev(d).programCount(b, p), 1u);
            }
    EXPECT_TRUE(f.host().failures().empty());
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host().failures().empty());
    EXPECT_EQ(f.unloadAndCountBuffers(), 0);
}

TEST_P(ProgramTest, SkipBadBlocksMovesEachSocketPastItsBadBlocks) {
    // Factory bad blocks: DUT 2 block 1, DUT 0 blocks 4 and 5.
    f.dev(2).setFactoryBad(1, 0, 0);
    f.dev(0).setFactoryBad(4, 0, 0);
    f.dev(0).setFactoryBad(5, 0, 0);
    f.start(1);
    EXPECT_EQ(f.programWindow(0, 3), 0);
    EXPECT_EQ(f.programWindow(3, 3), 0);
    for (uint32_t p = 0; p < f.geometry().pagesPerBlock; ++p) {
        expectPage(2, 0, 0, p);
        expectPage(2, 2, 1, p);   // logical 1 past the bad block
        expectPage(2, 6, 5, p);
        expectPage(0, 3, 3, p);
        expectPage(0, 6, 4, p);   // logical 4 past blocks 4 and 5
        expectPage(0, 7, 5, p);
        expectPage(1, 5, 5, p);
        expectPage(3, 1, 1, p);
        // Bad blocks keep only their marks.
        if (p > 0) expectErased(2, 1, p);
        if (p > 0) expectErased(0, 4, p);
    }
    EXPECT_TRUE(f.host().failures().empty());
    EXPECT_EQ(f.verifyWindow(0, 3), 0);
    EXPECT_EQ(f.verifyWindow(3, 3), 0);
    EXPECT_TRUE(f.host().failures().empty());
}

// A program failure is reported with the block and page that failed, on its socket alone.
struct FailCase {
    uint32_t block, page;
    uint32_t addr;
};

class ProgramFailureTest : public ::testing::TestWithParam<std::tuple<Path, FailCase>> {
protected:
    ProgramFailureTest() : f(std::get<0>(GetParam())) {}
    PVFixture f;
};

TEST_P(ProgramFailureTest, ReportedWithTheFailingPageAndTheOthersComplete) {
    const FailCase c = std::get<1>(GetParam());
    f.dev(2).failProgramAt(c.block, c.page);
    f.start(0);
    EXPECT_EQ(f.program(), 0);
    ASSERT_EQ(f.host().failures().size(), 1u);
    const auto& r = f.host().failures()[0];
    EXPECT_EQ(r.op, kOpProgram);
    EXPECT_EQ(r.dutMask, 0x4);
    EXPECT_EQ(r.addr, c.addr);
    EXPECT_EQ(r.expected, 0xC0u);  // the status compare: ready bit and bit 7 set
    for (int d : {0, 1, 3})
        for (uint32_t b = 0; b < f.geometry().blocks; ++b)
            for (uint32_t p = 0; p < f.geometry().pagesPerBlock; ++p)
                EXPECT_EQ(f.dev(d).page(b, p), f.imageWords(b, p)) << d << " " << b << " " << p;
}

INSTANTIATE_TEST_SUITE_P(
    BothPaths, ProgramFailureTest,
    ::testing::Combine(::testing::Values(Path::Std, Path::SM),
                       ::testing::Values(FailCase{5, 3, 0x5003}, FailCase{4, 7, 0x4007}, FailCase{7, 7, 0x7007},
                                         FailCase{0, 0, 0x0000})),
    [](const auto& info) {
        const FailCase c = std::get<1>(info.param);
        return std::string(PathName(std::get<0>(info.param))) + "_Block" + std::to_string(c.block) + "Page" +
               std::to_string(c.page);
    });

TEST_P(ProgramTest, HostAnsweringZeroEndsWithSixAndMarksNoBlockBad) {
    f.dev(2).failProgramAt(5, 3);
    f.start(1);
    f.host().setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_EQ(f.programWindow(0, 3), 0);
    EXPECT_EQ(f.programWindow(3, 3), 6);
    ASSERT_EQ(f.host().failures().size(), 1u);
    EXPECT_EQ(f.host().failures()[0].dutMask, 0x4);
    EXPECT_EQ(f.host().failures()[0].addr, 0x5003u);
    // Nothing marked: no block of any socket is in the table, none holds a mark.
    for (uint32_t b = 0; b < f.geometry().blocks; ++b) EXPECT_EQ(f.nand().PrimaryBadBlockTable()[b], 0) << b;
    for (int d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < f.geometry().pagesPerBlock; ++p)
            EXPECT_EQ(f.dev(d).programCount(5, p) <= 1, true);
    EXPECT_FALSE(f.dev(2).isProgrammed(5, 3));
    EXPECT_EQ(f.unloadAndCountBuffers(), 0);
}

TEST_P(ProgramTest, SkipFreePagesLeavesAllOnesPagesUnprogrammed) {
    f.erasePageInImage(2, 1);
    f.erasePageInImage(2, 6);
    f.erasePageInImage(2, 7);
    f.commitImage();
    f.option("Skip Free Pages", 1);
    f.start(0);
    EXPECT_EQ(f.program(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < f.geometry().pagesPerBlock; ++p)
            EXPECT_EQ(f.dev(d).programCount(2, p), (p == 1 || p >= 6) ? 0u : 1u) << d << " " << p;
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host().failures().empty());
}

TEST_P(ProgramTest, SkipLastFreeSpaceLeavesOnlyTheTrailingRunUnprogrammed) {
    f.erasePageInImage(2, 1);
    f.erasePageInImage(2, 6);
    f.erasePageInImage(2, 7);
    f.erasePageInImage(3, 3);   // block 3's last page holds data: programmed in full
    f.commitImage();
    f.option("Skip Last Free Space", 1);
    f.start(0);
    EXPECT_EQ(f.program(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < f.geometry().pagesPerBlock; ++p) {
            EXPECT_EQ(f.dev(d).programCount(2, p), p >= 6 ? 0u : 1u) << d << " " << p;
            EXPECT_EQ(f.dev(d).programCount(3, p), 1u) << d << " " << p;
        }
    EXPECT_EQ(f.verify(), 0);
}

TEST_P(ProgramTest, PerSocketPagesWithNullBuffersLeaveThoseSocketsErased) {
    knobs().perSocketNulls[{2, 1}] = 0xA;   // DUTs 1 and 3 get no data
    knobs().perSocketNulls[{2, 2}] = 0x0;   // one buffer per socket, all given
    knobs().perSocketNulls[{2, 3}] = 0xF;   // no socket
    f.start(kSchemeId);
    EXPECT_EQ(f.program(), 0);
    for (int d = 0; d < 4; ++d) {
        if (d == 1 || d == 3) EXPECT_FALSE(f.dev(d).isProgrammed(2, 1)) << d;
        else EXPECT_EQ(f.dev(d).page(2, 1), f.imageWords(2, 1)) << d;
        EXPECT_EQ(f.dev(d).page(2, 2), f.imageWords(2, 2)) << d;
        EXPECT_FALSE(f.dev(d).isProgrammed(2, 3)) << d;
        EXPECT_EQ(f.dev(d).page(2, 4), f.imageWords(2, 4)) << d;
    }
    EXPECT_EQ(f.board().fpga.activeDutMask(), 0xF);   // every socket back
    EXPECT_TRUE(f.host().failures().empty());
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host().failures().empty());
}

TEST_P(ProgramTest, PerSocketPageFailureIsReported) {
    knobs().perSocketNulls[{5, 3}] = 0x0;
    f.dev(1).failProgramAt(5, 3);
    f.start(kSchemeId);
    EXPECT_EQ(f.program(), 0);
    ASSERT_EQ(f.host().failures().size(), 1u);
    EXPECT_EQ(f.host().failures()[0].op, kOpProgram);
    EXPECT_EQ(f.host().failures()[0].dutMask, 0x2);
    EXPECT_EQ(f.host().failures()[0].addr, 0x5003u);
}

TEST_P(ProgramTest, NoBlockTranslationLeavesTheSocketOutForThatBlock) {
    knobs().translate[{3, 2}] = 0xFFFFFFFFu;
    knobs().translate[{1, 4}] = f.geometry().blocks;   // not below the device's blocks
    f.start(kSchemeId);
    EXPECT_EQ(f.program(), 0);
    for (uint32_t p = 0; p < f.geometry().pagesPerBlock; ++p) {
        EXPECT_EQ(f.dev(0).page(2, p), f.imageWords(2, p));
        EXPECT_EQ(f.dev(3).page(3, p), f.imageWords(3, p));
        EXPECT_EQ(f.dev(1).page(5, p), f.imageWords(5, p));
        EXPECT_FALSE(f.dev(3).isProgrammed(2, p));
        EXPECT_FALSE(f.dev(1).isProgrammed(4, p));
        // Never wrapped onto another block: each block written once.
        for (int d = 0; d < 4; ++d)
            for (uint32_t b = 0; b < f.geometry().blocks; ++b) EXPECT_LE(f.dev(d).programCount(b, p), 1u);
    }
    EXPECT_TRUE(f.host().failures().empty());
    EXPECT_EQ(f.board().fpga.activeDutMask(), 0xF);
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host().failures().empty());
}

TEST_P(ProgramTest, StopRequestBeforeABlockAnswersOneAfterTheEarlierBlocks) {
    f.start(0);
    f.windowBlocks = 16;
    // One check per block before it is programmed (the state-machine path adds one first).
    f.host().stopAfterChecks(GetParam() == Path::SM ? 5 : 4);
    EXPECT_EQ(f.program(), 1);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < f.geometry().blocks; ++b)
            for (uint32_t p = 0; p < f.geometry().pagesPerBlock; ++p)
                EXPECT_EQ(f.dev(d).isProgrammed(b, p), b < 3) << d << " " << b << " " << p;
}

TEST_P(ProgramTest, WindowBeyondTheSchemeCountProgramsNothing) {
    knobs().progBlocks = 4;
    f.start(kSchemeId);
    EXPECT_EQ(f.programWindow(4, 3), 0);
    for (uint32_t b = 4; b < 7; ++b) EXPECT_FALSE(f.dev(0).isProgrammed(b, 0));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ProgramTest, ::testing::Values(Path::Std, Path::SM),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
}  // namespace pvtest
