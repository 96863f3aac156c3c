// The operations' less trodden roads, as the host drives them: a stop request in each, a
// socket the state machine timed out, the pre-programming's refusals and its retry, a device
// without an OTP area, and the erase of a later job that asked for another scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::ExpectHostError;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

constexpr uint16_t kStandardFpga = 0x0008;
constexpr uint16_t kAcceleratedFpga = 0xF110;

// A small 8-bit device in all four sockets on the FPGA of `version`, the pattern image.
struct Job {
    explicit Job(uint16_t version = kStandardFpga) : o(DeviceShape::Small8()) {
        StandIn::reset();
        o.board.setFpgaVersion(version, version == kStandardFpga ? 0 : 6);
        o.setActiveDuts(0xF);
        o.host.setImage(o.patternImage());
    }
    ~Job() { StandIn::reset(); }
    bool anyProgrammed(uint32_t block) const {
        for (int d = 0; d < 4; ++d)
            for (uint32_t p = 0; p < o.shape().pagesPerBlock; ++p)
                if (o.board.nand(d).isProgrammed(block, p)) return true;
        return false;
    }
    SimProgrammer o;
};

// --- a stop request ------------------------------------------------------------------------

struct StopCase {
    const char* name;
    uint16_t fpga;
    std::vector<std::pair<uint32_t, std::array<uint32_t, 4>>> preProg;  // the scheme's, from Initialize on
    std::function<void(Job&)> before;       // the devices and the scheme before the call
    std::function<int(Job&)> call;
    std::function<void(Job&)> nothingDone;  // what the stopped call left alone
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopRequest : public ::testing::TestWithParam<StopCase> {};

// The host's stop request ends the operation with 1 before it does any device work.
TEST_P(StopRequest, EndsTheOperationWithOneBeforeItsFirstBlock) {
    const StopCase& c = GetParam();
    Job j(c.fpga);
    j.o.host.setOption("Bad block handling type", StandIn::kId);
    StandIn::knobs().preProg = c.preProg;
    ASSERT_TRUE(j.o.start());
    if (c.before) c.before(j);
    j.o.host.clearFailures();
    j.o.host.stopAfterChecks(1);
    EXPECT_EQ(c.call(j), 1);
    c.nothingDone(j);
    EXPECT_TRUE(j.o.host.failures().empty());
    j.o.host.stopAfterChecks(0);
    EXPECT_EQ(j.o.nand()->PowerDown(), 0);
    EXPECT_EQ(j.o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
}

// Programs the image and flips a bit of every page of DUT 2 that verify would find.
void programAndSpoil(Job& j) {
    ASSERT_EQ(j.o.program(16), 0);
    for (uint32_t b = 0; b < j.o.shape().blocks; ++b)
        for (uint32_t p = 0; p < j.o.shape().pagesPerBlock; ++p) j.o.board.nand(2).addBitFlip(b, p, 7, 0x01);
}
// A word of every block of DUT 1 that is not erased, for the blank check to find.
void dirtyEveryBlock(Job& j) {
    std::vector<uint16_t> page(j.o.shape().dataWords + j.o.shape().spareWords, 0xFF);
    page[3] = 0x00;
    for (uint32_t b = 0; b < j.o.shape().blocks; ++b) j.o.board.nand(1).loadPage(b, 1, page);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, StopRequest,
    ::testing::Values(
        StopCase{"VerifyStandard", kStandardFpga, {}, programAndSpoil, [](Job& j) { return j.o.verify(16); },
                 [](Job&) {}},
        StopCase{"VerifyStateMachine", kAcceleratedFpga, {}, programAndSpoil, [](Job& j) { return j.o.verify(16); },
                 [](Job&) {}},
        StopCase{"BlankCheckStandard", kStandardFpga, {}, dirtyEveryBlock,
                 [](Job& j) { return j.o.nand()->BlankCheck(); }, [](Job&) {}},
        StopCase{"BlankCheckStateMachine", kAcceleratedFpga, {}, dirtyEveryBlock,
                 [](Job& j) { return j.o.nand()->BlankCheck(); }, [](Job&) {}},
        StopCase{"Read", kStandardFpga, {}, [](Job& j) { ASSERT_EQ(j.o.program(16), 0); },
                 [](Job& j) {
                     int r = 0;
                     const std::vector<uint8_t> got = j.o.readAll(0, 0, 16, 16, &r);
                     EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t v) { return v == 0; }));
                     return r;
                 },
                 [](Job&) { EXPECT_EQ(StandIn::record().newImageDataNotifies, 1); }},
        StopCase{"Erase", kStandardFpga, {}, [](Job& j) { ASSERT_EQ(j.o.program(16), 0); },
                 [](Job& j) { return j.o.nand()->Erase(); },
                 [](Job& j) {
                     for (int d = 0; d < 4; ++d)
                         for (uint32_t b = 0; b < j.o.shape().blocks; ++b)
                             EXPECT_EQ(j.o.board.nand(d).eraseCount(b), 0u) << "DUT " << d << " block " << b;
                 }},
        StopCase{"PreProgramming", kStandardFpga, {{3, {12, 12, 12, 12}}}, nullptr,
                 [](Job& j) { return j.o.programWindow(0, 8); },
                 [](Job& j) {
                     EXPECT_FALSE(j.anyProgrammed(12));
                     EXPECT_FALSE(j.anyProgrammed(0));
                     // Stopped after the block's flag was taken: power-down gives it back.
                     EXPECT_EQ(j.o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 0);
                 }}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// --- a socket the state machine timed out ----------------------------------------------------

// A DUT whose time-out bit the state machine sets fails its page, though its bit errors
// would be within the allowance; the others are not failed with it.
TEST(StateMachineVerify, ASocketThatTimedOutFailsWhateverItsBitErrors) {
    Job j(kAcceleratedFpga);
    j.o.host.setOption("Bad block handling type", 0);
    j.o.host.setOption("Error bits allowed in one page", 3);
    j.o.host.setOption("Verify Level", 25);  // one page of each block
    ASSERT_TRUE(j.o.start());
    ASSERT_EQ(j.o.programWindow(2, 1), 0);
    j.o.board.nand(1).addBitFlip(2, 0, 9, 0x01);  // one bit error, allowed, but never ready again
    j.o.board.accel.sm().setSocketTimeoutPolls(4);
    // The host goes on with every socket, so DUT 1 stays in through the resets it fails.
    j.o.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });
    j.o.board.nand(1).setStuckBusy(true);
    j.o.host.clearFailures();
    EXPECT_EQ(j.o.verifyWindow(2, 1), 0);
    j.o.board.nand(1).setStuckBusy(false);
    std::vector<uint8_t> verifyFailed;
    for (const auto& f : j.o.host.failures())
        if (f.op == 5) {
            verifyFailed.push_back(f.dutMask);
            EXPECT_EQ(f.addr, 2u << 12);
        }
    ASSERT_EQ(verifyFailed.size(), 1u);
    EXPECT_EQ(verifyFailed[0], 0x22);  // DUT 1 alone, its time-out bit with it
}

// --- the pre-programming -----------------------------------------------------------------------

class PreProgramming : public ::testing::Test {
protected:
    void SetUp() override {
        j.o.host.setOption("Bad block handling type", StandIn::kId);
        StandIn::knobs().progBlocks = 8;
        StandIn::knobs().preProg = {{3, {12, 12, 13, 13}}};
        ASSERT_TRUE(j.o.start());
        held = j.o.host.liveBuffers();
    }
    Job j;
    int held = 0;
};

TEST_F(PreProgramming, ItsRefusalsTakeNoFlagAndHoldNoBuffer) {
    // Image block 3 lies past the host's image: the host cannot give all of its bytes.
    j.o.host.setImage(std::vector<uint8_t>(3 * j.o.blockBytes() + 100, 0x5A));
    ExpectHostError([&] { j.o.programWindow(0, 3); }, 552, "ImageBufGet Failed");
    EXPECT_EQ(j.o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
    EXPECT_EQ(j.o.host.liveBuffers(), held);
    // The block buffer the host cannot give.
    j.o.host.setImage(j.o.patternImage());
    j.o.host.failBufAllocAt(1);
    ExpectHostError([&] { j.o.programWindow(0, 3); }, 553, "No Enough Memory!");
    EXPECT_EQ(j.o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
    EXPECT_EQ(j.o.host.liveBuffers(), held);
    EXPECT_FALSE(j.anyProgrammed(12));
    EXPECT_FALSE(j.anyProgrammed(0));
    // Neither refusal counted as the first pass: the next call pre-programs and programs.
    EXPECT_EQ(j.o.programWindow(0, 3), 0);
    EXPECT_TRUE(j.anyProgrammed(12));
    EXPECT_TRUE(j.anyProgrammed(0));
}

// A scheme that names more blocks than it did at Initialize: the flags kept for them would
// not hold them all, so the pre-programming refuses before taking any.
TEST_F(PreProgramming, MoreBlocksThanAtInitializeAreRefused) {
    for (uint32_t b = 0; b < 7; ++b) StandIn::knobs().preProg.push_back({b, {14, 14, 14, 14}});
    ExpectHostError([&] { j.o.programWindow(0, 3); }, 553, "No Enough Memory!");
    for (uint32_t b = 0; b < 8; ++b) EXPECT_EQ(j.o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b), 1) << b;
    EXPECT_FALSE(j.anyProgrammed(14));
    EXPECT_EQ(j.o.host.liveBuffers(), held);
    EXPECT_EQ(j.o.nand()->PowerDown(), 0);
}

// A pre-programming that failed is done again on the next Program, the block it took from the
// host's pass included, so its image reaches the scheme's blocks after all.
TEST_F(PreProgramming, AFailedOneIsRetriedByTheNextProgram) {
    j.o.board.nand(2).failProgramAt(13, 1);
    j.o.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_EQ(j.o.programWindow(0, 3), 6);
    ASSERT_EQ(j.o.host.failures().size(), 1u);
    EXPECT_EQ(j.o.host.failures()[0].op, 3u);
    EXPECT_EQ(j.o.host.failures()[0].dutMask, 0x4);
    EXPECT_EQ(j.o.host.failures()[0].addr, 3u << 12 | 1);  // reported by its image block
    EXPECT_FALSE(j.o.board.nand(2).isProgrammed(13, 2));
    EXPECT_FALSE(j.anyProgrammed(0));  // the pass itself did not run
    EXPECT_EQ(j.o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 0);

    j.o.board.nand(2).clearFailures();
    j.o.host.setFailAnswer(nullptr);
    j.o.host.clearFailures();
    EXPECT_EQ(j.o.programWindow(0, 3), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < j.o.shape().pagesPerBlock; ++p)
            EXPECT_EQ(j.o.board.nand(d).page(d < 2 ? 12 : 13, p), j.o.imageWords(3, p)) << "DUT " << d << " page " << p;
    EXPECT_TRUE(j.anyProgrammed(0));
    EXPECT_FALSE(j.anyProgrammed(3));
    EXPECT_TRUE(j.o.host.failures().empty());
    EXPECT_EQ(j.o.nand()->PowerDown(), 0);
    EXPECT_EQ(j.o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
}

// --- a device without an OTP area ---------------------------------------------------------------

TEST(NoOtpArea, NoneOfTheFourOtpPassesRuns) {
    Job j;
    j.o.host.setOption("Bad block handling type", 0);
    ASSERT_TRUE(j.o.start());
    EXPECT_EQ(j.o.nand()->BlankCheck(), 0);
    EXPECT_EQ(j.o.program(16), 0);
    EXPECT_EQ(j.o.verify(16), 0);
    int r = -1;
    j.o.readAll(0, 0, 16, 16, &r);
    EXPECT_EQ(r, 0);
    for (const char* text : {"StdNand::ProgramOTP()", "VerifyOTP()", "StdNand::ReadOTP()", "StdNand::BlankCheckOTP()"})
        EXPECT_FALSE(j.o.debugHas(text)) << text;
    EXPECT_EQ(j.o.nand()->PowerDown(), 0);
}

// --- the scheme of the module's first job ------------------------------------------------------

// A later job asking for "None" keeps the scheme built first, and with it the erase that
// spares a factory-bad block's mark on the socket where it is bad.
TEST(LaterJob, EraseKeepsTheFirstSchemesRuleForFactoryBadBlocks) {
    Job j;
    j.o.board.nand(1).setFactoryBad(5, 0, 5);
    j.o.host.setOption("Bad block handling type", 1);
    ASSERT_EQ(j.o.nand()->Initialize(), 0);
    j.o.host.setOption("Bad block handling type", 0);
    ASSERT_EQ(j.o.nand()->Initialize(), 0);
    ASSERT_EQ(j.o.nand()->PowerUp(), 0);
    EXPECT_EQ(j.o.nand()->Erase(), 0);
    EXPECT_EQ(j.o.board.nand(1).eraseCount(5), 0u);
    for (int d : {0, 2, 3}) EXPECT_EQ(j.o.board.nand(d).eraseCount(5), 1u) << "DUT " << d;
    EXPECT_EQ(j.o.board.nand(1).eraseCount(6), 1u);
    EXPECT_EQ(j.o.nand()->PowerDown(), 0);
    EXPECT_TRUE(j.o.host.failures().empty());
}

}  // namespace
