// The schemes that hand the target its bad blocks on one list page in block 0: "Skip
// PalmOne" (page 15) and "Skip HCC EFFS" (the block's last page).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/Checksums.h"
#include "platform/byteorder.h"
#include "support/SchemeDriver.h"

using testsupport::ConfiguredDevice;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using testsupport::TestDevice8Bit;

namespace {

// Checks the list page byte by byte on each socket, then that the rest of block 0 and the blocks
// after it still hold the image. The helpers cut out and compare parts of a page, and hccListPage
// builds a whole expected page to set against the programmed one. Both schemes shift image blocks
// past bad ones, and both refuse, with code 552 and before any host buffer is left allocated, a
// geometry whose page or spare area cannot hold the list.
constexpr uint32_t kPalmOne = 0x27, kHccEffs = 0xA6;
using Bytes = std::vector<uint8_t>;

// The caller must keep from + n within the page; nothing here checks it.
Bytes slice(const Bytes& page, size_t from, size_t n) { return Bytes(page.begin() + from, page.begin() + from + n); }
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// The range is half open, so to itself is not looked at, and an empty range counts as all FF.
bool allFF(const Bytes& page, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (page[i] != 0xFF) return false;
    return true;
}

// Every page but (block, page) of the read-back is the image's.
void expectReadBackButPage(SchemeDriver& d, int dut, uint32_t block, uint32_t page) {
    Bytes got = d.read(dut);
    Bytes want = d.host.image();
    // A fatal failure leaves this helper only; the calling test runs on. It is needed because the
    // offsets below are applied to both vectors.
    ASSERT_EQ(got.size(), want.size());
    // Byte offset in the image, which holds whole pages with their spare bytes. With 64 pages of
    // 2112 bytes, page 15 of block 0 starts at 15 * 2112 = 31680.
    const size_t at = (static_cast<size_t>(block) * d.params.m_PagesPerBlock + page) * d.bytesPerPage();
    EXPECT_EQ(slice(got, at, d.bytesPerPage()), d.bytes(dut, block, page));
    // The list page has been compared with the device above; blanking it in both copies lets one
    // comparison cover all the other pages.
    std::fill(got.begin() + at, got.begin() + at + d.bytesPerPage(), 0);
    std::fill(want.begin() + at, want.begin() + at + d.bytesPerPage(), 0);
    EXPECT_TRUE(got == want) << "socket index " << dut;
}

// --- "Skip PalmOne" ---

TEST(SkipPalmOne, ListPageFramesEachSocketsBadBlocksWithTheCrcInTheSpare) {
    SchemeDriver d(TestDevice8Bit());
    d.setBadBlocks(1, {2, 700});
    d.setBadBlocks(3, {5});
    ASSERT_TRUE(d.run(kPalmOne));
    const Bytes empty = {0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    // Between the fixed first and last four bytes stand the count and then the blocks, each as 4
    // bytes, low byte first: 700 is 0x02BC and reads BC 02 00 00. Two entries make 4 + 4 + 8 + 4 =
    // 20 bytes.
    const Bytes two = {0xCE, 0xFA, 0xAD, 0xBA, 2, 0, 0, 0, 0x02, 0, 0, 0, 0xBC, 0x02, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    for (int s : {0, 1}) {
        const Bytes page = d.bytes(s, 0, 15);
        const Bytes& head = s == 1 ? two : empty;
        EXPECT_EQ(slice(page, 0, head.size()), head) << s;
        EXPECT_TRUE(allFF(page, head.size(), 2048)) << s;
        // 2048-byte pages: spare byte 0 stays erased, the CRC of the main area follows.
        EXPECT_EQ(page[2048], 0xFF);
        EXPECT_EQ(slice(page, 2049, 4), le32(bbm::codes::PalmOneCrc32(page.data(), 2048))) << s;
        EXPECT_TRUE(allFF(page, 2053, page.size()));
    }
    // Sockets 0 and 2 have no bad blocks and get equal pages; socket 3 lists block 5, which
    // changes its list and so its CRC.
    EXPECT_EQ(d.bytes(0, 0, 15), d.bytes(2, 0, 15));
    EXPECT_NE(d.bytes(0, 0, 15), d.bytes(3, 0, 15));
    for (uint32_t p = 0; p < 64; ++p) {
        if (p == 15) continue;
        EXPECT_EQ(d.bytes(1, 0, p), d.imagePage(0, p)) << p;
    }
    // Block 0 holds image block 0 but for the list page.
    EXPECT_EQ(d.layout(1), (testsupport::Blocks{SchemeDriver::kNowhere, 1, 3, 4, 5, 6, 7, 8}));
    // Page 15 differs from the image by design, and verify must not report it.
    EXPECT_TRUE(d.verify().empty());
    expectReadBackButPage(d, 1, 0, 15);
    EXPECT_TRUE(d.host.failures().empty());
}

TEST(SkipPalmOne, CrcFollowsTheSpareLayoutOfThePageSize) {
    struct Case {
        const char* what;
        // The CRC stays clear of the bad block mark. After 2048 bytes the mark is spare byte 0 and
        // the CRC takes bytes 1 to 4; after 512 bytes the mark is spare byte 5 and the CRC takes
        // bytes 0 to 3.
        uint32_t dataBytes, spareBytes, crcAt, markOffset;
    } cases[] = {{"2048 + 64", 2048, 64, 2049, 0}, {"512 + 16", 512, 16, 512, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(SchemeGeometry(64, 8, 16, 4, c.dataBytes, c.spareBytes, 8));
        // Block 9 lies above the 8 image blocks and must be listed all the same, since the list
        // covers the device and not just the image.
        d.setBadBlocks(0, {9});
        ASSERT_TRUE(d.run(kPalmOne));
        // The algorithm asked before Initialize and saw 0; a later Initialize sees the field.
        EXPECT_EQ(d.markOffset(), 0u);
        EXPECT_EQ(d.scheme()->GetBadBlockMarkOffset(), c.markOffset);
        const Bytes page = d.bytes(0, 0, 15);
        EXPECT_EQ(slice(page, 0, 12), (Bytes{0xCE, 0xFA, 0xAD, 0xBA, 1, 0, 0, 0, 9, 0, 0, 0}));
        EXPECT_EQ(slice(page, c.crcAt, 4), le32(bbm::codes::PalmOneCrc32(page.data(), c.dataBytes)));
        // For 512-byte pages both bounds are 512, so this range is empty and the check passes
        // trivially; it matters for the 2048-byte layout, where one byte lies between.
        EXPECT_TRUE(allFF(page, c.dataBytes, c.crcAt));
        EXPECT_TRUE(allFF(page, c.crcAt + 4, page.size()));
    }
}

TEST(SkipPalmOne, EarlyBadBlocksFailTheSocketOncePerBlockPastTwo) {
    // Two early bad blocks are tolerated and each further one is reported. Block 5 no longer
    // counts as early, so 1, 2, 3, 5 gives one line as 1, 2, 3 does; 0 to 3 gives two, besides the
    // line for block 0 itself.
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;
        std::vector<std::string> lines;
    } cases[] = {
        {"two early", {1, 3}, {}},
        {"1, 2, 3", {1, 2, 3}, {"Too many early bad blocks on Skt2"}},
        {"1, 2, 3, 5", {1, 2, 3, 5}, {"Too many early bad blocks on Skt2"}},
        {"0 to 3", {0, 1, 2, 3},
         {"Block 0 is bad on Skt2", "Too many early bad blocks on Skt2", "Too many early bad blocks on Skt2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(TestDevice8Bit());
        d.setBadBlocks(2, c.bad);  // the early-block text names the socket index, 2
        d.construct(kPalmOne);
        d.host.clearEventLog();
        EXPECT_FALSE(d.powerUp());
        std::vector<std::string> failLines;  // the log but the per-socket bad-block lines
        // rfind with position 0 matches only at the start of the line, so a text that names a
        // socket further in, such as "Block 0 is bad on Skt2", is kept.
        for (const auto& l : d.host.eventLog())
            if (l.rfind("Skt", 0) != 0) failLines.push_back(l);
        EXPECT_EQ(failLines, c.lines);
        ASSERT_EQ(d.host.failures().size(), c.lines.size());
        for (const auto& f : d.host.failures()) {
            EXPECT_EQ(f.op, 6u);
            EXPECT_EQ(f.dutMask, 0x4);
            EXPECT_EQ(f.addr, 0u);
            EXPECT_EQ(f.expected, 1u);
        }
    }
}

TEST(SkipPalmOne, HostAnswerZeroToTheEarlyBadBlockReportEndsThePowerUp) {
    SchemeDriver d(TestDevice8Bit());
    d.setBadBlocks(0, {1, 2, 3});
    // An answer of 0 ends the job for everyone: powerUp returns true although three sockets are
    // good.
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    d.construct(kPalmOne);
    EXPECT_TRUE(d.powerUp());
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x1);
}

TEST(SkipPalmOne, RefusesLayoutsItsListPageDoesNotFit) {
    // The limits follow from the layout. Page 15 needs 16 pages; 125 entries fill 4 + 4 + 500 + 4
    // = 512 bytes exactly; and after 2048 data bytes the erased mark byte and the 4 CRC bytes need
    // 5 spare bytes.
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
        std::string text;
    } cases[] = {
        {"16-bit device", ConfiguredDevice(), "Only 8 bit devices supported by this BBM"},
        {"16-bit small device", testsupport::SmallDevice16(), "Only 8 bit devices supported by this BBM"},
        {"15 pages per block", SchemeGeometry(64, 8, 15, 4, 2048, 64, 8),
         "Skip PalmOne needs at least 16 pages per block"},
        {"more bad blocks than entries", SchemeGeometry(512, 8, 16, 126, 512, 16, 8),
         "Skip PalmOne lists at most 125 bad blocks on a page"},
        {"4 spare bytes after 2048", SchemeGeometry(64, 8, 16, 4, 2048, 4, 8),
         "Skip PalmOne needs at least 5 spare bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device);
        ExpectHostError([&] { d.construct(kPalmOne); }, 552, c.text);
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
    // The most entries a 512-byte page holds.
    SchemeDriver d(SchemeGeometry(512, 8, 16, 125, 512, 16, 8));
    EXPECT_NO_THROW(d.construct(kPalmOne));
}

// --- "Skip HCC EFFS" ---

// The list page as the target's file system reads it, built here from the listed blocks.
Bytes hccListPage(const std::vector<uint32_t>& bad, size_t pageBytes) {
    // Starts erased, so whatever is not written below is expected as FF, including bytes 2048 to
    // 2051 and all after 2059. pageBytes must be at least 2060 for the second signature to fit.
    Bytes p(pageBytes, 0xFF);
    const Bytes sig1 = {0x42, 0x23, 0x1A, 0xBB}, sig2 = {0x53, 0x74, 0x98, 0x78};
    std::copy(sig1.begin(), sig1.end(), p.begin());
    std::copy(sig2.begin(), sig2.end(), p.begin() + 2056);
    be::putLe16(&p[8], static_cast<uint16_t>(bad.size()));
    // Entries are 2 bytes each from byte 10, so at most 1019 fit before byte 2048.
    for (size_t i = 0; i < bad.size(); ++i) be::putLe16(&p[10 + 2 * i], static_cast<uint16_t>(bad[i]));
    // The order matters: this CRC covers the count and entries in bytes 8 to 2047, and the check
    // word below covers bytes 0 to 2047 with the CRC in them, so it must come last.
    be::putLe32(&p[4], bbm::codes::HccCrc32(&p[8], 2040));
    be::putLe32(&p[2052], bbm::codes::HccCheckWord(p.data(), 2048));
    return p;
}

TEST(SkipHccEffs, LastPageOfBlockZeroListsEachSocketsBadBlocks) {
    SchemeDriver d(ConfiguredDevice());
    // Socket 3 has three early bad blocks, which this scheme accepts, and block 2047, the last of
    // the device.
    const std::vector<uint32_t> bad[4] = {{}, {5, 700}, {0}, {1, 2, 3, 2047}};
    for (int s = 0; s < 4; ++s) d.setBadBlocks(s, bad[s]);
    d.construct(kHccEffs);
    EXPECT_FALSE(d.powerUp());
    // Block 0 bad fails socket index 2 through the common check; its page is built all the same.
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x4);
    d.program();
    // Socket 2 is left out because it failed at power-up and nothing is programmed on it.
    for (int s : {0, 1, 3}) {
        SCOPED_TRACE(s);
        const Bytes page = d.bytes(s, 0, 63);
        EXPECT_EQ(page, hccListPage(bad[s], 2112));
        EXPECT_EQ(slice(page, 0, 4), (Bytes{0x42, 0x23, 0x1A, 0xBB}));
        EXPECT_EQ(slice(page, 2056, 4), (Bytes{0x53, 0x74, 0x98, 0x78}));
        for (uint32_t p = 0; p < 63; ++p) EXPECT_EQ(d.bytes(s, 0, p), d.imagePage(0, p)) << p;
    }
    // Literal bytes, independent of hccListPage: count 2, then 5 and 700 (0x02BC), low byte first.
    EXPECT_EQ(slice(d.bytes(1, 0, 63), 8, 6), (Bytes{2, 0, 5, 0, 0xBC, 0x02}));
    EXPECT_TRUE(d.device(2).empty());
    EXPECT_TRUE(d.verify().empty());
    expectReadBackButPage(d, 1, 0, 63);
}

TEST(SkipHccEffs, ListPageIsTheBlocksLastPage) {
    // 1024 + 32 words on a 16-bit bus are again 2112 bytes, but with 128 pages the list moves to
    // page 127. Page 63, the last page of a 64-page block, must keep the image.
    SchemeDriver d(SchemeGeometry(64, 4, 128, 4, 1024, 32, 16));
    d.setBadBlocks(0, {7});
    ASSERT_TRUE(d.run(kHccEffs));
    EXPECT_EQ(d.bytes(0, 0, 127), hccListPage({7}, 2112));
    EXPECT_EQ(d.bytes(0, 0, 63), d.imagePage(0, 63));
}

TEST(SkipHccEffs, RefusesPagesAndListsTheLayoutDoesNotHold) {
    // The second signature ends at byte 2059, so 2048 + 12 bytes just suffice and 2048 + 8 do not.
    // The list limit is (2048 - 10) / 2 = 1019, tested against the geometry's allowance, as no bad
    // blocks are set here.
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
        const char* refusal;  // null: accepted
    } cases[] = {
        {"2056-byte pages", SchemeGeometry(64, 4, 8, 4, 2048, 8, 8),
         "Skip HCC EFFS needs pages of at least 2060 bytes"},
        {"2060-byte pages", SchemeGeometry(64, 4, 8, 4, 2048, 12, 8), nullptr},
        {"1019 bad blocks", SchemeGeometry(2048, 4, 2, 1019, 2048, 64, 8), nullptr},
        {"1020 bad blocks", SchemeGeometry(2048, 4, 2, 1020, 2048, 64, 8),
         "Skip HCC EFFS lists at most 1019 bad blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device);
        if (!c.refusal) {
            EXPECT_NO_THROW(d.construct(kHccEffs));
            continue;
        }
        ExpectHostError([&] { d.construct(kHccEffs); }, 552, std::string(c.refusal));
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

}  // namespace
