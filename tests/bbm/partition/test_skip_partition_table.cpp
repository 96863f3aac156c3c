// "Skip in Partitions with Table" (0xB7): pairs of good blocks per socket, the image's block
// table handed out per socket with that socket's blocks and recomputed sector checks, the
// partition overflow, and the options and devices it refuses. On a device of 4,096 blocks
// of 128 pages of 4,096 + 128 bytes; the table pages are asked of the scheme after power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/codes/Bch.h"
#include "include/AlgorithmTypes.h"
#include "platform/byteorder.h"
#include "sim/job/OptionNames.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

constexpr uint32_t kTable = 0xB7;
constexpr uint32_t kBlocks = 4096;
constexpr uint32_t kPages = 128;
constexpr uint32_t kMain = 4096;
constexpr uint32_t kPageBytes = 4096 + 128;

testsupport::DriverDevice Device4K(uint32_t blocks = kBlocks, uint32_t pages = kPages, uint32_t dataWords = 4096,
                                   uint32_t spareWords = 128, uint8_t busWidth = 8) {
    testsupport::DriverDevice d = SchemeGeometry(blocks, blocks, pages, 40, dataWords, spareWords, busWidth);
    d.imageBlocks = 1;  // the host's own image; table pages come from the test's windows
    return d;
}

using Page = SchemeDriver::Page;

uint32_t Field(const uint8_t* page, uint32_t at) { return be::getLe32(page + at); }

// The check of sector i as the target computes it: its main bytes and spare bytes 0..2.
Page SectorCheck(const uint8_t* page, uint32_t i, uint32_t main = kMain) {
    Page covered(page + 512 * i, page + 512 * i + 512);
    covered.insert(covered.end(), page + main + 16 * i, page + main + 16 * i + 3);
    Page check(13);
    bbm::codes::Ecc_13B_BCH(covered.data(), check.data(), 515);
    return check;
}

// The scheme's page of logical block `block` from a host window holding that block as
// `blockImage`.
BadBlockMgr::DATA_MODE_E PageFromWindow(SchemeDriver& d, Page& blockImage, uint32_t block, uint32_t page,
                                        uint8_t** data) {
    ImagePageInfo w;
    w.beg_data_p = blockImage.data();
    w.end_data_p = blockImage.data() + blockImage.size() - 1;
    w.beg_addr = block * static_cast<uint32_t>(blockImage.size());
    w.beg_addr64 = w.beg_addr;
    w.first_blk = block;
    w.num_blks = 1;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    for (int s = 0; s < 4; ++s) data[s] = nullptr;
    d.scheme()->PageDataGet(block, page, mode, data, w);
    return mode;
}

struct PairTable : ::testing::Test {
    SchemeDriver d{Device4K()};
    // What the image holds in every table block: a pattern, its sector checks not the target's.
    Page blockImage = testsupport::PatternImage(1, kPages, kPageBytes);

    BadBlockMgr* start(const std::map<std::string, uint32_t>& options = {}) {
        for (const auto& [name, value] : options) d.host.setOption(name, value);
        BadBlockMgr* s = d.construct(kTable);
        EXPECT_FALSE(d.powerUp());
        return s;
    }
    BadBlockMgr::DATA_MODE_E Get(uint32_t block, uint32_t page, uint8_t** data) {
        return PageFromWindow(d, blockImage, block, page, data);
    }
    const uint8_t* ImagePage(uint32_t page) const { return blockImage.data() + page * kPageBytes; }
    uint32_t Phys(uint32_t logical, int s) { return Physical(d.scheme(), logical, s) & 0xFFFF; }
};

TEST(PairTableMaps, GoOntoPairsOfGoodBlocksFromThePartitionStart) {
    struct Case {
        std::vector<uint32_t> bad;  // on DUT 0
        std::vector<std::pair<uint32_t, uint32_t>> map;  // logical, physical
    } cases[] = {
        {{}, {{64, 64}, {65, 65}, {66, 66}, {3887, 3887}}},
        {{65}, {{64, 66}, {65, 67}, {66, 68}, {67, 69}}},
        {{66, 67}, {{64, 64}, {65, 65}, {66, 68}, {67, 69}}},
        {{10}, {{8, 8}, {10, 12}, {63, 65}, {64, 64}}},  // partition 1 starts afresh at its Start
        // Partition 0 runs over bad block 64 on its way past its end; partition 1 still passes it.
        {{10, 64}, {{62, 66}, {63, 67}, {64, 66}, {65, 67}, {66, 68}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.empty() ? 0u : c.bad.front());
        SchemeDriver e(Device4K());
        e.setBadBlocks(0, c.bad);
        ASSERT_NE(e.construct(kTable), nullptr);
        ASSERT_FALSE(e.powerUp());
        for (auto [logical, physical] : c.map) {
            EXPECT_EQ(Physical(e.scheme(), logical, 0), physical) << "logical " << logical;
            EXPECT_EQ(Physical(e.scheme(), logical, 1), logical) << "logical " << logical;
        }
    }
}

TEST_F(PairTable, DefaultsLeaveTheBlocksBelowTheTablePartitionOutAndPostBothPartitions) {
    d.host.clearCalls();
    start();
    for (const auto& name : d.host.optionsAsked())
        EXPECT_TRUE(sim::job::isKnownOption(name)) << "\"" << name << "\" is not in sim/job/OptionNames.cpp";
    std::vector<std::string> want;
    for (uint32_t b = 0; b < 64; ++b) want.push_back(Declared(b, 0));
    want.push_back(kCommit);
    EXPECT_EQ(Declarations(d.host), want);
    EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 3888u);
    EXPECT_EQ(d.scheme()->NumBlocksReadGet(), 3888u);
    const auto& log = d.host.eventLog();
    for (const char* line :
         {"Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70\n",
          "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

// Record q of a table page lists the pairs of logical blocks DS + 16q ..; both blocks of a
// pair carry the same records, 64 a pair, 236 in all: blocks 70 and 71 end at page 87.
TEST_F(PairTable, EachTableBlockCarriesItsRecordsOfThisSocketsBlocks) {
    d.setBadBlocks(1, {300});
    d.setBadBlocks(3, {64, 1000});
    start();
    for (uint32_t block = 64; block < 72; ++block) {
        for (uint32_t page : {0u, 1u, 2u, 63u, 86u, 87u, 127u}) {
            SCOPED_TRACE(testing::Message() << "block " << block << " page " << page);
            const uint32_t q = (block - 64) / 2 * 64 + page / 2;
            uint8_t* data[4];
            const BadBlockMgr::DATA_MODE_E mode = Get(block, page, data);
            if (q > 235) {
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
                EXPECT_TRUE(std::equal(ImagePage(page), ImagePage(page) + kPageBytes, data[0]));
                continue;
            }
            ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int s = 0; s < 4; ++s) {
                const uint32_t records = page % 2 ? 16 : 1208;
                for (uint32_t j = 0; j < 8; ++j)
                    EXPECT_EQ(Field(data[s], records + 4 * j), Phys(112 + 16 * q + 2 * j, s)) << "DUT " << s;
                if (page % 2) continue;
                for (uint32_t j = 0; j < 24; ++j) EXPECT_EQ(Field(data[s], 12 + 4 * j), Phys(64 + 2 * j, s));
                EXPECT_EQ(Field(data[s], 1804), Phys(block & ~1u, s));
            }
        }
    }
    // The pairs moved where the socket has a bad block.
    EXPECT_EQ(Phys(300, 1), 302u);
    EXPECT_EQ(Phys(64, 3), 66u);
}

TEST_F(PairTable, CountsTheGoodBlocksAndTheBlocksOfBadPairsAboveTheTableStart) {
    d.setBadBlocks(0, {10, 100, 101, 200});
    start();
    uint8_t* data[4];
    ASSERT_EQ(Get(64, 0, data), BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Field(data[0], 3284), 4028u);  // 4096 - 64 - 4
    EXPECT_EQ(Field(data[0], 3288), 4u);
    EXPECT_EQ(Field(data[1], 3284), 4032u);
    EXPECT_EQ(Field(data[1], 3288), 0u);
}

// The free area's good pairs, listed in page 86 of blocks 70 and 71 (record 235) only.
TEST_F(PairTable, ListsTheFreePairsInThePageOfTheLastRecord) {
    d.setBadBlocks(2, {4001});
    start();
    for (uint32_t block : {70u, 71u}) {
        uint8_t* data[4];
        ASSERT_EQ(Get(block, 86, data), BadBlockMgr::DATA_MODE_PER_DUT);
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(testing::Message() << "block " << block << ", DUT " << s);
            const uint32_t pairs = s == 2 ? 103 : 104;  // of 208 free blocks from 3888
            EXPECT_EQ(Field(data[s], 2256), pairs);
            for (uint32_t j = 0; j < pairs; ++j) EXPECT_EQ(Field(data[s], 2260 + 4 * j), Phys(3888 + 2 * j, s)) << j;
            EXPECT_TRUE(std::equal(ImagePage(86) + 2260 + 4 * pairs, ImagePage(86) + 3284, data[s] + 2260 + 4 * pairs));
        }
        EXPECT_EQ(Phys(3888 + 2 * 56, 2), 4002u);
        ASSERT_EQ(Get(block, 84, data), BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_TRUE(std::equal(ImagePage(84) + 2256, ImagePage(84) + 3284, data[0] + 2256));
    }
}

// Only the sectors the fields touch get the target's check again; the others keep the
// image's bytes.
TEST_F(PairTable, RecomputesTheChecksOfThePatchedSectorsOnly) {
    d.setBadBlocks(0, {65});
    start();
    struct Case {
        uint32_t block, page;
        std::vector<uint32_t> recomputed;
    } cases[] = {
        {64, 0, {0, 2, 3, 6}},
        {65, 7, {0}},
        {70, 86, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        uint8_t* data[4];
        ASSERT_EQ(Get(c.block, c.page, data), BadBlockMgr::DATA_MODE_PER_DUT);
        for (int s = 0; s < 4; ++s) {
            const uint8_t* image = ImagePage(c.page);
            for (uint32_t i = 0; i < 8; ++i) {
                SCOPED_TRACE(testing::Message() << "block " << c.block << " page " << c.page << ", DUT " << s
                                                << ", sector " << i);
                const uint8_t* spare = data[s] + kMain + 16 * i;
                EXPECT_TRUE(std::equal(image + kMain + 16 * i, image + kMain + 16 * i + 3, spare));
                if (std::count(c.recomputed.begin(), c.recomputed.end(), i)) {
                    EXPECT_EQ(Page(spare + 3, spare + 16), SectorCheck(data[s], i));
                    continue;
                }
                EXPECT_TRUE(std::equal(image + 512 * i, image + 512 * i + 512, data[s] + 512 * i));
                EXPECT_TRUE(std::equal(image + kMain + 16 * i, image + kMain + 16 * i + 16, spare));
            }
        }
    }
}

// On the smallest page the layout takes, 3584 + 112 bytes, the free-pair page carries the
// target's check in all seven sectors and the page ends where the device's does.
TEST(PairTableSmallestPage, RecomputesEverySectorItHas) {
    constexpr uint32_t kSmallPage = 3584 + 112;
    SchemeDriver d(Device4K(kBlocks, kPages, 3584, 112));
    Page blockImage = testsupport::PatternImage(1, kPages, kSmallPage);
    ASSERT_NE(d.construct(kTable), nullptr);
    ASSERT_FALSE(d.powerUp());
    uint8_t* data[4];
    ASSERT_EQ(PageFromWindow(d, blockImage, 70, 86, data), BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Field(data[s], 2256), 104u) << "DUT " << s;
        for (uint32_t i = 0; i < 7; ++i) {
            const uint8_t* spare = data[s] + 3584 + 16 * i;
            EXPECT_EQ(Page(spare + 3, spare + 16), SectorCheck(data[s], i, 3584)) << "DUT " << s << ", sector " << i;
        }
    }
}

// A partition 1 whose last data block lies past the device fails its socket, whatever the
// host answers; its free area stays unmapped, the other sockets go on.
TEST_F(PairTable, FailsTheSocketWhosePartitionRunsPastTheDevice) {
    d.setBadBlocks(1, {500});
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    sim::kernel::clearDebugOutput();
    start({{"SPWT:Free Block Numer", 0}, {"SPWT:Table Partition Block Number", 4032}});
    const std::vector<std::string> lines = sim::kernel::debugLines();
    for (const char* line : {"endBlock = 4096, m_dev_blocks = 4096, map = 4097",
                             "m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = 4096"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    const auto& log = d.host.eventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 1 on DUT3 \n"), 1);
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].op, static_cast<uint32_t>(AlgorithmTypes::READ));
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x2);
    EXPECT_EQ(d.host.failures()[0].addr, 0u);
    EXPECT_EQ(d.host.failures()[0].expected, 1u);
    EXPECT_EQ(Physical(d.scheme(), 4095, 0), 4095u);
}

// Devices and options the layout cannot serve are refused at Initialize, before any block
// is declared: the device first (552, before any option is read), then each option by its
// name (553).
TEST(PairTableRefusals, AreMadeBeforeAnyBlockIsDeclared) {
    const char* const kDevice =
        "Skip in Partitions with Table needs at least 3584 main bytes and 16 spare bytes per 512-byte sector";
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
        std::map<std::string, uint32_t> options;
        uint32_t code;  // 0: taken
        const char* text;
    } cases[] = {
        {"the configured device", testsupport::ConfiguredDevice(), {}, 552, kDevice},
        {"the test device", testsupport::TestDevice8Bit(), {}, 552, kDevice},
        {"3584 main bytes, 96 spare", Device4K(kBlocks, 2, 3584, 96), {}, 552, kDevice},
        {"3584 main bytes, 112 spare", Device4K(kBlocks, 2, 3584, 112), {}, 0, nullptr},
        {"16-bit, 2048 + 64 words", Device4K(kBlocks, 2, 2048, 64, 16), {}, 0, nullptr},
        {"more blocks than 16 bits", Device4K(65538, 2), {}, 552,
         "Skip in Partitions with Table supports at most 65536 blocks"},
        {"an odd table start", Device4K(kBlocks, 2), {{"SPWT:Table Partition Start Block", 65}}, 553,
         "Unexpected setting for SPWT:Table Partition Start Block"},
        {"a table start past the device", Device4K(kBlocks, 2), {{"SPWT:Table Partition Start Block", 4098}}, 553,
         "Unexpected setting for SPWT:Table Partition Start Block"},
        {"an odd free-block count", Device4K(kBlocks, 2), {{"SPWT:Free Block Numer", 207}}, 553,
         "Unexpected setting for SPWT:Free Block Numer"},
        {"more than 512 free blocks", Device4K(kBlocks, 2),
         {{"SPWT:Free Block Numer", 514}, {"SPWT:Table Partition Block Number", 100}}, 553,
         "Unexpected setting for SPWT:Free Block Numer"},
        {"512 free blocks", Device4K(kBlocks, 2),
         {{"SPWT:Free Block Numer", 512}, {"SPWT:Table Partition Block Number", 100}}, 0, nullptr},
        {"free blocks over the table partition", Device4K(kBlocks, 2),
         {{"SPWT:Table Partition Start Block", 3800}, {"SPWT:Free Block Numer", 400}}, 553,
         "Unexpected setting for SPWT:Free Block Numer"},
        {"data past the free area", Device4K(kBlocks, 2), {{"SPWT:Table Partition Block Number", 3825}}, 553,
         "Unexpected setting for SPWT:Table Partition Block Number"},
        {"data up to the free area", Device4K(kBlocks, 2), {{"SPWT:Table Partition Block Number", 3824}}, 0, nullptr},
        {"records past the device", Device4K(kBlocks, 2), {{"SPWT:Data Partition Start Block", 321}}, 553,
         "Unexpected setting for SPWT:Data Partition Start Block"},
        {"records up to the device end", Device4K(kBlocks, 2), {{"SPWT:Data Partition Start Block", 320}}, 0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device);
        for (const auto& [name, value] : c.options) d.host.setOption(name, value);
        d.host.clearCalls();
        if (!c.code) {
            EXPECT_NE(d.construct(kTable), nullptr);
            continue;
        }
        ExpectHostError([&] { d.construct(kTable); }, c.code, std::string(c.text));
        EXPECT_TRUE(Declarations(d.host).empty());
        for (const auto& line : d.host.eventLog()) EXPECT_NE(line.rfind("Partition ", 0), 0u) << line;
        if (c.code != 552) continue;
        // A device is refused before any option is read or buffer taken.
        for (const auto& name : d.host.optionsAsked()) EXPECT_NE(name.rfind("SPWT:", 0), 0u) << name;
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

// Each socket's page buffer, then its map: whichever the host cannot give raises, naming
// it, and every buffer taken before it goes back.
TEST(PairTableBuffers, AFailedBufferRaisesAndNothingStaysTaken) {
    for (uint32_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        SchemeDriver d(Device4K());
        d.host.failBufAllocAt(n);
        ExpectHostError([&] { d.construct(kTable); }, 553,
                        std::string(n % 2 ? "Allocation of table page Failed." : "Allocation of block map Failed."));
        EXPECT_TRUE(Declarations(d.host).empty());
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

TEST_F(PairTable, WritesItsDestructorLineAndGivesItsBuffersBack) {
    start();
    EXPECT_GT(d.host.liveBuffers(), 0);
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(),
              (std::vector<std::string>{"BBMgr_Skip_Partition_Table: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

}  // namespace
