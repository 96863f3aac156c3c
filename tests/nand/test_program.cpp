// Program on the standard and the state-machine path: one table of cases, run on both,
// the same image and faults giving the same device contents and reports.
#include <gtest/gtest.h>

#include "PathFixture.h"

namespace pathtest {
namespace {

using testsupport::StandIn;
constexpr uint32_t kSchemeId = StandIn::kId;
StandIn::Knobs& knobs() { return StandIn::knobs(); }

// The op value a failure record carries when a program operation failed on a socket.
constexpr uint32_t kOpProgram = 3;

// Each test body runs once per path with identical expectations, so a difference between the two
// paths shows up as a failure of just one instance.
class ProgramTest : public ::testing::TestWithParam<Path> {
protected:
    ProgramTest() : f(GetParam()) {}
    OnPath f;

    // Compares a physical block with the image's logical block. The two numbers differ once a
    // socket has skipped a bad block: (2, 2, 1, p) says DUT 2 holds logical block 1 in physical
    // block 2.
    void expectPage(int dut, uint32_t physBlock, uint32_t logBlock, uint32_t page) {
        EXPECT_EQ(f.board.nand(dut).page(physBlock, page), f.imageWords(logBlock, page))
            << "DUT " << dut << " block " << physBlock << " page " << page;
    }
    // Asks the device whether the page was ever programmed instead of comparing contents, because
    // a page programmed with all ones would read the same as an erased one.
    void expectErased(int dut, uint32_t block, uint32_t page) {
        EXPECT_FALSE(f.board.nand(dut).isProgrammed(block, page))
            << "DUT " << dut << " block " << block << " page " << page;
    }
};

TEST_P(ProgramTest, NoneWritesDataAndSpareOnFourSockets) {
    ASSERT_TRUE(f.start(0));
    EXPECT_EQ(f.program(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < f.shape().blocks; ++b)
            for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p) {
                expectPage(d, b, b, p);
                // The count catches a page written twice with the same data, which the content
                // compare above cannot see.
                EXPECT_EQ(f.board.nand(d).programCount(b, p), 1u);
            }
    EXPECT_TRUE(f.host.failures().empty());
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host.failures().empty());
    EXPECT_TRUE(f.destroy());
    // Checked after destroy(), when every buffer taken from the host must have been given back.
    EXPECT_EQ(f.host.liveBuffers(), 0);
}

TEST_P(ProgramTest, SkipBadBlocksMovesEachSocketPastItsBadBlocks) {
    // Factory bad blocks: DUT 2 block 1, DUT 0 blocks 4 and 5.
    f.board.nand(2).setFactoryBad(1, 0, 0);
    f.board.nand(0).setFactoryBad(4, 0, 0);
    f.board.nand(0).setFactoryBad(5, 0, 0);
    ASSERT_TRUE(f.start(1));
    // The job is split at block 3 so that the shift must carry over between calls: DUT 2's bad
    // block 1 lies in the first window, yet logical 5 in the second must still land in block 6.
    EXPECT_EQ(f.programWindow(0, 3), 0);
    EXPECT_EQ(f.programWindow(3, 3), 0);
    for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p) {
        expectPage(2, 0, 0, p);
        expectPage(2, 2, 1, p);   // logical 1 past the bad block
        expectPage(2, 6, 5, p);
        expectPage(0, 3, 3, p);
        expectPage(0, 6, 4, p);   // logical 4 past blocks 4 and 5
        expectPage(0, 7, 5, p);
        // DUTs 1 and 3 have no bad block, so their blocks stay unshifted while DUTs 0 and 2 move.
        expectPage(1, 5, 5, p);
        expectPage(3, 1, 1, p);
        // Bad blocks keep only their marks.
        if (p > 0) expectErased(2, 1, p);
        // Page 0 is left out because setFactoryBad put the mark there.
        if (p > 0) expectErased(0, 4, p);
    }
    EXPECT_TRUE(f.host.failures().empty());
    EXPECT_EQ(f.verifyWindow(0, 3), 0);
    EXPECT_EQ(f.verifyWindow(3, 3), 0);
    EXPECT_TRUE(f.host.failures().empty());
}

// A program failure is reported with the block and page that failed, on its socket alone.
struct FailCase {
    uint32_t block, page;
    // The address expected in the host's record. In these cases it is block * 0x1000 + page, so
    // block 5 page 3 gives 0x5003.
    uint32_t addr;
};

class ProgramFailureTest : public ::testing::TestWithParam<std::tuple<Path, FailCase>> {
protected:
    ProgramFailureTest() : f(std::get<0>(GetParam())) {}
    OnPath f;
};

TEST_P(ProgramFailureTest, ReportedWithTheFailingPageAndTheOthersComplete) {
    const FailCase c = std::get<1>(GetParam());
    f.board.nand(2).failProgramAt(c.block, c.page);
    ASSERT_TRUE(f.start(0));
    // A device failure does not change the return value here: it reaches the host as a record and
    // the job runs on. The test with a host answer of 0 shows the other outcome.
    EXPECT_EQ(f.program(), 0);
    ASSERT_EQ(f.host.failures().size(), 1u);
    const auto& r = f.host.failures()[0];
    EXPECT_EQ(r.op, kOpProgram);
    // One bit per socket, so DUT 2 is 1 << 2 = 0x4.
    EXPECT_EQ(r.dutMask, 0x4);
    EXPECT_EQ(r.addr, c.addr);
    EXPECT_EQ(r.expected, 0xC0u);  // the status compare: ready bit and bit 7 set
    // The other sockets must hold the whole image, including the pages that come after the failing
    // one.
    for (int d : {0, 1, 3})
        for (uint32_t b = 0; b < f.shape().blocks; ++b)
            for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p)
                EXPECT_EQ(f.board.nand(d).page(b, p), f.imageWords(b, p)) << d << " " << b << " " << p;
}

// Two paths times four cases give eight tests. The cases take a page inside a block, the last page
// of a block and the very first page of the device.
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
    f.board.nand(2).failProgramAt(5, 3);
    ASSERT_TRUE(f.start(1));
    f.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_EQ(f.programWindow(0, 3), 0);
    // The failing block 5 lies in this second window (blocks 3 to 5), so the first call still
    // returns 0 and this one ends with 6.
    EXPECT_EQ(f.programWindow(3, 3), 6);
    ASSERT_EQ(f.host.failures().size(), 1u);
    EXPECT_EQ(f.host.failures()[0].dutMask, 0x4);
    EXPECT_EQ(f.host.failures()[0].addr, 0x5003u);
    // Nothing marked: the power-down scan finds every block as power-up did, none holds a mark.
    f.host.clearFailures();
    ASSERT_EQ(f.nand()->PowerDown(), 0);
    EXPECT_TRUE(f.host.failures().empty());
    // rfind with position 0 matches at the start of the line only, so npos means the line does not
    // begin with this text.
    for (const auto& l : f.host.eventLog())
        EXPECT_EQ(l.rfind("Inconsistent Bad Block Info", 0), std::string::npos) << l;
    // Either 0 or 1 is accepted, since the job may end before the later pages of block 5; a count
    // of 2 would mean a page was programmed again.
    for (int d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p)
            EXPECT_EQ(f.board.nand(d).programCount(5, p) <= 1, true);
    EXPECT_FALSE(f.board.nand(2).isProgrammed(5, 3));
    EXPECT_TRUE(f.destroy());
    EXPECT_EQ(f.host.liveBuffers(), 0);
}

TEST_P(ProgramTest, SkipFreePagesLeavesAllOnesPagesUnprogrammed) {
    f.eraseImagePage(2, 1);
    f.eraseImagePage(2, 6);
    f.eraseImagePage(2, 7);
    f.host.setOption("Skip Free Pages", 1);
    ASSERT_TRUE(f.start(0));
    EXPECT_EQ(f.program(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p)
            EXPECT_EQ(f.board.nand(d).programCount(2, p), (p == 1 || p >= 6) ? 0u : 1u) << d << " " << p;
    // Verify still passes, because a page left erased reads all ones, just as the image has it.
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host.failures().empty());
}

TEST_P(ProgramTest, SkipLastFreeSpaceLeavesOnlyTheTrailingRunUnprogrammed) {
    f.eraseImagePage(2, 1);
    f.eraseImagePage(2, 6);
    f.eraseImagePage(2, 7);
    f.eraseImagePage(3, 3);   // block 3's last page holds data: programmed in full
    f.host.setOption("Skip Last Free Space", 1);
    ASSERT_TRUE(f.start(0));
    EXPECT_EQ(f.program(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p) {
            // Page 1 is all ones too but has data after it, so it must be programmed. Only the
            // count can prove that, as its contents look erased either way.
            EXPECT_EQ(f.board.nand(d).programCount(2, p), p >= 6 ? 0u : 1u) << d << " " << p;
            EXPECT_EQ(f.board.nand(d).programCount(3, p), 1u) << d << " " << p;
        }
    EXPECT_EQ(f.verify(), 0);
}

TEST_P(ProgramTest, PerSocketPagesWithNullBuffersLeaveThoseSocketsErased) {
    knobs().perSocket[{2, 1}] = {0xA, nullptr};   // DUTs 1 and 3 get no data
    knobs().perSocket[{2, 2}] = {0x0, nullptr};   // one buffer per socket, all given
    knobs().perSocket[{2, 3}] = {0xF, nullptr};   // no socket
    ASSERT_TRUE(f.start(kSchemeId));
    EXPECT_EQ(f.program(), 0);
    for (int d = 0; d < 4; ++d) {
        if (d == 1 || d == 3) EXPECT_FALSE(f.board.nand(d).isProgrammed(2, 1)) << d;
        else EXPECT_EQ(f.board.nand(d).page(2, 1), f.imageWords(2, 1)) << d;
        EXPECT_EQ(f.board.nand(d).page(2, 2), f.imageWords(2, 2)) << d;
        EXPECT_FALSE(f.board.nand(d).isProgrammed(2, 3)) << d;
        // The page after the per-socket ones uses the shared image again, and DUTs 1 and 3 must be
        // back in for it.
        EXPECT_EQ(f.board.nand(d).page(2, 4), f.imageWords(2, 4)) << d;
    }
    EXPECT_EQ(f.board.fpga.activeDutMask(), 0xF);   // every socket back
    EXPECT_TRUE(f.host.failures().empty());
    // DUTs 1 and 3 hold nothing at page 1, so a verify without failures shows that sockets without
    // a buffer are left out of the compare as well.
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host.failures().empty());
}

// The failure on a page with one buffer per socket must carry the same kind of record as a shared
// page: DUT 1 alone (0x2) and the usual block and page address.
TEST_P(ProgramTest, PerSocketPageFailureIsReported) {
    knobs().perSocket[{5, 3}] = {0x0, nullptr};
    f.board.nand(1).failProgramAt(5, 3);
    ASSERT_TRUE(f.start(kSchemeId));
    EXPECT_EQ(f.program(), 0);
    ASSERT_EQ(f.host.failures().size(), 1u);
    EXPECT_EQ(f.host.failures()[0].op, kOpProgram);
    EXPECT_EQ(f.host.failures()[0].dutMask, 0x2);
    EXPECT_EQ(f.host.failures()[0].addr, 0x5003u);
}

TEST_P(ProgramTest, NoBlockTranslationLeavesTheSocketOutForThatBlock) {
    // Keyed by socket, then logical block: DUT 3 has no place for block 2. The next line gives DUT
    // 1 the first number past the device's end for block 4, which if wrapped would hit block 0 and
    // raise its count to 2.
    knobs().physical[{3, 2}] = 0xFFFFFFFFu;
    knobs().physical[{1, 4}] = f.shape().blocks;   // not below the device's blocks
    ASSERT_TRUE(f.start(kSchemeId));
    EXPECT_EQ(f.program(), 0);
    for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p) {
        EXPECT_EQ(f.board.nand(0).page(2, p), f.imageWords(2, p));
        // DUT 3 sat out block 2 only and must take part again from block 3.
        EXPECT_EQ(f.board.nand(3).page(3, p), f.imageWords(3, p));
        EXPECT_EQ(f.board.nand(1).page(5, p), f.imageWords(5, p));
        EXPECT_FALSE(f.board.nand(3).isProgrammed(2, p));
        EXPECT_FALSE(f.board.nand(1).isProgrammed(4, p));
        // Never wrapped onto another block: each block written once.
        for (int d = 0; d < 4; ++d)
            for (uint32_t b = 0; b < f.shape().blocks; ++b) EXPECT_LE(f.board.nand(d).programCount(b, p), 1u);
    }
    EXPECT_TRUE(f.host.failures().empty());
    EXPECT_EQ(f.board.fpga.activeDutMask(), 0xF);
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host.failures().empty());
}

TEST_P(ProgramTest, StopRequestBeforeABlockAnswersOneAfterTheEarlierBlocks) {
    ASSERT_TRUE(f.start(0));
    // One check per block before it is programmed (the state-machine path adds one first).
    f.host.stopAfterChecks(GetParam() == Path::SM ? 5 : 4);
    // The stop is seen at the fourth block check, so blocks 0, 1 and 2 are complete on every
    // socket and block 3 has not been started.
    EXPECT_EQ(f.program(16), 1);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < f.shape().blocks; ++b)
            for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p)
                EXPECT_EQ(f.board.nand(d).isProgrammed(b, p), b < 3) << d << " " << b << " " << p;
}

TEST_P(ProgramTest, WindowBeyondTheSchemeCountProgramsNothing) {
    knobs().progBlocks = 4;
    ASSERT_TRUE(f.start(kSchemeId));
    // The scheme has blocks 0 to 3 to program, so a window starting at 4 has no work left. That
    // counts as success, not as an error.
    EXPECT_EQ(f.programWindow(4, 3), 0);
    for (uint32_t b = 4; b < 7; ++b) EXPECT_FALSE(f.board.nand(0).isProgrammed(b, 0));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ProgramTest, ::testing::Values(Path::Std, Path::SM),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
}  // namespace pathtest
