// The code-plus-file-system schemes "Qualcomm MSM6100 EFS style" (0x9), "Qualcomm MSM6280
// EFS style" (0x38) and "Qualcomm MSM EFS Skip" (0x2B): where the code and the file system
// land, the padding, each scheme's socket checks with their lines, and a file system that
// runs out of device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../simple/SchemeTestHelpers.h"
#include "QmpTestSupport.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::DriverDevice;
using testsupport::SchemeDriver;
using simpletest::BlockRange;
using simpletest::ExpectOnlyFailure;

namespace {

constexpr uint32_t kEfs = 0x9;
constexpr uint32_t k6280 = 0x38;
constexpr uint32_t kSkip = 0x2B;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// 2048 small blocks (one page of 128 + 4 words), `maxBad` allowed, an image of 1100 blocks:
// the default layout (code 900 blocks, file system from image block 1023 on device block
// 1023) inside it.
DriverDevice Efs(uint32_t maxBad = 40) {
    DriverDevice d = testsupport::SchemeGeometry(2048, 2048, 1, maxBad, 128, 4, 16);
    d.imageBlocks = 1100;
    return d;
}

TEST(Efs, DefaultsPutTheCodeFromBlock0AndTheFileSystemOnBlock1023) {
    for (uint32_t id : {kEfs, k6280, kSkip}) {
        SCOPED_TRACE(id);
        SchemeDriver d(Efs());
        d.setBadBlocks(1, {10, 500});
        d.host.clearCalls();
        ASSERT_TRUE(d.run(id));
        std::vector<std::string> want;
        for (uint32_t b = 900; b < 1023; ++b) want.push_back(Declared(b, 0));
        // Under 0x2B the padding walk of DUT 1 reaches the FS start two blocks early.
        if (id == kSkip)
            for (const char* cleared : {"BlockAttrSet(0,1021,0)", "BlockAttrSet(0,1022,0)"}) want.push_back(cleared);
        EXPECT_EQ(Declarations(d.host), want);
        const std::vector<std::pair<uint32_t, uint32_t>> places = {{9, 9}, {10, 11}, {899, 901}, {1023, 1023}, {1099, 1099}};
        for (auto [logical, device] : places) {
            EXPECT_EQ(Physical(d.scheme(), logical, 1), device) << logical;
            EXPECT_EQ(d.bytes(1, device, 0), d.imagePage(logical, 0)) << logical;
        }
        EXPECT_EQ(d.page(1, 902, 0), nullptr);  // the padding holds nothing
        EXPECT_EQ(Physical(d.scheme(), 899, 0), 899u);
        EXPECT_TRUE(d.verify().empty());
        EXPECT_TRUE(d.host.failures().empty());
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 2048u - 40u);
    }
}

// A bad file-system start block: 0x9 fails the socket (and, when the host answers 0, maps
// nothing at all); 0x2B passes it over, so image block 1023 goes to device block 1024.
TEST(Efs, ABadFileSystemStartBlockFailsTheSocketUnderEfsAndIsSkippedUnderEfsSkip) {
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        SchemeDriver d(Efs());
        d.setBadBlocks(2, {10, 500, 1023});
        d.host.setFailAnswer([answer](const sim::SocketFailure&) { return answer; });
        d.construct(kEfs);
        d.host.clearEventLog();
        EXPECT_EQ(d.powerUp(), answer == 0);
        ExpectOnlyFailure(d, 0x4, "Device FS Start block is bad on DUT 2.");
        for (int s = 0; s < 4; ++s) EXPECT_EQ(Physical(d.scheme(), 0, s), answer == 0 ? kNone : 0u) << s;
    }
    SchemeDriver d(Efs());
    d.setBadBlocks(2, {10, 500, 1023});
    ASSERT_TRUE(d.run(kSkip));
    EXPECT_TRUE(d.host.failures().empty());
    EXPECT_EQ(Physical(d.scheme(), 1023, 2), 1024u);
    EXPECT_EQ(d.bytes(2, 1024, 0), d.imagePage(1023, 0));
    EXPECT_EQ(Physical(d.scheme(), 899, 2), 901u);
    EXPECT_TRUE(d.verify().empty());
}

struct SocketCheck {
    const char* what;
    uint32_t id;
    uint32_t maxBad;
    std::vector<uint32_t> bad;  // of DUT 3, shown as socket 1
    const char* line;           // null: the socket passes
};

// The padding between code and file system is 123 blocks with the defaults.
const SocketCheck kChecks[] = {
    {"0x9: 123 bad blocks before the FS start fit", kEfs, 200, BlockRange(1, 123), nullptr},
    {"0x9: 124 do not", kEfs, 200, BlockRange(1, 124),
     "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT1 \n"},
    {"0x2B: the FS start block itself counts against the padding", kSkip, 200, BlockRange(901, 123), nullptr},
    {"0x2B: 124 up to the FS start do not fit", kSkip, 200, BlockRange(900, 124),
     "There are too many bad blocks before the FS start on the device need:123 blocks of padding on DUT1 \n"},
    {"0x38: 123 anywhere fit", k6280, 200, BlockRange(1500, 123), nullptr},
    {"0x38: 124 anywhere do not", k6280, 200, BlockRange(1500, 124),
     "Reserved block array too small, need:124 blocks on DUT1 \n"},
    {"0x9: blocks after the FS start do not count", kEfs, 200, BlockRange(1500, 124), nullptr},
};

TEST(Efs, EachSchemeChecksTheSocketsBadBlocksItsOwnWay) {
    for (const SocketCheck& c : kChecks) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(Efs(c.maxBad));
        d.setBadBlocks(3, c.bad);
        d.construct(c.id);
        d.host.clearEventLog();
        EXPECT_FALSE(d.powerUp());
        ExpectOnlyFailure(d, 0x8, c.line ? c.line : "");
    }
}

// No image block between the code and the file system: nothing is declared, and the file
// system's walk starts right after the code's image blocks.
TEST(Efs, ACodeSizeAtTheImageFsStartLeavesNoImageBlockUnprogrammed) {
    SchemeDriver d(Efs());
    d.host.setOption("EFS: Boot/Code Partition Size", 1023);
    d.host.setOption("EFS: Device Start block", 1030);
    d.setBadBlocks(0, {3});
    d.host.clearCalls();
    ASSERT_TRUE(d.run(kEfs));
    EXPECT_TRUE(Declarations(d.host).empty());
    EXPECT_EQ(Physical(d.scheme(), 1022, 0), 1023u);
    EXPECT_EQ(Physical(d.scheme(), 1023, 0), 1030u);
    EXPECT_EQ(Physical(d.scheme(), 1022, 1), 1022u);
    EXPECT_EQ(Physical(d.scheme(), 1023, 1), 1030u);
    EXPECT_EQ(d.bytes(1, 1030, 0), d.imagePage(1023, 0));
    EXPECT_TRUE(d.verify().empty());
}

// Under 0x2B the padding continues the code's walk; once it reaches the file system's start
// the padding blocks have no block and their erase flags are cleared (by image block).
TEST(EfsSkip, APaddingWalkThatReachesTheFsStartLeavesItsBlocksWithoutBlockOrEraseFlag) {
    SchemeDriver d(Efs(200));
    d.host.setOption("EFS: Boot/Code Partition Size", 1000);
    d.setBadBlocks(0, BlockRange(100, 20));
    ASSERT_TRUE(d.run(kSkip));
    // Code 0..999 ends on device block 1019; padding 1000..1002 on 1020..1022.
    EXPECT_EQ(Physical(d.scheme(), 999, 0), 1019u);
    EXPECT_EQ(Physical(d.scheme(), 1002, 0), 1022u);
    for (uint32_t l = 1003; l < 1023; ++l) {
        EXPECT_EQ(Physical(d.scheme(), l, 0), kNone) << l;
        EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_ERASE, l), 0) << l;
    }
    EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_ERASE, 1002), 1);
    EXPECT_EQ(Physical(d.scheme(), 1023, 0), 1023u);
    EXPECT_EQ(Physical(d.scheme(), 1010, 1), 1010u);
}

// A file system that the socket's bad blocks push past the device's last block: that socket
// fails with the partition's shortage line and the rest of its file system has no block;
// the others are mapped whole. A 0 answer ends the power-up.
TEST(Efs, AFileSystemPastTheLastBlockFailsItsSocket) {
    for (uint32_t id : {kEfs, k6280, kSkip}) {
        for (int answer : {1, 0}) {
            SCOPED_TRACE(testing::Message() << std::hex << id << std::dec << " answer " << answer);
            DriverDevice dev = testsupport::SchemeGeometry(64, 64, 2, 8, 256, 8, 16);
            SchemeDriver d(dev);  // 56 blocks programmed
            d.host.setOption("EFS: Boot/Code Partition Size", 4);
            d.host.setOption("EFS: Image Start block", 10);
            d.host.setOption("EFS: Device Start block", 12);
            d.setBadBlocks(1, BlockRange(20, 7));
            d.host.setFailAnswer([answer](const sim::SocketFailure&) { return answer; });
            d.construct(id);
            d.host.clearEventLog();
            EXPECT_EQ(d.powerUp(), answer == 0);
            ExpectOnlyFailure(d, 0x2, "Not enough blocks in partition 1 on DUT3 \n");
            EXPECT_EQ(Physical(d.scheme(), 54, 1), 63u);
            EXPECT_EQ(Physical(d.scheme(), 55, 1), kNone);
            EXPECT_EQ(Physical(d.scheme(), 55, 0), 57u);
            EXPECT_EQ(Physical(d.scheme(), 60, 0), kNone);  // past the blocks programmed
        }
    }
}

}  // namespace
