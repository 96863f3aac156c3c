// "Multi bad block scheme multi partition style": the partition groups of 0xF3 (one-to-one,
// pairs, skipping) and of 0xF9 (one-to-one in block groups, skipping) with 0xF9's BCH-4
// checked main and mirror tables, written, placed and read back at power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/codes/Bch.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::Blocks;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

constexpr uint32_t kMbbs = 0xF3;
constexpr uint32_t kMbbsBch4 = 0xF9;
constexpr uint32_t kNo = SchemeDriver::kNowhere;
using Bytes = std::vector<uint8_t>;

struct MPart {
    uint32_t start, length, size;
};
constexpr MPart kNotGiven{kUnused, kUnused, kUnused};

// Partition n is parts[n]; kNotGiven and the partitions past the list get no options.
void SetMbbs(sim::SimHost& host, const std::vector<MPart>& parts) {
    for (uint32_t n = 0; n < parts.size(); ++n) {
        if (parts[n].start == kUnused) continue;
        const std::string name = "ALG_MBBS: Partition " + std::to_string(n) + " ";
        host.setOption(name + "Start", parts[n].start);
        host.setOption(name + "Length", parts[n].length);
        host.setOption(name + "Size", parts[n].size);
    }
}

// 64 blocks of 4 pages of 2048 + 64 bytes, on a 16- or an 8-bit bus, 4 bad blocks allowed;
// the image covers the device.
testsupport::DriverDevice Small(uint8_t busWidth) {
    return busWidth == 16 ? SchemeGeometry(64, 64, 4, 4, 1024, 32, 16) : SchemeGeometry(64, 64, 4, 4, 2048, 64, 8);
}

std::string Shortage(uint32_t n, int dut) {
    return "Not enough blocks in partition " + std::to_string(n) + " on SKT " + std::to_string(4 - dut) + " \n";
}

bool Logged(const SchemeDriver& d, const std::string& line) {
    const auto& log = d.host.eventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The host got one report (6, 1 << s, 0, 1) for each of `duts`, in that order, and no other.
void ExpectFailed(const SchemeDriver& d, const std::vector<int>& duts) {
    ASSERT_EQ(d.host.failures().size(), duts.size());
    for (std::size_t i = 0; i < duts.size(); ++i) {
        const sim::SocketFailure& f = d.host.failures()[i];
        EXPECT_EQ(f.op, 6u);
        EXPECT_EQ(f.dutMask, 1u << duts[i]);
        EXPECT_EQ(f.addr, 0u);
        EXPECT_EQ(f.expected, 1u);
    }
}
void ExpectFailedAlone(const SchemeDriver& d, int dut) { ExpectFailed(d, {dut}); }

// --- 0xF3 ---

// Partitions 0 (0..9), 1 (10..19) and 2 (20..29), each of 8 image blocks, in the default
// groups: one-to-one, pairs, skipping. DUT 1 has one bad block in each.
TEST(Mbbs, TheDefaultGroupsAreOneToOnePairsAndSkipping) {
    SchemeDriver d(Small(16));
    SetMbbs(d.host, {{0, 8, 10}, {10, 8, 10}, {20, 8, 10}});
    d.setBadBlocks(1, {3, 13, 21});
    d.host.clearCalls();
    ASSERT_TRUE(d.run(kMbbs));
    Blocks plain(64, kNo), dut1(64, kNo);
    for (uint32_t p = 0; p < 3; ++p)
        for (uint32_t b = 10 * p; b < 10 * p + 8; ++b) plain[b] = dut1[b] = b;
    dut1[3] = dut1[12] = dut1[13] = kNo;  // its own block, its pair
    for (uint32_t b = 21; b < 28; ++b) dut1[b] = b + 1;
    for (int s : {0, 2, 3}) EXPECT_EQ(d.layout(s), plain) << "DUT " << s;
    EXPECT_EQ(d.layout(1), dut1);
    EXPECT_EQ(d.page(1, 3, 0), nullptr);
    EXPECT_EQ(d.page(1, 12, 0), nullptr);
    EXPECT_TRUE(d.host.failures().empty());
    EXPECT_TRUE(d.verify().empty());
    EXPECT_TRUE(d.badBlockWrites().empty());
    EXPECT_TRUE(d.rewrites().empty());

    // Two commits for the group ends, then one per partition from 15 down.
    std::vector<std::string> want = {kCommit, kCommit};
    for (int n = 15; n >= 4; --n) want.push_back(kCommit);
    ClearedDown(want, 63, 28);
    want.push_back(kCommit);
    ClearedDown(want, 19, 18);
    want.push_back(kCommit);
    ClearedDown(want, 9, 8);
    want.push_back(kCommit);
    want.push_back(kCommit);
    EXPECT_EQ(Declarations(d.host), want);
}

// No pair partition: group 2 ends where group 1 does, or before it (then the skipping ones
// still start after group 1, not inside it).
TEST(Mbbs, TheGroupEndsMoveThePartitionsBetweenTheRules) {
    for (uint32_t bbs1 : {1u, 0u}) {
        SCOPED_TRACE(bbs1);
        SchemeDriver d(Small(8));
        SetMbbs(d.host, {{0, 4, 4}, {4, 4, 4}, {8, 4, 6}});
        d.host.setOption("ALG_MBBS: BBS 0 partition", 1);
        d.host.setOption("ALG_MBBS: BBS 1 partition", bbs1);
        d.setBadBlocks(2, {5, 9});
        ASSERT_TRUE(d.run(kMbbs));
        const Blocks want = {0, 1, 2, 3, 4, kNo, 6, 7, 8, 10, 11, 12};
        const Blocks got = d.layout(2);
        EXPECT_EQ(Blocks(got.begin(), got.begin() + 12), want);
        EXPECT_TRUE(d.host.failures().empty());
    }
}

// A partition its group's rule cannot serve: the line (partition from 0, the displayed
// socket), the socket failed (6, mask, 0, 1); a one-to-one or pair shortage ends that group
// on the socket, a skipping one goes on mapping.
TEST(Mbbs, APartitionItsRuleCannotServeFailsTheSocket) {
    struct Case {
        const char* what;
        std::vector<MPart> parts;
        std::vector<uint32_t> bad;
        uint32_t partition;
        uint32_t logical, physical;  // a later block of DUT 2 afterwards
        std::vector<int> failed;
    } cases[] = {
        {"one-to-one without a good block", {{10, 1, 2}}, {10, 11}, 0, 10, kNo, {2}},
        {"one-to-one without any block: every socket", {{10, 0, 0}, {10, 2, 4}}, {}, 0, 10, 10, {0, 1, 2, 3}},
        {"pairs without a good pair", {{2, 1, 2}, {10, 2, 4}, {20, 2, 2}}, {10, 13}, 1, 20, 20, {2}},
        {"skipping past its reserve", {{2, 1, 2}, {4, 2, 2}, {10, 3, 4}}, {10, 11}, 2, 10, 12, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Small(16));
        SetMbbs(d.host, c.parts);
        d.setBadBlocks(2, c.bad);
        d.construct(kMbbs);
        EXPECT_FALSE(d.powerUp());
        EXPECT_TRUE(Logged(d, Shortage(c.partition, 2)));
        ExpectFailed(d, c.failed);
        EXPECT_EQ(Physical(d.scheme(), c.logical, 2), c.physical);
    }
}

// The first group's partition ends the rule on that socket; the next one in the group gets
// nothing there.
TEST(Mbbs, AOneToOneShortageLeavesTheRestOfTheGroupUnmapped) {
    SchemeDriver d(Small(16));
    SetMbbs(d.host, {{10, 1, 2}, {12, 2, 2}});
    d.host.setOption("ALG_MBBS: BBS 0 partition", 1);
    d.setBadBlocks(2, {10, 11});
    d.construct(kMbbs);
    EXPECT_FALSE(d.powerUp());
    EXPECT_EQ(Physical(d.scheme(), 12, 2), kNo);
    EXPECT_EQ(Physical(d.scheme(), 12, 0), 12u);
}

// The last block of the device in a pair partition of odd size is a pair of its own: it
// holds its image block (its pair would lie past the device).
TEST(Mbbs, ThePairPartitionsLastPairAtTheDeviceEndHoldsItsBlock) {
    SchemeDriver d(Small(16));
    SetMbbs(d.host, {{0, 1, 1}, {57, 7, 7}});
    d.setBadBlocks(3, {62});
    ASSERT_TRUE(d.run(kMbbs));
    for (int s = 0; s < 4; ++s) EXPECT_EQ(d.layout(s)[63], 63u) << "DUT " << s;
    EXPECT_EQ(d.layout(3)[61], kNo);
    EXPECT_EQ(d.layout(0)[61], 61u);
    EXPECT_TRUE(d.verify().empty());
}

TEST(Mbbs, RefusesPartitionsAndGroupEndsItCannotServe) {
    struct Case {
        const char* what;
        std::vector<MPart> parts;
        std::vector<std::pair<const char*, uint32_t>> options;
        const char* text;
    } cases[] = {
        {"Length above Size", {{0, 11, 10}}, {}, "Partition size too small for data."},
        {"Start inside the partition before", {{0, 8, 10}, {5, 1, 2}}, {}, "Partition overlap."},
        {"a partition after one not given", {{0, 8, 10}, kNotGiven, {20, 1, 2}}, {}, "Partition overlap."},
        {"End past the device", {{0, 8, 65}}, {}, "Partition End Address exceeds device size."},
        {"End past the device, a later one", {{0, 8, 10}, {60, 1, 5}}, {}, "Partition End Address exceeds device size."},
        {"End past 32 bits", {{0, 8, 10}, {10, 1, 0xFFFFFFF8u}}, {}, "Partition End Address exceeds device size."},
        {"group 1 past partition 15", {{0, 8, 10}}, {{"ALG_MBBS: BBS 0 partition", 16}},
         "Unexpected setting for ALG_MBBS: BBS 0 partition"},
        {"group 2 past partition 15", {{0, 8, 10}}, {{"ALG_MBBS: BBS 1 partition", 0xFFFFFFFFu}},
         "Unexpected setting for ALG_MBBS: BBS 1 partition"},
        {"mark offset past the spare", {{0, 8, 10}}, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         "Unexpected setting for Bad Block Marker Offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Small(16));
        SetMbbs(d.host, c.parts);
        for (auto [name, value] : c.options) d.host.setOption(name, value);
        ExpectHostError([&] { d.construct(kMbbs); }, 553, std::string(c.text));
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
    SchemeDriver d(Small(16));
    SetMbbs(d.host, {{0, 8, 64}});
    EXPECT_NO_THROW(d.construct(kMbbs));
}

// The bad-block marks are read where the partition root reads them.
TEST(Mbbs, TheMarkDescriptorIsThePartitionRoots) {
    for (uint32_t valid : {0u, 1u}) {
        SCOPED_TRACE(valid);
        std::vector<uint16_t> descriptors[2];
        for (int i = 0; i < 2; ++i) {
            SchemeDriver d(Small(16));
            SetMbbs(d.host, {{0, 8, 10}});
            SetPartitions(d.host, 0x1A, {{0, 9, 8}});
            d.host.setOption("Special BB Mark Valid", valid);
            d.host.setOption("Bad Block Marker Offset", 2);
            d.host.setOption("Bad Block Mark Masks", 2);
            BadBlockMgr* s = d.construct(i == 0 ? kMbbs : 0x1A);
            ASSERT_TRUE(s->HasSpecialBBmark());
            descriptors[i].assign(s->GetSpecialBBmark(), s->GetSpecialBBmark() + 64);
        }
        EXPECT_EQ(descriptors[0], descriptors[1]);
    }
}

// Groups up to partition 15 pass over the partitions not in use.
TEST(Mbbs, GroupsPassOverPartitionsNotInUse) {
    for (uint32_t id : {kMbbs, kMbbsBch4}) {
        SCOPED_TRACE(id);
        SchemeDriver d(Small(16));
        SetMbbs(d.host, {{0, 3, 3}, {3, 3, 6}});
        d.host.setOption("ALG_MBBS: BBS 0 partition", 5);
        d.host.setOption("ALG_MBBS: BBS 1 partition", 9);
        ASSERT_TRUE(d.run(id));
        EXPECT_TRUE(d.host.failures().empty());
        EXPECT_EQ(d.layout(0)[5], 5u);
    }
}

TEST(Mbbs, EachPowerUpRebuildsTheMaps) {
    SchemeDriver d(Small(16));
    SetMbbs(d.host, {{0, 8, 10}, {10, 8, 10}, {20, 8, 10}});
    d.setBadBlocks(0, {3, 21});
    ASSERT_TRUE(d.run(kMbbs));
    EXPECT_EQ(Physical(d.scheme(), 21, 0), 22u);
    d.setBadBlocks(0, {});
    EXPECT_FALSE(d.powerUp());
    EXPECT_EQ(Physical(d.scheme(), 3, 0), 3u);
    EXPECT_EQ(Physical(d.scheme(), 21, 0), 21u);
}

TEST(Mbbs, DestructorsWriteTheirLinesAndGiveTheirBuffersBack) {
    for (uint32_t id : {kMbbs, kMbbsBch4}) {
        SCOPED_TRACE(id);
        SchemeDriver d(Small(16));
        SetMbbs(d.host, {{0, 3, 9}});
        ASSERT_TRUE(d.run(id));
        sim::kernel::clearDebugOutput();
        d.destroy();
        EXPECT_EQ(sim::kernel::debugLines(),
                  (std::vector<std::string>{id == kMbbs ? "BBMgr_MBBS_MPF: dtor" : "BBMgr_MBBS_MPF_BCH4: dtor",
                                            "BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

// The maps, the bad-block flags and the descriptor (0xF3) or the table pages (0xF9), each a
// host buffer; one the host cannot give raises the partition root's text.
TEST(Mbbs, ABufferTheHostCannotGiveRaisesTheRootsText) {
    const std::pair<uint32_t, uint32_t> schemes[] = {{kMbbs, 9}, {kMbbsBch4, 16}};
    for (auto [id, buffers] : schemes) {
        for (uint32_t n = 1; n <= buffers + 1; ++n) {
            SCOPED_TRACE(testing::Message() << id << " buffer " << n);
            SchemeDriver d(Small(16));
            SetMbbs(d.host, {{0, 3, 9}});
            d.host.failBufAllocAt(n);
            if (n > buffers) {
                ASSERT_TRUE(d.run(id));
                EXPECT_EQ(d.host.liveBuffers(), static_cast<int>(buffers));
                continue;
            }
            ExpectHostError([&] { d.construct(id); }, 553, std::string("Not Enough Available memory."));
            d.destroy();
            EXPECT_EQ(d.host.liveBuffers(), 0);
        }
    }
}

// --- 0xF9 ---

// Page 0 of a table block as the target reads it: each 512-byte sector of the two-bit table
// followed by its BCH-4 check, the rest of the spare 0xFF but the pattern and the version at
// bytes 2104..2108; on a 16-bit device every byte pair exchanged.
Bytes TablePage(const std::set<uint32_t>& bad, const char* pattern, uint8_t version, bool wide) {
    Bytes table(2048, 0xFF);
    for (uint32_t b : bad) table[b / 4] = static_cast<uint8_t>(table[b / 4] & ~(3u << (2 * (b % 4))));
    Bytes page(2112, 0xFF);
    for (uint32_t k = 0; k < 4; ++k) {
        std::copy(table.begin() + 512 * k, table.begin() + 512 * (k + 1), page.begin() + 520 * k);
        bbm::codes::BCH_4bits_m13(&table[512 * k], &page[520 * k + 512]);
    }
    std::copy(pattern, pattern + 4, page.begin() + 2104);
    page[2108] = version;
    if (wide)
        for (std::size_t i = 0; i < page.size(); i += 2) std::swap(page[i], page[i + 1]);
    return page;
}

// The devices the table is tried on: the small ones on either bus and the configured one.
struct Bch4Device {
    const char* name;
    testsupport::DriverDevice device;
    bool wide;
};
void PrintTo(const Bch4Device& d, std::ostream* os) { *os << d.name; }

class MbbsBch4 : public ::testing::TestWithParam<Bch4Device> {
protected:
    SchemeDriver d{GetParam().device};
    bool wide() const { return GetParam().wide; }
    uint32_t top() const { return d.params.m_NumBlocks - 1; }  // the main table's block
    void SetUp() override { SetMbbs(d.host, {{0, 3, 9}}); }
};

TEST_P(MbbsBch4, FreshDevicesGetMainAndMirrorWithVersion00InTheirTopBlocks) {
    d.setBadBlocks(2, {5});
    ASSERT_TRUE(d.run(kMbbsBch4));
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::set<uint32_t> bad = s == 2 ? std::set<uint32_t>{5} : std::set<uint32_t>{};
        EXPECT_EQ(d.bytes(s, top(), 0), TablePage(bad, "Bbt0", 0x00, wide()));
        EXPECT_EQ(d.bytes(s, top() - 1, 0), TablePage(bad, "1tbB", 0x00, wide()));
        for (uint32_t b : {top() - 1, top()})
            for (uint32_t p = 1; p < 4; ++p) EXPECT_EQ(d.page(s, b, p), nullptr) << b << " page " << p;
    }
    // The bytes the target looks for, and the check of an all-0xFF sector.
    const Bytes main = d.bytes(0, top(), 0);
    const Bytes sector1 = {0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00};
    if (wide()) {
        EXPECT_EQ(Bytes(main.begin() + 2104, main.begin() + 2110), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x00}));
        EXPECT_EQ(Bytes(main.begin() + 1032, main.begin() + 1040), (Bytes{0xAB, 0xE6, 0xAE, 0xA8, 0x98, 0x6F, 0x00, 0x90}));
        EXPECT_EQ(d.bytes(2, top(), 0)[0], 0xF3);
    } else {
        EXPECT_EQ(Bytes(main.begin() + 2104, main.begin() + 2110), (Bytes{0x42, 0x62, 0x74, 0x30, 0x00, 0xFF}));
        EXPECT_EQ(Bytes(main.begin() + 1032, main.begin() + 1040), sector1);
        EXPECT_EQ(d.bytes(2, top(), 0)[1], 0xF3);
    }
    EXPECT_TRUE(d.verify().empty());
    EXPECT_TRUE(d.rewrites().empty());
    EXPECT_TRUE(d.badBlockWrites().empty());
}

// A job with "bad block detection" 2 reads the tables back: the blocks they list make the
// bad-block table, a new mark does not; the tables are written back one version up.
TEST_P(MbbsBch4, ReadBackListsTheTablesBlocksAndCountsTheVersionUp) {
    d.setBadBlocks(1, {5, 20});
    ASSERT_TRUE(d.run(kMbbsBch4));
    d.host.setOption("bad block detection", 2);
    d.setBadBlocks(1, {5, 20, 30});
    d.setBadBlocks(3, {40});
    EXPECT_FALSE(d.powerUp());
    for (uint32_t b = 0; b <= top(); ++b)
        EXPECT_EQ(d.badBlockTable()[b], b == 5 || b == 20 ? 0x2 : 0x0) << "block " << b;
    d.erase();
    d.program();
    EXPECT_EQ(d.bytes(1, top(), 0), TablePage({5, 20}, "Bbt0", 0x01, wide()));
    EXPECT_EQ(d.bytes(3, top() - 1, 0), TablePage({}, "1tbB", 0x01, wide()));
}

TEST_P(MbbsBch4, TheInitialVersionOptionSetsTheVersionAtEveryRebuild) {
    d.host.setOption("MBBS BCH4: BB-Table Init Version", 0x107);
    ASSERT_TRUE(d.run(kMbbsBch4));
    EXPECT_EQ(d.bytes(0, top(), 0), TablePage({}, "Bbt0", 0x07, wide()));
    d.host.setOption("bad block detection", 2);
    EXPECT_FALSE(d.powerUp());
    d.erase();
    d.program();
    EXPECT_EQ(d.bytes(0, top(), 0), TablePage({}, "Bbt0", 0x07, wide()));
}

// A socket whose pages hold no table (here its tables' patterns were worn away) is rebuilt
// from an empty table and its marks, not from the last page read: block 20, bad in the old
// table but no longer marked, is good in the new one, and the version starts at 00.
TEST_P(MbbsBch4, ASocketWithoutATableStartsItsRebuildFromAnEmptyTable) {
    d.setBadBlocks(0, {20, top() - 1, top()});
    ASSERT_TRUE(d.run(kMbbsBch4));
    ASSERT_NE(d.page(0, top() - 3, 0), nullptr);  // the mirror, the last page power-up reads
    for (uint32_t b : {top() - 3, top() - 2}) d.flipBits(0, b, 0, 2104, 0xFF);
    d.setBadBlocks(0, {top() - 1, top()});
    d.host.setOption("bad block detection", 2);
    EXPECT_FALSE(d.powerUp());
    EXPECT_EQ(d.badBlockTable()[20], 0);
    d.erase();
    d.program();
    EXPECT_EQ(d.bytes(0, top() - 2, 0), TablePage({top() - 1, top()}, "Bbt0", 0x00, wide()));
    EXPECT_EQ(d.bytes(1, top(), 0), TablePage({}, "Bbt0", 0x01, wide()));
}

INSTANTIATE_TEST_SUITE_P(Devices, MbbsBch4,
                         ::testing::Values(Bch4Device{"Small16", Small(16), true}, Bch4Device{"Small8", Small(8), false},
                                           Bch4Device{"Configured", testsupport::ConfiguredDevice(), true}),
                         [](const ::testing::TestParamInfo<Bch4Device>& i) { return std::string(i.param.name); });

// Main and mirror on the first two good blocks going down from "BB-Table location". With
// one good block there, the mirror is written nowhere on that socket (not on the block the
// partition gives logical N - 2).
TEST(MbbsBch4Tables, GoToTheFirstTwoGoodBlocksDownFromTheLocation) {
    struct Case {
        const char* what;
        MPart partition;
        std::vector<uint32_t> bad;
        uint32_t location;
        uint32_t main, mirror;
    } cases[] = {
        {"both top blocks good", {0, 3, 9}, {}, 63, 63, 62},
        {"the top block bad", {0, 3, 9}, {63}, 63, 62, 61},
        {"the second block bad", {0, 3, 9}, {62}, 63, 63, 61},
        {"a lower location", {0, 3, 9}, {}, 40, 40, 39},
        {"one good block in the reserve: no mirror", {0, 3, 64}, {38, 39, 40}, 40, 37, kNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Small(8));
        SetMbbs(d.host, {c.partition});
        d.host.setOption("BB-Table location", c.location);
        d.setBadBlocks(1, c.bad);
        ASSERT_TRUE(d.run(kMbbsBch4));
        EXPECT_TRUE(d.host.failures().empty());
        EXPECT_EQ(Physical(d.scheme(), 63, 1), c.main);
        EXPECT_EQ(Physical(d.scheme(), 62, 1), c.mirror);
        const std::set<uint32_t> bad(c.bad.begin(), c.bad.end());
        EXPECT_EQ(d.bytes(1, c.main, 0), TablePage(bad, "Bbt0", 0x00, false));
        // DUT 1 holds the partition's data and its tables, nothing else.
        std::set<uint32_t> written, want = {0, 1, 2, c.main};
        if (c.mirror != kNo) want.insert(c.mirror);
        for (const auto& [block, pages] : d.device(1)) written.insert(block);
        EXPECT_EQ(written, want);
        EXPECT_TRUE(d.verify().empty());
    }
}

TEST(MbbsBch4Tables, ASocketWithoutAGoodBlockInTheReserveIsFailed) {
    for (bool endAnswer : {false, true}) {
        SCOPED_TRACE(endAnswer);
        SchemeDriver d(Small(8));
        SetMbbs(d.host, {{0, 3, 9}});
        d.setBadBlocks(2, {60, 61, 62, 63});
        if (endAnswer) d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
        d.construct(kMbbsBch4);
        EXPECT_EQ(d.powerUp(), endAnswer);
        EXPECT_TRUE(Logged(d, "Not enough blocks to store BBTable on SKT 2 \n"));
        ExpectFailedAlone(d, 2);
    }
}

// A programmed partition block that lands on one of the socket's table blocks fails that
// socket: nothing is written there twice; a host answer of 0 ends the power-up.
TEST(MbbsBch4Tables, APartitionBlockOnATableBlockFailsTheSocket) {
    for (bool endAnswer : {false, true}) {
        SCOPED_TRACE(endAnswer);
        SchemeDriver d(Small(8));
        SetMbbs(d.host, {{0, 3, 3}, {3, 59, 61}});  // data up to logical 61
        d.setBadBlocks(1, {63});                    // tables on 62 and 61
        if (endAnswer) d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
        d.construct(kMbbsBch4);
        EXPECT_EQ(d.powerUp(), endAnswer);
        EXPECT_TRUE(Logged(d, "Not enough blocks to store BBTable on SKT 3 \n"));
        ExpectFailedAlone(d, 1);
        if (endAnswer) continue;
        d.program();
        EXPECT_TRUE(d.rewrites().empty());
        EXPECT_TRUE(d.device(1).empty());
        EXPECT_EQ(d.layout(0)[61], 61u);
        EXPECT_EQ(d.bytes(0, 62, 0), TablePage({}, "1tbB", 0x00, false));
    }
}

TEST(MbbsBch4Tables, WarnsWhenPartitionDataReachesTheTableBlocks) {
    SchemeDriver d(Small(8));
    SetMbbs(d.host, {{0, 3, 3}, {3, 61, 61}});
    d.host.setOption("BB-Table location", 40);
    d.construct(kMbbsBch4);
    const auto& log = d.host.eventLog();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"Warning: BBT reserved block 63 may be replaced with BBT information!\n",
                                        "Warning: BBT reserved block 62 may be replaced with BBT information!\n"}));
}

// Group 1 in groups of "MBBS BCH4: Blocks Group for U-Boot" blocks: each needs a good one.
TEST(MbbsBch4Tables, EachGroupOfTheFirstPartitionsNeedsAGoodBlock) {
    SchemeDriver d(Small(8));
    SetMbbs(d.host, {{0, 6, 9}, {9, 3, 10}});
    d.setBadBlocks(3, {1});
    d.setBadBlocks(2, {3, 4, 5});
    d.construct(kMbbsBch4);
    EXPECT_FALSE(d.powerUp());
    EXPECT_TRUE(Logged(d, Shortage(0, 2)));
    ExpectFailedAlone(d, 2);
    EXPECT_EQ(Physical(d.scheme(), 1, 3), kNo);
    EXPECT_EQ(Physical(d.scheme(), 2, 3), 2u);
    EXPECT_EQ(Physical(d.scheme(), 6, 2), kNo);  // past the group that failed
    EXPECT_EQ(Physical(d.scheme(), 9, 2), 9u);   // the skipping partition still mapped
}

// The last group of a partition whose Size is no whole number of groups reaches past its
// End, never past the device: here blocks 62 and 63 make the last group, which needs one of
// them good.
TEST(MbbsBch4Tables, TheLastGroupAtTheDeviceEndStopsThere) {
    SchemeDriver d(Small(8));
    SetMbbs(d.host, {{56, 6, 8}});
    d.host.setOption("BB-Table location", 40);
    d.setBadBlocks(0, {62});
    d.setBadBlocks(1, {62, 63});
    d.construct(kMbbsBch4);
    EXPECT_FALSE(d.powerUp());
    EXPECT_TRUE(Logged(d, Shortage(0, 1)));
    ExpectFailedAlone(d, 1);
    EXPECT_EQ(Physical(d.scheme(), 61, 0), 61u);
    EXPECT_EQ(Physical(d.scheme(), 63, 0), 40u);  // the main table
}

TEST(MbbsBch4Tables, RefusesWhatItsTableCannotServe) {
    struct Case {
        const char* what;
        testsupport::DriverDevice device;
        std::vector<std::pair<const char*, uint32_t>> options;
        uint32_t code;
        const char* text;  // null: accepted
    } cases[] = {
        {"U-Boot Length not whole groups", Small(8), {{"ALG_MBBS: Partition 0 Length", 4}}, 553,
         "U-Boot Size must be multiple of Blocks Group."},
        {"blocks group 0", Small(8), {{"MBBS BCH4: Blocks Group for U-Boot", 0}}, 553,
         "Unexpected setting for MBBS BCH4: Blocks Group for U-Boot"},
        {"no U-Boot partition, group 2", Small(8), {{"MBBS BCH4: Blocks Group for U-Boot", 2},
                                                    {"ALG_MBBS: BBS 0 partition", 4}}, 0, nullptr},
        {"group 1 past partition 15", Small(8), {{"ALG_MBBS: BBS 0 partition", 16}}, 553,
         "Unexpected setting for ALG_MBBS: BBS 0 partition"},
        {"location past the device", Small(8), {{"BB-Table location", 64}}, 553,
         "BB-Table location or reserved block number error."},
        {"one reserved block", Small(8), {{"BB-Table reserved block number", 1}}, 553,
         "BB-Table location or reserved block number error."},
        {"reserve below block 0", Small(8), {{"BB-Table location", 2}, {"BB-Table reserved block number", 4}}, 553,
         "BB-Table location or reserved block number error."},
        {"reserve down to block 0", Small(8), {{"BB-Table location", 3}, {"BB-Table reserved block number", 4}}, 0,
         nullptr},
        {"pages of 512 bytes", SchemeGeometry(64, 8, 4, 4, 256, 8, 16), {}, 553,
         "This BBM only support large page device."},
        {"8193 blocks", SchemeGeometry(8193, 8, 2, 40, 1024, 32, 16), {}, 553, "BBTable format is wrong."},
        {"32 spare bytes", SchemeGeometry(64, 8, 4, 4, 2048, 32, 8), {}, 552,
         "This BBM needs pages of at least 61 spare bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device);
        SetMbbs(d.host, {{0, 3, 9}});
        for (auto [name, value] : c.options) d.host.setOption(name, value);
        if (!c.text) {
            EXPECT_NO_THROW(d.construct(kMbbsBch4));
            continue;
        }
        ExpectHostError([&] { d.construct(kMbbsBch4); }, c.code, std::string(c.text));
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

}  // namespace
