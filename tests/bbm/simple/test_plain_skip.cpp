// The plain skip variants: each lays the image out as "Skip Bad Blocks" does, under its own
// name and destructor lines; "Skip With ReedSolomonECC" addresses one block more and fails a
// socket that cannot hold it at power-up.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"
#include "support/SimProgrammer.h"

using testsupport::Blocks;
using testsupport::DeviceShape;
using testsupport::ExpectHostError;
using testsupport::SimProgrammer;
using testsupport::PatternImage;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using testsupport::SmallDevice16;

namespace {

constexpr uint32_t kSkip = 0x1, kMagellan = 0x96, kReedSolomon = 0xF2, kBch24 = 0xFB;

struct Variant {
    const char* name;
    uint32_t id;
    uint32_t extraBlocks;  // addressed beyond "Skip Bad Blocks"' count
    std::vector<std::string> dtorLines;
    bool eightBitOnly = false;
};
const Variant kVariants[] = {
    {"Thales Navigation Skip", 0x17, 0, {"BBMgr_Thales_Nav_Skip: dtor", "BadBlockMgr: dtor"}},
    {"Magellan Navigation large blocks", kMagellan, 0, {"BBMgr_Magellan_Nav_Skip: dtor", "BadBlockMgr: dtor"}, true},
    {"Skip with Atmel BBM Largepage", 0xB5, 0, {"BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
    {"Skip With Monahans ECC", 0xC0, 0, {"BBMgr_Skip_Monahans_ECC: dtor", "BadBlockMgr: dtor"}},
    {"Skip With ReedSolomonECC", kReedSolomon, 1,
     {"BBMgr_Skip_With_ReedSolomonECC: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
    {"Skip BCH24-EC", kBch24, 0, {"BBMgr_Skip_BCH24EC: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
};

struct Geometry {
    const char* what;
    uint32_t dataWords, spareWords;
    uint8_t bus;
};
const Geometry kGeometries[] = {{"8-bit, 256 + 8", 256, 8, 8}, {"16-bit, 128 + 8", 128, 8, 16}};

// 32 blocks of 4 pages, M = 6, an image of 20 blocks; bad blocks on two sockets.
void setUp(SchemeDriver& d) {
    d.setBadBlocks(1, {3, 4, 17});
    d.setBadBlocks(3, {1, 30});
}
testsupport::DriverDevice device(const Geometry& g) {
    return SchemeGeometry(32, 20, 4, 6, g.dataWords, g.spareWords, g.bus);
}

// What "Skip Bad Blocks" leaves on each socket (one driver at a time holds the bus).
std::vector<SchemeDriver::Device> skipDevices(const Geometry& g) {
    SchemeDriver d(device(g));
    setUp(d);
    d.construct(kSkip);
    d.powerUp();
    d.program();
    std::vector<SchemeDriver::Device> out;
    for (int s = 0; s < 4; ++s) out.push_back(d.device(s));
    return out;
}

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class PlainSkip : public ::testing::TestWithParam<Variant> {};

TEST_P(PlainSkip, WritesWhatSkipBadBlocksWritesOnEverySocket) {
    const Variant& v = GetParam();
    for (const auto& g : kGeometries) {
        if (v.eightBitOnly && g.bus != 8) continue;
        SCOPED_TRACE(g.what);
        const std::vector<SchemeDriver::Device> skip = skipDevices(g);
        SchemeDriver d(device(g));
        setUp(d);
        d.construct(v.id);
        EXPECT_EQ(d.host.eventLog().front(), std::string("Bad blocking scheme = ") + v.name);
        EXPECT_FALSE(d.powerUp());
        EXPECT_TRUE(d.host.failures().empty());
        d.program();
        EXPECT_TRUE(d.verify().empty());
        for (int s = 0; s < 4; ++s) {
            EXPECT_TRUE(d.device(s) == skip[s]) << "socket index " << s;
            EXPECT_EQ(d.read(s), d.host.image()) << "socket index " << s;
        }
        EXPECT_TRUE(d.badBlockWrites().empty());
        sim::kernel::clearDebugOutput();
        d.destroy();
        EXPECT_EQ(sim::kernel::debugLines(), v.dtorLines);
        EXPECT_EQ(d.host.liveBuffers(), 0);
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    }
}

TEST_P(PlainSkip, AddressesAsManyBlocksAsSkipBadBlocks) {
    const Variant& v = GetParam();
    struct Case {
        uint32_t image, count;
    } cases[] = {{20, 20}, {26, 26}, {32, 26}};  // N - M = 26
    for (const auto& c : cases) {
        SchemeDriver d(SchemeGeometry(32, c.image, 4, 6, 256, 8, 8));
        d.construct(v.id);
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), c.count + v.extraBlocks) << c.image << " image blocks";
        EXPECT_EQ(d.scheme()->NumBlocksReadGet(), c.count + v.extraBlocks) << c.image << " image blocks";
        // Without bad blocks every block stays where it is.
        d.powerUp();
        uint32_t phys[4];
        d.scheme()->BlockNumTranslate(c.count - 1, phys);
        EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), std::vector<uint32_t>(4, c.count - 1));
    }
}

std::string variantName(const ::testing::TestParamInfo<Variant>& info) {
    char b[16];
    std::snprintf(b, sizeof b, "id0x%X", info.param.id);
    return b;
}

INSTANTIATE_TEST_SUITE_P(Variants, PlainSkip, ::testing::ValuesIn(kVariants), variantName);

TEST(AtmelLargepage, BuildsASkipBadBlocksObject) {
    SchemeDriver d(SmallDevice16());
    ASSERT_NE(d.construct(0xB5), nullptr);
    EXPECT_TRUE(typeid(*d.scheme()) == typeid(BBMgr_Skip));
}

TEST(Magellan, RefusesADeviceWhoseWordsAreNotBytesAtInitialize) {
    for (const auto& dev : {testsupport::ConfiguredDevice(), SmallDevice16()}) {
        SchemeDriver d(dev);
        ExpectHostError([&] { d.construct(kMagellan); }, 553,
                        std::string("device data width specified niether 16 nor 8!?"));
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

// The descriptor's buffer is checked before anything is written to it.
TEST(Magellan, RefusesAMissingDescriptorBuffer) {
    SchemeDriver d(testsupport::TestDevice8Bit());
    d.host.failBufAllocAt(1);
    ExpectHostError([&] { d.construct(kMagellan); }, 553,
                    std::string("Allocation of special bad block mark descriptor Failed."));
    d.destroy();
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

// On the programmer: the mark that counts is spare byte 5 of a mark page, wherever the
// device's own mark position lies (here byte 0, as on the test device).
TEST(Magellan, ListsTheBlocksMarkedInSpareByteFive) {
    struct Case {
        uint32_t id;
        const char* skt2;  // DUT 2: block 6 marked in byte 5
        const char* skt3;  // DUT 1: block 3 marked in byte 0
    } cases[] = {{kMagellan, "Skt2 bad blocks= < 1> 6,", "Skt3 bad blocks= < 0>"},
                 {kSkip, "Skt2 bad blocks= < 0>", "Skt3 bad blocks= < 1> 3,"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SimProgrammer p(DeviceShape::Small8());
        p.host.setOption("BB: mark position", 0);
        p.board.nand(2).setFactoryBad(6, 0, 5);
        p.board.nand(1).setFactoryBad(3, 1, 0);
        ASSERT_TRUE(p.start(c.id));
        EXPECT_TRUE(p.logged(c.skt2));
        EXPECT_TRUE(p.logged(c.skt3));
        ASSERT_EQ(p.nand()->PowerDown(), 0);
        EXPECT_TRUE(p.host.failures().empty());
        p.destroy();
        EXPECT_EQ(p.host.liveBuffers(), 0);
    }
}

// The device's image area is the whole device (64 blocks, M = 4): "Skip With ReedSolomonECC"
// addresses logical blocks 0 to 60, the last one past the end of a socket with M listed bad
// blocks. The host's image covers them all, so program, verify and read reach block 60.
struct ShortCase {
    const char* what;
    std::vector<uint32_t> bad;  // on DUT 2 (Skt2)
    std::vector<std::string> lines;  // the power-up's failure lines
};

TEST(ReedSolomonEcc, ASocketTooShortForTheLastBlockIsFailedAtPowerUpAndTheOthersProgrammed) {
    const ShortCase cases[] = {
        {"M listed bad blocks", {10, 20, 30, 40}, {"To many bad blocks on Skt2, need:5 blocks"}},
        {"M + 1, failed by the common checks alone", {10, 20, 30, 40, 50},
         {"To many bad blocks on Skt2, need:6 blocks"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(SmallDevice16());
        d.setImage(PatternImage(64, 8, d.bytesPerPage()));
        d.setBadBlocks(2, c.bad);
        d.setBadBlocks(0, {7});
        d.construct(kReedSolomon);
        ASSERT_EQ(d.scheme()->NumBlocksProgGet(), 61u);
        EXPECT_FALSE(d.powerUp());
        ASSERT_EQ(d.host.failures().size(), 1u);
        const auto& f = d.host.failures()[0];
        EXPECT_EQ(f.op, 6u);
        EXPECT_EQ(f.dutMask, 0x4);
        EXPECT_EQ(f.addr, 0u);
        EXPECT_EQ(f.expected, 1u);
        std::vector<std::string> lines;
        for (const auto& l : d.host.eventLog())
            if (l.rfind("To many", 0) == 0) lines.push_back(l);
        EXPECT_EQ(lines, c.lines);
        // Program, verify and read reach logical block 60 without 40.
        ASSERT_NO_THROW(d.program());
        EXPECT_TRUE(d.device(2).empty());
        EXPECT_EQ(d.layout(0)[60], 61u);
        EXPECT_EQ(d.layout(1)[60], 60u);
        EXPECT_TRUE(d.verify().empty());
        const std::size_t programmedBytes = 61u * d.blockBytes();
        for (int s : {0, 1, 3}) {
            std::vector<uint8_t> got;
            ASSERT_NO_THROW(got = d.read(s));
            ASSERT_GE(got.size(), programmedBytes);
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + programmedBytes, d.host.image().begin()))
                << "socket index " << s;
        }
        ASSERT_NO_THROW(d.read(2));
    }
}

// A device whose image area is 16 of its 64 blocks: the last logical block, 16, lies well
// inside every device, and M listed bad blocks fail no socket.
TEST(ReedSolomonEcc, ASmallImageAreaFitsASocketWithMListedBadBlocks) {
    SchemeDriver d(SchemeGeometry(64, 16, 8, 4, 256, 8, 16));
    d.setBadBlocks(1, {1, 2, 3, 4});
    d.construct(kReedSolomon);
    EXPECT_FALSE(d.powerUp());
    EXPECT_TRUE(d.host.failures().empty());
    d.program();
    EXPECT_EQ(d.layout(1), (Blocks{0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(d.read(1), d.host.image());
}

TEST(ReedSolomonEcc, AZeroAnswerForTheShortSocketEndsThePowerUp) {
    SchemeDriver d(SmallDevice16());
    d.setImage(PatternImage(64, 8, d.bytesPerPage()));
    d.setBadBlocks(3, {10, 20, 30, 40});
    d.construct(kReedSolomon);
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_TRUE(d.powerUp());
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x8);
}

// Sockets that hold the whole-device image: three listed bad blocks leave "Skip With
// ReedSolomonECC" room for its last block; "Skip BCH24-EC", counting N - M, fits M of them.
TEST(PlainSkipWholeDevice, ASocketWithRoomForTheLastBlockIsProgrammedWhole) {
    struct Case {
        uint32_t id;
        std::vector<uint32_t> bad;  // on DUT 2
        uint32_t lastLogical;
    } cases[] = {{kReedSolomon, {10, 20, 30}, 60}, {kBch24, {10, 20, 30, 40}, 59}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeDriver d(SmallDevice16());
        d.setImage(PatternImage(64, 8, d.bytesPerPage()));
        d.setBadBlocks(2, c.bad);
        d.construct(c.id);
        ASSERT_EQ(d.scheme()->NumBlocksProgGet(), c.lastLogical + 1);
        EXPECT_FALSE(d.powerUp());
        EXPECT_TRUE(d.host.failures().empty());
        d.program();
        EXPECT_EQ(d.layout(2)[c.lastLogical], 63u);
        EXPECT_TRUE(d.verify().empty());
    }
}

}  // namespace
