// The partition schemes with a data offset, "Qualcomm Multiple Partition v2.1" (0x73) and
// "NComputing L300 0.4" (0xB6): their declarations, where each image block lands, partition
// 0 and block 7 of 0xB6, the mark descriptor and the memory they take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/SpecialMark.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::Blocks;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kV21 = 0x73;
constexpr uint32_t kL300 = 0xB6;
constexpr uint32_t kNowhere = SchemeDriver::kNowhere;

// Blocks of the 1024-block device in device words: two pages of 256 + 8 words.
constexpr uint32_t kBlockWords = 2 * (256 + 8);

// The data-offset options, the offset in blocks.
void SetOffsetPartitions(sim::SimHost& host, uint32_t offsetBlocks, const std::vector<Part>& parts) {
    SetOptions(host, FromZeroPartitions(offsetBlocks * kBlockWords, parts));
}

// Partition 0 = blocks 0..9 holding 8 image blocks, partition 1 = 10..49 holding 30, the
// data one block into the image.
const std::vector<Part> kTwo = {{0, 9, 8}, {10, 49, 30}};

TEST(QmpDataOffset, DeclareTheOffsetAndEveryBlockOutsideThePartitionsDataWithOneCommit) {
    for (uint32_t id : {kV21, kL300}) {
        SCOPED_TRACE(id);
        SchemeDriver d(Device1024());
        SetOffsetPartitions(d.host, 1, kTwo);
        d.host.clearCalls();
        ASSERT_NE(d.construct(id), nullptr);
        std::vector<std::string> want;
        for (uint32_t b = 0; b < 1024; ++b)
            if (b == 0 || b == 9 || b == 10 || b >= 41) want.push_back(Declared(b, 0));
        want.push_back(kCommit);
        EXPECT_EQ(Declarations(d.host), want);
    }
}

// Image block Start + 1 + j of a partition lands in its j-th good block from Start.
TEST(QmpDataOffset, TheDataOfEachPartitionLandsOverItsOwnGoodBlocksFromItsStart) {
    for (uint32_t id : {kV21, kL300}) {
        SCOPED_TRACE(id);
        SchemeDriver d(Device1024());
        SetOffsetPartitions(d.host, 1, kTwo);
        d.setBadBlocks(1, {12});
        ASSERT_TRUE(d.run(id));
        const Blocks plain = d.layout(0);
        EXPECT_EQ(plain[0], kNowhere);
        EXPECT_EQ(plain[1], 0u);
        EXPECT_EQ(plain[8], 7u);
        EXPECT_EQ(plain[9], kNowhere);
        EXPECT_EQ(plain[10], kNowhere);
        EXPECT_EQ(plain[11], 10u);
        EXPECT_EQ(plain[40], 39u);
        EXPECT_EQ(plain[41], kNowhere);
        const Blocks skipped = d.layout(1);
        EXPECT_EQ(skipped[12], 11u);
        EXPECT_EQ(skipped[13], 13u);
        EXPECT_EQ(skipped[40], 40u);
        EXPECT_TRUE(d.badBlockWrites().empty());
        EXPECT_TRUE(d.verify().empty());
        EXPECT_TRUE(d.host.failures().empty());
    }
}

// "Qualcomm Multiple Partition v2.1" with a bad block in partition 0: the data skips it.
TEST(QmpDataOffset, V21SkipsABadBlockInPartitionZero) {
    SchemeDriver d(Device1024());
    SetOffsetPartitions(d.host, 1, kTwo);
    d.setBadBlocks(2, {3});
    ASSERT_TRUE(d.run(kV21));
    const Blocks l = d.layout(2);
    EXPECT_EQ(l[3], 2u);
    EXPECT_EQ(l[4], 4u);
    EXPECT_EQ(l[8], 8u);
    EXPECT_TRUE(d.verify().empty());
    EXPECT_EQ(d.read(2), d.read(0));
}

// Partition 0 of "NComputing L300 0.4" is one to one: a bad block there has no block on
// its socket (its data is written nowhere there), and End holds nothing on any socket.
TEST(NcL300, PartitionZeroIsOneToOneAndItsEndIsNeverMapped) {
    SchemeDriver d(Device1024());
    SetOffsetPartitions(d.host, 0, {{0, 9, 9}, {10, 49, 30}});
    d.setBadBlocks(1, {3});
    ASSERT_TRUE(d.run(kL300));
    EXPECT_EQ(Physical(d.scheme(), 3, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Physical(d.scheme(), 3, 0), 3u);
    EXPECT_EQ(Physical(d.scheme(), 4, 1), 4u);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(Physical(d.scheme(), 9, s), 0xFFFFFFFFu) << s;
    EXPECT_EQ(d.layout(1)[3], kNowhere);
    EXPECT_EQ(d.layout(1)[8], 8u);
    EXPECT_TRUE(d.badBlockWrites().empty());
    EXPECT_TRUE(d.verify().empty());
    EXPECT_TRUE(d.host.failures().empty());
    const std::vector<uint8_t> back = d.read(1);
    const std::size_t bb = d.blockBytes();
    EXPECT_TRUE(std::all_of(back.begin() + 3 * bb, back.begin() + 4 * bb, [](uint8_t b) { return b == 0xFF; }));
}

// A bad block among the offset blocks below a partition's Start is passed over like the
// other blocks below Start: the data still starts at Start and skips every later bad block.
TEST(NcL300, ABadBlockBelowAPartitionsStartLeavesItsDataOffTheLaterBadBlocks) {
    SchemeDriver d(Device1024());
    SetOffsetPartitions(d.host, 1, {{0, 9, 8}, {10, 49, 30}});
    d.setBadBlocks(0, {9, 15});
    ASSERT_TRUE(d.run(kL300));
    const Blocks l = d.layout(0);
    EXPECT_EQ(l[11], 10u);
    EXPECT_EQ(l[15], 14u);
    EXPECT_EQ(l[16], 16u);
    EXPECT_EQ(l[40], 40u);
    EXPECT_TRUE(d.badBlockWrites().empty());
    EXPECT_TRUE(d.verify().empty());
}

TEST(NcL300, AnEndAtTheDeviceBlockCountPassesInitializeAndStopsThePowerUp) {
    SchemeDriver d(Device1024());
    SetOffsetPartitions(d.host, 0, {{0, 9, 5}, {10, 1024, 30}});
    ASSERT_NE(d.construct(kL300), nullptr);
    testsupport::ExpectHostError([&] { d.powerUp(); }, 32, std::string("assert failed: endPart<m_dev_blocks"));
}

// Block 7 bad on a socket fails it once per used partition from 1 on, after that
// partition's own shortage line, and the maps are built all the same.
TEST(NcL300, Block7BadFailsTheSocketForEveryUsedPartitionFromOneOn) {
    SchemeDriver d(Device1024());
    SetOffsetPartitions(d.host, 0, {{0, 9, 5}, {10, 19, 5}, {kUnused, kUnused, 0}, {20, 29, 9}, {30, 39, 5}});
    d.setBadBlocks(1, {7, 21, 22});
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    ASSERT_NE(d.construct(kL300), nullptr);
    d.host.clearEventLog();
    EXPECT_FALSE(d.powerUp());
    std::vector<std::string> log;
    for (const auto& line : d.host.eventLog())
        if (line.find("DUT") != std::string::npos) log.push_back(line);
    EXPECT_EQ(log, (std::vector<std::string>{"Block#7 is bad on DUT3 \n", "Not enough blocks in partition 3 on DUT3 \n",
                                             "Block#7 is bad on DUT3 \n", "Block#7 is bad on DUT3 \n"}));
    ASSERT_EQ(d.host.failures().size(), 4u);
    for (const auto& f : d.host.failures()) {
        EXPECT_EQ(f.op, 6u);
        EXPECT_EQ(f.dutMask, 0x2);
        EXPECT_EQ(f.addr, 0u);
        EXPECT_EQ(f.expected, 1u);
    }
    EXPECT_EQ(Physical(d.scheme(), 7, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Physical(d.scheme(), 21, 1), 23u);
    EXPECT_EQ(Physical(d.scheme(), 30, 1), 30u);
}

TEST(QmpDataOffset, TheMarkPositionIsAByteFor21AndAWordForL300OnA16BitDevice) {
    struct Case {
        uint32_t id;
        testsupport::DriverDevice device;
        uint32_t position;
        std::vector<uint32_t> examined;
        uint16_t code;
    } cases[] = {
        {kV21, Device1024(), 4, {0, 2}, specialmark::kWordAnd},
        {kL300, Device1024(), 4, {0, 4}, specialmark::kWordAnd},
        {kV21, testsupport::SchemeGeometry(64, 64, 2, 4, 512, 16, 8), 4, {4, 5}, specialmark::kLowByteAnd},
        {kL300, testsupport::TestDevice8Bit(), 62, {0, 62}, specialmark::kLowByteAnd},
        {kV21, Device1024(), 125, {0, 62}, specialmark::kWordAnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " position " << c.position);
        SchemeDriver d(c.device);
        SetOffsetPartitions(d.host, 0, {{0, 9, 5}});
        d.host.setOption("BB Mark position", c.position);
        ASSERT_NE(d.construct(c.id), nullptr);
        ASSERT_TRUE(d.scheme()->HasSpecialBBmark());
        const uint16_t* codes = d.scheme()->GetSpecialBBmark();
        for (uint32_t i = 0; i < 63; ++i) {
            const bool examined = std::find(c.examined.begin(), c.examined.end(), i) != c.examined.end();
            EXPECT_EQ(codes[i], examined ? c.code : uint16_t{specialmark::kNotExamined}) << "entry " << i;
        }
        EXPECT_EQ(codes[63], specialmark::kEnd);
    }
}

// The configured device counts 64 x (1024 + 32) = 67,584 words a block.
TEST(QmpDataOffset, TheOffsetCountsWordsOfDataAndSpare) {
    for (uint32_t offset : {67584u, 2u * 67584u}) {
        SchemeDriver d(testsupport::ConfiguredDevice());
        SetOffsetPartitions(d.host, 0, {{0, 9, 5}});
        d.host.setOption("QMP Data Offset", offset);
        d.host.clearCalls();
        ASSERT_NE(d.construct(kV21), nullptr);
        EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, offset / 67584 - 1), 0);
        EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, offset / 67584), 1);
    }
}

// Every heap array and host buffer: whichever cannot be had raises the root's text, and
// nothing stays taken.
TEST(QmpDataOffset, MemoryThatCannotBeHadRaisesAndNothingStaysTaken) {
    for (uint32_t id : {kV21, kL300}) {
        for (uint32_t n = 1; n <= 5; ++n) {
            SCOPED_TRACE(testing::Message() << std::hex << id << std::dec << " host buffer " << n);
            SchemeDriver d(Device1024());
            SetOffsetPartitions(d.host, 0, kTwo);
            d.host.failBufAllocAt(n);
            testsupport::ExpectHostError([&] { d.construct(id); }, 553, std::string("Not Enough Available memory."));
            d.destroy();
            EXPECT_EQ(d.host.liveBuffers(), 0);
        }
        // The common lists take five heap blocks; the partition table and its four counts follow.
        for (uint32_t n = 6; n <= 10; ++n) {
            SCOPED_TRACE(testing::Message() << std::hex << id << std::dec << " heap block " << n);
            SchemeDriver d(Device1024());
            SetOffsetPartitions(d.host, 0, kTwo);
            const long before = sim::kernel::heapLive();
            sim::kernel::failHeapAllocAt(n);
            testsupport::ExpectHostError([&] { d.construct(id); }, 553, std::string("Not Enough Available memory."));
            sim::kernel::failHeapAllocAt(0);
            d.destroy();
            EXPECT_EQ(sim::kernel::heapLive(), before);
        }
    }
}

}  // namespace
