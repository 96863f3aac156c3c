// The accelerated program and verify pass on the HL FPGA: the stream's bytes reach the
// devices, the host's stream is queried, sought and advanced, failures are reported per
// socket, and a fresh window's bytes all run through the stream checksum.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/bus.h"
#include "sim/board/AddressMap.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::ExpectHostError;
using testsupport::kNoBlock;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

constexpr uint32_t kBlocks = 16;
constexpr uint32_t kPages = 8;  // a block is 33 whole sectors
constexpr uint32_t kPageBytes = 2048 + 64;
constexpr uint32_t kBlockBytes = kPages * kPageBytes;

// The stand-in's knobs the tests set: identity translation throughout.
StandIn::Knobs& cfg() { return StandIn::knobs(); }

// Pages given one buffer per socket: DUT d's copy has byte 0 XOR (0x10 << d).
void perSocket(uint32_t block, uint32_t page) {
    cfg().perSocket[{block, page}] = {
        0, [](int dut, uint8_t* bytes, uint32_t) { bytes[0] ^= static_cast<uint8_t>(0x10 << dut); }};
}

// Logical block `block` has no block on the DUTs of `duts`.
void noBlockOn(uint32_t block, uint8_t duts) {
    for (int d = 0; d < 4; ++d)
        if (duts >> d & 1) cfg().physical[{d, block}] = kNoBlock;
}

// A pattern that differs from page to page; the spare's first bytes, where the bad-block
// marks are read, stay erased as a good block's.
std::vector<uint8_t> patternImage() {
    std::vector<uint8_t> img(static_cast<std::size_t>(kBlocks) * kBlockBytes);
    for (std::size_t i = 0; i < img.size(); ++i) {
        const std::size_t col = i % kPageBytes;
        img[i] = col >= 2048 && col < 2056 ? 0xFF : static_cast<uint8_t>((i * 7 + (i >> 9) * 13) ^ (i >> 16));
    }
    return img;
}

// The host's usual answer: it goes on without the failed sockets while one is left. The
// suite's one host would keep them out for good; each test starts with all four.
int leaveOut(const sim::SocketFailure& f) {
    const uint32_t reg6 = sim::addr::regIndex(6);
    const uint16_t r = bus::read16(reg6);
    const uint16_t left = static_cast<uint16_t>((r >> 12) & 0xF & ~f.dutMask);
    bus::write16(reg6, static_cast<uint16_t>((r & 0x0FFF) | left << 12));
    return left != 0 ? 1 : 0;
}

// One programmer with the stand-in scheme on a small 8-bit device in all four sockets.
class HLSession {
public:
    explicit HLSession(uint16_t fpgaVersion, uint8_t revision = 2) {
        StandIn::reset();
        p.board.setFpgaVersion(fpgaVersion, revision);
        p.host.setOption("Bad block handling type", StandIn::kId);
        p.host.setImage(patternImage());
        initialized = p.nand()->Initialize() == 0;
    }
    // New blank devices, every socket active, the host as at the start of a job, then
    // power-up; the host has opened its stream at the image start.
    void start() {
        p.board.setGeometry(sim::NandGeometry::small8(kBlocks, kPages));
        p.setActiveDuts(0xF);
        p.host.setFailAnswer(leaveOut);
        p.host.setMassStorageState(1);
        p.host.setMassStorageRefuse(FlashProgAPI::MS_CMD_SEEK, false);
        ASSERT_TRUE(initialized);
        ASSERT_EQ(p.nand()->PowerUp(), 0);
        uint64_t state = 1, pos = 0, arg = 0;
        p.host.MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, state, pos, arg);
        p.host.clearCalls();
        p.host.clearFailures();
        sim::kernel::clearDebugOutput();
        held = p.host.liveBuffers();
        counted0 = p.board.accel.stream().checksumBytes();
    }
    StdNand* nand() const { return p.nand(); }
    ImagePageInfo window(uint32_t first, uint32_t count, uint32_t mode = 4) {
        return p.host.window(first, count, kBlockBytes, mode);
    }
    std::vector<uint8_t> devicePage(int dut, uint32_t b, uint32_t pg) const {
        std::vector<uint16_t> w = p.board.nand(dut).page(b, pg);
        return std::vector<uint8_t>(w.begin(), w.end());
    }
    std::vector<uint8_t> imagePage(uint32_t b, uint32_t pg) const {
        auto& img = p.host.image();
        auto at = img.begin() + (static_cast<std::size_t>(b) * kPages + pg) * kPageBytes;
        return std::vector<uint8_t>(at, at + kPageBytes);
    }
    std::vector<std::vector<uint16_t>> contents() const {
        std::vector<std::vector<uint16_t>> out;
        for (int d = 0; d < 4; ++d)
            for (uint32_t i = 0; i < kBlocks * kPages; ++i) out.push_back(p.board.nand(d).page(i / kPages, i % kPages));
        return out;
    }
    std::vector<std::string> streamCalls() const { return p.callsStartingWith("MassStorageCmd("); }
    // Bytes run through the stream checksum since start().
    uint32_t counted() { return p.board.accel.stream().checksumBytes() - counted0; }
    // Texts end in their own line ends.
    bool debugHas(const std::string& text) const { return p.debugHas(text); }

    SimProgrammer p{DeviceShape::Small8(kBlocks, kPages)};
    bool initialized = false;
    int held = 0;
    uint32_t counted0 = 0;
};

std::string msCall(uint32_t cmd, uint64_t state, uint64_t pos, uint64_t arg) {
    return "MassStorageCmd(" + std::to_string(cmd) + "," + std::to_string(state) + "," + std::to_string(pos) + "," +
           std::to_string(arg) + ")";
}

// Sectors a pass over `bytes` of a window loads after the half the engine holds.
uint64_t sectorsFor(uint64_t bytes) { return (bytes - 0x2000 + 511) / 512; }

// The HL FPGA's self-tests make its Initialize slow: one programmer serves the suite, and
// every test starts from new devices and a power-up.
class HLPass : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new HLSession(0xF112); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        StandIn::reset();
        session_->start();
    }
    void TearDown() override {
        (void)session_->nand()->PowerDown();
        StandIn::reset();
    }
    static HLSession* session_;
};
HLSession* HLPass::session_ = nullptr;

TEST_F(HLPass, ProgramLeavesTheStreamsBytesAndTheHostSeesQueryAndAdvance) {
    HLSession& r = *session_;
    ASSERT_TRUE(r.nand()->IsSupported(AlgorithmTypes::ALG_SUPPORT_HL, nullptr));
    ImagePageInfo w = r.window(0, 6);
    ASSERT_EQ(r.nand()->Program(w), 0);
    EXPECT_TRUE(r.debugHas("StdNand::Program_HL() blk 0 to 5\n"));
    // The stream already stands at the window: no seek.
    const uint64_t bytes = 6ull * kBlockBytes;
    EXPECT_EQ(r.streamCalls(), (std::vector<std::string>{msCall(1, 0, 0, 0), msCall(4, 1, sectorsFor(bytes) * 512, 0)}));
    EXPECT_FALSE(r.debugHas("StdNand::PV_HL: runnning Seek\n"));
    EXPECT_EQ(r.counted(), bytes);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 6; ++b)
            for (uint32_t pg = 0; pg < kPages; ++pg)
                ASSERT_EQ(r.devicePage(d, b, pg), r.imagePage(b, pg)) << "DUT " << d << " block " << b << " page " << pg;
    EXPECT_FALSE(r.p.board.nand(0).isProgrammed(6, 0));
    EXPECT_TRUE(r.p.host.failures().empty());
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);
}

// The devices get the stream's bytes, not what the window's buffer holds.
TEST_F(HLPass, DeviceContentsEqualTheStandardPathsForTheSameImage) {
    HLSession& r = *session_;
    ImagePageInfo w = r.window(0, 4);
    std::vector<uint8_t> other(4 * kBlockBytes, 0x5A);
    w.beg_data_p = other.data();
    w.end_data_p = other.data() + other.size() - 1;
    ASSERT_EQ(r.nand()->Program(w), 0);
    const auto hl = r.contents();
    ASSERT_EQ(r.nand()->PowerDown(), 0);

    r.start();
    r.p.parms().AlgOptions |= devflags::kAlgStdPathOnly;
    ImagePageInfo s = r.window(0, 4);
    const int res = r.nand()->Program(s);
    r.p.parms().AlgOptions &= ~devflags::kAlgStdPathOnly;
    ASSERT_EQ(res, 0);
    EXPECT_TRUE(r.streamCalls().empty());
    const auto std = r.contents();
    ASSERT_EQ(hl.size(), std.size());
    for (std::size_t i = 0; i < hl.size(); ++i) ASSERT_EQ(hl[i], std[i]) << "page " << i;
}

TEST_F(HLPass, VerifyAfterProgramSeeksBackAndEndsWith11WhenTheHostSaysSo) {
    HLSession& r = *session_;
    ImagePageInfo w = r.window(0, 4);
    ASSERT_EQ(r.nand()->Program(w), 0);
    const uint32_t counted = r.counted();
    r.p.host.clearCalls();
    ASSERT_EQ(r.nand()->Verify(w), 0);
    const uint64_t adv = sectorsFor(4 * kBlockBytes) * 512;
    EXPECT_EQ(r.streamCalls(), (std::vector<std::string>{msCall(1, 0, 0, 0), msCall(3, 1, 0, 0), msCall(4, 1, adv, 0)}));
    EXPECT_TRUE(r.debugHas("StdNand::PV_HL: runnning Seek\n"));
    EXPECT_TRUE(r.debugHas("StdNand::Verify _HL() blk 0 to 3\n"));
    // Not a fresh window: nothing more is counted.
    EXPECT_EQ(r.counted(), counted);

    r.p.board.nand(2).addBitFlip(1, 5, 17, 0x04);
    r.p.board.nand(0).addBitFlip(3, 0, 3, 0x01);
    r.p.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    ASSERT_EQ(r.nand()->Verify(w), 11);
    ASSERT_EQ(r.p.host.failures().size(), 1u);
    EXPECT_EQ(r.p.host.failures()[0].op, 5u);
    EXPECT_EQ(r.p.host.failures()[0].dutMask, 0x4);
    EXPECT_EQ(r.p.host.failures()[0].addr, 1u << 12 | 5);
    EXPECT_TRUE(r.debugHas("Prog/Verify fail @ blk 1, page 5\n"));
    EXPECT_FALSE(r.debugHas("Calc CRC"));
    EXPECT_EQ(r.counted(), counted);
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);
}

TEST_F(HLPass, AWindowPartlyAboveTheProgrammedBlocksRunsTheRestThroughTheChecksum) {
    HLSession& r = *session_;
    cfg().progBlocks = 6;
    ImagePageInfo w = r.window(0, 10);
    ASSERT_EQ(r.nand()->Program(w), 0);
    EXPECT_TRUE(r.debugHas("StdNand::PV_HL runs blk 0 to 5\n"));
    EXPECT_TRUE(r.debugHas("StdNand::Program_HL() blk 0 to 5\n"));
    EXPECT_TRUE(r.debugHas("StdNand::Program_HL() blk 6 to 9 - Calc CRC\n"));
    EXPECT_EQ(r.counted(), 10 * kBlockBytes);
    EXPECT_EQ(r.streamCalls().back(), msCall(4, 1, sectorsFor(10 * kBlockBytes) * 512, 0));
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(r.devicePage(d, 5, kPages - 1), r.imagePage(5, kPages - 1));
        EXPECT_FALSE(r.p.board.nand(d).isProgrammed(6, 0));
    }
    // The host's image is left as it was.
    EXPECT_EQ(r.p.host.image(), patternImage());
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);
}

// A second window follows on from the first: it is fresh, sought and counted in full.
TEST_F(HLPass, EachNewWindowIsFreshAndCountedInFull) {
    HLSession& r = *session_;
    ImagePageInfo a = r.window(0, 3), b = r.window(3, 3);
    ASSERT_EQ(r.nand()->Program(a), 0);
    r.p.host.clearCalls();
    ASSERT_EQ(r.nand()->Program(b), 0);
    EXPECT_EQ(r.counted(), 6 * kBlockBytes);
    ASSERT_EQ(r.streamCalls().size(), 3u);
    EXPECT_EQ(r.streamCalls()[1], msCall(3, 1, 3 * kBlockBytes, 0));
    for (int d = 0; d < 4; ++d)
        for (uint32_t blk = 3; blk < 6; ++blk)
            for (uint32_t pg = 0; pg < kPages; ++pg) ASSERT_EQ(r.devicePage(d, blk, pg), r.imagePage(blk, pg));
}

TEST_F(HLPass, AFailingSocketInAFreshWindowDoesNotStopTheOthers) {
    HLSession& r = *session_;
    r.p.board.nand(1).failProgramAt(2, 3);
    ImagePageInfo w = r.window(0, 4);
    ASSERT_EQ(r.nand()->Program(w), 0);
    ASSERT_EQ(r.p.host.failures().size(), 1u);
    EXPECT_EQ(r.p.host.failures()[0].op, 3u);
    EXPECT_EQ(r.p.host.failures()[0].dutMask, 0x2);
    EXPECT_EQ(r.p.host.failures()[0].addr, 2u << 12 | 3);
    EXPECT_EQ(r.p.host.failures()[0].expected, 0u);
    EXPECT_TRUE(r.debugHas("Prog/Verify fail @ blk 2, page 3\n"));
    for (int d : {0, 2, 3})
        for (uint32_t b = 0; b < 4; ++b)
            for (uint32_t pg = 0; pg < kPages; ++pg) ASSERT_EQ(r.devicePage(d, b, pg), r.imagePage(b, pg));
    EXPECT_FALSE(r.p.board.nand(1).isProgrammed(3, 0));
    EXPECT_EQ(r.counted(), 4 * kBlockBytes);
}

// The host's 0 in a fresh window ends the device work, yet the window's bytes are all drawn.
TEST_F(HLPass, TheHostsEndInAFreshWindowDrawsTheRestAndFails) {
    HLSession& r = *session_;
    for (AlgorithmTypes::DEV_OP_E op : {AlgorithmTypes::PROGRAM, AlgorithmTypes::VERIFY}) {
        SCOPED_TRACE(op);
        ImagePageInfo w = r.window(0, 4);
        if (op == AlgorithmTypes::VERIFY) {
            (void)r.nand()->PowerDown();
            r.start();
            ASSERT_EQ(r.nand()->Program(w), 0);
            ASSERT_EQ(r.nand()->PowerDown(), 0);
            ASSERT_EQ(r.nand()->PowerUp(), 0);  // the next pass is a fresh window again
            r.p.board.nand(3).addBitFlip(1, 2, 40, 0x80);
        } else {
            r.p.board.nand(3).failProgramAt(1, 2);
        }
        r.p.host.clearFailures();
        sim::kernel::clearDebugOutput();
        const uint32_t before = r.counted();
        r.p.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
        const int res = op == AlgorithmTypes::PROGRAM ? r.nand()->Program(w) : r.nand()->Verify(w);
        EXPECT_EQ(res, op == AlgorithmTypes::PROGRAM ? 6 : 11);
        ASSERT_EQ(r.p.host.failures().size(), 1u);
        EXPECT_EQ(r.p.host.failures()[0].dutMask, 0x8);
        EXPECT_EQ(r.p.host.failures()[0].addr, 1u << 12 | 2);
        EXPECT_EQ(r.counted() - before, 4 * kBlockBytes);
        EXPECT_TRUE(r.debugHas(op == AlgorithmTypes::PROGRAM ? "StdNand::Program_HL() blk 1 to 3 - Calc CRC\n"
                                                             : "StdNand::Verify _HL() blk 1 to 3 - Calc CRC\n"));
        if (op == AlgorithmTypes::PROGRAM) {
            for (int d = 0; d < 4; ++d) EXPECT_FALSE(r.p.board.nand(d).isProgrammed(2, 0)) << "DUT " << d;
        }
        EXPECT_EQ(r.p.host.liveBuffers(), r.held);
    }
}

// One buffer per socket: each socket gets the scheme's own page, built from the stream's
// page, its status is checked, and verify compares it per socket.
TEST_F(HLPass, PagesWithOneBufferPerSocketLandPerSocketWithTheirStatusChecked) {
    HLSession& r = *session_;
    const std::set<std::pair<uint32_t, uint32_t>> pages = {{1, 0}, {1, 5}, {2, 7}};
    for (auto [b, pg] : pages) perSocket(b, pg);
    r.p.board.nand(2).failProgramAt(1, 5);
    ImagePageInfo w = r.window(0, 4);
    // The window's own buffer is not what the scheme builds from.
    std::vector<uint8_t> other(4 * kBlockBytes, 0x5A);
    w.beg_data_p = other.data();
    w.end_data_p = other.data() + other.size() - 1;
    ASSERT_EQ(r.nand()->Program(w), 0);
    char line[64];
    std::snprintf(line, sizeof line, "blk_idx = #1 page_idx = #5 i = 0x%X\n", (1 * kPages + 5) * kPageBytes);
    EXPECT_TRUE(r.debugHas(line));
    ASSERT_EQ(r.p.host.failures().size(), 1u);
    EXPECT_EQ(r.p.host.failures()[0].op, 3u);
    EXPECT_EQ(r.p.host.failures()[0].dutMask, 0x4);
    EXPECT_EQ(r.p.host.failures()[0].addr, 1u << 12 | 5);
    for (int d : {0, 1, 3})
        for (auto [b, pg] : pages) {
            std::vector<uint8_t> want = r.imagePage(b, pg);
            want[0] ^= static_cast<uint8_t>(0x10 << d);
            EXPECT_EQ(r.devicePage(d, b, pg), want) << "DUT " << d << " block " << b << " page " << pg;
        }
    EXPECT_EQ(r.devicePage(0, 1, 4), r.imagePage(1, 4));
    EXPECT_EQ(r.counted(), 4 * kBlockBytes);
    r.p.host.clearFailures();
    ASSERT_EQ(r.nand()->Verify(w), 0);
    EXPECT_TRUE(r.p.host.failures().empty());
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);
}

// Image pages that hold the pseudo window's fill themselves, at the head or the tail, are
// data like any other, not a sign of a scheme the pass cannot serve.
TEST_F(HLPass, PerSocketPagesMayHoldTheFillPatternThemselves) {
    HLSession& r = *session_;
    std::vector<uint8_t> img = r.p.host.image();
    auto page = [&](uint32_t b, uint32_t pg) { return img.begin() + (static_cast<std::size_t>(b) * kPages + pg) * kPageBytes; };
    std::fill(page(1, 2), page(1, 2) + 8, uint8_t{0xDE});
    std::fill(page(1, 3) + kPageBytes - 8, page(1, 3) + kPageBytes, uint8_t{0xDE});
    std::fill(page(1, 4), page(1, 4) + kPageBytes, uint8_t{0xDE});
    r.p.host.setImage(img);
    const std::set<std::pair<uint32_t, uint32_t>> pages = {{1, 2}, {1, 3}, {1, 4}};
    for (auto [b, pg] : pages) perSocket(b, pg);
    ImagePageInfo w = r.window(0, 2);
    EXPECT_EQ(r.nand()->Program(w), 0);
    EXPECT_EQ(r.nand()->Verify(w), 0);
    EXPECT_TRUE(r.p.host.failures().empty());
    for (auto [b, pg] : pages) {
        std::vector<uint8_t> want = r.imagePage(b, pg);
        want[0] ^= 0x10;
        EXPECT_EQ(r.devicePage(0, b, pg), want) << "page " << pg;
    }
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);
    r.p.host.setImage(patternImage());
}

// A per-socket page whose read set-up the host ends answers the verify's own code.
TEST_F(HLPass, AFailedReadSetUpOfAPerSocketPageEndsTheVerifyWith11) {
    HLSession& r = *session_;
    for (uint32_t pg = 0; pg < kPages; ++pg) perSocket(0, pg);
    ImagePageInfo w = r.window(0, 1);
    ASSERT_EQ(r.nand()->Program(w), 0);
    r.p.board.nand(1).setStuckBusy(true);
    // Only the busy report of page 2's read set-up ends it.
    r.p.host.setFailAnswer([](const sim::SocketFailure& f) { return f.op == 6 && f.addr == 2 ? 0 : 1; });
    const int res = r.nand()->Verify(w);
    r.p.board.nand(1).setStuckBusy(false);
    EXPECT_EQ(res, 11);
    ASSERT_FALSE(r.p.host.failures().empty());
    EXPECT_EQ(r.p.host.failures().back().op, 6u);
    EXPECT_EQ(r.p.host.failures().back().dutMask, 0x2);
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);
}

TEST_F(HLPass, ASocketWithoutABlockIsLeftOutAndTheStreamMovesOn) {
    HLSession& r = *session_;
    noBlockOn(1, 0x2);
    noBlockOn(2, 0xF);
    ImagePageInfo w = r.window(0, 4);
    ASSERT_EQ(r.nand()->Program(w), 0);
    EXPECT_FALSE(r.p.board.nand(1).isProgrammed(1, 0));
    EXPECT_EQ(r.devicePage(0, 1, 3), r.imagePage(1, 3));
    for (int d = 0; d < 4; ++d) {
        EXPECT_FALSE(r.p.board.nand(d).isProgrammed(2, 0));
        EXPECT_EQ(r.devicePage(d, 3, 6), r.imagePage(3, 6)) << "DUT " << d;
    }
    EXPECT_EQ(r.counted(), 4 * kBlockBytes);
    EXPECT_TRUE(r.p.host.failures().empty());
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);
}

// Each error is raised through the host and leaves no host buffer behind.
TEST_F(HLPass, ErrorTable) {
    struct Case {
        const char* name;
        uint32_t code;
        const char* message;
    };
    const Case cases[] = {{"partial", 553, "HL des not support  partial page yet\n"},
                          {"own", 553, "buf_p != data_pp[0]"},
                          {"state", 552, ""},
                          {"seek", 689, ""}};
    HLSession& r = *session_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        if (name != "partial") {
            (void)r.nand()->PowerDown();
            StandIn::reset();
            r.start();
        }
        if (name == "partial")
            cfg().words = [](uint32_t, uint32_t page, uint32_t words) { return page == 3 ? words - 1 : words; };
        if (name == "own") cfg().ownCopy = true;
        if (name == "state") r.p.host.setMassStorageState(0);
        if (name == "seek") r.p.host.setMassStorageRefuse(FlashProgAPI::MS_CMD_SEEK, true);
        ImagePageInfo w = r.window(2, 2);
        ExpectHostError([&] { r.nand()->Program(w); }, c.code, c.message);
        if (name == "own") {
            EXPECT_TRUE(r.debugHas("This special BBM might can't run with HL\n"));
        }
        EXPECT_EQ(r.p.host.liveBuffers(), r.held);
    }
}

// A page with one buffer per socket is built in a pseudo window of that one page; a host that
// cannot give its buffer ends the pass with the check's error and nothing stays taken.
TEST_F(HLPass, APerSocketPageIsBuiltInAWindowOfItsOwnPage) {
    HLSession& r = *session_;
    perSocket(2, 3);
    ImagePageInfo w = r.window(0, 4);
    StandIn::record().windowBytes.clear();
    ASSERT_EQ(r.nand()->Program(w), 0);
    // Asked twice against it: with the window's fill, then with the stream's page.
    const auto& seen = StandIn::record().windowBytes;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kPageBytes), 2);
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);

    (void)r.nand()->PowerDown();
    r.start();
    perSocket(0, 1);
    ImagePageInfo again = r.window(0, 1);
    r.p.host.failBufAllocAt(1);
    ExpectHostError([&] { r.nand()->Program(again); }, 32, "assert failed: impi.beg_data_p != NULL");
    EXPECT_EQ(r.p.host.liveBuffers(), r.held);
}

// A scheme whose per-socket page does not come from the window it is given (here: a head or
// a tail of its own) cannot serve the accelerated pass: the pass refuses it before the page
// is written, and nothing stays taken.
TEST_F(HLPass, APerSocketPageNotBuiltFromItsWindowIsRefused) {
    struct Case {
        const char* name;
        uint32_t from;     // the bytes of the page the scheme writes itself
        const char* text;
    };
    const Case cases[] = {{"OwnHead", 0, "HL not compatible with this BBM\n"},
                          {"OwnTail", kPageBytes - 8, ""}};
    HLSession& r = *session_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)r.nand()->PowerDown();
        StandIn::reset();
        r.start();
        const uint32_t from = c.from;
        cfg().perSocket[{1, 2}] = {0, [from](int dut, uint8_t* page, uint32_t) {
                                       for (uint32_t i = 0; i < 8; ++i) page[from + i] = static_cast<uint8_t>(0x40 + dut);
                                   }};
        ImagePageInfo w = r.window(0, 2);
        ExpectHostError([&] { r.nand()->Program(w); }, 552, c.text);
        for (int d = 0; d < 4; ++d) EXPECT_FALSE(r.p.board.nand(d).isProgrammed(1, 2)) << "DUT " << d;
        EXPECT_EQ(r.p.host.liveBuffers(), r.held);
    }
}

// The host's stop request ends the pass with 1 before any page is set up; a fresh window's
// bytes are still all drawn, and the stream moves on past them.
TEST_F(HLPass, AStopRequestEndsThePassWithOne) {
    HLSession& r = *session_;
    for (AlgorithmTypes::DEV_OP_E op : {AlgorithmTypes::PROGRAM, AlgorithmTypes::VERIFY}) {
        SCOPED_TRACE(op);
        (void)r.nand()->PowerDown();
        r.start();
        ImagePageInfo w = r.window(0, 3);
        r.p.host.stopAfterChecks(1);
        const int res = op == AlgorithmTypes::PROGRAM ? r.nand()->Program(w) : r.nand()->Verify(w);
        r.p.host.stopAfterChecks(0);
        EXPECT_EQ(res, 1);
        for (int d = 0; d < 4; ++d) EXPECT_FALSE(r.p.board.nand(d).isProgrammed(0, 0)) << "DUT " << d;
        EXPECT_TRUE(r.p.host.failures().empty());
        EXPECT_EQ(r.counted(), 3 * kBlockBytes);
        EXPECT_EQ(r.streamCalls().back(), msCall(4, 1, sectorsFor(3 * kBlockBytes) * 512, 0));
        EXPECT_EQ(r.p.host.liveBuffers(), r.held);
    }
}

}  // namespace
