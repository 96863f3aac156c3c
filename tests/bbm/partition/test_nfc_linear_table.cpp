// "Multi-Partition w NFC an BBT" 0xA0: the linear table page from the last partition on, its
// GF(2^9) check and byte order, the partition maps, the fill and the mark descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/codes/ReedSolomon9.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using Page = SchemeDriver::Page;

namespace {

constexpr uint32_t kId = 0xA0;

// The test device with partitions 0..99 (10 blocks) and 100..2047 (8 blocks): page 0 of
// logical blocks 100..107 carries the table.
void TwoPartitions(SchemeDriver& d) { SetPartitions(d.host, kId, {{0, 99, 10}, {100, 2047, 8}}); }

TEST(NfcLinearTable, ATableWithoutBadBlocksOnAnEightBitDevice) {
    SchemeDriver d(testsupport::TestDevice8Bit());
    TwoPartitions(d);
    d.setImage(testsupport::PatternImage(108, 64, d.bytesPerPage()));
    sim::kernel::clearDebugOutput();
    ASSERT_TRUE(d.run(kId));
    for (uint32_t b : {100u, 107u}) {
        const Page t = d.bytes(3, b, 0);
        EXPECT_TRUE(Erased(t, 0, 512));
        EXPECT_EQ(Slice(t, 512, 5), (std::vector<uint8_t>{0x42, 0x62, 0x74, 0x30, 0x01}));
        EXPECT_TRUE(Erased(t, 517, 519));
        EXPECT_EQ(Slice(t, 519, 9), (std::vector<uint8_t>{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
        EXPECT_TRUE(Erased(t, 528, t.size()));
        EXPECT_EQ(d.bytes(3, b, 1), d.imagePage(b, 1));
    }
    EXPECT_EQ(d.bytes(3, 9, 0), d.imagePage(9, 0));
    EXPECT_NE(sim::kernel::debugOutput().find("\n ECC for Socket# 1: C8 7C A1 AC F5 D9 62 B7 EB "), std::string::npos);
    EXPECT_TRUE(d.verify().empty());
}

// On 16 bits only the pattern and the version are exchanged; the table bytes are not, and the
// check covers the bytes as they stand.
TEST(NfcLinearTable, OnSixteenBitsOnlyThePatternAndVersionAreExchanged) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    TwoPartitions(d);
    d.setImage(testsupport::PatternImage(108, 64, d.bytesPerPage()));
    d.setBadBlocks(0, {5});
    ASSERT_TRUE(d.run(kId));
    const Page t = d.bytes(0, 100, 0);
    EXPECT_EQ(t[0], 0xFF);
    EXPECT_EQ(t[1], 0xF3);  // block 5: byte 1, bits 2-3
    EXPECT_TRUE(Erased(t, 2, 512));
    EXPECT_EQ(Slice(t, 512, 7), (std::vector<uint8_t>{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF}));
    uint8_t check[9];
    bbm::codes::calc_sector_ecc(t.data(), check);
    EXPECT_EQ(Slice(t, 519, 9), std::vector<uint8_t>(check, check + 9));
    EXPECT_TRUE(Erased(t, 528, t.size()));
}

// Bad blocks 10 and 11 in a partition 10..19 of 8 data blocks: logical 10..17 on 12..19, and
// 18 and 19 past the partition on 20 and 21; the bad block's pages 0 and 1 are zeroed on
// its socket alone.
TEST(NfcLinearTable, MapsEachPartitionOverItsGoodBlocksAndZeroFillsTheBadOnes) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, kId, {{0, 9, 5}, {10, 19, 8}});
    d.setBadBlocks(2, {10, 11});
    ASSERT_TRUE(d.run(kId));
    for (uint32_t l = 10; l < 20; ++l) {
        EXPECT_EQ(Physical(d.scheme(), l, 2), l + 2) << l;
        EXPECT_EQ(Physical(d.scheme(), l, 1), l) << l;
    }
    for (uint32_t l = 10; l < 16; ++l) EXPECT_EQ(d.bytes(2, l + 2, 1), d.imagePage(l, 1)) << l;
    const Page zeros(d.bytesPerPage(), 0x00);
    for (uint32_t b : {10u, 11u}) {
        EXPECT_EQ(d.bytes(2, b, 0), zeros);
        EXPECT_EQ(d.bytes(2, b, 1), zeros);
        EXPECT_EQ(d.page(2, b, 2), nullptr);
        EXPECT_NE(d.bytes(1, b, 0), zeros);
    }
    EXPECT_EQ(Physical(d.scheme(), 30, 2), kUnused);  // in no partition
    EXPECT_TRUE(d.host.failures().empty());
    EXPECT_TRUE(d.verify().empty());
}

TEST(NfcLinearTable, APartitionShortOfGoodBlocksFailsItsSocketAndStillMaps) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, kId, {{0, 9, 5}, {10, 19, 8}});
    d.setBadBlocks(2, {10, 11, 12});
    ASSERT_NE(d.construct(kId), nullptr);
    EXPECT_FALSE(d.powerUp());
    const auto& log = d.host.eventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 1 on DUT2 \n"), log.end());
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].op, 6u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x4);
    EXPECT_EQ(Physical(d.scheme(), 10, 2), 13u);
}

// A block mapped past the device: error 40 on a socket taking part, no block on one left out.
TEST(NfcLinearTable, ATranslationPastTheDeviceRaisesOnlyOnASocketTakingPart) {
    for (bool leftOut : {true, false}) {
        SCOPED_TRACE(leftOut);
        SchemeDriver d(testsupport::SmallDevice16());
        SetPartitions(d.host, kId, {{0, 9, 5}, {56, 63, 8}});
        d.setBadBlocks(0, {60});
        if (!leftOut) d.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });
        ASSERT_NE(d.construct(kId), nullptr);
        ASSERT_FALSE(d.powerUp());
        if (leftOut) EXPECT_EQ(Physical(d.scheme(), 63, 0), 64u);
        else ExpectHostError([&] { Physical(d.scheme(), 63, 0); }, 40);
    }
}

// The table page goes from the last used partition's Start on; with one partition, or with
// the last one starting where partition 1 starts, there is none.
TEST(NfcLinearTable, WritesNoTableWhenTheLastPartitionStartsWherePartitionOneDoes) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, kId, {{0, 15, 16}});
    ASSERT_TRUE(d.run(kId));
    for (uint32_t b = 0; b < 16; ++b) EXPECT_EQ(d.bytes(0, b, 0), d.imagePage(b, 0)) << b;
    EXPECT_TRUE(d.verify().empty());
}

// Partition 1 unused, partitions 2 and 3 in use: the table from partition 3's Start on.
TEST(NfcLinearTable, AnUnusedFirstPartitionStillLeavesTheTableToTheLast) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, kId, {{kUnused, kUnused, 0}, {0, 7, 8}, {8, 15, 8}});
    ASSERT_TRUE(d.run(kId));
    EXPECT_EQ(d.bytes(0, 7, 0), d.imagePage(7, 0));
    EXPECT_EQ(Slice(d.bytes(0, 8, 0), 512, 4), (std::vector<uint8_t>{0x62, 0x42, 0x30, 0x74}));
}

TEST(NfcLinearTable, DescribesTheTargetsMarkPositionsPerBusWidth) {
    struct Case {
        testsupport::DriverDevice (*device)();
        std::vector<std::pair<uint32_t, uint16_t>> entries;  // the others 0
    } cases[] = {
        {&testsupport::TestDevice8Bit, {{0, 3}, {53, 3}, {54, 15}}},
        {&testsupport::ConfiguredDevice, {{0, 1}, {5, 1}, {6, 15}}},
    };
    for (const Case& c : cases) {
        SchemeDriver d(c.device());
        TwoPartitions(d);
        ASSERT_NE(d.construct(kId), nullptr);
        ASSERT_TRUE(d.scheme()->HasSpecialBBmark());
        ASSERT_TRUE(d.scheme()->FillBadBlocksWithZeros());
        std::vector<uint16_t> want(64, 0);
        for (auto [at, code] : c.entries) want[at] = code;
        const uint16_t* got = d.scheme()->GetSpecialBBmark();
        EXPECT_EQ(std::vector<uint16_t>(got, got + 64), want);
    }
}

// Every block cleared, then each partition's data set, in any order; no commit.
TEST(NfcLinearTable, DeclaresOnlyThePartitionsDataInAnyOrder) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, kId, {{20, 29, 2}, {0, 9, 3}});
    d.host.clearCalls();
    ASSERT_NE(d.construct(kId), nullptr);
    std::vector<std::string> want;
    for (uint32_t b = 0; b < 64; ++b) want.push_back(Declared(b, 0));
    for (uint32_t b : {20, 21, 0, 1, 2}) want.push_back(Declared(b, 1));
    EXPECT_EQ(Declarations(d.host), want);
}

TEST(NfcLinearTable, RefusesWhatItCannotServe) {
    struct Case {
        const char* what;
        testsupport::DriverDevice (*device)();
        std::vector<Part> parts;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"more than 2048 blocks", [] { return SchemeGeometry(4096, 16, 4, 40, 2048, 64, 8); }, {{0, 9, 5}}, 552,
         "Multi-Partition w NFC an BBT: the table page describes at most 2048 blocks in pages of at least 528 bytes"},
        {"pages of less than 528 bytes", [] { return SchemeGeometry(64, 16, 8, 4, 256, 8, 8); }, {{0, 9, 5}}, 552,
         "Multi-Partition w NFC an BBT: the table page describes at most 2048 blocks in pages of at least 528 bytes"},
        {"End at the device's block count", &testsupport::SmallDevice16, {{0, 64, 5}}, 553,
         "Partition End Address exceeds device size."},
        {"data past the device", &testsupport::SmallDevice16, {{60, 63, 5}}, 553, "Partition Length is invalid value."},
        {"overlapping partitions", &testsupport::SmallDevice16, {{0, 9, 5}, {9, 19, 5}}, 553,
         "Unexpected setting for QMP Partition 2 Start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device());
        SetPartitions(d.host, kId, c.parts);
        ExpectHostError([&] { d.construct(kId); }, c.code, std::string(c.text));
    }
    SchemeDriver missing(testsupport::SmallDevice16());
    SetPartitions(missing.host, kId, {{0, 9, 5}});
    missing.host.clearOption("QMP Partition 7 End");
    ExpectHostError([&] { missing.construct(kId); }, 553, std::string("Missing parameter: QMP Partition 7 End"));
}

// A socket the common checks fail while the host lets the others go on leaves the others
// mapped and with their tables; a host answer of 0 ends the power-up before any of that.
TEST(NfcLinearTable, ReturnsAtOnceOnlyWhenTheCommonChecksEndThePowerUp) {
    for (bool end : {false, true}) {
        SCOPED_TRACE(end);
        SchemeDriver d(testsupport::SmallDevice16());
        SetPartitions(d.host, kId, {{0, 9, 5}, {10, 19, 8}});
        d.setBadBlocks(1, {0});
        d.setBadBlocks(0, {3});
        if (end) d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
        ASSERT_NE(d.construct(kId), nullptr);
        EXPECT_EQ(d.powerUp(), end);
        EXPECT_EQ(Physical(d.scheme(), 3, 0), end ? kUnused : 4u);
        if (end) continue;
        d.program();
        EXPECT_EQ(Slice(d.bytes(0, 10, 0), 512, 4), (std::vector<uint8_t>{0x62, 0x42, 0x30, 0x74}));
        EXPECT_EQ(d.bytes(0, 10, 0)[0], 0x3F);  // block 3: bits 6-7
    }
}

// The maps and the table pages the host cannot give: 553 with the scheme's own text.
TEST(NfcLinearTable, ABufferTheHostCannotGiveRaisesItsOwnText) {
    for (uint32_t n : {1u, 4u, 5u, 8u}) {
        SCOPED_TRACE(n);
        SchemeDriver d(testsupport::SmallDevice16());
        SetPartitions(d.host, kId, {{0, 9, 5}, {10, 19, 8}});
        d.host.failBufAllocAt(n);
        ExpectHostError([&] { d.construct(kId); }, 553, std::string("No Enough memory allocated\n"));
    }
}

}  // namespace
