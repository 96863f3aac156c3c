// "Multiple Partition Uboot" (0xB8): each socket's bad-block table and its mirror in the
// device's last two blocks, the sectors under the Reed-Solomon GF(2^9) code, the partitions
// kept off the table blocks, the table-area failure and the mark-page judgement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/codes/ReedSolomon9.h"
#include "include/AlgorithmTypes.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

constexpr uint32_t kUboot = 0xB8;
constexpr uint32_t kSector = 528;

bool AllFF(const SchemeDriver::Page& p, uint32_t from, uint32_t to) {
    return std::all_of(p.begin() + from, p.begin() + to, [](uint8_t b) { return b == 0xFF; });
}

SchemeDriver::Page Bytes(const SchemeDriver::Page& p, uint32_t from, uint32_t count) {
    return SchemeDriver::Page(p.begin() + from, p.begin() + from + count);
}

// The test device (2048 blocks of 64 pages, 2048 + 64 bytes): partition 1 = blocks 0..99
// holding the 8-block image.
struct Uboot : ::testing::Test {
    SchemeDriver d{testsupport::TestDevice8Bit()};
    void SetUp() override { SetPartitions(d.host, kUboot, {{0, 99, 8}}); }
};

TEST_F(Uboot, WritesEachSocketsTableAndMirrorIntoTheLastTwoBlocks) {
    d.setBadBlocks(0, {5, 100});
    ASSERT_TRUE(d.run(kUboot));
    struct Copy {
        uint32_t block;
        SchemeDriver::Page header;
    } copies[] = {{2047, {0x42, 0x62, 0x74, 0x30, 0x00}}, {2046, {0x31, 0x74, 0x62, 0x42, 0x00}}};
    for (const Copy& c : copies) {
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << "block " << c.block << ", DUT " << s);
            const SchemeDriver::Page page = d.bytes(s, c.block, 0);
            ASSERT_EQ(page.size(), 4 * kSector);
            SchemeDriver::Page table(512, 0xFF);
            if (s == 0) {
                table[1] = 0xF3;   // block 5: bits 2..3 cleared
                table[25] = 0xFC;  // block 100: bits 0..1 cleared
            }
            EXPECT_EQ(Bytes(page, 0, 512), table);
            EXPECT_EQ(Bytes(page, 512, 5), c.header);
            EXPECT_TRUE(AllFF(page, 517, 519));
            // Sectors 1..3 are erased, check bytes included: an erased sector is a codeword.
            for (uint32_t k = 1; k < 4; ++k) EXPECT_TRUE(AllFF(page, k * kSector, (k + 1) * kSector)) << "sector " << k;
            for (uint32_t k = 0; k < 4; ++k) {
                uint8_t check[bbm::codes::kRs9CheckBytes];
                bbm::codes::calc_sector_ecc(page.data() + k * kSector, check);
                EXPECT_EQ(Bytes(page, k * kSector + 519, 9), SchemeDriver::Page(check, check + 9)) << "sector " << k;
            }
            for (uint32_t p = 1; p < 64; ++p) {
                const SchemeDriver::Page rest = d.bytes(s, c.block, p);
                EXPECT_TRUE(AllFF(rest, 0, static_cast<uint32_t>(rest.size()))) << "page " << p;
            }
        }
    }
    EXPECT_TRUE(d.verify().empty());
    EXPECT_EQ(d.layout(0)[5], 6u);
}

TEST_F(Uboot, GivesOneTablePageForEachSocketAndOneErasedPageForTheOthers) {
    d.setBadBlocks(2, {7});
    ASSERT_TRUE(d.run(kUboot));
    ImagePageInfo window = d.host.window(2046, 2, d.blockBytes());
    for (uint32_t block : {2046u, 2047u}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        d.scheme()->PageDataGet(block, 0, mode, data, window);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int s = 0; s < 4; ++s) {
            ASSERT_NE(data[s], nullptr);
            for (int t = 0; t < s; ++t) EXPECT_NE(data[s], data[t]);
            EXPECT_EQ(data[s][1], s == 2 ? 0x3F : 0xFF);  // block 7 bad on DUT 2 only
        }
        d.scheme()->PageDataGet(block, 1, mode, data, window);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
        ASSERT_NE(data[0], nullptr);
        EXPECT_TRUE(std::all_of(data[0], data[0] + d.bytesPerPage(), [](uint8_t b) { return b == 0xFF; }));
    }
}

TEST_F(Uboot, TheTableBlocksAreThemselvesOnEverySocketAndFlaggedForProgramming) {
    d.setBadBlocks(1, {3});
    d.host.clearCalls();
    ASSERT_TRUE(d.run(kUboot));
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Physical(d.scheme(), 2046, s), 2046u);
        EXPECT_EQ(Physical(d.scheme(), 2047, s), 2047u);
        EXPECT_EQ(Physical(d.scheme(), 2045, s), kUnused);  // in no partition
    }
    EXPECT_EQ(Physical(d.scheme(), 3, 1), 4u);
    // The generic declarations, then each table block flagged and committed.
    const std::vector<std::string> all = Declarations(d.host);
    ASSERT_GE(all.size(), 4u);
    const std::vector<std::string> tail(all.end() - 4, all.end());
    EXPECT_EQ(tail, (std::vector<std::string>{Declared(2046, 1), kCommit, Declared(2047, 1), kCommit}));
}

// A bad block among the last four fails its socket at power-up, once, whatever the host
// answers; the others go on.
TEST(UbootTableArea, ABadBlockThereFailsItsSocket) {
    struct Case {
        std::vector<uint32_t> bad;  // on DUT 1
        const char* line;           // null: no failure
    } cases[] = {
        {{2043}, nullptr},
        {{2044}, "Device failed due to bad block in table area: skt:3 blkNum:2044"},
        {{2047}, "Device failed due to bad block in table area: skt:3 blkNum:2047"},
        {{2045, 2046}, "Device failed due to bad block in table area: skt:3 blkNum:2045"},
    };
    for (const Case& c : cases) {
        for (int answer : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.bad.front() << ", host answers " << answer);
            SchemeDriver e{testsupport::TestDevice8Bit()};
            SetPartitions(e.host, kUboot, {{0, 99, 8}});
            e.setBadBlocks(1, c.bad);
            e.host.setFailAnswer([answer](const sim::SocketFailure&) { return answer; });
            ASSERT_NE(e.construct(kUboot), nullptr);
            EXPECT_FALSE(e.powerUp());
            const auto& log = e.host.eventLog();
            const auto lines = std::count_if(log.begin(), log.end(), [](const std::string& l) {
                return l.rfind("Device failed due to bad block in table area", 0) == 0;
            });
            if (!c.line) {
                EXPECT_EQ(lines, 0);
                EXPECT_TRUE(e.host.failures().empty());
                continue;
            }
            EXPECT_EQ(lines, 1);
            EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end());
            ASSERT_EQ(e.host.failures().size(), 1u);
            const sim::SocketFailure& f = e.host.failures()[0];
            EXPECT_EQ(f.op, static_cast<uint32_t>(AlgorithmTypes::BB_SCAN));
            EXPECT_EQ(f.dutMask, 0x2);
            EXPECT_EQ(f.addr, 0u);
            EXPECT_EQ(f.expected, 0u);
        }
    }
}

// The table holds four blocks a byte in the page's 2048 main bytes.
TEST(UbootTable, IsRefusedWhenItWouldNotFitOnePage) {
    struct Case {
        uint32_t blocks;
        bool taken;
    } cases[] = {{8192, true}, {8193, false}, {8196, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        SchemeDriver d(SchemeGeometry(c.blocks, 4, 2, 40, 2048, 64, 8));
        SetPartitions(d.host, kUboot, {{0, 99, 4}});
        if (c.taken) {
            EXPECT_NE(d.construct(kUboot), nullptr);
            continue;
        }
        ExpectHostError([&] { d.construct(kUboot); }, 553,
                        std::string("Bad block manager does not support creating tables larger than 1 page."));
    }
}

// The device is refused first, before any option is read or block declared: the mark
// positions 512, 517 and 2048 and the sector layout are bytes of a 2048 + 64-byte page.
TEST(UbootDevice, IsRefusedUnlessEightBitWith2048Plus64BytePages) {
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
    } cases[] = {
        {"the configured 16-bit device", testsupport::ConfiguredDevice()},
        {"a small 16-bit device", testsupport::SmallDevice16()},
        {"8-bit, 2048 + 128 bytes", SchemeGeometry(64, 4, 2, 4, 2048, 128, 8)},
        {"8-bit, 512 + 16 bytes", SchemeGeometry(64, 4, 2, 4, 512, 16, 8)},
        {"8-bit, 4096 + 128 bytes", SchemeGeometry(64, 4, 2, 4, 4096, 128, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device);
        SetPartitions(d.host, kUboot, {{0, 9, 4}});
        d.host.clearCalls();
        ExpectHostError([&] { d.construct(kUboot); }, 552,
                        std::string("Multiple Partition Uboot needs an 8-bit device with 2048 + 64-byte pages"));
        EXPECT_TRUE(Declarations(d.host).empty());
        for (const auto& name : d.host.optionsAsked()) EXPECT_EQ(name.find("Partition"), std::string::npos) << name;
    }
}

// No partition may reach the table blocks, where its data and a table would share a block.
TEST(UbootPartitions, AreRefusedWhenTheyReachTheTableBlocks) {
    struct Case {
        std::vector<Part> parts;
        const char* refusal;  // null: taken
    } cases[] = {
        {{{0, 99, 8}, {1000, 2045, 10}}, nullptr},
        {{{0, 99, 8}, {1000, 2046, 10}}, "Unexpected setting for QMP Partition 2 End"},
        {{{1000, 2047, 10}, {0, 99, 8}}, "Unexpected setting for QMP Partition 1 End"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal ? c.refusal : "taken");
        SchemeDriver d(testsupport::TestDevice8Bit());
        SetPartitions(d.host, kUboot, c.parts);
        d.host.clearCalls();
        if (!c.refusal) {
            EXPECT_NE(d.construct(kUboot), nullptr);
            continue;
        }
        ExpectHostError([&] { d.construct(kUboot); }, 553, std::string(c.refusal));
        EXPECT_TRUE(Declarations(d.host).empty());
    }
}

// The mark-page protocol: page 0 of every block, one compare entry per page word; a block
// is bad on the sockets where positions 512, 517 and 2048 all differ.
TEST_F(Uboot, JudgesABlockBadWhereItsThreeMarkPositionsAllDiffer) {
    ASSERT_NE(d.construct(kUboot), nullptr);
    BadBlockMgr* s = d.scheme();
    EXPECT_EQ(s->BB_QueryStyle(), 1);
    EXPECT_EQ(s->BB_MarkGetNumPages(12), 1);
    const uint32_t words = 2048 + 64;
    std::vector<uint16_t> values(words, 0xAAAA), masks(words, 0xAAAA);
    int page = -1;
    s->BB_MarkQueryPage(0, 12, page, values.data(), masks.data());
    EXPECT_EQ(page, 0);
    for (uint32_t w = 0; w < words; ++w) {
        const bool mark = w == 512 || w == 517 || w == 2048;
        EXPECT_EQ(values[w], 0x00FF) << w;
        // At the marks the byte is compared; the upper lines of the 8-bit bus are left out.
        EXPECT_EQ(masks[w], mark ? 0xFF00 : 0x00FF) << w;
    }

    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    std::vector<uint16_t> results(words, 0);
    results[512] = results[517] = results[2048] = 0x05;  // DUT 0 and DUT 2
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 12, results.data()), 0);
    std::fill(results.begin(), results.end(), 0x0F);
    results[512] = results[517] = 0;  // only position 2048 differs
    s->BB_MarkAnalyzePageResult(0, 13, results.data());
    std::vector<uint8_t> table(2048, 0xEE);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(table.data()));
    for (uint32_t b = 0; b < 2048; ++b) EXPECT_EQ(table[b], b == 12 ? 0x05 : 0x00) << b;

    s->BB_InitialHandleBBMark();
    ASSERT_TRUE(s->BB_GetBadBlockInfo(table.data()));
    EXPECT_EQ(table[12], 0x00);
}

// With "bad block detection" set, power-up reads page 0 of every block: a block whose three
// positions hold other than 0xFF is bad there; a factory mark at byte 2048 alone is not.
TEST_F(Uboot, WithBadBlockDetectionFindsTheBlocksItsTargetMarked) {
    // The target's image keeps the three positions of page 0 erased, but in image block 1.
    std::vector<uint8_t> image = d.host.image();
    for (uint32_t b = 0; b < d.imageBlocks(); ++b)
        for (uint32_t at : {512u, 517u, 2048u})
            image[static_cast<std::size_t>(b) * d.blockBytes() + at] = b == 1 ? 0x00 : 0xFF;
    d.setImage(image);
    d.host.setOption("bad block detection", 1);
    d.setBadBlocks(3, {40});  // a factory mark in byte 2048 of pages 0 and 1
    ASSERT_TRUE(d.run(kUboot));
    EXPECT_EQ(std::count(d.badBlockTable().begin(), d.badBlockTable().end(), 0), 2048);
    ASSERT_FALSE(d.powerUp());
    for (uint32_t b = 0; b < 2048; ++b) EXPECT_EQ(d.badBlockTable()[b], b == 1 ? 0x0F : 0x00) << b;
}

// The constructor's eight heap buffers and the partition maps: whichever cannot be had
// raises the partition root's text, and nothing stays taken.
TEST(UbootMemory, ThatCannotBeHadRaisesAndNothingStaysTaken) {
    struct Case {
        const char* what;
        uint32_t heap, buffer;  // the call that fails
    } cases[] = {
        {"the blank page", 1, 0},
        {"a table page", 3, 0},
        {"the compare masks", 7, 0},
        {"the bad-block mask", 8, 0},
        {"the first map", 0, 1},
        {"the descriptor", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d{testsupport::TestDevice8Bit()};
        SetPartitions(d.host, kUboot, {{0, 99, 8}});
        const long before = sim::kernel::heapLive();
        sim::kernel::failHeapAllocAt(c.heap);
        if (c.buffer) d.host.failBufAllocAt(c.buffer);
        ExpectHostError([&] { d.construct(kUboot); }, 553, std::string("Not Enough Available memory."));
        sim::kernel::failHeapAllocAt(0);
        d.destroy();
        EXPECT_EQ(sim::kernel::heapLive(), before);
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

TEST_F(Uboot, WritesItsDestructorLineBeforeTheGenericSchemes) {
    ASSERT_TRUE(d.run(kUboot));
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(),
              (std::vector<std::string>{"BBMgr_MPF_Uboot: dtor", "BBMgr_GenericMPF: dtor", "BBMgr_Qualcomm: dtor",
                                        "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

}  // namespace
