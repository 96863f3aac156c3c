// The scheme kit: the skip translation on every socket, one socket failed through the host,
// the check of layouts needing more good blocks than N - M leaves, host buffers a scheme keeps.
#include <gtest/gtest.h>

#include <string>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"
#include "bbm/SpecialMark.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using bbm::HostBuffer;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

// A skip scheme with the kit in reach of the tests.
struct KitProbe : BBMgr_Skip {
    using BBMgr_Skip::BBMgr_Skip;
    // Supplies the static Construct() that the tests pass to adopt(). The using lines below make
    // the kit's members callable from outside the class.
    BB_SCHEME_CONSTRUCT(KitProbe, 0)
    using BadBlockMgr::FailSocket;
    using BadBlockMgr::FailSocketsShortOfBlocks;
    using BadBlockMgr::GoodBlocksIn;
    using BadBlockMgr::SkipTranslateAll;
};

// 32 blocks, M = 4.
struct Kit : ::testing::Test {
    SchemeDriver d{SchemeGeometry(32, 16, 4, 4, 256, 8, 8)};
    // The cast holds only after powerUpWith(), which adopts a KitProbe; before that the driver has
    // no such scheme.
    KitProbe* probe() { return static_cast<KitProbe*>(d.scheme()); }
    // The bad blocks have to be on the driver before powerUp(), which is what brings them into the
    // scheme's lists.
    void powerUpWith(std::initializer_list<std::pair<int, std::vector<uint32_t>>> bad) {
        for (auto& [dut, blocks] : bad) d.setBadBlocks(dut, blocks);
        d.adopt(KitProbe::Construct(&d.params));
        d.powerUp();
    }
};

TEST_F(Kit, SkipTranslationRaises40OnAnySocketPastTheEndActiveOrNot) {
    // Only DUT 0 is active, yet the bad blocks are on DUT 3. With inactive sockets reported, its
    // list is filled all the same.
    d.setActive(0x1);
    d.reportInactiveSockets = true;
    powerUpWith({{3, {28, 29}}});
    uint32_t phys[4];
    // On DUT 3 the good blocks after 27 are 30 and 31, so logical 28 goes to 30 and 29 to 31.
    probe()->SkipTranslateAll(29, phys, 0);
    EXPECT_EQ(phys[0], 29u);
    EXPECT_EQ(phys[3], 31u);
    // Logical 30 still exists on DUT 0, so the error comes from the inactive DUT 3, which has just
    // 30 good blocks.
    ExpectHostError([&] { probe()->SkipTranslateAll(30, phys, 0); }, 40, std::string());
}

// A socket the scheme failed at power-up has no block past the end; the others still raise.
TEST_F(Kit, SkipTranslationGivesNoBlockPastTheEndOnTheSocketsTheSchemeFailed) {
    // DUT 1 keeps 28 good blocks, logical 0 to 27, and DUT 2 keeps 31.
    powerUpWith({{1, {1, 2, 3, 4}}, {2, {1}}});
    uint8_t failed = 0;
    // Asks for logical block 28 on each socket. False means the host let the operation go on;
    // which sockets failed is told only by the mask.
    EXPECT_FALSE(probe()->FailSocketsShortOfBlocks(28, 0, 0, &failed));
    EXPECT_EQ(failed, 0x2);
    uint32_t phys[4];
    probe()->SkipTranslateAll(29, phys, 0, failed);
    EXPECT_EQ(phys[0], 29u);
    EXPECT_EQ(phys[1], 0xFFFFFFFFu);
    EXPECT_EQ(phys[2], 30u);
    // Logical 27 is the last good block of DUT 1, so a failed socket is still translated as long
    // as the block exists.
    probe()->SkipTranslateAll(27, phys, 0, failed);
    EXPECT_EQ(phys[1], 31u) << "inside the device the translation stands";
    // DUT 1 is excused by the mask, but on DUT 2 logical 31 would be block 32, past the end.
    ExpectHostError([&] { probe()->SkipTranslateAll(31, phys, 0, failed); }, 40, std::string());
}

TEST_F(Kit, FailingASocketPostsItsLineAndReportsItsMask) {
    powerUpWith({});
    d.host.clearEventLog();
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });
    // The first argument is the DUT index, and the host receives it as mask 1 << 2 = 0x4. The
    // result is false because the host answered 1.
    EXPECT_FALSE(probe()->FailSocket(2, "Skt2 is short", 7, 0x1234, 9));
    ASSERT_EQ(d.host.failures().size(), 1u);
    const auto& f = d.host.failures()[0];
    EXPECT_EQ(f.op, 7u);
    EXPECT_EQ(f.dutMask, 0x4);
    EXPECT_EQ(f.addr, 0x1234u);
    EXPECT_EQ(f.expected, 9u);
    EXPECT_EQ(d.host.eventLog(), (std::vector<std::string>{"Skt2 is short"}));
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    // Without a text and with defaults for the rest, the host's 0 alone makes the result true.
    EXPECT_TRUE(probe()->FailSocket(1, nullptr));
}

// A layout whose last logical block is N - M (one more than skip's count), with and without
// table blocks at the top.
TEST(KitLayouts, NeedingMoreThanTheCommonLimitFailOnlyTheShortSockets) {
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;   // on DUT 1
        // Good blocks the layout needs at the top of the device, above its last data block; 0
        // means no table.
        uint32_t tableBlocks;
        bool fails;
    };
    // Without a table the data takes 29 good blocks: three bad ones leave 29, four leave 28. With
    // a table it takes 28 for data and 2 above them. Bad blocks 30 and 31 leave 28 and 29 for the
    // table, but with 1, 2 and 30 the data ends at block 29 and only 31 is left.
    const Case cases[] = {
        {"three bad blocks leave room for block 28", {1, 2, 3}, 0, false},
        {"four bad blocks push it to block 32", {1, 2, 3, 4}, 0, true},
        {"bad blocks above the data count against the table", {30, 31}, 2, false},
        {"one good block left for two table copies", {1, 2, 30}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver drv(SchemeGeometry(32, 16, 4, 4, 256, 8, 8));
        drv.setBadBlocks(1, c.bad);
        drv.adopt(KitProbe::Construct(&drv.params));
        // No row has more than M = 4 bad blocks, so the common checks pass and the failures
        // counted later come from the kit.
        ASSERT_FALSE(drv.powerUp());
        drv.host.clearEventLog();
        auto* k = static_cast<KitProbe*>(drv.scheme());
        // Last logical data block: 28 without a table, 32 - 4 - 2 + 1 = 27 with two table blocks.
        const uint32_t last = c.tableBlocks ? 32 - 4 - c.tableBlocks + 1 : 28;
        EXPECT_FALSE(k->FailSocketsShortOfBlocks(last, 0, c.tableBlocks));
        if (!c.fails) {
            EXPECT_TRUE(drv.host.failures().empty());
            continue;
        }
        ASSERT_EQ(drv.host.failures().size(), 1u);
        EXPECT_EQ(drv.host.failures()[0].dutMask, 0x2);
        EXPECT_EQ(drv.host.failures()[0].op, 6u);
        EXPECT_EQ(drv.host.failures()[0].expected, 1u);
        // The number is the socket's bad blocks plus one: 5 for four bad blocks, 4 for three.
        EXPECT_EQ(drv.host.eventLog(), (std::vector<std::string>{"To many bad blocks on Skt3, need:" +
                                                                  std::to_string(c.bad.size() + 1) + " blocks"}));
    }
}

TEST_F(Kit, AZeroAnswerToAShortSocketEndsThePowerUp) {
    powerUpWith({{0, {1, 2, 3, 4}}});
    // Set after the power-up, so the answer of 0 meets only the kit's own check.
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_TRUE(probe()->FailSocketsShortOfBlocks(28, 0, 0));
    // Blocks 0 to 7 hold the four bad blocks 1 to 4, so 0, 5, 6 and 7 remain.
    EXPECT_EQ(probe()->GoodBlocksIn(0, 0, 8), 4u);
}

// DUT 1 holds M listed bad blocks: block 28 is past its end. DUT 3 has one more, failed by
// the common checks, its list cut to M: past its end too, but it is not reported again.
TEST_F(Kit, ASocketTheCommonChecksFailedIsNotReportedShortAgain) {
    powerUpWith({{1, {1, 2, 3, 4}}, {3, {1, 2, 3, 4, 5}}});
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x8);
    d.host.clearEventLog();
    uint8_t failed = 0;
    EXPECT_FALSE(probe()->FailSocketsShortOfBlocks(28, 0, 0, &failed));
    // 0xA joins DUT 1, found short here, with DUT 3 from the common checks. The mask names all
    // sockets without the block, not just the newly reported ones.
    EXPECT_EQ(failed, 0xA);
    // The count includes the failure from the power-up, so just one was added.
    ASSERT_EQ(d.host.failures().size(), 2u);
    EXPECT_EQ(d.host.failures()[1].dutMask, 0x2);
    EXPECT_EQ(d.host.eventLog(), (std::vector<std::string>{"To many bad blocks on Skt3, need:5 blocks"}));
    uint32_t phys[4];
    probe()->SkipTranslateAll(28, phys, 0, failed);
    // Both failed sockets get the no-block value instead of raising, and the good ones go straight
    // to block 28.
    EXPECT_EQ(std::vector<uint32_t>(phys, phys + 4), (std::vector<uint32_t>{28, 0xFFFFFFFFu, 28, 0xFFFFFFFFu}));
}

TEST(HostBuffers, AreGivenBackAndAFailedOneRaisesNamingIt) {
    SchemeDriver d(SchemeGeometry(32, 16, 4, 4, 256, 8, 8));
    {
        // The inner scope ends the buffer's life, and the live count after it shows that the
        // memory went back to the host.
        HostBuffer<uint16_t> b;
        ASSERT_NE(b.allocate(&d.host, 64, "mark descriptor"), nullptr);
        EXPECT_EQ(d.host.liveBuffers(), 1);
        b.allocate(&d.host, 32, "mark descriptor");  // taken again: the first goes back
        EXPECT_EQ(d.host.liveBuffers(), 1);
        EXPECT_EQ(b.count(), 32u);
    }
    EXPECT_EQ(d.host.liveBuffers(), 0);
    HostBuffer<uint32_t> map;
    // Makes the next allocation fail. It is set again before the second attempt, as each setting
    // serves one failure.
    d.host.failBufAllocAt(1);
    ExpectHostError([&] { map.allocate(&d.host, 32, "block map"); }, 553, std::string("Allocation of block map Failed."));
    d.host.failBufAllocAt(1);
    // A fourth argument replaces the whole message, so the buffer's name no longer appears in it.
    ExpectHostError([&] { map.allocate(&d.host, 32, "block map", "Not Enough Available memory."); }, 553,
                    std::string("Not Enough Available memory."));
    // After a failed allocation the buffer tests as empty, so a caller that catches the error can
    // still ask it.
    EXPECT_FALSE(map);
}

}  // namespace

namespace {

TEST(HostBuffers, ADescriptorStartsWithNothingExaminedAndEndsWithTheEndCode) {
    SchemeDriver d(SchemeGeometry(32, 16, 4, 4, 256, 8, 8));
    HostBuffer<uint16_t> mark;
    // The size includes the end code: 64 entries leave 63 for pages, at index 0 to 62.
    uint16_t* codes = specialmark::AllocDescriptor(mark, &d.host, 64);
    ASSERT_NE(codes, nullptr);
    for (int i = 0; i < 63; ++i) EXPECT_EQ(codes[i], specialmark::kNotExamined) << i;
    EXPECT_EQ(codes[63], specialmark::kEnd);
    // The buffer already holds a descriptor at this point, and the failed second request must
    // raise all the same.
    d.host.failBufAllocAt(1);
    ExpectHostError([&] { specialmark::AllocDescriptor(mark, &d.host, 64); }, 553,
                    std::string("Allocation of special bad block mark descriptor Failed."));
}

}  // namespace
