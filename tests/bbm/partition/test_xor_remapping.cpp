// "BroadCom XOR Remapping" (0x56): partitions in the processor's view of the NAND window,
// each image block written on the device block the window's XOR places under it, bad
// blocks counted and skipped in that view.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::DriverDevice;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kId = 0x56;
constexpr uint64_t kBlockBytes = 64 * 2048;  // 128 KiB of main area

// N blocks of 64 pages of 1024 + 32 words: 128 MiB for 1024, 256 MiB for 2048.
DriverDevice Window(uint32_t blocks) {
    DriverDevice d = testsupport::SchemeGeometry(blocks, blocks, 64, 40, 1024, 32, 16);
    d.imageBlocks = 4;
    return d;
}

// The device block the window places under logical block l, with the image at `offset`.
uint32_t DeviceOf(uint32_t l, uint64_t offset) {
    return static_cast<uint32_t>(((l * kBlockBytes + offset) ^ 0x1FC00000u) / kBlockBytes);
}

TEST(XorRemapping, A128MiBMainAreaStartsTheImageAtProcessorAddress0x18000000) {
    SchemeDriver d(Window(1024));
    SetPartitions(d.host, kId, {{0, 1023, 1000}});
    d.setBadBlocks(2, {5});  // logical block 997
    sim::kernel::clearDebugOutput();
    ASSERT_TRUE(d.run(kId));
    const std::vector<std::string> lines = sim::kernel::debugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000"), lines.end());
    for (auto [logical, device] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 992}, {992, 0}, {1023, 31}})
        EXPECT_EQ(Physical(d.scheme(), logical, 0), device) << "logical " << logical;
    EXPECT_EQ(Physical(d.scheme(), 996, 2), 4u);
    EXPECT_EQ(Physical(d.scheme(), 997, 2), 6u);  // device 5 passed over
    EXPECT_EQ(Physical(d.scheme(), 998, 2), 7u);
    EXPECT_EQ(d.layout(2), (testsupport::Blocks{992, 993, 994, 995}));
    EXPECT_TRUE(d.verify().empty());
    EXPECT_FALSE(d.scheme()->HasSpecialBBmark());
}

TEST(XorRemapping, A256MiBMainAreaStartsTheImageAtProcessorAddress0x10000000) {
    SchemeDriver d(Window(2048));
    SetPartitions(d.host, kId, {{0, 2047, 2000}});
    sim::kernel::clearDebugOutput();
    ASSERT_TRUE(d.run(kId));
    const std::vector<std::string> lines = sim::kernel::debugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "m_dev_blocks = 2048, m_dwStartOffset = 0x10000000"), lines.end());
    EXPECT_EQ(Physical(d.scheme(), 0, 1), 2016u);
    EXPECT_EQ(Physical(d.scheme(), 2016, 1), 0u);
    EXPECT_EQ(d.layout(1)[0], 2016u);
}

// Bad blocks listed in ascending device order fall in another order in the processor's
// view; sorted there, every one of them is passed over and no two logical blocks share one.
TEST(XorRemapping, BadBlocksAreSortedInTheProcessorsViewAndEveryOneIsPassedOver) {
    SchemeDriver d(Window(2048));
    SetPartitions(d.host, kId, {{0, 2047, 2000}});
    const std::set<uint32_t> bad = {5, 40, 1000, 2040};  // logical 2021, 1992, 1032, 24
    d.setBadBlocks(3, std::vector<uint32_t>(bad.begin(), bad.end()));
    ASSERT_TRUE(d.run(kId));
    std::set<uint32_t> used;
    for (uint32_t l = 0; l < 2000; ++l) {
        const uint32_t p = Physical(d.scheme(), l, 3);
        EXPECT_EQ(bad.count(p), 0u) << "logical " << l;
        EXPECT_TRUE(used.insert(p).second) << "logical " << l;
    }
    EXPECT_EQ(Physical(d.scheme(), 23, 3), DeviceOf(23, 0x10000000));
    EXPECT_EQ(Physical(d.scheme(), 24, 3), DeviceOf(25, 0x10000000));
    EXPECT_EQ(Physical(d.scheme(), 1999, 3), DeviceOf(2002, 0x10000000));
    EXPECT_EQ(Physical(d.scheme(), 1999, 0), DeviceOf(1999, 0x10000000));
    EXPECT_TRUE(d.host.failures().empty());
}

// Eleven bad blocks in a partition with a reserve of ten, counted in the processor's view.
TEST(XorRemapping, AShortPartitionFailsTheSocketAndStillMaps) {
    SchemeDriver d(Window(1024));
    SetPartitions(d.host, kId, {{0, 99, 90}, {100, 199, 95}});
    std::vector<uint32_t> bad;
    for (uint32_t l = 10; l <= 20; ++l) bad.push_back(DeviceOf(l, 0x18000000));
    std::sort(bad.begin(), bad.end());
    d.setBadBlocks(0, bad);
    d.construct(kId);
    d.host.clearEventLog();
    EXPECT_FALSE(d.powerUp());
    const auto& log = d.host.eventLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("Not enough blocks in partition 0 on DUT4 \n")), 1);
    ASSERT_EQ(d.host.failures().size(), 1u);
    EXPECT_EQ(d.host.failures()[0].dutMask, 0x1);
    EXPECT_EQ(Physical(d.scheme(), 10, 0), DeviceOf(21, 0x18000000));
    EXPECT_EQ(Physical(d.scheme(), 150, 0), DeviceOf(150, 0x18000000));
}

// When the common checks end the power-up, the maps stay those of the power-up before.
TEST(XorRemapping, WhenTheCommonChecksEndThePowerUpTheMapsStayAsTheyWere) {
    SchemeDriver d(Window(1024));
    SetPartitions(d.host, kId, {{0, 1023, 1000}});
    ASSERT_TRUE(d.run(kId));
    EXPECT_EQ(Physical(d.scheme(), 0, 1), 992u);
    d.setBadBlocks(1, {0, 992});
    d.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_TRUE(d.powerUp());
    EXPECT_EQ(Physical(d.scheme(), 0, 1), 992u);
}

// Past 4 GiB of main area the window's XOR still moves a block only within its 512 MiB.
TEST(XorRemapping, AnEightGiBMainAreaMapsBlocksPastFourGiBWithinTheirOwn512MiB) {
    SchemeDriver d(Window(65536));
    SetPartitions(d.host, kId, {{0, 65535, 60000}});
    d.setBadBlocks(0, {40000 ^ 4064});  // logical block 40000
    sim::kernel::clearDebugOutput();
    ASSERT_TRUE(d.run(kId));
    const std::vector<std::string> lines = sim::kernel::debugLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "m_dev_blocks = 65536, m_dwStartOffset = 0x   0"), lines.end());
    EXPECT_EQ(Physical(d.scheme(), 0, 1), 4064u);
    EXPECT_EQ(Physical(d.scheme(), 40000, 1), 40000u ^ 4064u);
    EXPECT_EQ(Physical(d.scheme(), 40000, 0), 40001u ^ 4064u);
    EXPECT_EQ(Physical(d.scheme(), 39999, 0), 39999u ^ 4064u);
}

TEST(XorRemapping, ABufferTheHostCannotGiveRaisesAndNothingStaysTaken) {
    for (uint32_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        SchemeDriver d(Window(1024));
        SetPartitions(d.host, kId, {{0, 1023, 1000}});
        d.host.failBufAllocAt(n);
        testsupport::ExpectHostError([&] { d.construct(kId); }, 553, std::string("Not Enough Available memory."));
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

}  // namespace
