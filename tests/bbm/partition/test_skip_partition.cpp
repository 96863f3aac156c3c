// The skip-with-partition schemes "Skip with Partition style" (0x42, 0x95, 0x78) and "Skip
// with Partition V21 style" (0xD7) at their Initialize: partitions given in pages, the blocks
// each leaves to the host, the options they refuse before declaring anything, the mark
// descriptor and the buffers they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "SmpTestSupport.h"
#include "bbm/SpecialMark.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace smptest;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kSmp = 0x42, kV21 = 0xD7, kNoOmap = 0x95, kOmap = 0x78;
const uint32_t kAll[] = {kSmp, kV21, kNoOmap, kOmap};

std::string Hex(uint32_t id) { return (testing::Message() << "scheme 0x" << std::hex << id).GetString(); }

// Start and End name the blocks holding those pages, Length the blocks its pages fill.
TEST(SkipPartitionPages, BecomeBlocks) {
    struct Case {
        const char* what;
        Pages pages;
        testsupport::Blocks unflagged;
        uint32_t firstData;
    } cases[] = {
        {"pages 0..8191 holding 200: blocks 0..127 holding 4", {0, 8191, 200}, Range(4, 1023), 0},
        {"a start and an end inside their blocks: 1..4 holding 1", {100, 300, 1}, Join({{0}, Range(2, 1023)}), 1},
        {"whole blocks: 2..3 holding 2", {128, 255, 128}, Join({Range(0, 1), Range(4, 1023)}), 2},
        {"one page more: 2..4 holding 3", {128, 319, 129}, Join({Range(0, 1), Range(5, 1023)}), 2},
        {"no page of data", {0, 8191, 0}, Range(0, 1023), kNoBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Device());
        SetPages(d.host, {c.pages});
        EXPECT_EQ(Unflagged(d, kSmp), c.unflagged);
        ASSERT_FALSE(d.powerUp());
        if (c.firstData != kNoBlock) {
            EXPECT_EQ(Physical(d.scheme(), c.firstData, 2), c.firstData);
        }
    }
}

// Blocks 0..127 holding 10 and 256..511 holding 20: 0x42 and 0xD7 leave only the data
// blocks flagged; 0x95 and 0x78 leave the blocks outside the partitions and partition 1's
// reserve as the host flags them (0x78 all of partition 1 but its last block). One commit.
TEST(SkipPartitionDeclarations, LeaveTheHostWhatEachSchemeProgramsWithOneCommit) {
    struct Case {
        uint32_t id;
        std::vector<Blocks> parts;
        testsupport::Blocks unflagged;
    } cases[] = {
        {kSmp, {{0, 127, 10}, {256, 511, 20}}, Join({Range(10, 255), Range(276, 1023)})},
        {kV21, {{0, 127, 10}, {256, 511, 20}}, Join({Range(10, 255), Range(276, 1023)})},
        {kNoOmap, {{0, 127, 10}, {256, 511, 20}}, Range(276, 511)},
        {kOmap, {{0, 127, 10}, {256, 511, 20}}, Join({{127}, Range(276, 511)})},
        {kSmp, {}, Range(0, 1023)},
        {kV21, {}, Range(0, 1023)},
        {kNoOmap, {}, {}},
        {kSmp, {{1000, 1023, 24}}, Range(0, 999)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Hex(c.id) << ", " << c.parts.size() << " partitions");
        SchemeDriver d(Device());
        SetBlocks(d.host, c.parts);
        EXPECT_EQ(Unflagged(d, c.id), c.unflagged);
        EXPECT_EQ(d.host.blockAttrCommits(), 1u);
    }
}

// The reserves from the last partition down, each from its End, then the blocks outside
// the partitions ascending; the boot partition of 0x78 first, its blocks but the last
// flagged for programming.
TEST(SkipPartitionDeclarations, ComeInTheHostsOrder) {
    using qmptest::Declared;
    auto cleared = [](std::vector<std::string>& out, uint32_t from, uint32_t to, bool down) {
        for (uint32_t i = 0; i <= to - from; ++i) out.push_back(Declared(down ? to - i : from + i, 0));
    };
    std::vector<std::string> smp, omap;
    cleared(smp, 10, 11, true);   // partition 2 (8..11 holding 2)
    cleared(smp, 1, 3, true);     // partition 1 (0..3 holding 1)
    cleared(smp, 4, 7, false);    // between them
    cleared(smp, 12, 1023, false);
    smp.push_back(qmptest::kCommit);
    for (uint32_t b = 0; b < 3; ++b) omap.push_back(Declared(b, 1));
    omap.push_back(Declared(3, 0));
    cleared(omap, 10, 11, true);
    omap.push_back(qmptest::kCommit);
    for (auto [id, want] : {std::pair{kSmp, smp}, std::pair{kOmap, omap}}) {
        SCOPED_TRACE(Hex(id));
        SchemeDriver d(Device());
        SetBlocks(d.host, {{0, 3, 1}, {8, 11, 2}});
        d.host.clearCalls();
        ASSERT_NE(d.construct(id), nullptr);
        EXPECT_EQ(qmptest::Declarations(d.host), want);
    }
}

// Each partition is written over its own good blocks from its Start; blocks outside every
// partition, and every block when no partition is given, have no block on any socket.
TEST(SkipPartitionMaps, WriteEachPartitionOverItsOwnGoodBlocks) {
    for (uint32_t id : kAll) {
        SCOPED_TRACE(Hex(id));
        SchemeDriver d(Device());
        SetBlocks(d.host, {{0, 15, 10}, {256, 511, 20}});
        d.setBadBlocks(1, {5, 300});
        ASSERT_TRUE(d.run(id));
        const std::pair<uint32_t, uint32_t> dut1[] = {{4, 4}, {5, 6}, {9, 10}, {256, 256}, {299, 299}, {300, 301}};
        for (auto [logical, physical] : dut1) EXPECT_EQ(Physical(d.scheme(), logical, 1), physical) << logical;
        for (uint32_t logical : {9u, 275u}) EXPECT_EQ(Physical(d.scheme(), logical, 0), logical);
        for (uint32_t logical : {200u, 600u, 1023u})
            for (int s = 0; s < 4; ++s) EXPECT_EQ(Physical(d.scheme(), logical, s), kNoBlock) << logical;
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 1024u);
        EXPECT_EQ(d.scheme()->NumBlocksReadGet(), 1024u);
        EXPECT_TRUE(d.verify().empty());
        EXPECT_TRUE(d.badBlockWrites().empty());
        EXPECT_TRUE(d.host.failures().empty());
    }
    SchemeDriver d(Device());
    SetBlocks(d.host, {});
    ASSERT_TRUE(d.run(kSmp));
    for (uint32_t logical = 0; logical < 1024; ++logical) ASSERT_EQ(Physical(d.scheme(), logical, 0), kNoBlock);
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(d.device(s).empty());
}

// More bad blocks in a partition than its reserve: the line with the partition's index from
// 0 and the displayed socket, the socket failed, the maps built all the same.
TEST(SkipPartitionMaps, APartitionShortOfGoodBlocksFailsItsSocket) {
    for (uint32_t id : kAll) {
        SCOPED_TRACE(Hex(id));
        SchemeDriver d(Device());
        SetBlocks(d.host, {{0, 127, 10}, {256, 511, 250}});
        d.setBadBlocks(0, {300, 301, 302, 303, 304, 305, 306});
        d.construct(id);
        d.host.clearEventLog();
        EXPECT_FALSE(d.powerUp());
        const auto& log = d.host.eventLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "Not enough blocks in partition 1 on DUT4 \n"), 1);
        ASSERT_EQ(d.host.failures().size(), 1u);
        EXPECT_EQ(Report(d.host.failures()[0]), std::vector<uint32_t>({6, 1, 0, 1}));
        EXPECT_EQ(Physical(d.scheme(), 299, 0), 299u);
        EXPECT_EQ(Physical(d.scheme(), 300, 0), 307u);
    }
}

// What a scheme cannot serve is refused before any block is declared, with the option named.
TEST(SkipPartitionOptions, AreRefusedBeforeAnyBlockIsDeclared) {
    const char* const kEnd = "Partition End Address exceeds device size.";
    const char* const kNumber = "Unexpected setting for SMP Partition Number";
    struct Case {
        const char* what;
        std::vector<Pages> parts;
        uint32_t count;  // "SMP Partition Number" when not parts.size()
        const char* smp;  // 0x42 and 0xD7; null accepts
        const char* omap;  // 0x95 and 0x78
    };
    std::vector<Pages> sixteen, seventeen, twentyEight, twentyNine;
    for (uint32_t n = 0; n < 29; ++n) {
        const Pages p = InPages({n * 10, n * 10 + 9, 1});
        if (n < 16) sixteen.push_back(p);
        if (n < 17) seventeen.push_back(p);
        if (n < 28) twentyEight.push_back(p);
        twentyNine.push_back(p);
    }
    const Pages p1 = InPages({0, 127, 10});
    const Case cases[] = {
        {"16 partitions", sixteen, 16, nullptr, nullptr},
        {"17 partitions", seventeen, 17, nullptr, kNumber},
        {"28 partitions", twentyEight, 28, nullptr, kNumber},
        {"29 partitions", twentyNine, 29, kNumber, kNumber},
        {"a count far past the tables", {p1}, 0xFFFFFFFFu, kNumber, kNumber},
        {"an End at the device's block count", {p1, {8192, 65536, 64}}, 0, kEnd, kEnd},
        {"a Length above the partition", {p1, InPages({128, 255, 129})}, 0,
         "Unexpected setting for SMP Partition 2 Length", "Unexpected setting for SMP Partition 2 Length"},
        {"a Length of pages about 2^32", {p1, {8192, 16383, 0xFFFFFFFFu}}, 0,
         "Unexpected setting for SMP Partition 2 Length", "Unexpected setting for SMP Partition 2 Length"},
        {"a Start above its End", {p1, {16384, 8192, 0}}, 0, "Unexpected setting for SMP Partition 2 Start",
         "Unexpected setting for SMP Partition 2 Start"},
        {"overlapping the partition before", {p1, InPages({127, 200, 1})}, 0,
         "Unexpected setting for SMP Partition 2 Start", "Unexpected setting for SMP Partition 2 Start"},
        {"below the partition before", {InPages({256, 511, 1}), p1}, 0, "Unexpected setting for SMP Partition 2 Start",
         "Unexpected setting for SMP Partition 2 Start"},
        {"the last blocks of the device", {p1, InPages({1000, 1023, 24})}, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        for (uint32_t id : kAll) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << Hex(id));
            SchemeDriver d(Device());
            SetPages(d.host, c.parts);
            if (c.count) d.host.setOption("SMP Partition Number", c.count);
            const char* text = id == kSmp || id == kV21 ? c.smp : c.omap;
            d.host.clearCalls();
            if (!text) {
                EXPECT_NE(d.construct(id), nullptr);
                continue;
            }
            ExpectHostError([&] { d.construct(id); }, 553, std::string(text));
            EXPECT_TRUE(qmptest::Declarations(d.host).empty());
        }
    }
}

// 0x78 writes image block 0 into partition 1, so it needs one; the others take none.
TEST(SkipPartitionOptions, NoPartitionIsAcceptedButForTheBootPartitionScheme) {
    for (uint32_t id : kAll) {
        SCOPED_TRACE(Hex(id));
        SchemeDriver d(Device());
        SetBlocks(d.host, {});
        if (id == kOmap)
            ExpectHostError([&] { d.construct(id); }, 553, std::string("Unexpected setting for SMP Partition Number"));
        else
            EXPECT_NE(d.construct(id), nullptr);
    }
}

TEST(SkipPartitionOptions, EveryOptionUpToTheCountIsMandatory) {
    for (const std::string& name : {std::string("SMP Partition Number"), OptionName(2, "Length")}) {
        for (uint32_t id : kAll) {
            SCOPED_TRACE(testing::Message() << name << ", " << Hex(id));
            SchemeDriver d(Device());
            SetBlocks(d.host, {{0, 127, 10}, {256, 511, 20}});
            d.host.clearOption(name);
            ExpectHostError([&] { d.construct(id); }, 553, "Missing parameter: " + name);
        }
    }
    // Partitions past the count are not asked for.
    SchemeDriver d(Device());
    SetBlocks(d.host, {{0, 127, 10}});
    ASSERT_NE(d.construct(kSmp), nullptr);
    EXPECT_EQ(d.host.optionsAsked().count(OptionName(2, "Start")), 0u);
}

// 0xD7's special range, block numbers, must hold an even number of blocks.
TEST(SkipPartitionOptions, TheSpecialRangeMustHoldPairs) {
    struct Case {
        uint32_t start, end;
        bool refused;
    } cases[] = {{100, 200, true}, {100, 199, false}, {509, 3708, false}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        SchemeDriver d(Device());
        SetBlocks(d.host, {{0, 127, 10}});
        d.host.setOption("SWP: Special Range Start Block", c.start);
        d.host.setOption("SWP: Special Range End Block", c.end);
        d.host.clearCalls();
        if (!c.refused) {
            EXPECT_NE(d.construct(kV21), nullptr);
            continue;
        }
        ExpectHostError([&] { d.construct(kV21); }, 553, std::string("The special Range must have even number of blocks!"));
        EXPECT_TRUE(qmptest::Declarations(d.host).empty());
    }
}

// 0x42 and 0xD7 hand the core a 64-entry descriptor by the QMP rule; 0x95 and 0x78 none.
TEST(SkipPartitionMarks, TwoSchemesDescribeTheirMarksInSixtyFourEntries) {
    struct Case {
        testsupport::DriverDevice device;
        uint32_t valid, offset, masks;
        std::vector<std::pair<uint32_t, uint16_t>> examined;
    } cases[] = {
        {testsupport::TestDevice8Bit(), 0, 0, 0, {{0, specialmark::kLowByteAnd}}},
        {testsupport::TestDevice8Bit(), 1, 9, 0, {{0, specialmark::kLowByteAnd}, {9, specialmark::kLowByteAnd}}},
        {testsupport::ConfiguredDevice(), 1, 2, 2, {{0, specialmark::kHighByteAnd}, {2, specialmark::kHighByteAnd}}},
        {testsupport::SmallDevice16(), 0, 0, 0, {{0, specialmark::kWordAnd}, {5, specialmark::kWordAnd}}},
    };
    for (const Case& c : cases) {
        for (uint32_t id : kAll) {
            SCOPED_TRACE(testing::Message() << Hex(id) << ", offset " << c.offset);
            SchemeDriver d(c.device);
            d.host.setOption("SMP Partition Number", 1);
            d.host.setOption(OptionName(1, "Start"), 0);
            d.host.setOption(OptionName(1, "End"), 4 * d.params.m_PagesPerBlock - 1);
            d.host.setOption(OptionName(1, "Length"), 0);
            d.host.setOption("Special BB Mark Valid", c.valid);
            d.host.setOption("Bad Block Marker Offset", c.offset);
            d.host.setOption("Bad Block Mark Masks", c.masks);
            ASSERT_NE(d.construct(id), nullptr);
            if (id == kNoOmap || id == kOmap) {
                EXPECT_FALSE(d.scheme()->HasSpecialBBmark());
                continue;
            }
            ASSERT_TRUE(d.scheme()->HasSpecialBBmark());
            const uint16_t* codes = d.scheme()->GetSpecialBBmark();
            std::vector<std::pair<uint32_t, uint16_t>> examined;
            for (uint32_t i = 0; i < 63; ++i)
                if (codes[i] != specialmark::kNotExamined) examined.emplace_back(i, codes[i]);
            EXPECT_EQ(examined, c.examined);
            EXPECT_EQ(codes[63], specialmark::kEnd);
        }
    }
}

// The maps (four) and the descriptor: whichever the host cannot give raises, naming it,
// and every buffer taken before it goes back.
TEST(SkipPartitionBuffers, AFailedBufferRaisesNamingItAndNothingStaysTaken) {
    for (uint32_t id : kAll) {
        const uint32_t buffers = id == kSmp || id == kV21 ? 5 : 4;
        for (uint32_t n = 1; n <= buffers; ++n) {
            SCOPED_TRACE(testing::Message() << Hex(id) << ", buffer " << n);
            SchemeDriver d(Device());
            SetBlocks(d.host, {{0, 127, 10}});
            d.host.failBufAllocAt(n);
            const std::string what = n <= 4 ? "partition map" : "special bad block mark descriptor";
            ExpectHostError([&] { d.construct(id); }, 553, "Allocation of " + what + " Failed.");
            d.destroy();
            EXPECT_EQ(d.host.liveBuffers(), 0);
        }
    }
}

// Each scheme's line, then "Skip Bad Blocks"'s and the base's; every buffer given back.
TEST(SkipPartitionLifetime, DestructorsWriteTheirLinesAndGiveTheirBuffersBack) {
    const std::pair<uint32_t, const char*> cases[] = {{kSmp, "BBMgr_SkipMPF: dtor"},
                                                      {kV21, "BBMgr_SkipMPF_V21: dtor"},
                                                      {kNoOmap, "BBMgr_SkipMPF_No_OMAP: dtor"},
                                                      {kOmap, "BBMgr_SkipMPF_OMAP: dtor"}};
    for (auto [id, line] : cases) {
        SCOPED_TRACE(Hex(id));
        SchemeDriver d(Device());
        SetBlocks(d.host, {{0, 127, 10}});
        ASSERT_TRUE(d.run(id));
        sim::kernel::clearDebugOutput();
        d.destroy();
        EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{line, "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

// A second Initialize reads the options again but keeps the maps and the descriptor.
TEST(SkipPartitionLifetime, ASecondInitializeKeepsMapsAndDescriptor) {
    SchemeDriver d(Device());
    SetBlocks(d.host, {{0, 127, 10}});
    ASSERT_NE(d.construct(kSmp), nullptr);
    const uint16_t* mark = d.scheme()->GetSpecialBBmark();
    const uint32_t allocs = d.host.bufAllocCalls();
    SetBlocks(d.host, {{0, 127, 10}, {256, 511, 20}});
    d.scheme()->Initialize();
    EXPECT_EQ(d.host.bufAllocCalls(), allocs);
    EXPECT_EQ(d.scheme()->GetSpecialBBmark(), mark);
    ASSERT_FALSE(d.powerUp());
    EXPECT_EQ(Physical(d.scheme(), 256, 0), 256u);
}

}  // namespace
