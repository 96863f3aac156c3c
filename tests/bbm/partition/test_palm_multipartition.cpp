// "Palm MultiPartition" (0x5D): boot code, tokens and OS image partitions by device block,
// the two reserves and their spare block, the checks at power-up and the options it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "SmpTestSupport.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kPalm = 0x5D;
const char* const kBootCodeMaxBB = "PMP: BootCode Parition MaxBB";
const char* const kTokensMaxBB = "PMP: Tokens Parition MaxBB";
const char* const kTokensStart = "PMP: Tokens Parition Physical Block starts";
const char* const kOSImageStart = "PMP: OS Image Parition Physical Block starts";

struct Layout {
    uint32_t bcm, tmb, ts, os;
};
// Boot code 0..9 ending in 2 reserve blocks, tokens 10..99 ending in 5, OS image 100..2047.
const Layout kLayout = {2, 5, 10, 100};

void SetLayout(sim::SimHost& host, const Layout& l) {
    host.setOption(kBootCodeMaxBB, l.bcm);
    host.setOption(kTokensMaxBB, l.tmb);
    host.setOption(kTokensStart, l.ts);
    host.setOption(kOSImageStart, l.os);
}

uint32_t Physical(BadBlockMgr* s, uint32_t logical, int dut) { return qmptest::Physical(s, logical, dut); }

// On the configured device (2048 blocks, 40 bad blocks allowed, 2048 image blocks).
struct Palm : ::testing::Test {
    SchemeDriver d{testsupport::ConfiguredDevice()};
    void SetUp() override { SetLayout(d.host, kLayout); }
};

// The device less the bad-block maximum, plus both reserves, but no more than the image's
// blocks; the reserves, ascending, declared not to be programmed with one commit.
TEST(PalmCounts, ProgramTheDeviceLessItsAllowanceAndTheReservesBack) {
    struct Case {
        Layout layout;
        uint32_t count;
    } cases[] = {{kLayout, 2015}, {{0, 0, 10, 100}, 2008}, {{30, 20, 100, 500}, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SchemeDriver d(testsupport::ConfiguredDevice());
        SetLayout(d.host, c.layout);
        ASSERT_NE(d.construct(kPalm), nullptr);
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), c.count);
        EXPECT_EQ(d.scheme()->NumBlocksReadGet(), c.count);
    }
}

TEST_F(Palm, DeclaresBothReservesNotToBeProgrammed) {
    d.host.clearCalls();
    ASSERT_NE(d.construct(kPalm), nullptr);
    std::vector<std::string> want;
    for (uint32_t b : {8u, 9u, 95u, 96u, 97u, 98u, 99u}) want.push_back(qmptest::Declared(b, 0));
    want.push_back(qmptest::kCommit);
    EXPECT_EQ(qmptest::Declarations(d.host), want);
}

// Each partition skips only its own bad blocks, and those its data runs into.
TEST_F(Palm, EachPartitionSkipsItsOwnBadBlocks) {
    d.setBadBlocks(0, {3, 12, 101});
    ASSERT_TRUE(d.run(kPalm));
    const std::pair<uint32_t, uint32_t> dut0[] = {{2, 2}, {3, 4}, {7, 8}, {10, 10}, {11, 11}, {12, 13}, {100, 100},
                                                  {101, 102}};
    for (auto [logical, physical] : dut0) EXPECT_EQ(Physical(d.scheme(), logical, 0), physical) << logical;
    for (uint32_t logical : {3u, 7u, 12u, 101u}) EXPECT_EQ(Physical(d.scheme(), logical, 1), logical);
    EXPECT_EQ(d.layout(0), (testsupport::Blocks{0, 1, 2, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(d.verify().empty());
    EXPECT_TRUE(d.badBlockWrites().empty());
}

// A reserve block reads the highest block good on every socket; none at or above the
// program count is refused when a reserve block is asked for.
TEST(PalmReserves, GoToOneSpareBlockGoodOnEverySocket) {
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;  // DUT 2
        uint32_t spare;             // 0: refused
    };
    std::vector<uint32_t> top33;
    for (uint32_t b = 2015; b < 2048; ++b) top33.push_back(b);
    const Case cases[] = {{"all good", {}, 2047}, {"2047 bad", {2047}, 2046}, {"2015..2047 bad", top33, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(testsupport::ConfiguredDevice());
        SetLayout(d.host, kLayout);
        d.setBadBlocks(2, c.bad);
        ASSERT_NE(d.construct(kPalm), nullptr);
        ASSERT_FALSE(d.powerUp());
        if (!c.spare) {
            ExpectHostError([&] { Physical(d.scheme(), 8, 0); }, 553,
                            std::string("Too many BadBlocks ERROR: Please use another chip to load!"));
            continue;
        }
        for (uint32_t logical : {8u, 9u, 95u, 99u})
            for (int s = 0; s < 4; ++s) EXPECT_EQ(Physical(d.scheme(), logical, s), c.spare) << logical;
    }
}

// Too many bad blocks in a partition: one line per socket (boot code first, then tokens,
// then the OS image, whose reserve is the device's blocks less the program count: 33), the
// socket failed with (6, its bit, 0, 1), the power-up ended when the host answers 0.
TEST(PalmChecks, FailASocketWithTooManyBadBlocksInAPartition) {
    std::vector<uint32_t> os33, os34;
    for (uint32_t b = 0; b < 34; ++b) (b < 33 ? os33 : os34).push_back(500 + b);
    os34.insert(os34.begin(), os33.begin(), os33.end());
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;  // DUT 1, shown as socket 3
        const char* line;           // null: none
    };
    const Case cases[] = {
        {"three in the boot code", {1, 4, 6}, "There are too many bad blocks#3 in bootcode partition on DUT3 \n"},
        {"the boot code's reserve used up", {4, 6}, nullptr},
        {"a bad block at the tokens start counts for the tokens", {8, 9, 10}, nullptr},
        {"six in the tokens", {10, 20, 30, 40, 50, 60}, "There are too many bad blocks#6 in tokens partition on DUT3 \n"},
        {"both: the boot code's line alone", {1, 4, 6, 10, 20, 30, 40, 50, 60},
         "There are too many bad blocks#3 in bootcode partition on DUT3 \n"},
        {"33 in the OS image", os33, nullptr},
        {"34 in the OS image", os34, "There are too many bad blocks#34 in OS image partition on DUT3 \n"},
    };
    for (const Case& c : cases) {
        for (int answer : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.what << ", host answers " << answer);
            SchemeDriver d(testsupport::ConfiguredDevice());
            SetLayout(d.host, kLayout);
            d.setBadBlocks(1, c.bad);
            d.host.setFailAnswer([answer](const sim::SocketFailure&) { return answer; });
            ASSERT_NE(d.construct(kPalm), nullptr);
            d.host.clearEventLog();
            const bool ended = d.powerUp();
            const auto& log = d.host.eventLog();
            const auto posted = std::count_if(log.begin(), log.end(),
                                              [](const std::string& l) { return l.rfind("There are too many", 0) == 0; });
            if (!c.line) {
                EXPECT_EQ(posted, 0);
                EXPECT_TRUE(d.host.failures().empty());
                EXPECT_FALSE(ended);
                continue;
            }
            EXPECT_EQ(posted, 1);
            EXPECT_EQ(std::count(log.begin(), log.end(), std::string(c.line)), 1);
            ASSERT_EQ(d.host.failures().size(), 1u);
            EXPECT_EQ(smptest::Report(d.host.failures()[0]), std::vector<uint32_t>({6, 2, 0, 1}));
            EXPECT_EQ(ended, answer == 0);
        }
    }
}

// The OS image of a socket short of blocks has no block there, also when the socket failed
// for its boot code: the others are served and no error ends the job for every socket.
TEST(PalmChecks, ASocketShortOfOSImageBlocksGetsNoBlockThere) {
    std::vector<uint32_t> os34;
    for (uint32_t b = 500; b < 534; ++b) os34.push_back(b);
    std::vector<uint32_t> withBootCode = {1, 4, 6};
    withBootCode.insert(withBootCode.end(), os34.begin(), os34.end());
    for (const auto& bad : {os34, withBootCode}) {
        SCOPED_TRACE(bad.size());
        SchemeDriver d(testsupport::ConfiguredDevice());
        SetLayout(d.host, kLayout);
        d.setBadBlocks(1, bad);
        ASSERT_NE(d.construct(kPalm), nullptr);
        ASSERT_FALSE(d.powerUp());
        EXPECT_EQ(d.host.failures().size(), 1u);
        EXPECT_EQ(Physical(d.scheme(), 2014, 1), 0xFFFFFFFFu);
        EXPECT_EQ(Physical(d.scheme(), 2014, 0), 2014u);
        EXPECT_EQ(Physical(d.scheme(), 499, 1), 499u);
    }
}

TEST(PalmOptions, AreRefusedBeforeAnyBlockIsDeclared) {
    struct Case {
        const char* what;
        Layout layout;
        const char* missing;  // an option left out
        const char* text;     // null: accepted
    } cases[] = {
        {"the boot code's maximum missing", kLayout, kBootCodeMaxBB, "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {"the tokens' maximum missing", kLayout, kTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {"the tokens' start missing", kLayout, kTokensStart, "Missed PMP: Tokens Parition Physical Block starts'"},
        {"the OS image's start missing", kLayout, kOSImageStart, "Missed PMP: OS Image Parition Physical Block starts'"},
        {"a boot code of reserve only", {10, 5, 10, 100}, nullptr, nullptr},
        {"a boot-code reserve above the tokens start", {11, 5, 10, 100}, nullptr,
         "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {"tokens of reserve only", {2, 90, 10, 100}, nullptr,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {"one tokens data block", {2, 89, 10, 100}, nullptr, nullptr},
        {"the tokens at the device's end", {2, 0, 2048, 2049}, nullptr,
         "Unexpected setting for PMP: Tokens Parition Physical Block starts"},
        {"the OS image at the device's end", {2, 5, 10, 2048}, nullptr,
         "Unexpected setting for PMP: OS Image Parition Physical Block starts"},
        // The scheme's own checks come first and keep their texts where they refuse.
        {"the OS image on the tokens start: no tokens data block", {2, 0, 10, 10}, nullptr,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {"a boot-code reserve above a tokens start past the device", {2049, 0, 2048, 2049}, nullptr,
         "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {"tokens of reserve only past the device", {2, 1, 2048, 2049}, nullptr,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {"the OS image below the tokens", {2, 5, 100, 10}, nullptr,
         "Unexpected setting for PMP: OS Image Parition Physical Block starts"},
        {"the OS image on the last block", {2, 5, 10, 2047}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(testsupport::ConfiguredDevice());
        SetLayout(d.host, c.layout);
        if (c.missing) d.host.clearOption(c.missing);
        d.host.clearCalls();
        if (!c.text) {
            EXPECT_NE(d.construct(kPalm), nullptr);
            continue;
        }
        ExpectHostError([&] { d.construct(kPalm); }, 553, std::string(c.text));
        EXPECT_TRUE(qmptest::Declarations(d.host).empty());
    }
}

TEST_F(Palm, WritesItsLinesFromConstructionToDestruction) {
    sim::kernel::clearDebugOutput();
    ASSERT_NE(d.construct(kPalm), nullptr);
    const std::vector<std::string> lines = sim::kernel::debugLines();
    const std::vector<std::string> own = {"BBMgr_PalmMP: contruct", "BBMgr_PalmMP::Initialize ()",
                                          "BCPMAXBB=#2, TPMAXBB=#5,TPBS=#10,OPBS=#100"};
    for (const std::string& l : own) EXPECT_EQ(std::count(lines.begin(), lines.end(), l), 1) << l;
    EXPECT_LT(std::find(lines.begin(), lines.end(), own[0]), std::find(lines.begin(), lines.end(), own[1]));
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{"BBMgr_PalmMP: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

}  // namespace
