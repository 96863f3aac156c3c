// "Mixed style Multiple Partition" 0x9C: the four styles, NO PADDING, the attribute, the
// table pages with their checks, their read-back at power-up, the block swap and the
// bad-block limit per partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::Blocks;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using Page = SchemeDriver::Page;

namespace {

constexpr uint32_t kId = 0x9C;
// Attributes of a style with the default bad-block limit (an upper half of 0xFFFF gives none).
constexpr uint32_t kStyle0 = 0xFFFF0000u, kStyle1 = 0xFFFF0001u, kStyle2 = 0xFFFF0002u, kStyle3 = 0xFFFF0003u;

struct MixedPart {
    uint32_t start, end, length;
    std::optional<uint32_t> attribute;
};

void SetMixed(sim::SimHost& host, const std::vector<MixedPart>& parts) {
    std::vector<Part> plain;
    for (const MixedPart& p : parts) plain.push_back({p.start, p.end, p.length});
    SetPartitions(host, kId, plain);
    for (uint32_t n = 0; n < parts.size(); ++n)
        if (parts[n].attribute) host.setOption(OptionName(kId, n + 1, "Attribute"), *parts[n].attribute);
}

Blocks Listed(const SchemeDriver& d, int dut) {
    Blocks out;
    for (uint32_t i = 0; i < d.scheme()->NumBBListed(dut); ++i) out.push_back(d.scheme()->BBList(dut)[i].m_BlockNum);
    return out;
}

bool Logged(const SchemeDriver& d, const std::string& line) {
    const auto& log = d.host.eventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
}

void SwapPairs(Page& p) {
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
}

// The check bytes of a table sector with no bad block, and of sector 0 of a table listing
// blocks 1, 6 and 2046.
const std::vector<uint8_t> kErasedSectorCheck = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};
const std::vector<uint8_t> kSector0Check = {0x59, 0xF9, 0x65, 0x70, 0x56, 0x12, 0x48, 0xB9, 0x41, 0x87};
const std::vector<uint8_t> kMirror = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
const std::vector<uint8_t> kMain = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"

// Page 0 of a table block on a 2048 + 64-byte page of a 2048-block device, over the image's
// page: four sectors of 0xFF table bytes (bytes 0, 1 and 511 F3, CF, CF for a socket listing
// 1, 6 and 2046) and their check bytes, the pattern, the version; each byte pair exchanged
// on a 16-bit device.
Page TablePage(Page image, bool listsThree, const std::vector<uint8_t>& pattern, bool wide) {
    if (wide) SwapPairs(image);
    for (std::size_t c = 0; c < 4; ++c) {
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(528 * c),
                  image.begin() + static_cast<std::ptrdiff_t>(528 * c + 512), 0xFF);
        const auto& check = c == 0 && listsThree ? kSector0Check : kErasedSectorCheck;
        std::copy(check.begin(), check.end(), image.begin() + static_cast<std::ptrdiff_t>(528 * c + 518));
    }
    if (listsThree) {
        image[0] = 0xF3;
        image[1] = 0xCF;
        image[511] = 0xCF;
    }
    std::copy(pattern.begin(), pattern.end(), image.begin() + 514);
    image[1040] = 0x01;
    if (wide) SwapPairs(image);
    return image;
}

// Blocks 0..7 and 2040..2047 both style 3; DUT 1 lists 1, 6 and 2046.
void TwoTablePartitions(SchemeDriver& d) {
    SetMixed(d.host, {{0, 7, 8, kStyle3}, {2040, 2047, 8, kStyle3}});
    d.setBadBlocks(1, {1, 6, 2046});
}

struct Device {
    const char* name;
    testsupport::DriverDevice (*make)();
    bool wide;
};
class TablePages : public ::testing::TestWithParam<Device> {};

// Page 0 of every data block carries its socket's table: "Bbt0" only in device block 2047;
// the socket's bad blocks in style 3 hold nothing of the image and no table either.
TEST_P(TablePages, CarryEachSocketsTableInPageZeroOfEveryDataBlock) {
    SchemeDriver d(GetParam().make());
    TwoTablePartitions(d);
    ASSERT_TRUE(d.run(kId));
    const bool wide = GetParam().wide;
    const Page erased(d.bytesPerPage(), 0xFF);
    for (uint32_t b : {0u, 2u, 3u, 4u, 5u, 7u}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(d.bytes(1, b, 0), TablePage(d.imagePage(b, 0), true, kMirror, wide));
        EXPECT_EQ(d.bytes(0, b, 0), TablePage(d.imagePage(b, 0), false, kMirror, wide));
        EXPECT_EQ(d.bytes(1, b, 1), d.imagePage(b, 1));
    }
    for (uint32_t b = 2040; b < 2047; ++b)
        if (b != 2046) {
            EXPECT_EQ(d.bytes(1, b, 0), TablePage(erased, true, kMirror, wide)) << b;
        }
    EXPECT_EQ(d.bytes(1, 2047, 0), TablePage(erased, true, kMain, wide));
    EXPECT_EQ(d.bytes(3, 2047, 0), TablePage(erased, false, kMain, wide));
    for (uint32_t b : {1u, 6u, 2046u})
        for (uint32_t p = 0; p < 64; ++p) EXPECT_EQ(d.page(1, b, p), nullptr) << b << " page " << p;
    EXPECT_EQ(d.bytes(0, 6, 5), d.imagePage(6, 5));
    EXPECT_TRUE(d.badBlockWrites().empty());
    EXPECT_TRUE(d.rewrites().empty());
    EXPECT_TRUE(d.verify().empty());
}

INSTANTIATE_TEST_SUITE_P(BothBusWidths, TablePages,
                         ::testing::Values(Device{"TestDevice8Bit", &testsupport::TestDevice8Bit, false},
                                           Device{"ConfiguredDevice16Bit", &testsupport::ConfiguredDevice, true}),
                         [](const ::testing::TestParamInfo<Device>& i) { return std::string(i.param.name); });

// With "bad block detection" = 2 the next power-up lists what the tables hold: a mark that
// came up since is not listed; a socket without bad blocks lists none. On 16 bits the byte
// pairs are exchanged back before the checks.
TEST_P(TablePages, AreReadBackRatherThanTheMarks) {
    SchemeDriver d(GetParam().make());
    TwoTablePartitions(d);
    ASSERT_TRUE(d.run(kId));
    d.host.setOption("bad block detection", 2);
    d.setBadBlocks(1, {1, 6, 100, 2046});
    d.setBadBlocks(2, {300});
    ASSERT_FALSE(d.powerUp());
    EXPECT_EQ(Listed(d, 1), (Blocks{1, 6, 2046}));
    EXPECT_TRUE(Listed(d, 2).empty());
    EXPECT_FALSE(Logged(d, "Use BBMARK_DEFAULT BB mark style As error met\n"));
}

// A table page whose check bytes do not match is passed over for that socket; the socket's
// other table pages still answer.
TEST(MixedStyle, PassesOverAFailedTablePage) {
    SchemeDriver d(testsupport::TestDevice8Bit());
    TwoTablePartitions(d);
    ASSERT_TRUE(d.run(kId));
    d.host.setOption("bad block detection", 2);
    d.flipBits(1, 0, 0, 3, 0x04);  // block 13 marked bad in block 0's copy only
    sim::kernel::clearDebugOutput();
    ASSERT_FALSE(d.powerUp());
    EXPECT_EQ(Listed(d, 1), (Blocks{1, 6, 2046}));
    EXPECT_NE(sim::kernel::debugOutput().find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n"),
              std::string::npos);
}

// Devices without tables: the factory marks are read instead.
TEST(MixedStyle, DevicesWithoutTablesFallBackToTheMarks) {
    SchemeDriver fresh(testsupport::TestDevice8Bit());
    TwoTablePartitions(fresh);
    fresh.host.setOption("bad block detection", 2);
    ASSERT_NE(fresh.construct(kId), nullptr);
    ASSERT_FALSE(fresh.powerUp());
    EXPECT_TRUE(Logged(fresh, "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(Listed(fresh, 1), (Blocks{1, 6, 2046}));
}

// On a device of more than 2048 blocks the second sector of a table page describes blocks
// 2048 and up; it carries no pattern of its own, and its bad blocks are read back all the same.
TEST(MixedStyle, ReadsBackTheBadBlocksPastTheFirstSector) {
    testsupport::DriverDevice dev = SchemeGeometry(4096, 4096, 4, 40, 2048, 64, 8);
    dev.imageBlocks = 8;
    SchemeDriver d(dev);
    SetMixed(d.host, {{0, 7, 8, kStyle3}});
    d.setBadBlocks(0, {3000});
    ASSERT_TRUE(d.run(kId));
    EXPECT_EQ(d.bytes(0, 0, 0)[528 + (3000 - 2048) / 4], 0xFC);
    d.host.setOption("bad block detection", 2);
    d.setBadBlocks(0, {});  // the mark no longer reads
    ASSERT_FALSE(d.powerUp());
    EXPECT_EQ(Listed(d, 0), (Blocks{3000}));
}

// While the host programs (operation 3 or 10) logical block 0 and the highest table block
// change places; under other operations each is itself.
TEST(MixedStyle, SwapsBlockZeroAndTheTableBlockOnlyWhileProgramming) {
    struct Case {
        uint32_t operation;
        bool swapped;
    } cases[] = {{3, true}, {10, true}, {2, false}, {4, false}, {5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        SchemeDriver d(testsupport::TestDevice8Bit());
        TwoTablePartitions(d);
        ASSERT_NE(d.construct(kId), nullptr);
        ASSERT_FALSE(d.powerUp());
        d.host.setOperation(c.operation);
        EXPECT_EQ(Physical(d.scheme(), 0, 0), c.swapped ? 2047u : 0u);
        EXPECT_EQ(Physical(d.scheme(), 2047, 0), c.swapped ? 0u : 2047u);
        const uint8_t* data = SchemePageOf(d, 0, 1, 0);
        ASSERT_NE(data, nullptr);
        const Page got(data, data + d.bytesPerPage());
        EXPECT_EQ(got, c.swapped ? Page(d.bytesPerPage(), 0xFF) : d.imagePage(0, 1));
    }
}

// Block 0 in no partition: the swap would send the table block's data nowhere (and its page
// lookup to error 40), so the table block is programmed in its own place.
TEST(MixedStyle, WithBlockZeroInNoPartitionTheTableBlockStaysInPlace) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetMixed(d.host, {{4, 9, 4, kStyle3}});
    ASSERT_TRUE(d.run(kId));
    for (uint32_t b = 4; b < 8; ++b)
        for (int s = 0; s < 4; ++s) EXPECT_EQ(d.bytes(s, b, 1), d.imagePage(b, 1)) << "DUT " << s << " block " << b;
    EXPECT_EQ(Physical(d.scheme(), 7, 0), 7u);
    EXPECT_TRUE(d.verify().empty());
}

// Style 2, blocks 100..199 with 90 data blocks: the image's blocks 110..199, each on its own
// block, each one lower on the socket whose block 199 is bad; blocks in no partition are not
// programmed and read erased.
TEST(MixedStyle, ReverseSkipHoldsThePartitionsLastBlocks) {
    SchemeDriver d(Device1024());
    SetMixed(d.host, {{100, 199, 90, kStyle2}});
    d.setBadBlocks(2, {199});
    ASSERT_TRUE(d.run(kId));
    for (uint32_t b = 110; b < 200; ++b) {
        EXPECT_EQ(d.bytes(0, b, 1), d.imagePage(b, 1)) << b;
        EXPECT_EQ(d.bytes(2, b - 1, 1), d.imagePage(b, 1)) << b;
    }
    for (uint32_t b = 0; b < 110; ++b) EXPECT_EQ(d.page(0, b, 1), nullptr) << b;
    EXPECT_EQ(d.page(2, 199, 0), nullptr);
    // DUT 2's table marks block 199 (byte 49, bits 6-7), bytes exchanged on this 16-bit device.
    EXPECT_EQ(d.bytes(2, 198, 0)[48], 0x3F);
    EXPECT_TRUE(d.verify().empty());
    const std::vector<uint8_t> back = d.read(0);
    const std::size_t blockBytes = d.blockBytes();
    EXPECT_TRUE(std::all_of(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(110 * blockBytes),
                            [](uint8_t v) { return v == 0xFF; }));
    const std::size_t at = 150 * blockBytes + d.bytesPerPage();
    EXPECT_EQ(Page(back.begin() + static_cast<std::ptrdiff_t>(at),
                   back.begin() + static_cast<std::ptrdiff_t>(at + d.bytesPerPage())),
              d.imagePage(150, 1));
}

// NO PADDING on partition 1 (blocks 0..9, 8 data blocks): the image holds none of its two
// spare blocks, so image blocks 8..15 are partition 2's and go to blocks 10..17.
TEST(MixedStyle, NoPaddingPutsTheNextPartitionsImageOnItsBlocks) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetMixed(d.host, {{0, 9, 8, 0x00050081u}, {10, 19, 8, kStyle1}});
    ASSERT_TRUE(d.run(kId));
    EXPECT_EQ(d.layout(0), (Blocks{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_TRUE(Logged(d, "Partition#0: start = 0x0, end = 0x9, length = 0x8, (datafile start = #0) NO PADDING "
                          "style = 0x1, maxBB = #5 [IN BLOCK]\n"));
    EXPECT_TRUE(Logged(d, "Partition#1: start = 0xA, end = 0x13, length = 0x8, (datafile start = #8) "
                          "style = 0x1, maxBB = #2 [IN BLOCK]\n"));
    EXPECT_TRUE(d.verify().empty());
}

// What the attribute, the style and the maxBB options give partition 1 (blocks 0..9, 8 data
// blocks), as its line in the event log shows.
TEST(MixedStyle, TheAttributeGivesStyleNoPaddingAndMaxBB) {
    struct Case {
        const char* what;
        std::optional<uint32_t> attribute, style, maxBB;
        const char* shown;
    } cases[] = {
        {"style 1, NO PADDING, 5", 0x00050081u, {}, {}, "NO PADDING style = 0x1, maxBB = #5"},
        {"no style, no maxBB", 0xFFFF00FFu, {}, {}, "style = 0x1, maxBB = #2"},
        {"no attribute", {}, {}, {}, "style = 0x1, maxBB = #2"},
        {"style 0", kStyle0, {}, {}, "style = 0x0, maxBB = #9"},
        {"style 3", kStyle3, {}, {}, "style = 0x3, maxBB = #8"},
        {"style 2", kStyle2, {}, {}, "style = 0x2, maxBB = #2"},
        {"a limit of 0", 0x3u, {}, {}, "style = 0x3, maxBB = #0"},
        {"a style option other than -1", kStyle3, 1u, 7u, "style = 0x3, maxBB = #8"},
        {"style option -1", 0x00040001u, kUnused, {}, "style = 0xFFFFFFFF, maxBB = #4"},
        {"maxBB option -1", 0x00040001u, {}, kUnused, "style = 0x1, maxBB = #-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(testsupport::SmallDevice16());
        SetMixed(d.host, {{0, 9, 8, c.attribute}});
        if (c.style) d.host.setOption("QMP Partition 1 Style", *c.style);
        if (c.maxBB) d.host.setOption("QMP Partition 1 maxBB", *c.maxBB);
        ASSERT_NE(d.construct(kId), nullptr);
        EXPECT_TRUE(Logged(d, std::string("Partition#0: start = 0x0, end = 0x9, length = 0x8, (datafile start = #0) ") +
                                  c.shown + " [IN BLOCK]\n"));
    }
}

// A block in no partition has no block on any socket, so a full read gives erased data; its
// page lookup raises 40 rather than reading past the partitions.
TEST(MixedStyle, ABlockInNoPartitionHasNoBlockAndNoPage) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetMixed(d.host, {{0, 9, 8, kStyle1}, {20, 29, 8, kStyle2}});
    ASSERT_NE(d.construct(kId), nullptr);
    ASSERT_FALSE(d.powerUp());
    for (uint32_t b : {8u, 15u, 21u, 40u})
        for (int s = 0; s < 4; ++s) EXPECT_EQ(Physical(d.scheme(), b, s), kUnused) << b << " DUT " << s;
    ExpectHostError([&] { SchemePageOf(d, 15, 0, 0); }, 40);
}

// A reverse skip that passes below block 0 raises 40 on a socket taking part; a socket left
// out at power-up (over the partition's default limit) has no block there.
TEST(MixedStyle, AReverseSkipBelowBlockZeroRaisesOnlyOnASocketTakingPart) {
    for (bool leftOut : {true, false}) {
        SCOPED_TRACE(leftOut);
        SchemeDriver d(testsupport::SmallDevice16());
        SetMixed(d.host, {{0, 9, 8, leftOut ? kStyle2 : 0x00050002u}});
        d.setBadBlocks(0, {7, 8, 9});
        ASSERT_NE(d.construct(kId), nullptr);
        ASSERT_FALSE(d.powerUp());
        EXPECT_EQ(d.host.failures().size(), leftOut ? 1u : 0u);
        EXPECT_EQ(Physical(d.scheme(), 9, 1), 9u);
        if (leftOut) EXPECT_EQ(Physical(d.scheme(), 2, 0), kUnused);
        else ExpectHostError([&] { Physical(d.scheme(), 2, 0); }, 40);
    }
}

TEST(MixedStyle, AnUnsupportedStyleRaises40AtTranslation) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetMixed(d.host, {{0, 9, 8, 0xFFFF0005u}});
    ASSERT_NE(d.construct(kId), nullptr);
    ASSERT_FALSE(d.powerUp());
    ExpectHostError([&] { Physical(d.scheme(), 0, 0); }, 40);
}

// A socket over a partition's bad-block limit is failed once for each such partition, with
// operation 7; the others go on. A host answer of 0 ends the power-up at the first.
TEST(MixedStyle, FailsASocketOverAPartitionsLimitOncePerPartition) {
    for (bool end : {false, true}) {
        SCOPED_TRACE(end);
        SchemeDriver d(testsupport::SmallDevice16());
        SetMixed(d.host, {{0, 9, 8, 0x00010001u}, {10, 19, 8, 0x00010001u}});
        d.setBadBlocks(3, {2, 3, 11, 12});
        d.setBadBlocks(2, {4});
        if (end) d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
        ASSERT_NE(d.construct(kId), nullptr);
        EXPECT_EQ(d.powerUp(), end);
        const std::vector<uint32_t> partitions = end ? std::vector<uint32_t>{0} : std::vector<uint32_t>{0, 1};
        ASSERT_EQ(d.host.failures().size(), partitions.size());
        for (uint32_t k : partitions) {
            EXPECT_TRUE(Logged(d, "There are too many bad blocks(2) in partition#" + std::to_string(k) +
                                      " on DUT3, only #1 BB allowed\n"));
            const sim::SocketFailure& f = d.host.failures()[k];
            EXPECT_EQ(f.op, 7u);
            EXPECT_EQ(f.dutMask, 0x8);
            EXPECT_EQ(f.addr, 0u);
            EXPECT_EQ(f.expected, 1u);
        }
    }
}

// A limit above the partition's spare blocks: a socket whose skipped data would reach
// another partition's blocks is failed at power-up (6, mask, 0, 1) and programs nothing
// there; data that only reach blocks of no partition are kept; a host answer of 0 ends the
// power-up. The failed socket is left out and holds nothing.
TEST(MixedStyle, FailsASocketWhoseSkippedDataWouldReachAnotherPartition) {
    struct Case {
        const char* what;
        std::vector<MixedPart> parts;
        Blocks bad;
        bool fails;
        const char* line;
    } cases[] = {
        {"forward onto the next", {{0, 9, 8, 0x00050001u}, {10, 19, 8, kStyle1}}, {2, 3, 4}, true,
         "Not enough blocks in partition 0 on DUT3 \n"},
        {"backward onto the one below", {{0, 9, 8, kStyle1}, {10, 19, 8, 0x00050002u}}, {17, 18, 19}, true,
         "Not enough blocks in partition 1 on DUT3 \n"},
        {"forward into a gap", {{0, 9, 8, 0x00050001u}, {12, 19, 6, kStyle1}}, {2, 3, 4}, false, nullptr},
        {"within the spare blocks", {{0, 9, 8, 0x00050001u}, {10, 19, 8, kStyle1}}, {2, 3}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(testsupport::SmallDevice16());
        SetMixed(d.host, c.parts);
        d.setBadBlocks(1, c.bad);
        ASSERT_TRUE(d.run(kId));
        EXPECT_TRUE(d.rewrites().empty());
        EXPECT_TRUE(d.verify().empty());
        if (!c.fails) {
            EXPECT_TRUE(d.host.failures().empty());
            continue;
        }
        EXPECT_TRUE(Logged(d, c.line));
        ASSERT_EQ(d.host.failures().size(), 1u);
        const sim::SocketFailure& f = d.host.failures()[0];
        EXPECT_EQ(f.op, 6u);
        EXPECT_EQ(f.dutMask, 0x2);
        EXPECT_EQ(f.addr, 0u);
        EXPECT_EQ(f.expected, 1u);
        EXPECT_EQ(d.page(1, 0, 0), nullptr);
        EXPECT_EQ(d.bytes(0, 12, 1), d.imagePage(12, 1));
    }
    SchemeDriver end(testsupport::SmallDevice16());
    SetMixed(end.host, {{0, 9, 8, 0x00050001u}, {10, 19, 8, kStyle1}});
    end.setBadBlocks(1, {2, 3, 4});
    end.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    ASSERT_NE(end.construct(kId), nullptr);
    EXPECT_TRUE(end.powerUp());
}

// Style 0: the socket on which a block is bad gets nothing of it, the others get it all.
TEST(MixedStyle, StyleZeroLeavesABadBlockOutOnItsSocket) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetMixed(d.host, {{0, 15, 16, kStyle0}});
    d.setBadBlocks(1, {5});
    ASSERT_TRUE(d.run(kId));
    for (uint32_t p = 0; p < 8; ++p) {
        EXPECT_EQ(d.page(1, 5, p), nullptr);
        EXPECT_EQ(d.bytes(0, 5, p), d.imagePage(5, p));
    }
    EXPECT_EQ(Physical(d.scheme(), 6, 1), 6u);
    EXPECT_TRUE(d.verify().empty());
}

TEST(MixedStyle, NarrowsTheBlankCheckForStylesZeroAndThree) {
    for (uint32_t style : {0u, 1u, 2u, 3u}) {
        SchemeDriver e(testsupport::SmallDevice16());
        SetMixed(e.host, {{0, 15, 15, 0xFFFF0000u | style}});
        ASSERT_NE(e.construct(kId), nullptr);
        EXPECT_EQ(e.scheme()->BBMDisturbBlankCheck(), style == 0 || style == 3 ? 1 : 0) << style;
    }
}

// Partitions the scheme cannot serve are refused before any block is declared.
TEST(MixedStyle, RefusesPartitionsItCannotServe) {
    struct Case {
        const char* what;
        testsupport::DriverDevice (*device)();
        std::vector<MixedPart> parts;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"End at the device's block count", &testsupport::SmallDevice16, {{0, 64, 8, kStyle1}}, 553,
         "Partition End Address exceeds device size."},
        {"End past it", &testsupport::SmallDevice16, {{0, 65, 8, kStyle1}}, 553,
         "Partition End Address exceeds device size."},
        {"more data than blocks", &testsupport::SmallDevice16, {{0, 9, 11, kStyle1}}, 553,
         "Unexpected setting for QMP Partition 1 Length"},
        {"overlapping partitions", &testsupport::SmallDevice16, {{0, 9, 8, kStyle1}, {9, 19, 8, kStyle1}}, 553,
         "Unexpected setting for QMP Partition 2 Start"},
        {"NO PADDING on a reverse skip below another partition", &testsupport::SmallDevice16,
         {{0, 9, 8, 0xFFFF0082u}, {10, 19, 8, kStyle1}}, 553, "Unexpected setting for QMP Partition 1 Attribute"},
        {"a table on pages of less than one sector",
         [] { return SchemeGeometry(64, 16, 8, 4, 256, 8, 8); }, {{0, 9, 8, kStyle3}}, 552,
         "Mixed style Multiple Partition: table pages need at least 528 bytes a page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device());
        SetMixed(d.host, c.parts);
        d.host.clearCalls();
        ExpectHostError([&] { d.construct(kId); }, c.code, std::string(c.text));
        EXPECT_TRUE(Declarations(d.host).empty());
    }
    SchemeDriver last(testsupport::SmallDevice16());
    SetMixed(last.host, {{56, 63, 8, kStyle3}});
    EXPECT_NE(last.construct(kId), nullptr);
}

// Only the partitions' data blocks and every table block are programmed; the others are
// declared not to be programmed, each with a commit.
TEST(MixedStyle, DeclaresTheBlocksOfNoPartitionAndFlagsEveryTableBlock) {
    testsupport::DriverDevice dev = SchemeGeometry(32, 32, 4, 4, 256, 8, 16);
    dev.imageBlocks = 4;
    SchemeDriver d(dev);
    SetMixed(d.host, {{2, 5, 2, kStyle1}, {20, 23, 3, kStyle3}});
    d.host.clearCalls();
    ASSERT_NE(d.construct(kId), nullptr);
    std::vector<std::string> want;
    for (uint32_t b = 0; b < 32; ++b) {
        if (b == 2 || b == 3) continue;
        want.push_back(Declared(b, b >= 20 && b < 23 ? 1 : 0));
        want.push_back(kCommit);
    }
    EXPECT_EQ(Declarations(d.host), want);
    ASSERT_FALSE(d.powerUp());
    d.program();
    EXPECT_EQ(d.bytes(0, 22, 1), Page(d.bytesPerPage(), 0xFF));  // past the image: erased data
    EXPECT_NE(d.page(0, 22, 0), nullptr);
    EXPECT_EQ(d.page(0, 10, 0), nullptr);
}

TEST(MixedStyle, WritesItsConstructionAndDestructorLines) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetMixed(d.host, {{0, 9, 8, kStyle3}});
    sim::kernel::clearDebugOutput();
    ASSERT_NE(d.construct(kId), nullptr);
    EXPECT_EQ(sim::kernel::debugLines().front(), "BBMgr_MixedStyleMPF: construct");
    ASSERT_TRUE(d.run(kId));
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{"BBMgr_MixedStyleMPF: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

// A buffer the host cannot give raises 553 at once, naming it; what was taken is given back
// (the driver checks the host's balance).
TEST(MixedStyle, ABufferTheHostCannotGiveRaisesAtOnce) {
    const char* texts[] = {"Allocation of table page Failed.", "Allocation of table page Failed.",
                           "Allocation of table page Failed.", "Allocation of table page Failed.",
                           "Allocation of swap page Failed.",  "assert failed: m_BadBlockInfo_p"};
    for (uint32_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        SchemeDriver d(testsupport::SmallDevice16());
        SetMixed(d.host, {{0, 9, 8, kStyle3}});
        d.host.failBufAllocAt(n);
        ExpectHostError([&] { d.construct(kId); }, 553, std::string(texts[n - 1]));
    }
}

}  // namespace
