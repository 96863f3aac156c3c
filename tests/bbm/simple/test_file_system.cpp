// "File System style" (0xB): bad blocks replaced from the reserve at the device end, the
// remap table in page 0 of block 0 after the image's first 8 bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/ose/Kernel.h"
#include "SchemeTestHelpers.h"
#include "support/SchemeDriver.h"

using testsupport::Blocks;
using testsupport::ExpectHostError;
using testsupport::PatternImage;
using testsupport::SchemeDriver;
using simpletest::Translated;
using testsupport::SchemeGeometry;

namespace {

// Drives the scheme on a simulated device with four sockets: each test gives sockets their bad
// blocks, constructs the scheme and powers up, then looks at block translation, programmed bytes,
// the host's log or its list of failures. powerUp returns true when the job is to end and false
// when it goes on, so the tests that program afterwards expect false. Most numbers rest on a
// reserve of 40 blocks at the end of 2048, which therefore starts at block 2008.
constexpr uint32_t kFS = 0xB;
using Bytes = std::vector<uint8_t>;

// N = 2048, M = 40, one page per block of 256 + 8 bytes (8-bit) or words (16-bit).
testsupport::DriverDevice fsDevice(uint8_t bus, uint32_t imageBlocks = 12) {
    // The 40 is the bad-block allowance, which is also the size of the reserve: 2048 - 40 = 2008.
    // With one page per block, page 0, where the table goes, is the whole of block 0.
    return SchemeGeometry(2048, imageBlocks, 1, 40, 256, 8, bus);
}

TEST(FileSystem, ReplacesBadBlocksFromTheReserveInAscendingOrder) {
    struct Case {
        const char* what;
        Blocks bad;
        std::vector<std::pair<uint32_t, uint32_t>> replaced;
    };
    // A bad reserve block gets an entry and a replacement of its own. With 10 and 2008 bad, 10
    // takes 2009, the first good reserve block, and 2008 then takes 2010.
    const Case cases[] = {
        {"data blocks take the reserve from its start", {10, 20}, {{10, 2008}, {20, 2009}}},
        {"a bad reserve block is passed over", {10, 2008}, {{10, 2009}, {2008, 2010}}},
        {"and so are bad reserve blocks in a row", {10, 2008, 2009}, {{10, 2010}, {2008, 2011}, {2009, 2012}}},
        {"a bad reserve block further up", {3, 4, 2010}, {{3, 2008}, {4, 2009}, {2010, 2011}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(fsDevice(8));
        d.setBadBlocks(1, c.bad);
        d.construct(kFS);
        ASSERT_FALSE(d.powerUp());
        // Image blocks reach only below the reserve: those go to their replacements.
        for (const auto& [bad, repl] : c.replaced) {
            if (bad >= 2008) continue;
            EXPECT_EQ(Translated(d, bad, 1), repl) << bad;
            EXPECT_EQ(Translated(d, bad, 0), bad) << "a socket where it is good";
        }
        d.program();
        // The entries, low byte first on an 8-bit device, then FF.
        Bytes want = d.imagePage(0, 0);
        // The expectation starts as the image's page, so its first 8 bytes must survive; the rest,
        // spare bytes included, must be FF wherever no entry is written.
        std::fill(want.begin() + 8, want.end(), 0xFF);
        for (std::size_t j = 0; j < c.replaced.size(); ++j) {
            // An entry is 4 bytes, the bad block and then its replacement: 10 moved to 2009
            // (0x07D9) reads 0A 00 D9 07 at bytes 8 to 11.
            want[8 + 4 * j] = static_cast<uint8_t>(c.replaced[j].first);
            want[9 + 4 * j] = static_cast<uint8_t>(c.replaced[j].first >> 8);
            want[10 + 4 * j] = static_cast<uint8_t>(c.replaced[j].second);
            want[11 + 4 * j] = static_cast<uint8_t>(c.replaced[j].second >> 8);
        }
        EXPECT_EQ(d.bytes(1, 0, 0), want);
    }
}

// High byte first only on a 16-bit device whose image words are not held low byte first.
TEST(FileSystem, TheEntriesByteOrderFollowsTheBusAndTheHostsFlag) {
    struct Case {
        const char* what;
        uint8_t bus;
        uint32_t flag8;
        Bytes entries;
    };
    // Every row holds the same two entries, 10 to 2009 and 2008 to 2010. The flag changes the
    // order on the 16-bit device only; the 8-bit rows are equal with and without it.
    const Case cases[] = {
        {"16-bit", 16, 0, {0x00, 0x0A, 0x07, 0xD9, 0x07, 0xD8, 0x07, 0xDA}},
        {"16-bit, image words low byte first", 16, 1, {0x0A, 0x00, 0xD9, 0x07, 0xD8, 0x07, 0xDA, 0x07}},
        {"8-bit", 8, 0, {0x0A, 0x00, 0xD9, 0x07, 0xD8, 0x07, 0xDA, 0x07}},
        {"8-bit, flag set", 8, 1, {0x0A, 0x00, 0xD9, 0x07, 0xD8, 0x07, 0xDA, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(fsDevice(c.bus));
        d.host.setConfigFlag(8, c.flag8);
        d.setBadBlocks(2, {10, 2008});
        ASSERT_TRUE(d.run(kFS));
        EXPECT_TRUE(d.verify().empty());
        const Bytes page = d.bytes(2, 0, 0);
        const Bytes image = d.imagePage(0, 0);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 8), Bytes(image.begin(), image.begin() + 8));
        EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 16), c.entries);
        EXPECT_EQ(Bytes(page.begin() + 16, page.end()), Bytes(page.size() - 16, 0xFF)) << "spare included";
        // A socket without bad blocks keeps the image's 8 bytes and FF after them.
        EXPECT_EQ(d.bytes(0, 0, 0)[8], 0xFF);
        // Image block 10 lies in its replacement; the others in their own blocks.
        EXPECT_EQ(d.layout(2), (Blocks{SchemeDriver::kNowhere, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2009, 11}));
        EXPECT_TRUE(d.badBlockWrites().empty());
        // Read gives what the device holds: the table over the image's page 0.
        Bytes want = d.host.image();
        std::copy(page.begin(), page.end(), want.begin());
        EXPECT_EQ(d.read(2), want);
    }
}

TEST(FileSystem, InitializePostsTheReserveAndTheLimit) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    d.construct(kFS);
    // The limit counts the blocks below the reserve with their spare bytes: 2008 blocks of 64
    // pages of 2112 bytes are 2008 * 135168 = 271417344.
    const std::vector<std::string> want{"No image page get.\n", "m_usRBAStartNo=2008, m_usRBABlkAmount=40",
                                        "m_usUBAStartNo=0", "Max user data size = 271417344 bytes"};
    const auto& log = d.host.eventLog();
    // Fatal on purpose: with fewer than four lines, log.end() - 4 below would point before the
    // start of the log.
    ASSERT_GE(log.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()), want);
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 2008u);
    EXPECT_EQ(d.scheme()->NeededGoodBlkStart(), 0u);
    EXPECT_EQ(d.scheme()->NeededGoodBlkSize(), 1u);
}

TEST(FileSystem, AnImageAboveTheLimitIsRefusedWith41) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    // One byte over the limit is refused and the limit itself is accepted, so the bound is
    // inclusive. The same driver constructs again after the refusal with just the size string
    // changed.
    d.host.setInfoString(FlashProgAPI::INFO_IMAGE_SIZE, "271417345");
    ExpectHostError([&] { d.construct(kFS); }, 41,
                    std::string("User data image size exceeds maximum available size (271417345 bytes provided, "
                                "271417344 bytes max)"));
    d.host.setInfoString(FlashProgAPI::INFO_IMAGE_SIZE, "271417344");
    EXPECT_NE(d.construct(kFS), nullptr);
}

// 4224 x 4056 x 256 bytes is more than 32 bits hold: the limit must not wrap to 91 MB.
TEST(FileSystem, ALimitAbove4GBDoesNotWrap) {
    SchemeDriver d(SchemeGeometry(4096, 2, 256, 40, 4096, 128, 8));
    // Wrapped to 32 bits the limit would be 4385931264 - 4294967296 = 90963968 bytes, and this
    // image size would be refused. A smaller size would pass either way and prove nothing.
    d.host.setInfoString(FlashProgAPI::INFO_IMAGE_SIZE, "100000000");
    ASSERT_NE(d.construct(kFS), nullptr);
    EXPECT_EQ(d.host.eventLog().back(), "Max user data size = 4385931264 bytes");
}

TEST(FileSystem, ABadBlock0FailsTheSocketTwice) {
    SchemeDriver d(fsDevice(8));
    d.setBadBlocks(3, {0, 7});
    d.construct(kFS);
    d.host.clearEventLog();
    // Socket index 3 is lost, but three good sockets remain, so the power-up does not end the job.
    EXPECT_FALSE(d.powerUp());
    // Two separate checks report block 0, told apart by the expected value, 1 and then 0. Their
    // texts name the same socket differently: index 3 is Skt1, counted down from 4, and DUT4,
    // counted up from 1.
    ASSERT_EQ(d.host.failures().size(), 2u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x8);
    EXPECT_EQ(d.host.failures()[0].expected, 1u);
    EXPECT_EQ(d.host.failures()[1].dutMask, 0x8);
    EXPECT_EQ(d.host.failures()[1].expected, 0u);
    const auto& log = d.host.eventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Block 0 is bad on Skt1"), log.end());
    EXPECT_EQ(log.back(), "Block 0 for map table is bad on DUT4.");
}

TEST(FileSystem, ALastSocketFailedEndsThePowerUp) {
    SchemeDriver d(fsDevice(8));
    // Socket 0 is the only active one, so its failure leaves none to go on with and powerUp
    // returns true.
    d.setActive(0x1);
    d.setBadBlocks(0, {0});
    d.construct(kFS);
    EXPECT_TRUE(d.powerUp());
}

TEST(FileSystem, LayoutsThatCannotBeBuiltAreRefused) {
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
        uint32_t code;
        std::string text;
    };
    // In the third case the reserve of 8 covers all 8 blocks and so starts at block 0, where the
    // user area starts too. In the last, 8 bytes plus 40 entries of 4 bytes make 168, more than
    // the 128 + 8 = 136 bytes of a page.
    const Case cases[] = {
        {"image above the device", SchemeGeometry(32, 40, 1, 4, 256, 8, 8), 553, "Image blks exceed device blks"},
        {"no device blocks", SchemeGeometry(0, 0, 1, 0, 256, 8, 8), 553, "UBA area exceeds device size."},
        {"all blocks in reserve", SchemeGeometry(8, 8, 1, 8, 256, 8, 8), 553, "UBA start block is in RBA area."},
        {"table above the page", SchemeGeometry(64, 8, 1, 40, 128, 8, 8), 552,
         "FS map of 40 entries exceeds the page of 136 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device);
        ExpectHostError([&] { d.construct(kFS); }, c.code, c.text);
    }
}

TEST(FileSystem, AFailedHostPageRaisesNamingIt) {
    // Each socket takes two host pages, first the map and then page 0, so calls 1 and 2 serve the
    // first socket and calls 7 and 8 the fourth.
    struct Case {
        uint32_t call;
        const char* text;
    } cases[] = {{1, "Allocation of FS map Failed."}, {2, "Allocation of FS map page 0 Failed."},
                 {7, "Allocation of FS map Failed."}, {8, "Allocation of FS map page 0 Failed."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        SchemeDriver d(fsDevice(8));
        d.host.failBufAllocAt(c.call);
        ExpectHostError([&] { d.construct(kFS); }, 553, std::string(c.text));
        d.destroy();
        // The pages obtained before the failing call, seven of them when call 8 fails, must not
        // stay behind.
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

TEST(FileSystem, TheDestructorGivesBackItsEightPages) {
    SchemeDriver d(fsDevice(16));
    d.construct(kFS);
    EXPECT_EQ(d.host.liveBuffers(), 8);
    // Clears what construction printed, so that the comparison sees the destructors' lines alone:
    // the derived class first, then its base.
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(d.host.liveBuffers(), 0);
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{"BBMgrFS: dtor", "BadBlockMgr: dtor"}));
}

}  // namespace
