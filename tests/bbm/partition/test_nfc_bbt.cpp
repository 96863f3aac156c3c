// The NFC bad-block-table partition schemes at scheme level: their partition checks and
// refusals, the table partition's maps, the table pages each socket gets, and what a later
// power-up reads back from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/SpecialMark.h"
#include "bbm/codes/Ecc4Byte.h"
#include "bbm/codes/NfcHamming.h"
#include "bbm/codes/ReedSolomon9.h"
#include "bbm/partition/TablePageReadBack.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::DriverDevice;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using Page = SchemeDriver::Page;

namespace {

constexpr uint32_t kImx = 0xAD, kImx35 = 0xDC, kMecc = 0xEA, kIecc = 0x101;
constexpr uint32_t kAllIds[] = {kImx, kImx35, kMecc, kIecc};

const uint8_t kPlaceholder[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
const uint8_t kMainHeader[16] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8,
                                 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const uint8_t kMirrorHeader[16] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8,
                                   0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

// 64 blocks of 4 pages, 2048 + 64 bytes: every scheme's table fits; the image covers the
// device, so page 0 of block 63 comes from it.
DriverDevice Small8() { return SchemeGeometry(64, 64, 4, 4, 2048, 64, 8); }
// The same on a 16-bit bus: 1024 + 32 words.
DriverDevice Wide16() { return SchemeGeometry(64, 64, 4, 4, 1024, 32, 16); }

// Partition 1 = 0..55 holding 8 blocks, partition 2 (the table partition) = 56..63.
void TwoPartitions(SchemeDriver& d, uint32_t tableLength = 8, uint32_t last = 63) {
    SetPartitions(d.host, 0x1A, {{0, 55, 8}, {last - 7, last, tableLength}});
}

// Puts the table page's placeholder header into the image's page 0 of block `block`, the
// image reaching that block.
void Placeholder(SchemeDriver& d, uint32_t block) {
    std::vector<uint8_t> img = testsupport::PatternImage(block + 1, d.params.m_PagesPerBlock, d.bytesPerPage());
    const std::size_t at = static_cast<std::size_t>(block) * d.blockBytes();
    std::memcpy(img.data() + at, kPlaceholder, sizeof kPlaceholder);
    d.setImage(img);
}

bool Logged(const SchemeDriver& d, const std::string& line) {
    const auto& l = d.host.eventLog();
    return std::find(l.begin(), l.end(), line) != l.end();
}
bool Failed(const SchemeDriver& d, uint8_t mask, uint32_t addr, uint32_t expected) {
    for (const auto& f : d.host.failures())
        if (f.op == 6 && f.dutMask == mask && f.addr == addr && f.expected == expected) return true;
    return false;
}

Page Erased(std::size_t n) { return Page(n, 0xFF); }

// --- partition checks and refusals ---

struct OptionCase {
    const char* name;
    std::vector<Part> parts;
    const char* imxText;   // 0xAD
    const char* text;      // the others
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class PartitionOptions : public ::testing::TestWithParam<OptionCase> {};

// Refused at Initialize before any block is declared.
TEST_P(PartitionOptions, AreRefusedBeforeAnyBlockIsDeclared) {
    const OptionCase& c = GetParam();
    for (uint32_t id : kAllIds) {
        SCOPED_TRACE(id);
        SchemeDriver d(Small8());
        SetPartitions(d.host, 0x1A, c.parts);
        ExpectHostError([&] { d.construct(id); }, 553, id == kImx ? c.imxText : c.text);
        EXPECT_TRUE(Declarations(d.host).empty());
    }
}

const char* const kEndPast = "Partition End Address exceeds device size.";
const char* const kStartPast = "Partition Start address exceeds end address.";
const char* const kOverlap = "Partition overlap.";

INSTANTIATE_TEST_SUITE_P(
    Nfc, PartitionOptions,
    ::testing::Values(OptionCase{"EndAtTheDeviceEnd", {{0, 64, 8}}, kEndPast, kEndPast},
                      OptionCase{"EndBelowStart", {{10, 5, 1}}, kStartPast, kStartPast},
                      OptionCase{"LengthPastTheSize", {{0, 9, 11}}, "Unexpected setting for QMP Partition 1 Length",
                                 "Partition length exceeds partition size."},
                      OptionCase{"UsedAfterUnused", {{kUnused, kUnused, 0}, {10, 19, 2}}, kOverlap, kOverlap},
                      OptionCase{"Overlapping", {{0, 9, 2}, {9, 19, 2}}, kOverlap, kOverlap},
                      OptionCase{"UsedWithoutEnd", {{0, kUnused, 2}}, "Unexpected setting for QMP Partition 1 Start",
                                 "Unexpected setting for QMP Partition 1 Start"}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.name); });

TEST(NfcBbtOptions, AMarkerOffsetAtTheEndEntryOrPastTheSpareIsRefused) {
    struct Case {
        DriverDevice device;
        uint32_t offset;
        bool refused;
    };
    const Case cases[] = {
        {Small8(), 62, false}, {Small8(), 63, true},                       // 64 spare bytes, 64 entries
        {Wide16(), 31, false}, {Wide16(), 32, true},  // 32 spare words
    };
    for (uint32_t id : kAllIds)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + " offset " + std::to_string(c.offset));
            SchemeDriver d(c.device);
            SetPartitions(d.host, 0x1A, {{0, 9, 2}});
            d.host.setOption("Special BB Mark Valid", 1);
            d.host.setOption("Bad Block Marker Offset", c.offset);
            if (!c.refused) {
                ASSERT_NE(d.construct(id), nullptr);
                EXPECT_EQ(d.scheme()->GetSpecialBBmark()[c.offset], c.device.params.m_BusWidth == 8 ? 3 : 1);
                EXPECT_EQ(d.scheme()->GetSpecialBBmark()[63], specialmark::kEnd);
                continue;
            }
            ExpectHostError([&] { d.construct(id); }, 553, "Unexpected setting for Bad Block Marker Offset");
        }
}

// On 8-bit pages of 512 main bytes the target reads the mark at spare byte 5 alone.
TEST(NfcBbtOptions, TheMarkOfSmallEightBitPagesIsSpareByteFiveAlone) {
    SchemeDriver d(SchemeGeometry(64, 64, 4, 4, 512, 16, 8));
    SetPartitions(d.host, 0x1A, {{0, 9, 2}});
    ASSERT_NE(d.construct(kImx), nullptr);
    const uint16_t* m = d.scheme()->GetSpecialBBmark();
    for (uint32_t i = 0; i < 63; ++i) EXPECT_EQ(m[i], i == 5 ? specialmark::kLowByteAnd : 0) << i;
    EXPECT_EQ(m[63], specialmark::kEnd);
}

struct GeometryCase {
    const char* name;
    uint32_t id;
    DriverDevice device;
    const char* text;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class TableGeometry : public ::testing::TestWithParam<GeometryCase> {};

// A device the table cannot describe is refused first: no option read, no line, no buffer.
TEST_P(TableGeometry, IsRefusedBeforeAnythingElse) {
    const GeometryCase& c = GetParam();
    SchemeDriver d(c.device);
    SetPartitions(d.host, 0x1A, {{0, 9, 2}});
    ExpectHostError([&] { d.construct(c.id); }, 552, c.text);
    EXPECT_EQ(d.host.optionsAsked().count("QMP Partition 1 Start"), 0u);
    EXPECT_EQ(d.host.optionsAsked().count("BBT Enabled"), 0u);
    for (const auto& l : d.host.eventLog()) EXPECT_EQ(l.find("built on"), std::string::npos) << l;
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Nfc, TableGeometry,
    ::testing::Values(
        // The one page's table bytes describe as many blocks as a page has data words.
        GeometryCase{"ImxOnTheConfiguredDevice", kImx, testsupport::ConfiguredDevice(),
                     "NFC bad block table holds at most 1024 blocks"},
        // Its check covers the page's first 512 bytes.
        GeometryCase{"ImxOnPagesUnder512Bytes", kImx, SchemeGeometry(64, 64, 4, 4, 128, 4, 8),
                     "NFC bad block table needs pages of at least 512 bytes"},
        GeometryCase{"Imx35OnSmallPages", kImx35, SchemeGeometry(64, 64, 4, 4, 512, 16, 8),
                     "NFC bad block table needs pages of at least 1056 bytes"},
        GeometryCase{"MeccOnSmallPages", kMecc, SchemeGeometry(64, 64, 4, 4, 256, 8, 16),
                     "NFC bad block table needs pages of at least 1056 bytes"},
        GeometryCase{"Imx35OnMoreThan4096Blocks", kImx35, SchemeGeometry(8192, 8, 2, 40, 2048, 64, 8),
                     "NFC bad block table holds at most 4096 blocks"}),
    [](const ::testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

// Every buffer the scheme takes at Initialize, in order: four table pages, the read-back
// table, four maps and the mark descriptor.
TEST(NfcBbtOptions, ABufferTheHostCannotGiveIsRefusedWithTheSchemesText) {
    const char* const imx[] = {"Allocation of table page Failed.", "Allocation of table page Failed.",
                               "Allocation of table page Failed.", "Allocation of table page Failed.",
                               "Allocation of bad block info Failed.", "Not Enough Available memory.",
                               "Not Enough Available memory.", "Not Enough Available memory.",
                               "Not Enough Available memory.", "Not Enough Available memory."};
    for (uint32_t id : kAllIds)
        for (uint32_t n = 1; n <= 10; ++n) {
            SCOPED_TRACE(std::to_string(id) + " buffer " + std::to_string(n));
            SchemeDriver d(Small8());
            TwoPartitions(d);
            d.host.failBufAllocAt(n);
            ExpectHostError([&] { d.construct(id); }, 553, id == kImx ? imx[n - 1] : "Malloc is not successful.");
        }
}

// --- declarations and maps ---

std::vector<std::string> Expected(std::initializer_list<std::pair<uint32_t, uint32_t>> programmed) {
    std::vector<std::string> out;
    for (uint32_t b = 0; b < 64; ++b) out.push_back(Declared(b, 0));
    for (auto [from, to] : programmed) {
        if (from <= to)
            for (uint32_t b = from; b <= to; ++b) out.push_back(Declared(b, 1));
        else
            for (uint32_t b = from + 1; b-- > to;) out.push_back(Declared(b, 1));
    }
    out.push_back(kCommit);
    return out;
}

TEST(NfcBbtDeclarations, OnlyThePartitionsDataBlocksAreProgrammed) {
    struct Case {
        uint32_t id;
        uint32_t bbtEnabled;
        std::vector<std::string> declared;
    };
    const Case cases[] = {
        {kImx, 0, Expected({{0, 7}, {56, 57}})},
        {kIecc, 0, Expected({{0, 7}, {56, 57}})},
        {kImx35, 0, Expected({{0, 7}, {63, 62}})},  // the table partition counted down from its End
        {kMecc, 0, Expected({{0, 7}, {63, 62}})},
        {kImx35, 1, Expected({{0, 7}, {56, 57}})},  // no tables: an ordinary partition
        {kMecc, 1, Expected({{0, 7}, {56, 57}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " BBT Enabled " + std::to_string(c.bbtEnabled));
        SchemeDriver d(Small8());
        TwoPartitions(d, 2);
        d.host.setOption("BBT Enabled", c.bbtEnabled);
        ASSERT_NE(d.construct(c.id), nullptr);
        EXPECT_EQ(Declarations(d.host), c.declared);
    }
}

class NfcBbtMaps : public ::testing::Test {
protected:
    SchemeDriver d{Small8()};
    void SetUp() override { Placeholder(d, 63); }
};

// The table block lands on the partition's highest good block, the data around it: with
// block 63 bad the table goes to 62 and the partition's last data block has no block, so
// nothing is written on a bad block or twice; the shortage fails the socket.
TEST_F(NfcBbtMaps, TheTableMovesDownAndTheDataGoesAroundIt) {
    TwoPartitions(d);
    d.setBadBlocks(0, {63});
    d.setBadBlocks(1, {58});
    ASSERT_TRUE(d.construct(kImx));
    ASSERT_FALSE(d.powerUp());
    EXPECT_TRUE(Logged(d, "Mapped socket: 4  BB/PP-table blocks to: 62 "));
    EXPECT_FALSE(Logged(d, "Mapped socket: 3  BB/PP-table blocks to: 63 "));
    EXPECT_TRUE(Logged(d, "Not enough blocks in partition 1 on DUT4 \n"));
    EXPECT_TRUE(Logged(d, "Not enough blocks in partition 1 on DUT3 \n"));
    EXPECT_TRUE(Failed(d, 0x1, 0, 1));
    EXPECT_TRUE(Failed(d, 0x2, 0, 1));
    for (uint32_t l = 56; l < 64; ++l) {
        EXPECT_EQ(Physical(d.scheme(), l, 0), l == 62 ? 0xFFFFFFFFu : l == 63 ? 62u : l) << l;
        const uint32_t dut1 = l < 58 ? l : l < 62 ? l + 1 : l == 62 ? 0xFFFFFFFFu : 63u;
        EXPECT_EQ(Physical(d.scheme(), l, 1), dut1) << l;
    }
    d.program();
    EXPECT_TRUE(d.rewrites().empty());
    EXPECT_TRUE(d.badBlockWrites().empty());
}

// With a Length below the Size the table block is not written, and the data blocks skip
// the bad ones from the partition's Start like any partition's.
TEST_F(NfcBbtMaps, DataBelowTheSizeSkipsBadBlocksFromStart) {
    TwoPartitions(d, 4);
    d.setBadBlocks(2, {57});
    ASSERT_TRUE(d.run(kImx));
    EXPECT_EQ(d.layout(2)[56], 56u);
    for (uint32_t l = 57; l < 60; ++l) EXPECT_EQ(d.layout(2)[l], l + 1) << l;
    EXPECT_EQ(d.page(2, 57, 0), nullptr);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(d.page(s, 63, 0), nullptr) << "the table block is not written";
    EXPECT_FALSE(Logged(d, "Not enough blocks in partition 1 on DUT2 \n"));
    EXPECT_TRUE(d.badBlockWrites().empty());
    EXPECT_TRUE(d.verify().empty());
}

// Main and mirror go down from the table partition's End over its good blocks: the mirror
// never lands on a bad block or on the main table.
TEST(NfcBbtMirror, MainAndMirrorTakeTheTwoHighestGoodBlocks) {
    struct Case {
        int dut;
        std::vector<uint32_t> bad;
        uint32_t main, mirror;
    };
    const Case cases[] = {{0, {63}, 62, 61}, {1, {62}, 63, 61}, {2, {}, 63, 62}, {3, {61, 63}, 62, 60}};
    for (uint32_t id : {kImx35, kMecc}) {
        SCOPED_TRACE(id);
        SchemeDriver e(Small8());
        TwoPartitions(e, 2);
        for (const Case& c : cases) e.setBadBlocks(c.dut, c.bad);
        ASSERT_TRUE(e.run(id));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.dut);
            EXPECT_EQ(Physical(e.scheme(), 63, c.dut), c.main);
            EXPECT_EQ(Physical(e.scheme(), 62, c.dut), c.mirror);
            const Page main = e.bytes(c.dut, c.main, 0), mirror = e.bytes(c.dut, c.mirror, 0);
            EXPECT_TRUE(std::equal(main.begin() + 512, main.begin() + 516, kMainHeader));
            EXPECT_TRUE(std::equal(mirror.begin() + 512, mirror.begin() + 516, kMirrorHeader));
        }
        EXPECT_TRUE(Logged(e, "Mapped socket: 4  BB/PP-table blocks to: 62 "));
        EXPECT_TRUE(e.rewrites().empty());
        EXPECT_TRUE(e.badBlockWrites().empty());
        EXPECT_TRUE(e.verify().empty());
    }
}

// The table partition's data blocks below the mirror go on down over its good blocks, each
// with its image block.
TEST(NfcBbtMirror, DataBelowTheMirrorGoesAroundBadBlocks) {
    for (uint32_t id : {kImx35, kMecc}) {
        SCOPED_TRACE(id);
        SchemeDriver d(Small8());
        TwoPartitions(d, 4);
        d.setBadBlocks(0, {60});
        d.setBadBlocks(1, {62});
        ASSERT_TRUE(d.run(id));
        const uint32_t dut0[] = {59, 61, 62, 63}, dut1[] = {59, 60, 61, 63};  // logical 60..63
        for (uint32_t l = 60; l < 64; ++l) {
            EXPECT_EQ(Physical(d.scheme(), l, 0), dut0[l - 60]) << l;
            EXPECT_EQ(Physical(d.scheme(), l, 1), dut1[l - 60]) << l;
        }
        for (uint32_t p = 0; p < 4; ++p) {
            EXPECT_EQ(d.bytes(0, 59, p), d.imagePage(60, p)) << p;
            EXPECT_EQ(d.bytes(1, 60, p), d.imagePage(61, p)) << p;
        }
        EXPECT_TRUE(d.rewrites().empty());
        EXPECT_TRUE(d.badBlockWrites().empty());
        EXPECT_TRUE(d.verify().empty());
    }
}

TEST_F(NfcBbtMaps, ATablePartitionOfOneBlockFailsEverySocket) {
    SetPartitions(d.host, 0x1A, {{0, 55, 8}, {63, 63, 1}});
    d.setBadBlocks(1, {63});
    ASSERT_TRUE(d.construct(kImx));
    ASSERT_FALSE(d.powerUp());
    for (int s = 0; s < 4; ++s) {
        const uint32_t bad = s == 1 ? 1 : 0;
        EXPECT_TRUE(Logged(d, strprintf("Too many bad (%d) blocks in partition 1 on DUT%d", bad, 4 - s))) << s;
        EXPECT_TRUE(Failed(d, static_cast<uint8_t>(1u << s), bad, 0x4444)) << s;
    }
}

TEST_F(NfcBbtMaps, ABlockPastTheDeviceIsRefused) {
    TwoPartitions(d);
    ASSERT_TRUE(d.construct(kImx35));
    uint32_t phys[4];
    ExpectHostError([&] { d.scheme()->BlockNumTranslate(64, phys); }, 552, "Wrong Block # Passed In");
}

// "MPF IECC" skips every partition's bad blocks, the last one's too, and writes no table:
// page 0 of blocks N - 2 and N - 1 is the image's.
TEST_F(NfcBbtMaps, OnChipEccSchemeSkipsInEveryPartitionAndWritesNoTable) {
    TwoPartitions(d, 7);
    d.setBadBlocks(0, {3});
    d.setBadBlocks(1, {57});
    d.host.setOption("Internal ECC Starting Block #", 4);
    ASSERT_TRUE(d.run(kIecc));
    EXPECT_EQ(d.layout(0)[3], 4u);
    EXPECT_EQ(d.layout(1)[57], 58u);
    EXPECT_EQ(d.layout(1)[62], 63u);
    EXPECT_EQ(d.layout(0)[62], 62u);
    EXPECT_EQ(d.scheme()->GetNumBlocksPreProg(), 0);
    EXPECT_EQ(d.scheme()->BB_TableGetNumPages(), 0);
    for (uint32_t b : {0u, 3u, 4u, 63u}) EXPECT_EQ(d.scheme()->QueryExpOnChipECCState(static_cast<int>(b)), b < 4 ? 0 : 15);
    EXPECT_TRUE(d.verify().empty());
    EXPECT_TRUE(d.badBlockWrites().empty());
}

TEST_F(NfcBbtMaps, OnChipEccSchemeLeavesTheTopPagesToTheImage) {
    TwoPartitions(d, 8);
    ASSERT_TRUE(d.run(kIecc));
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(d.bytes(s, 63, 0), d.imagePage(63, 0)) << s;
        EXPECT_EQ(d.bytes(s, 62, 0), d.imagePage(62, 0)) << s;
    }
    EXPECT_EQ(d.scheme()->QueryExpOnChipECCState(0), 15) << "absent: on for every block";
}

// --- the table pages ---

// "Generic MPF NFC_IMX_ECC & BBT" on the image's page: the table in bytes 0..T-1, the header
// after it, the Hamming checks least significant byte first; the image everywhere else.
TEST_F(NfcBbtMaps, ImxTablePageIsBuiltOnTheImagesPage) {
    TwoPartitions(d);
    d.setBadBlocks(0, {5, 40});
    ASSERT_TRUE(d.run(kImx));
    EXPECT_EQ(d.layout(0)[5], 6u);
    Page want = d.imagePage(63, 0);
    std::fill(want.begin(), want.begin() + 512, 0xFF);
    want[1] = 0xF3;   // block 5
    want[10] = 0xFC;  // block 40
    std::copy(std::begin(kPlaceholder), std::end(kPlaceholder), want.begin() + 512);
    bbm::codes::store_ecc_512byte(want.data() + 518, bbm::codes::make_ecc_512byte(want.data()));
    const uint8_t bbt[2] = {0xAA, 0x01};  // the check of "Bbt"
    std::copy(std::begin(bbt), std::end(bbt), want.begin() + 521);
    EXPECT_EQ(d.bytes(0, 63, 0), want);
    // Another socket's page differs only in its table and check bytes.
    const Page other = d.bytes(1, 63, 0);
    for (uint32_t i = 0; i < other.size(); ++i)
        if (i != 1 && i != 10 && (i < 518 || i > 520)) {
            EXPECT_EQ(other[i], want[i]) << i;
        }
    for (uint32_t p = 1; p < 4; ++p) EXPECT_EQ(d.bytes(0, 63, p), d.imagePage(63, p)) << p;
    EXPECT_TRUE(Logged(d, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 63 "));
    EXPECT_TRUE(d.verify().empty());
}

// On a 16-bit device the page's byte pairs are exchanged, then the checks are computed.
TEST(NfcBbtPages, ImxSixteenBitPagesAreExchangedBeforeTheirChecks) {
    SchemeDriver d(testsupport::SmallDevice16());  // 64 blocks, 256 + 8 words: T = 64
    Placeholder(d, 63);
    SetPartitions(d.host, 0x1A, {{0, 55, 8}, {56, 63, 8}});
    d.setBadBlocks(3, {6});
    ASSERT_TRUE(d.run(kImx));
    Page want = d.imagePage(63, 0);
    std::fill(want.begin(), want.begin() + 64, 0xFF);
    want[1] = 0xCF;  // block 6
    std::copy(std::begin(kPlaceholder), std::end(kPlaceholder), want.begin() + 64);
    bbm::partition::SwapBytePairs(want.data(), static_cast<uint32_t>(want.size()));
    bbm::codes::store_ecc_512byte(want.data() + 70, bbm::codes::make_ecc_512byte(want.data()));
    bbm::codes::store_ecc_3byte(want.data() + 73, bbm::codes::make_ecc_3byte(want.data() + 64));
    EXPECT_EQ(d.bytes(3, 63, 0), want);
    EXPECT_TRUE(d.verify().empty());
}

TEST(NfcBbtPages, ImxNeedsThePlaceholderInTheImage) {
    SchemeDriver d(Small8());
    TwoPartitions(d);
    ASSERT_TRUE(d.construct(kImx));
    ASSERT_FALSE(d.powerUp());
    ExpectHostError([&] { d.program(); }, 552, "Bbt0 Signature not found in image.bin");
    EXPECT_TRUE(Logged(d, "BB-TABLE not found in image.bin - 0"));
}

// The main table of a socket without bad blocks, and the mirror beside it.
TEST(NfcBbtPages, Imx35PagesAreBuiltOnErasedPages) {
    SchemeDriver d(Small8());
    TwoPartitions(d, 2);
    ASSERT_TRUE(d.run(kImx35));
    Page main = Erased(d.bytesPerPage());
    std::copy(std::begin(kMainHeader), std::end(kMainHeader), main.begin() + 512);
    EXPECT_EQ(d.bytes(2, 63, 0), main);
    Page mirror = main;
    std::copy(std::begin(kMirrorHeader), std::end(kMirrorHeader), mirror.begin() + 512);
    EXPECT_EQ(d.bytes(2, 62, 0), mirror);
    EXPECT_EQ(d.bytes(2, 63, 1), d.imagePage(63, 1));
    EXPECT_EQ(d.bytes(2, 62, 3), d.imagePage(62, 3));
    EXPECT_TRUE(d.verify().empty());
}

// Blocks from 2048 on are described in the page's second sector, with its own check.
TEST(NfcBbtPages, BlocksPast2047GoToTheSecondSector) {
    for (uint32_t id : {kImx35, kMecc}) {
        SCOPED_TRACE(id);
        DriverDevice dev = SchemeGeometry(4096, 4096, 2, 40, 2048, 64, 8);
        dev.imageBlocks = 8;
        SchemeDriver d(dev);
        SetPartitions(d.host, 0x1A, {{0, 99, 8}, {4088, 4095, 2}});
        d.setBadBlocks(0, {2050});
        ASSERT_TRUE(d.run(id));
        const Page clean = d.bytes(1, 4095, 0), page = d.bytes(0, 4095, 0);
        EXPECT_EQ(page[528], 0xCF);
        uint8_t check[9];
        if (id == kImx35) {
            bbm::codes::calc_sector_ecc(page.data() + 528, check);
        } else {
            std::fill(std::begin(check), std::end(check), 0xFF);
            bbm::codes::ComputeECC_V1(page.data(), check, 528);
        }
        EXPECT_TRUE(std::equal(check, check + 9, page.begin() + 1047));
        for (uint32_t i = 0; i < page.size(); ++i)
            if (i != 528 && (i < 1047 || i > 1055)) {
                EXPECT_EQ(page[i], clean[i]) << i;
            }
    }
}

// The table page a scheme builds for DUT s's list, the socket taking part again (a listed
// block 0 fails it at power-up).
Page TablePage(SchemeDriver& d, uint32_t block, int s) {
    d.setActive(0x0F);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    ImagePageInfo window{};
    d.scheme()->PageDataGet(block, 0, mode, data, window);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return data[s] ? Page(data[s], data[s] + d.bytesPerPage()) : Page();
}

// "MPF MECC": the four-byte check, five erased bytes after it.
TEST(NfcBbtPages, MeccChecksEachSectorWithFourBytes) {
    SchemeDriver d(testsupport::TestDevice8Bit());
    SetPartitions(d.host, 0x1A, {{0, 99, 8}, {2040, 2047, 2}});
    d.setBadBlocks(0, {0});
    ASSERT_TRUE(d.run(kMecc));
    EXPECT_TRUE(Logged(d, "Block 0 is bad on Skt4"));
    Page want = Erased(d.bytesPerPage());
    const uint8_t header[] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF};
    std::copy(std::begin(header), std::end(header), want.begin() + 512);
    EXPECT_EQ(d.bytes(1, 2047, 0), want) << "a socket without bad blocks: erased checks";
    EXPECT_TRUE(d.verify().empty());
    want[0] = 0xFC;
    const uint8_t check[] = {0xFF, 0xFE, 0xFF, 0xFE};
    std::copy(std::begin(check), std::end(check), want.begin() + 519);
    EXPECT_EQ(TablePage(d, 2047, 0), want);
}

// 16-bit: the byte pairs are exchanged, then each sector's check is computed and stored.
TEST(NfcBbtPages, Imx35SixteenBitPagesAreExchangedBeforeTheirChecks) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetPartitions(d.host, 0x1A, {{0, 99, 8}, {2040, 2047, 2}});
    d.setBadBlocks(1, {9});
    ASSERT_TRUE(d.run(kImx35));
    Page want = Erased(d.bytesPerPage());
    want[2] = 0xF3;  // block 9
    std::copy(std::begin(kMainHeader), std::end(kMainHeader), want.begin() + 512);
    bbm::partition::SwapBytePairs(want.data(), static_cast<uint32_t>(want.size()));
    bbm::codes::calc_sector_ecc(want.data(), want.data() + 519);
    bbm::codes::calc_sector_ecc(want.data() + 528, want.data() + 1047);
    EXPECT_EQ(d.bytes(1, 2047, 0), want);
    EXPECT_TRUE(d.verify().empty());
}

TEST(NfcBbtPages, BbtEnabledLeavesTheImagesPages) {
    for (uint32_t id : {kImx35, kMecc}) {
        SCOPED_TRACE(id);
        SchemeDriver d(Small8());
        TwoPartitions(d, 8);
        d.host.setOption("BBT Enabled", 1);
        d.setBadBlocks(0, {5});
        d.setBadBlocks(2, {58});  // short in the table partition: failed, its map still built
        ASSERT_TRUE(d.run(id));
        for (uint32_t b = 56; b < 64; ++b) EXPECT_EQ(d.layout(1)[b], b) << b;
        EXPECT_EQ(d.layout(0)[5], 6u);
        for (uint32_t l : {57u, 58u, 63u}) EXPECT_EQ(Physical(d.scheme(), l, 2), l < 58 ? l : l + 1) << l;
        const bool line = Logged(d, "PageDataGet Blk:63 P:0 S:2112 BBT-enabled? 1");
        EXPECT_EQ(line, id == kImx35) << "0xEA tests the option before the line";
        EXPECT_FALSE(Logged(d, "Mapped socket: 4  BB/PP-table blocks to: 63 "));
        EXPECT_TRUE(d.verify().empty());
    }
}

// With "Debug Messages in Eventlog" absent the level is 1.
TEST(NfcBbtPages, TheDebugLevelDecidesTheLines) {
    SchemeDriver d(Small8());
    TwoPartitions(d, 2);
    d.setBadBlocks(0, {9});
    ASSERT_TRUE(d.run(kImx35));
    const auto& log = d.host.eventLog();
    const auto built = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("BBMgr_GMPF_NFC_BBT_ECC was built on ", 0) == 0;
    });
    ASSERT_NE(built, log.end());
    EXPECT_EQ(built->find("    Bbt-P?:0 dbg:1"), built->size() - 18) << *built;
    EXPECT_TRUE(Logged(d, "Skt P StartB EndB Size BB"));
    EXPECT_TRUE(Logged(d, "  4 0    0   55    8    1"));
    EXPECT_TRUE(Logged(d, "  1 1   56   63    2    0"));
    EXPECT_TRUE(Logged(d, "SKT:4, Blocks mapped 9 --> 10"));
    EXPECT_TRUE(Logged(d, "PreProgram (BB-table) Block # 63 "));
    EXPECT_TRUE(Logged(d, "ecc-SanityChk C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_TRUE(Logged(d, "ecc-tbl1Check FF FF FF FF FF FF FF FF FF"));
    EXPECT_TRUE(Logged(d, "Added BB-TABLE in image.bin 63 0 42 62"));
    for (const auto& l : log) {
        EXPECT_EQ(l.rfind("ecc-tbl0Check", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("Dut: ", 0), std::string::npos) << l;
    }
    d.host.clearEventLog();
    d.host.setOption("bad block detection", 2);
    ASSERT_FALSE(d.powerUp());
    const std::vector<std::string> search = {"GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0 Blk#:3c Psize:800"};
    std::vector<std::string> seen;
    for (const auto& l : d.host.eventLog())
        if (l.find("Searching") != std::string::npos || l.find("Hello") != std::string::npos) seen.push_back(l);
    EXPECT_EQ(seen, search);
    EXPECT_TRUE(Logged(d, "BB-Signature found in device: 4  block: 63  index: 3"));
}

// No destructor text of their own: the partition root's lines, every buffer given back.
TEST(NfcBbtPages, DestructorsWriteOnlyTheirBasesLines) {
    for (uint32_t id : kAllIds) {
        SCOPED_TRACE(id);
        SchemeDriver d(Small8());
        Placeholder(d, 63);
        TwoPartitions(d);
        ASSERT_TRUE(d.run(id));
        d.powerDown();
        sim::kernel::clearDebugOutput();
        d.destroy();
        EXPECT_EQ(sim::kernel::debugLines(),
                  (std::vector<std::string>{"BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

// --- read-back at the next power-up ---

class NfcBbtReadBack : public ::testing::TestWithParam<uint32_t> {
protected:
    // A job that wrote every socket's tables (0xAD writes its table only with the table
    // partition whole, so its bad blocks lie below it; 0xDC's main table moves to 62), then
    // a new factory mark on DUT 0.
    void Program(SchemeDriver& d) {
        const bool imx = GetParam() == kImx;
        Placeholder(d, 63);
        TwoPartitions(d, imx ? 8 : 2);
        d.setBadBlocks(0, imx ? std::vector<uint32_t>{5, 40} : std::vector<uint32_t>{5, 63});
        d.setBadBlocks(2, {20});
        ASSERT_TRUE(d.run(GetParam()));
        ASSERT_TRUE(d.host.failures().empty());
        listed0_ = imx ? 40 : 63;
        d.setBadBlocks(0, {5, 7, listed0_});
        d.host.setOption("bad block detection", 2);
        d.host.clearEventLog();
    }
    uint32_t listed0_ = 0;
};

TEST_P(NfcBbtReadBack, ListsTheTablesBlocksNotANewMark) {
    SchemeDriver d(Small8());
    Program(d);
    ASSERT_FALSE(d.powerUp());
    const auto& table = d.badBlockTable();
    for (uint32_t b = 0; b < 64; ++b) {
        const uint8_t want = b == 5 || b == listed0_ ? 0x1 : b == 20 ? 0x4 : 0;
        EXPECT_EQ(table[b], want) << "block " << b;
    }
    EXPECT_TRUE(d.host.failures().empty());
    EXPECT_FALSE(Logged(d, "Use BBMARK_DEFAULT BB mark style As error met\n"));
}

// A socket whose table is gone (its mirror left) beside sockets with one is failed.
TEST_P(NfcBbtReadBack, AMirrorOnlySocketAmongTablesIsFailed) {
    SchemeDriver d(Small8());
    Program(d);
    d.flipBits(1, 63, 0, 512, 0xFF);  // "Bbt0" gone; the mirror of 0xDC stays
    ASSERT_FALSE(d.powerUp());
    EXPECT_TRUE(Logged(d, "Fresh and Reprogram devices are mixed 3"));
    EXPECT_TRUE(Failed(d, 0x2, 0x4242, 1));
    EXPECT_EQ(d.host.failures().size(), 1u);
}

// The host answering 0 to that report wants the power-up ended.
TEST_P(NfcBbtReadBack, AnEndAnswerToTheMixedReportEndsThePowerUp) {
    SchemeDriver d(Small8());
    Program(d);
    d.flipBits(1, 63, 0, 512, 0xFF);
    d.host.setFailAnswer([](const sim::SocketFailure& f) { return f.addr == 0x4242 ? 0 : 1; });
    EXPECT_TRUE(d.powerUp());
    EXPECT_TRUE(Failed(d, 0x2, 0x4242, 1));
}

TEST_P(NfcBbtReadBack, FreshDevicesFallBackToTheFactoryMarks) {
    SchemeDriver d(Small8());
    Placeholder(d, 63);
    TwoPartitions(d, 8);
    d.setBadBlocks(3, {11});
    d.host.setOption("bad block detection", 2);
    ASSERT_TRUE(d.run(GetParam()));
    EXPECT_TRUE(Logged(d, "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(d.badBlockTable()[11], 0x8);
}

INSTANTIATE_TEST_SUITE_P(Nfc, NfcBbtReadBack, ::testing::Values(kImx, kImx35, kMecc),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                             return i.param == kImx ? std::string("Imx") : i.param == kImx35 ? "Imx35" : "Mecc";
                         });

// A 16-bit device's exchanged pages read back as they were built.
TEST(NfcBbtReadBackWide, SixteenBitTablesReadBack) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetPartitions(d.host, 0x1A, {{0, 99, 8}, {2040, 2047, 2}});
    d.setBadBlocks(1, {9, 2047});
    ASSERT_TRUE(d.run(kImx35));
    d.setBadBlocks(1, {9, 30, 2047});
    d.host.setOption("bad block detection", 2);
    ASSERT_FALSE(d.powerUp());
    EXPECT_EQ(d.badBlockTable()[9], 0x2);
    EXPECT_EQ(d.badBlockTable()[2047], 0x2);
    EXPECT_EQ(d.badBlockTable()[30], 0);
}

// A table listing the very block it was read from: 0xAD's debug level decides whether
// the table block is erased and programmed in the next job; the block is not listed.
TEST(NfcBbtReadBackOwnBlock, ImxDebugLevelTakesTheTableBlockOutOrPutsItBack) {
    struct Case {
        uint32_t level;
        const char* line;
        int value;  // -1: no declaration
    };
    const Case cases[] = {
        {0, nullptr, -1},
        {1, "BBmark found: s:4 b:63 i:3, Disabling Erase & Program for BBTABLE block.", 0},
        {2, "BBmark found: s:4 b:63 i:3, Enabling Erase & Program for BBTABLE block.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SchemeDriver d(Small8());
        Placeholder(d, 63);
        TwoPartitions(d, 8);
        ASSERT_TRUE(d.run(kImx));
        d.flipBits(0, 63, 0, 15, 0xC0);  // block 63's field of DUT 0's table: 00
        d.host.setOption("bad block detection", 2);
        d.host.setOption("Debug Messages in Eventlog", c.level);
        d.host.clearCalls();
        d.host.clearEventLog();
        ASSERT_FALSE(d.powerUp());
        EXPECT_EQ(d.badBlockTable()[63], 0);
        std::vector<std::string> declared;
        for (const auto& call : d.host.calls())
            if (call.rfind("BlockAttrSet(", 0) == 0 || call == kCommit) declared.push_back(call);
        if (c.value < 0) {
            EXPECT_TRUE(declared.empty());
            continue;
        }
        EXPECT_TRUE(Logged(d, c.line));
        const std::string v = std::to_string(c.value);
        EXPECT_EQ(declared, (std::vector<std::string>{"BlockAttrSet(0,63," + v + ")", "BlockAttrSet(1,63," + v + ")",
                                                      kCommit}));
    }
}

// "MPF IECC" serves no table: "bad block detection" 1 fails every socket, 2 reads the marks.
TEST(NfcBbtReadBackIecc, OffersNoTable) {
    {
        SchemeDriver d(Small8());
        TwoPartitions(d);
        d.host.setOption("bad block detection", 1);
        ASSERT_TRUE(d.construct(kIecc));
        ExpectHostError([&] { d.powerUp(); }, 553);
        EXPECT_TRUE(Logged(d, "BB mark style As error met\n"));
    }
    SchemeDriver d(Small8());
    TwoPartitions(d);
    d.setBadBlocks(2, {4});
    d.host.setOption("bad block detection", 2);
    ASSERT_TRUE(d.run(kIecc));
    EXPECT_TRUE(Logged(d, "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(d.badBlockTable()[4], 0x4);
}

}  // namespace
