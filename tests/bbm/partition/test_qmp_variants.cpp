// What the QMP variants and the generic multiple-partition schemes do differently: their
// declarations, page data, fill, debug and destructor lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::Blocks;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

// A page with no bytes would also count as erased, so a caller must hand over a full page for the
// answer to mean anything.
bool Erased(const SchemeDriver::Page& p) {
    return std::all_of(p.begin(), p.end(), [](uint8_t b) { return b == 0xFF; });
}

// The bytes of logical block `block`, page `page` in a read-back of the whole image.
SchemeDriver::Page ReadPage(const SchemeDriver& d, const std::vector<uint8_t>& readBack, uint32_t block,
                            uint32_t page) {
    // The read-back is one flat run of pages in logical block order. With 64 pages per block,
    // block 10 page 22 is page 10 x 64 + 22 = 662 of that run. The block number is widened first,
    // so the product is formed in size_t.
    const std::size_t at = (static_cast<std::size_t>(block) * d.params.m_PagesPerBlock + page) * d.bytesPerPage();
    // Nothing here checks the range, so the read-back must reach past the page asked for. The
    // caller asserts its full size first.
    return SchemeDriver::Page(readBack.begin() + static_cast<std::ptrdiff_t>(at),
                              readBack.begin() + static_cast<std::ptrdiff_t>(at + d.bytesPerPage()));
}

// Scheme 0x1 must come first in the list: its layout on DUT 1 is the reference that the pass for
// 0x6 is compared with.
TEST(QualcommRoot, LaysTheImageOutAsSkipBadBlocks) {
    Blocks skip;
    for (uint32_t id : {0x1, 0x6}) {
        SchemeDriver d(testsupport::SmallDevice16());
        d.setBadBlocks(1, {2, 5});
        ASSERT_TRUE(d.run(id));
        if (id == 0x1) skip = d.layout(1);
        else EXPECT_EQ(d.layout(1), skip);
        EXPECT_EQ(d.scheme()->NumBlocksProgGet(), 60u);  // N - M
    }
    // Equal layouts alone would also pass if neither scheme had moved anything. Block 2 is bad on
    // DUT 1, so logical 2 has to sit on block 3.
    EXPECT_EQ(skip[2], 3u);
}

// "Harman Multiple Partition V2 style": partitions 1-5 used, partition 5 (blocks 8-12) with
// three image blocks and 150 valid pages of 64 per block: its last image block (logical 10)
// keeps pages 0..22 (150 - 2 x 64 = 22 included) and leaves 23..63 unprogrammed.
struct HarmanV2 : ::testing::Test {
    // The lambda is called on the spot, because the image size has to be changed before the driver
    // is built from the device. Sixteen image blocks are enough to reach logical 10, the last
    // image block of partition 5.
    SchemeDriver d{[] {
        testsupport::DriverDevice dev = SchemeGeometry(32, 32, 64, 4, 256, 8, 16);
        dev.imageBlocks = 16;
        return dev;
    }()};
    // Nothing is constructed here, so a test can still add bad blocks, drop the count or replace
    // the partitions before its scheme reads the options.
    void SetUp() override {
        SetPartitions(d.host, 0xDD, {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 12, 3}});
        d.host.setOption("QMP Partition 5 validpagecnt", 150);
    }
};

TEST_F(HarmanV2, LeavesThePagesPastTheValidCountUnprogrammedAndReadsEveryPage) {
    // Partition 5 has five blocks for three image blocks. With block 9 bad, DUT 2 holds logical 8,
    // 9 and 10 on blocks 8, 10 and 11, while the other sockets use 8, 9 and 10.
    d.setBadBlocks(2, {9});
    ASSERT_TRUE(d.run(0xDD));
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const uint32_t block = s == 2 ? 11 : 10;  // logical 10 past the bad block on DUT 2
        for (uint32_t p = 0; p < 64; ++p) {
            // A null page means that nothing was programmed there, which is stricter than finding
            // 0xFF bytes in it.
            if (p <= 22) EXPECT_EQ(d.bytes(s, block, p), d.imagePage(10, p)) << "page " << p;
            else EXPECT_EQ(d.page(s, block, p), nullptr) << "page " << p;
        }
        // The block before the last image block is full: the count of 150 covers 64 + 64 pages
        // before it reaches logical 10, so page 63 of logical 9 is still programmed.
        EXPECT_EQ(d.bytes(s, block - 1, 63), d.imagePage(9, 63));
        const std::vector<uint8_t> back = d.read(s);
        ASSERT_EQ(back.size(), d.host.image().size());
        EXPECT_EQ(ReadPage(d, back, 10, 22), d.imagePage(10, 22));
        // The pages left out are still read, and come back as 0xFF at their own places in the
        // read-back.
        for (uint32_t p = 23; p < 64; ++p) EXPECT_TRUE(Erased(ReadPage(d, back, 10, p))) << "page " << p;
    }
    EXPECT_TRUE(d.verify().empty());
}

TEST_F(HarmanV2, AUsedPartitionFromTheFifthOnNeedsItsValidPageCount) {
    // This takes back what SetUp gave. The partition stays in use, so construction has to stop and
    // name the missing option.
    d.host.clearOption("QMP Partition 5 validpagecnt");
    testsupport::ExpectHostError([&] { d.construct(0xDD); }, 553,
                                 std::string("Missing parameter: QMP Partition 5 validpagecnt"));
}

TEST_F(HarmanV2, WithFourPartitionsNoPageIsLeftOutAndNoCountIsAsked) {
    SetPartitions(d.host, 0xDD, {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 15, 10}});
    ASSERT_TRUE(d.run(0xDD));
    // The count from SetUp may still be set on the host, so the test looks at the names the scheme
    // asked for and not at its behaviour alone.
    for (const auto& name : d.host.optionsAsked()) EXPECT_EQ(name.find("validpagecnt"), std::string::npos) << name;
    EXPECT_EQ(d.layout(0)[15], 15u);
}

// "Multiple Parition Skip for MLC" leaves an erased image page unprogrammed only while the
// host programs (operation 3).
TEST(SkipMpfMlc, LeavesErasedPagesOutOnlyWhileTheHostPrograms) {
    // Both passes use the same image and partitions, so the operation number alone accounts for
    // the difference.
    for (uint32_t op : {3u, 4u}) {
        SCOPED_TRACE(op);
        SchemeDriver d(testsupport::SmallDevice16());
        std::vector<uint8_t> image = testsupport::PatternImage(16, 8, d.bytesPerPage());
        // Page 1 of block 2 is page 2 x 8 + 1 = 17 of the image. Filling it with 0xFF makes one
        // erased page among patterned ones.
        const std::size_t at = (2 * 8 + 1) * static_cast<std::size_t>(d.bytesPerPage());
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(at),
                  image.begin() + static_cast<std::ptrdiff_t>(at + d.bytesPerPage()), 0xFF);
        d.setImage(image);
        SetPartitions(d.host, 0x99, {{0, 31, 16}});
        d.host.setOperation(op);
        sim::kernel::clearDebugOutput();
        ASSERT_TRUE(d.run(0x99));
        const bool skipped = d.page(0, 2, 1) == nullptr;
        EXPECT_EQ(skipped, op == 3);
        const bool line = sim::kernel::debugOutput().find("Page Skip on Blk = 2, Page = 1\n") != std::string::npos;
        EXPECT_EQ(line, op == 3);
        // The skip is per page: page 0 of the same block is still programmed.
        EXPECT_NE(d.page(0, 2, 0), nullptr);
        // Verify and read run under operation 4 in both passes. The page left out still matches
        // the image, because an unprogrammed page reads as the 0xFF the image holds there.
        d.host.setOperation(4);
        EXPECT_TRUE(d.verify().empty());
        EXPECT_EQ(d.read(0), d.host.image());
    }
}

TEST(QmpBrcmEcc, WritesItsDebugLinesAroundThoseOfTheQmpScheme) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, 0xE7, {{0, 31, 16}});
    sim::kernel::clearDebugOutput();
    ASSERT_NE(d.construct(0xE7), nullptr);
    const std::vector<std::string> up = sim::kernel::debugLines();
    const auto built = std::find(up.begin(), up.end(), "BBMgr_QMP_BRCM_ECC construct");
    ASSERT_NE(built, up.end());
    // The search starts at the construct line, so an Initialize line written before it would not
    // be found.
    EXPECT_NE(std::find(built, up.end(), "BBMgr_QMP_BRCM_ECC Initialize()"), up.end());
    sim::kernel::clearDebugOutput();
    d.destroy();
    // The whole list is compared, so an extra, missing or misplaced line fails. C++ runs the most
    // derived destructor first, hence the order down to the base class.
    EXPECT_EQ(sim::kernel::debugLines(),
              (std::vector<std::string>{"BBMgr_QMP_BRCM_ECC Destruct()", "BBMgr_QualcommMPF: dtor",
                                        "BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
}

TEST(PartitionSchemes, WriteTheirDestructorLinesInOrder) {
    // Partition 0 of the schemes that number their partitions from 0.
    const std::map<std::string, uint32_t> fromZero = FromZeroPartitions(0, {{0, 31, 16}});
    // An EFS layout inside the small device.
    const std::map<std::string, uint32_t> efs = {
        {"EFS: Boot/Code Partition Size", 4}, {"EFS: Image Start block", 8}, {"EFS: Device Start block", 10}};
    testsupport::DriverDevice window = SchemeGeometry(1024, 1024, 64, 40, 1024, 32, 16);  // 128 MiB
    window.imageBlocks = 2;
    struct Case {
        uint32_t id;
        std::vector<std::string> own;  // before the root's three
        // The defaults let most rows stop after their own lines. A row that needs another device
        // must still give an options entry, if only an empty one, to reach that field.
        std::map<std::string, uint32_t> options = {};
        testsupport::DriverDevice device = testsupport::SmallDevice16();
    } cases[] = {
        {0x6, {}},
        {0x1A, {"BBMgr_QualcommMPF: dtor"}},
        {0xD9, {"BBMgr_Skip_MPF_OMAP: dtor"}},
        {0xBE, {"BBMgr_HarmanMPF: dtor"}},
        {0xDD, {"BBMgr_HarmanMPF_V2: dtor"}},
        {0x88, {"BBMgr_InfinionMPF: dtor"}},
        {0x99, {"BBMgr_SkipMPF_MLC: dtor"}},
        {0x74, {"BBMgr_GenericMPF: dtor"}},
        {0x72, {"BBMgr_GenericMPF: dtor"}},
        {0x81, {"BBMgr_NFC_ECC_Multiple_Parition: dtor", "BBMgr_GenericMPF: dtor"}},
        {0xA0, {"BBMgr_NFC_GMPF_LinBBT: dtor"}},
        {0x69, {"BBMgr_Marvell: dtor"}},
        {0xDB, {"BBMgr_QMP_spBBM Destruct()", "BBMgr_QualcommMPF: dtor"}},
        {0x73, {"BBMgr_QualcommMPF_21: dtor"}, fromZero},
        {0xB6, {"BBMgr_NC_L300_04: dtor"}, fromZero},
        {0x56, {"BBMgr_BH200_Broadcom: dtor"}, {}, window},
        {0x9, {"BBMgr_QualcommEFS: dtor"}, efs},
        {0x38, {"BBMgr_Qualcomm6280EFS: dtor", "BBMgr_QualcommEFS: dtor"}, efs},
        {0x2B, {"BBMgr_QualcommSkipEFS: dtor"}, efs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id);
        SchemeDriver d(c.device);
        SetPartitions(d.host, c.id, {{0, 31, 16}});
        SetOptions(d.host, c.options);
        // The scheme goes through a whole run before it is destroyed, so the buffer count below
        // also covers what was taken after construction.
        ASSERT_TRUE(d.run(c.id));
        sim::kernel::clearDebugOutput();
        d.destroy();
        std::vector<std::string> want = c.own;
        // The rows hold just what comes before these three lines. Scheme 0x38, for instance, gives
        // two lines of its own and so expects five.
        for (const char* root : {"BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}) want.push_back(root);
        EXPECT_EQ(sim::kernel::debugLines(), want);
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

// "Generic Multiple Partition" clears every block, then sets each partition's data blocks,
// in partition order whatever their places; no commit.
TEST(GenericMpf, ClearsEveryBlockThenSetsThePartitionsDataWithoutCommit) {
    SchemeDriver d(Device1024());
    // The first partition lies above the second, so an order by address would differ from the
    // order by partition number.
    SetPartitions(d.host, 0x74, {{100, 199, 5}, {0, 49, 3}});
    d.host.clearCalls();
    ASSERT_NE(d.construct(0x74), nullptr);
    std::vector<std::string> want;
    for (uint32_t b = 0; b < 1024; ++b) want.push_back(Declared(b, 0));
    for (uint32_t b : {100, 101, 102, 103, 104, 0, 1, 2}) want.push_back(Declared(b, 1));
    EXPECT_EQ(Declarations(d.host), want);
    EXPECT_EQ(d.host.blockAttrCommits(), 0u);
}

// "X-Loader Skip" is "Generic Multiple Partition" under another name.
TEST(GenericMpf, XLoaderSkipDoesExactlyWhatTheGenericSchemeDoes) {
    // The driver ends with each pass of the loop, so what is compared afterwards is copied out
    // here.
    struct Result {
        std::vector<std::string> declarations;
        std::vector<uint32_t> map;
        SchemeDriver::Device devices[4];
    } results[2];
    const uint32_t ids[2] = {0x74, 0x72};
    for (int i = 0; i < 2; ++i) {
        SchemeDriver d(Device1024());
        SetPartitions(d.host, ids[i], {{100, 199, 50}, {0, 49, 20}});
        // Each partition loses a block inside its data on DUT 1: 120 within 100 to 149, and 3
        // within 0 to 19. On DUT 3, block 0x30 is 48, past the second partition's twenty image
        // blocks.
        d.setBadBlocks(1, {3, 120});
        d.setBadBlocks(3, {0x30});
        d.host.clearCalls();
        ASSERT_TRUE(d.run(ids[i]));
        results[i].declarations = Declarations(d.host);
        for (uint32_t l = 0; l < 1024; ++l)
            for (int s = 0; s < 4; ++s) results[i].map.push_back(Physical(d.scheme(), l, s));
        for (int s = 0; s < 4; ++s) results[i].devices[s] = d.device(s);
        EXPECT_TRUE(d.verify().empty());
    }
    EXPECT_EQ(results[0].declarations, results[1].declarations);
    EXPECT_EQ(results[0].map, results[1].map);
    // A plain comparison keeps a failure down to the DUT number instead of printing the device's
    // contents.
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(results[0].devices[s] == results[1].devices[s]) << "DUT " << s;
}

// "NFC MPF" fills pages 0 and 1 of a bad block with zeros, only on the socket it is bad on.
TEST(NfcMpf, ZeroFillsTheBadBlocksOnTheirSocketsOnly) {
    SchemeDriver d(testsupport::SmallDevice16());
    SetPartitions(d.host, 0x81, {{0, 31, 16}});
    d.setBadBlocks(2, {4});
    ASSERT_TRUE(d.run(0x81));
    const SchemeDriver::Page zeros(d.bytesPerPage(), 0x00);
    EXPECT_EQ(d.bytes(2, 4, 0), zeros);
    EXPECT_EQ(d.bytes(2, 4, 1), zeros);
    // The fill stops after page 1, and the image data meant for this block has moved on to block
    // 5.
    EXPECT_EQ(d.page(2, 4, 2), nullptr);
    EXPECT_EQ(d.layout(2)[4], 5u);
    for (int s : {0, 1, 3}) EXPECT_EQ(d.bytes(s, 4, 0), d.imagePage(4, 0)) << "DUT " << s;
}

// "Marvell File System" declares as the QMP scheme does, without commits, and leaves the
// blocks after a used partition 16's data as the host flags them.
TEST(Marvell, DeclaresTheGapsWithoutCommit) {
    for (uint32_t id : {0x69, 0x1A}) {
        SchemeDriver d(Device1024());
        SetPartitions(d.host, id, {{0, 99, 90}, {100, 199, 95}});
        d.host.clearCalls();
        ASSERT_NE(d.construct(id), nullptr);
        std::vector<std::string> cleared = Declarations(d.host);
        // Scheme 0x1A puts commits between its declarations. With them removed, both schemes can
        // be held to one list, and the commits are counted separately below.
        cleared.erase(std::remove(cleared.begin(), cleared.end(), kCommit), cleared.end());
        std::vector<std::string> want;
        // The gaps come highest first, each from its top block down to the first one past the
        // data: 100 + 95 = 195 for the second partition, 90 for the first.
        ClearedDown(want, 1023, 195);
        ClearedDown(want, 99, 90);
        EXPECT_EQ(cleared, want) << id;
        EXPECT_EQ(d.host.blockAttrCommits(), id == 0x69 ? 0u : 16u);
    }
}

TEST(Marvell, AUsedPartition16LeavesItsTailFlaggedAndNothingLandsPastItsEnd) {
    std::vector<Part> parts;
    // Fifteen partitions of ten blocks fill 0 to 149, which makes the next one the sixteenth, with
    // image data in 150 to 169.
    for (uint32_t n = 0; n < 15; ++n) parts.push_back({10 * n, 10 * n + 9, 5});
    parts.push_back({150, 199, 20});
    for (uint32_t id : {0x69, 0x1A}) {
        SCOPED_TRACE(id);
        testsupport::DriverDevice dev = Device1024();
        // The image has to reach past block 220, so that its absence from the device is the
        // scheme's doing and not a lack of data.
        dev.imageBlocks = 256;
        SchemeDriver d(dev);
        SetPartitions(d.host, id, parts);
        ASSERT_TRUE(d.run(id));
        const bool marvell = id == 0x69;
        // Block 170 is the first after the data of partition 16, and 220 lies outside every
        // partition. Block 149 is in the tail of partition 15, which both schemes clear.
        EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 170), marvell ? 1 : 0);
        EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 220), marvell ? 1 : 0);
        EXPECT_EQ(d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 149), 0);
        for (int s = 0; s < 4; ++s) {
            // The flagged tail is programmed up to the partition's end at 199. With the tail
            // cleared, the last block is 150 + 20 - 1 = 169.
            EXPECT_EQ(d.device(s).rbegin()->first, marvell ? 199u : 169u) << "DUT " << s;
            // Block 220 has no place on a socket under either scheme, so its flag under 0x69 leads
            // to no write.
            EXPECT_EQ(Physical(d.scheme(), 220, s), 0xFFFFFFFFu);
        }
        EXPECT_EQ(d.layout(0)[199], marvell ? 199u : SchemeDriver::kNowhere);
        EXPECT_EQ(d.layout(0)[220], SchemeDriver::kNowhere);
        EXPECT_TRUE(d.verify().empty());
    }
}

}  // namespace
