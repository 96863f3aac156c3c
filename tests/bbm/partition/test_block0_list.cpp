// "Skip MPF BTSS" 0xED: the bad-block list and status pages in block 0 with their CRC-16 and
// BCH-8 check bytes, the partitions and the limits of the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/codes/Crc16.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;
using Page = SchemeDriver::Page;

namespace {

constexpr uint32_t kId = 0xED;
constexpr uint32_t kMain = 2048;

// The partitions and the 16 attributes the scheme asks for.
void SetBtss(sim::SimHost& host, const std::vector<Part>& parts) {
    SetPartitions(host, kId, parts);
    for (uint32_t n = 1; n <= 16; ++n) host.setOption(OptionName(kId, n, "Attribute"), 0);
}

// The BCH-8 check bytes of a 512-byte sector of 0xFF.
const std::vector<uint8_t> kErasedSectorCheck = {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65,
                                                 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A};

struct Device {
    const char* name;
    testsupport::DriverDevice (*make)();
};
class Block0Pages : public ::testing::TestWithParam<Device> {};

// A socket without bad blocks, on either bus width (no byte is exchanged): the list in pages
// 0..2, the status page in page 3, the image from page 4 on.
TEST_P(Block0Pages, HoldTheListThreeTimesThenTheStatusPage) {
    SchemeDriver d(GetParam().make());
    SetBtss(d.host, {{0, 99, 8}});
    ASSERT_TRUE(d.run(kId));
    const Page list = d.bytes(0, 0, 0);
    EXPECT_EQ(Slice(list, 0, 8), (std::vector<uint8_t>{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7}));
    EXPECT_TRUE(Erased(list, 8, kMain + 4));
    EXPECT_EQ(Slice(list, kMain + 4, 13), (std::vector<uint8_t>{0x90, 0x1C, 0x3A, 0x0D, 0x2D, 0x49, 0x15, 0x0F, 0x80,
                                                                0x6D, 0x90, 0x32, 0x8C}));
    for (uint32_t k = 1; k < 4; ++k) {
        EXPECT_TRUE(Erased(list, kMain + 17 + 14 * (k - 1), kMain + 4 + 14 * k)) << k;
        EXPECT_EQ(Slice(list, kMain + 4 + 14 * k, 13), kErasedSectorCheck) << k;
    }
    EXPECT_TRUE(Erased(list, kMain + 59, list.size()));
    EXPECT_EQ(d.bytes(0, 0, 1), list);
    EXPECT_EQ(d.bytes(0, 0, 2), list);

    const Page status = d.bytes(0, 0, 3);
    EXPECT_EQ(Slice(status, 0, 16), (std::vector<uint8_t>{0x53, 0x54, 0x41, 0x54, 0, 0, 0x00, 0x01, 0x00, 0x01, 0, 0,
                                                          0, 0, 0, 0}));
    EXPECT_TRUE(Erased(status, 16, 1266));
    EXPECT_EQ(Slice(status, 1266, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(Erased(status, 1270, 2020));
    const uint16_t crc = bbm::codes::Crc16(status.data(), 2020);
    EXPECT_EQ(Slice(status, 2020, 2), (std::vector<uint8_t>{static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)}));
    EXPECT_TRUE(Erased(status, 2022, kMain + 4));
    EXPECT_EQ(d.bytes(0, 0, 4), d.imagePage(0, 4));
    EXPECT_EQ(d.bytes(0, 5, 0), d.imagePage(5, 0));
    EXPECT_TRUE(d.verify().empty());
}

INSTANTIATE_TEST_SUITE_P(BothBusWidths, Block0Pages,
                         ::testing::Values(Device{"TestDevice8Bit", &testsupport::TestDevice8Bit},
                                           Device{"ConfiguredDevice16Bit", &testsupport::ConfiguredDevice}),
                         [](const ::testing::TestParamInfo<Device>& i) { return std::string(i.param.name); });

// Bad blocks 0x0123 and 0x0456: count, blocks and CRC in list bytes 4..11; the count in the
// status page; each socket its own list; rebuilt at the next power-up.
TEST(Block0List, ListsEachSocketsBadBlocksAndRebuildsAtPowerUp) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetBtss(d.host, {{0, 2047, 8}});
    d.setBadBlocks(2, {0x0123, 0x0456});
    ASSERT_TRUE(d.run(kId));
    EXPECT_EQ(Slice(d.bytes(2, 0, 0), 4, 8), (std::vector<uint8_t>{0x00, 0x02, 0x01, 0x23, 0x04, 0x56, 0x00, 0xA0}));
    EXPECT_EQ(Slice(d.bytes(2, 0, 3), 4, 2), (std::vector<uint8_t>{0x00, 0x02}));
    EXPECT_EQ(Slice(d.bytes(1, 0, 0), 4, 4), (std::vector<uint8_t>{0x00, 0x00, 0x34, 0xF7}));

    d.setBadBlocks(2, {0x0123});
    ASSERT_FALSE(d.powerUp());
    BadBlockMgr::DATA_MODE_E mode;
    const uint8_t* list = SchemePageOf(d, 0, 2, 2, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(list + 4, list + 8), (std::vector<uint8_t>{0x00, 0x01, 0x01, 0x23}));
}

// Inside a partition the logical blocks skip the socket's bad blocks.
TEST(Block0List, MapsEachPartitionOverItsGoodBlocks) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetBtss(d.host, {{0, 99, 8}});
    d.setBadBlocks(1, {3});
    ASSERT_TRUE(d.run(kId));
    EXPECT_EQ(d.layout(1)[3], 4u);
    EXPECT_EQ(Physical(d.scheme(), 0, 1), 0u);
    EXPECT_EQ(Physical(d.scheme(), 200, 1), kUnused);
    EXPECT_TRUE(d.verify().empty());
}

// The pages are built whatever the common checks say, also when the host ends the power-up.
TEST(Block0List, BuildsThePagesWhateverTheCommonChecksSay) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetBtss(d.host, {{0, 99, 8}});
    d.setBadBlocks(1, {0});
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    ASSERT_NE(d.construct(kId), nullptr);
    EXPECT_TRUE(d.powerUp());
    const uint8_t* list = SchemePageOf(d, 0, 0, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(list, list + 8), (std::vector<uint8_t>{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x01, 0x00, 0x00}));
}

// Every block cleared, block 0 and each partition's data set, one commit.
TEST(Block0List, DeclaresBlockZeroAndThePartitionsData) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetBtss(d.host, {{100, 199, 2}, {0, 9, 0}});
    d.host.clearCalls();
    ASSERT_NE(d.construct(kId), nullptr);
    std::vector<std::string> want;
    for (uint32_t b = 0; b < 2048; ++b) want.push_back(Declared(b, 0));
    for (uint32_t b : {0, 100, 101}) want.push_back(Declared(b, 1));
    want.push_back(kCommit);
    EXPECT_EQ(Declarations(d.host), want);
}

TEST(Block0List, RefusesWhatItsLayoutCannotHold) {
    const char* geometry = "Skip MPF BTSS needs pages of 2048 main bytes and at least 59 spare bytes";
    struct Case {
        const char* what;
        testsupport::DriverDevice (*device)();
        std::vector<Part> parts;
        uint32_t blkBadMax;  // 0: the device's
        uint32_t workSpace;  // 0: the driver's
        uint32_t code;
        const char* text;
    } cases[] = {
        {"512-byte pages", &testsupport::SmallDevice16, {{0, 9, 5}}, 0, 0, 552, geometry},
        {"58 spare bytes", [] { return SchemeGeometry(64, 16, 4, 4, 2048, 58, 8); }, {{0, 9, 5}}, 0, 0, 552,
         geometry},
        {"a list longer than the page", &testsupport::ConfiguredDevice, {{0, 9, 5}}, 1021, 0, 553,
         "Unexpected setting for BB: max allowed"},
        {"block 0 in no partition", &testsupport::ConfiguredDevice, {{10, 99, 5}}, 0, 0, 553,
         "Unexpected setting for QMP Partition 1 Start"},
        {"data past the device", &testsupport::ConfiguredDevice, {{0, 9, 5}, {2040, 2047, 9}}, 0, 0, 553,
         "Partition Length is invalid value."},
        {"End at the device's block count", &testsupport::ConfiguredDevice, {{0, 2048, 5}}, 0, 0, 553,
         "Partition End Address exceeds device size."},
        {"a work space of 0x41FF bytes", &testsupport::ConfiguredDevice, {{0, 9, 5}}, 0, 0x41FF, 545,
         "Work Space not large enough, check Database !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeDriver d(c.device());
        SetBtss(d.host, c.parts);
        if (c.blkBadMax) d.params.m_BlkBadMax = c.blkBadMax;
        if (c.workSpace) d.host.setWorkSpace(c.workSpace);
        ExpectHostError([&] { d.construct(kId); }, c.code, std::string(c.text));
    }
    // The limits themselves are accepted; block 0 may sit in any partition.
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetBtss(d.host, {{10, 99, 5}, {0, 9, 5}});
    d.params.m_BlkBadMax = 1020;
    d.host.setWorkSpace(0x4200);
    EXPECT_NE(d.construct(kId), nullptr);
}

TEST(Block0List, EveryAttributeIsMandatory) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetBtss(d.host, {{0, 99, 8}});
    d.host.clearOption("QMP Partition 5 Attribute");
    ExpectHostError([&] { d.construct(kId); }, 553, std::string("Missing parameter: QMP Partition 5 Attribute"));
}

TEST(Block0List, WritesItsDestructorLineBeforeTheRoots) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetBtss(d.host, {{0, 99, 8}});
    ASSERT_TRUE(d.run(kId));
    EXPECT_FALSE(d.scheme()->HasSpecialBBmark());
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{"BBMgr_MPF_BTTS: dtor", "BBMgr_Qualcomm: dtor",
                                                                   "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

}  // namespace
