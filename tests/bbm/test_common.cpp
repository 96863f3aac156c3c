#include <gtest/gtest.h>

#include <string>

#include "bbm/BBMgr_Skip.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"
#include "support/StandInScheme.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

constexpr uint32_t kSkip = 0x1;
const char* kStart = "Required good block area: Start block";
const char* kSize = "Required good block area: Number of blocks";

// The area is [start, start + size) and may end exactly at the block count: 2040 + 8 = 2048 fits,
// 2040 + 9 = 2049 raises.
TEST(CommonOptions, RequiredGoodAreaMustLieInsideTheDevice) {
    struct Case {
        const char* what;
        // An option that is not set differs from one set to 0, so these flags decide whether the
        // host gets the option at all.
        bool hasStart, hasSize;
        // Both are 32 bits wide and two rows make their sum wrap: 0xFFFFFFFF + 2 gives 1, which a
        // plain compare of the sum with 2048 would let through.
        uint32_t start, size;
        bool raises;
        // Expected size of the area, looked at only in rows that do not raise.
        uint32_t areaSize;
    } cases[] = {
        {"no area", false, false, 0, 0, false, 0},
        {"ends at the device end", true, true, 2040, 8, false, 8},
        {"one block past the end", true, true, 2040, 9, true, 0},
        {"start past the end with a size that wraps", true, true, 0xFFFFFFFFu, 2, true, 0},
        {"size that wraps from a small start", true, true, 2, 0xFFFFFFFFu, true, 0},
        {"start without size is an empty area", true, false, 5, 0, false, 0},
        {"size without start starts at 0", false, true, 0, 2048, false, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(SchemeGeometry(2048, 100, 2, 40, 256, 8, 8));
        if (c.hasStart) d.host.setOption(kStart, c.start);
        if (c.hasSize) d.host.setOption(kSize, c.size);
        if (c.raises) {
            // The error comes out of the construction itself, so a refused area leaves no scheme
            // to query and the row ends here.
            ExpectHostError([&] { d.construct(kSkip); }, 553, "NeededGoodBlock area exceeds device size.");
            continue;
        }
        ASSERT_NO_THROW(d.construct(kSkip));
        // A missing start counts as 0. A start given without a size is still kept, 5 in that row,
        // although the area is empty.
        EXPECT_EQ(d.scheme()->NeededGoodBlkStart(), c.hasStart ? c.start : 0u);
        EXPECT_EQ(d.scheme()->NeededGoodBlkSize(), c.areaSize);
    }
}

TEST(CommonOptions, SpareAreaSettingIsShown) {
    // The texts are compared letter for letter. 6 lies past the named settings and gets the
    // fallback text.
    const std::pair<uint32_t, const char*> values[] = {{0, "unused"},    {1, "enabled"},          {2, "ecc"},
                                                       {3, "ecc linux"}, {4, "update ecc field"}, {5, "ecc imx31"},
                                                       {6, "unkonw option"}};
    for (const auto& [v, name] : values) {
        SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
        d.host.setOption("Spare area", v);
        d.construct(kSkip);
        // Only the last line is compared, because the line naming the scheme is logged as well.
        EXPECT_EQ(d.host.eventLog().back(), std::string("Spare Area settings = ") + name);
        // Exactly two lines are expected on each pass, so debug lines of the previous driver must
        // not carry over into the next one.
        EXPECT_EQ(sim::kernel::debugLines(),
                  (std::vector<std::string>{"Please note spare area will normally programmed even set as DISABLED "
                                            "unless BBM has other handling",
                                            "BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled"}));
    }
    // With the option left unset there is no spare area line at all, not even the one for 0.
    SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    d.construct(kSkip);
    EXPECT_EQ(d.host.eventLog(), (std::vector<std::string>{"Bad blocking scheme = Skip Bad Blocks"}));
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, d.scheme());
    EXPECT_TRUE(d.scheme()->IsInitialized());
}

TEST(BadBlockLists, ListsRefuseUseBeforeInitialize) {
    SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    // With false the scheme is adopted but not initialized, which is the state both calls below
    // have to refuse.
    d.adopt(BBMgr_Skip::Construct(&d.params), false);
    const std::function<void()> calls[] = {[&] { d.scheme()->ReportBadBlock(1, 3); },
                                           [&] { d.scheme()->NewDevicesNotify(); }};
    for (const auto& call : calls) {
        ExpectHostError(call, 32, "not intialized");
    }
}

// With M = 40 a list takes 41 entries, while the found counter goes on to 42.
TEST(BadBlockLists, OneEntryPastTheLimitIsListedTheRestCounted) {
    SchemeDriver d(SchemeGeometry(2048, 100, 2, 40, 256, 8, 8));
    std::vector<uint32_t> bad;
    // The blocks are 3, 6, ... 126, so entry i of the list must hold (i + 1) * 3.
    for (uint32_t b = 1; b <= 42; ++b) bad.push_back(b * 3);
    d.setBadBlocks(1, bad);
    d.construct(kSkip);
    d.host.clearEventLog();
    BadBlockMgr* s = d.scheme();
    s->NewDevicesNotify();
    // ReportBadBlock() takes a socket mask, the getters below take an index: mask 0x2 and index 1
    // are the same DUT.
    for (uint32_t b : bad) s->ReportBadBlock(0x2, b);
    EXPECT_EQ(s->NumBBListed(1), 41u);
    EXPECT_EQ(s->NumBBFound(1), 42u);
    // Index 40 is the 41st and last entry, block 123. Block 126 was counted but not stored.
    EXPECT_EQ(s->BBList(1)[40].m_BlockNum, 41u * 3);
    // Besides failing the socket, the check cuts its list back to M, so the listed count drops
    // from 41 to 40. Code that needs the longer list has to run before this call.
    s->BadBlocksReadNotify();
    EXPECT_EQ(d.host.eventLog(), (std::vector<std::string>{"To many bad blocks on Skt3, need:42 blocks"}));
    EXPECT_EQ(s->NumBBListed(1), 40u);
    // A new power-up starts from empty lists.
    s->NewDevicesNotify();
    EXPECT_EQ(s->NumBBListed(1), 0u);
    EXPECT_EQ(s->NumBBFound(1), 0u);
    // The entries themselves are cleared too, not just the counters.
    EXPECT_EQ(s->BBList(1)[0].m_BlockNum, 0u);
}

// --- the common checks ---

struct CheckCase {
    const char* what;
    // Indexed by DUT and reported in the order given, which matters because the first offending
    // entry picks the text.
    std::vector<uint32_t> bad[4];
    std::vector<std::string> texts;  // event-log lines of the check, in socket order
    // Bit s stands for DUT s: 0x5 means DUTs 0 and 2, which the texts call Skt4 and Skt2.
    uint8_t failedMask;
};

// Blocks 9 and 15 touch the area from outside and pass, while 10 and 14 are its first and last
// blocks and fail. Four bad blocks are still allowed with M = 4, the fifth fails the socket.
TEST(CommonChecks, FailExactlyTheOffendingSockets) {
    // Four sockets, M = 4, required-good area [10, 15).
    const CheckCase cases[] = {
        {"good sockets pass", {{2, 3, 4}, {9, 15}, {}, {1, 5, 6, 7}}, {}, 0},
        {"block 0", {{}, {0, 7}, {}, {}}, {"Block 0 is bad on Skt3"}, 0x2},
        {"first and last block of the area", {{10}, {}, {14}, {}},
         {"Bad block in Required good block area on Skt4", "Bad block in Required good block area on Skt2"}, 0x5},
        {"too many", {{}, {}, {}, {1, 2, 3, 4, 5}}, {"To many bad blocks on Skt1, need:6 blocks"}, 0x8},
        {"too many wins over block 0", {{0, 1, 2, 3, 4, 5}, {}, {}, {}}, {"To many bad blocks on Skt4, need:6 blocks"},
         0x1},
        {"one text per socket", {{0, 11}, {}, {}, {}}, {"Block 0 is bad on Skt4"}, 0x1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
        d.host.setOption(kStart, 10);
        d.host.setOption(kSize, 5);
        for (int s = 0; s < 4; ++s) d.setBadBlocks(s, c.bad[s]);
        d.construct(kSkip);
        // The construction logs lines of its own, which would otherwise stand in front of the
        // check's texts.
        d.host.clearEventLog();
        d.scheme()->NewDevicesNotify();
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : c.bad[s]) d.scheme()->ReportBadBlock(static_cast<uint16_t>(1u << s), b);
        // At least three sockets stay good in most rows and two in the row with mask 0x5, so the
        // default host never ends the operation here.
        EXPECT_FALSE(d.scheme()->BadBlocksReadNotify());
        // The number in the text follows the list and not the count found: with M = 4 at most 5
        // blocks are listed, so 5 and 6 bad blocks both give need:6.
        EXPECT_EQ(d.host.eventLog(), c.texts);
        std::vector<uint8_t> failed;
        for (const auto& f : d.host.failures()) {
            EXPECT_EQ(f.op, 6u);
            EXPECT_EQ(f.addr, 0u);
            EXPECT_EQ(f.expected, 1u);
            failed.push_back(f.dutMask);
        }
        // One entry per failing socket in rising DUT order. Comparing lists instead of one
        // combined mask also catches a socket that is failed twice or out of turn.
        std::vector<uint8_t> expected;
        for (int s = 0; s < 4; ++s)
            if (c.failedMask & (1u << s)) expected.push_back(static_cast<uint8_t>(1u << s));
        EXPECT_EQ(failed, expected);
    }
}

// The list is searched in the order of the reports and the first offending block decides the text.
// The table above has the opposite case, where 0 comes before 11 and the block 0 text is posted.
TEST(CommonChecks, ListOrderDecidesBetweenBlockZeroAndTheArea) {
    SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    d.host.setOption(kStart, 10);
    d.host.setOption(kSize, 5);
    d.construct(kSkip);
    d.host.clearEventLog();
    BadBlockMgr* s = d.scheme();
    s->NewDevicesNotify();
    // Block 12 has to be reported before block 0; the other way round the text would be the one
    // for block 0.
    s->ReportBadBlock(0x8, 12);
    s->ReportBadBlock(0x8, 0);
    s->BadBlocksReadNotify();
    EXPECT_EQ(d.host.eventLog(), (std::vector<std::string>{"Bad block in Required good block area on Skt1"}));
}

// A size of 0 makes the area [10, 10), which contains no block, so even a bad block 10 passes.
TEST(CommonChecks, AnEmptyAreaFailsNothing) {
    SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    d.host.setOption(kStart, 10);
    d.host.setOption(kSize, 0);
    d.setBadBlocks(0, {10});
    d.construct(kSkip);
    EXPECT_FALSE(d.powerUp());
    EXPECT_TRUE(d.host.failures().empty());
}

TEST(CommonChecks, AnswerTrueOnlyWhenTheHostEndsTheOperation) {
    // The default host goes on while a socket is left and ends when the last one fails.
    {
        SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
        // Block 0 is bad on all four sockets, so the last failure leaves none to go on with.
        for (int s = 0; s < 4; ++s) d.setBadBlocks(s, {0});
        d.construct(kSkip);
        EXPECT_TRUE(d.powerUp());
        EXPECT_EQ(d.host.failures().size(), 4u);  // every socket is checked
    }
    SchemeDriver one(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    // Only one socket fails here, so good ones remain and the result depends on the host's answer
    // alone.
    one.setBadBlocks(2, {0});
    one.construct(kSkip);
    // An answer of 0 ends the operation and makes powerUp() return true; any outcome of 1 below
    // lets it go on.
    one.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_TRUE(one.powerUp());
    // The same driver is powered up a second time. That works because each power-up starts from
    // empty lists.
    one.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });
    EXPECT_FALSE(one.powerUp());
}

// --- the per-socket reports ---

TEST(Reports, OneLinePerSocket) {
    SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    // Makes the bad blocks of disabled sockets reach the scheme too; the <disabled> line below can
    // list block 5 only because of this.
    d.reportInactiveSockets = true;
    d.setBadBlocks(0, {2, 3, 4});
    d.setBadBlocks(1, {5});
    d.setBadBlocks(2, {6, 7, 8, 9, 10, 11});
    d.construct(kSkip);
    d.setActive(0xD);  // DUT 1 (Skt3) disabled
    d.host.clearEventLog();
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });
    // Taken after the construction, so that the comparison at the end covers just what the
    // power-up allocates.
    const long heap = sim::kernel::heapLive();
    d.powerUp();
    // DUT 2 has six bad blocks and M = 4, so five are listed and the line gives both numbers. The
    // report lines come before the check's line, while the list still has its fifth entry.
    const std::vector<std::string> expected{
        "Skt4 bad blocks= < 3> 2, 3, 4,",
        "Skt3 bad blocks= <disabled>  5,",
        "Skt2 bad blocks= < 6> found(only  5 listed) 6, 7, 8, 9, 10,",
        "Skt1 bad blocks= < 0>",
        "To many bad blocks on Skt2, need:6 blocks",
    };
    EXPECT_EQ(d.host.eventLog(), expected);
    EXPECT_EQ(d.scheme()->PostCount(), 1u);
    EXPECT_EQ(sim::kernel::heapLive(), heap);  // the text buffer is released
}

TEST(Reports, LongReportsBreakAfterCommasAndLoseNothing) {
    // M is 60 here, equal to the number of bad blocks, so all of them are listed and the head
    // carries no "only" remark.
    SchemeDriver d(SchemeGeometry(4096, 10, 2, 60, 256, 8, 8));
    std::vector<uint32_t> bad;
    // The numbers run from 1000 to 3183, all with four digits, so each entry such as " 1037,"
    // takes 6 characters and the line breaks can be worked out.
    for (uint32_t b = 0; b < 60; ++b) bad.push_back(1000 + b * 37);
    d.setBadBlocks(3, bad);
    d.construct(kSkip);
    d.host.clearEventLog();
    d.scheme()->NewDevicesNotify();
    for (uint32_t b : bad) d.scheme()->ReportBadBlock(0x8, b);
    // Called directly, so that the log holds only report lines and none from the checks.
    d.scheme()->PostBadBlockInfo();
    std::string full = "Skt1 bad blocks= <60>";
    for (uint32_t b : bad) full += " " + std::to_string(b) + ",";
    const auto& log = d.host.eventLog();
    // Three short sockets, then the long one: 10 blocks after the head, 14, 14, 14, 8.
    ASSERT_EQ(log.size(), 3u + 5u);
    std::string joined;
    // The head takes 21 characters, and 21 + 10 * 6 = 81 fits in 85 while an eleventh entry would
    // make 87. Later lines hold 14 entries, 84 characters. Joining the pieces shows that no
    // character is dropped or added at a break.
    for (std::size_t i = 3; i < log.size(); ++i) {
        EXPECT_LE(log[i].size(), 85u);
        EXPECT_EQ(log[i].back(), ',');
        joined += log[i];
    }
    EXPECT_EQ(joined, full);
}

TEST(Reports, MgrLogMsgCutsAtTheLastCommaOrSingleCharacters) {
    SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    d.construct(kSkip);
    struct Case {
        std::string text;
        // Passed separately from the text. It decides whether the text is split at all, so it can
        // disagree with the real size, as in the last two rows.
        int length;
        // In the second row the first 85 characters end just before the second comma, so the cut
        // falls after the first one, at 81 characters. In the third row the comma is itself the
        // 85th character and still belongs to the first line.
        std::vector<std::string> out;
    } cases[] = {
        {std::string(85, 'a'), 85, {std::string(85, 'a')}},
        {std::string(80, 'a') + ",bbbb,cc", 88, {std::string(80, 'a') + ",", "bbbb,cc"}},
        {std::string(84, 'a') + "," + std::string(10, 'b'), 95, {std::string(84, 'a') + ",", std::string(10, 'b')}},
        {std::string(200, 'x'), 10, {std::string(200, 'x')}},  // a short length posts the text whole
        {std::string(100, 'x'), 0, {std::string(100, 'x')}},
    };
    for (const auto& c : cases) {
        d.host.clearEventLog();
        // The call gets a writable copy, so the row's own text cannot change under it.
        std::string copy = c.text;
        d.scheme()->MgrLogMsg(&copy[0], c.length);
        EXPECT_EQ(d.host.eventLog(), c.out);
    }
    // Without a comma the line is one character until 85 are left.
    d.host.clearEventLog();
    // 100 - 15 = 85: fifteen lines of one character, then the remaining 85 in one piece, 16 lines
    // in all.
    std::string noComma(100, 'z');
    d.scheme()->MgrLogMsg(&noComma[0], 100);
    ASSERT_EQ(d.host.eventLog().size(), 16u);
    EXPECT_EQ(d.host.eventLog()[0], "z");
    EXPECT_EQ(d.host.eventLog()[15], std::string(85, 'z'));
}

// --- services for schemes ---

TEST(SchemeServices, GetBadBlockTableCopiesTheListedBlocks) {
    SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    d.setBadBlocks(1, {3, 9});
    d.setBadBlocks(2, {4});
    d.construct(kSkip);
    // The table is built from the lists, so the bad blocks have to be read in first.
    d.powerUp();
    uint32_t* table = nullptr;
    EXPECT_EQ(d.scheme()->GetBadBlockTable(1, &table), 2u);
    // Entries after the listed blocks are 0. As 0 is also a valid block number, a caller must go
    // by the returned count.
    EXPECT_EQ(std::vector<uint32_t>(table, table + 5), (std::vector<uint32_t>{3, 9, 0, 0, 0}));
    uint32_t* again = nullptr;
    EXPECT_EQ(d.scheme()->GetBadBlockTable(2, &again), 1u);
    // A caller that needs two sockets' tables at once has to copy the first one before asking for
    // the second.
    EXPECT_EQ(again, table);  // one scratch array, overwritten
    EXPECT_EQ(std::vector<uint32_t>(table, table + 5), (std::vector<uint32_t>{4, 0, 0, 0, 0}));
    // Each row breaks one condition only: a null output pointer with a valid socket, then socket
    // 4, one past the last, with a valid pointer.
    struct Case {
        uint32_t socket;
        bool nullOut;
        const char* message;
    } cases[] = {{0, true, "assert failed: pBBTable != NULL"}, {4, false, "assert failed: nDUT < MAX_SOCKET_NUM"}};
    for (const auto& c : cases) {
        ExpectHostError([&] { d.scheme()->GetBadBlockTable(c.socket, c.nullOut ? nullptr : &table); }, 32, c.message);
    }
}

// A scheme's mandatory option, read as later schemes read theirs.
TEST(SchemeServices, MandatoryOptionNamesTheAskingSource) {
    SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
    BadBlockMgr* s = d.construct(testsupport::StandIn::kId);
    auto read = [&](const char* name) {
        // A start value unlike the option's 17, so a read that stores nothing is noticed.
        uint32_t v = 0xDEAD;
        // The line and file are handed in by the caller and come back in the error, so it points
        // at the scheme that asked and not at the shared reader.
        s->SFValueGetPrivate(name, &v, 1234, "..\\BBMgr_Foo.cpp");
        return v;
    };
    d.host.setOption("Foo blocks", 17);
    EXPECT_EQ(read("Foo blocks"), 17u);
    HostError e = ExpectHostError([&] { read("Foo pages"); }, 553, "Missing parameter: Foo pages");
    EXPECT_EQ(e.line(), 1234);
    EXPECT_EQ(e.file(), "..\\BBMgr_Foo.cpp");
}

TEST(SchemeServices, UserDataSizeCheck) {
    struct Case {
        const char* what;
        // The die sizes are end minus start: 100 to 1100 is a die of 1000 bytes, too small for an
        // image of 1200.
        uint32_t devMax, dieDevStart, dieDevEnd, dieImageStart, dieImageEnd;
        // Kept as text because the host hands the size over as a string, and 4294967296 would
        // become 0 in 32 bits and pass.
        std::string image;
        // Compared with the image size when devMax is 0. Otherwise the order is whole image
        // against devMax, die image against die, then die against this limit; the last one reports
        // the die's 3000 bytes and not the image's 2000.
        uint32_t limit;
        std::string message;  // empty: fits
    } cases[] = {
        {"fits the limit", 0, 0, 0, 0, 0, "1000", 1000, ""},
        {"above the limit", 0, 0, 0, 0, 0, "1001", 1000,
         "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        {"image of 4 GiB does not wrap", 0, 0, 0, 0, 0, "4294967296", 1000,
         "User data image size exceeds maximum available size (4294967296 bytes provided, 1000 bytes max)"},
        {"above the whole device", 5000, 0, 4000, 0, 3000, "5001", 9000,
         "Whole user data image size exceeds whole maximum available size on the devic (5001 bytes provided, 5000 "
         "bytes max)"},
        {"die image above the die", 5000, 100, 1100, 0, 1200, "4000", 9000,
         "User data image size for the Die exceeds maximum available size on the Die (1200 bytes provided, 1000 bytes "
         "max)"},
        {"die above the scheme's limit", 5000, 0, 3000, 0, 2000, "4000", 2500,
         "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme "
         "(3000 bytes provided, 2500 bytes max)"},
        {"everything fits", 5000, 0, 3000, 0, 2000, "4000", 3000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(SchemeGeometry(64, 10, 2, 4, 256, 8, 8));
        d.params.m_DevMaxAvailSize = c.devMax;
        d.params.m_DieDevStart = c.dieDevStart;
        d.params.m_DieDevEnd = c.dieDevEnd;
        d.params.m_DieImageStart = c.dieImageStart;
        d.params.m_DieImageEnd = c.dieImageEnd;
        d.construct(kSkip);
        // Set after the construction, so the size has to be read when the check is called.
        d.host.setInfoString(FlashProgAPI::INFO_IMAGE_SIZE, c.image);
        if (c.message.empty())
            EXPECT_NO_THROW(d.scheme()->UserDataSizeCheck(c.limit));
        else
            ExpectHostError([&] { d.scheme()->UserDataSizeCheck(c.limit); }, 41, c.message);
    }
}

TEST(SchemeServices, SocketNumbersAsTheOperatorSeesThem) {
    // The argument is a socket number counted from 1, not a mask: n gives 5 - n, so 4 gives 1.
    // Taken as a mask, 4 would be DUT 2, which is shown as Skt2.
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(2), 3u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

}  // namespace
