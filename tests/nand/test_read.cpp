// Read through the scheme into the host's window, socket by socket.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"
#include "lm/LM_Phapi.h"

using testsupport::DeviceShape;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

// Offset in the spare area where the tests place the factory bad-block mark.
constexpr uint32_t kMarkSpareByte = 5;  // 8-bit device

TEST(StdNandRead, SkipBadBlocksDeliversEachSocketsPagesAroundItsBadBlock) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type",
                     1);  // "Skip Bad Blocks": 16 blocks, 4 kept for bad ones: 12 logical blocks
    o.board.nand(0).setFactoryBad(2, 0, kMarkSpareByte);
    o.board.nand(3).setFactoryBad(5, 0, kMarkSpareByte);
    ASSERT_TRUE(o.start());
    // Filled after start(), so that the power-up scan meets the factory marks and not pattern
    // bytes that could look like marks.
    o.fillDevices();
    // ~0u stands for no bad block: every logical number is below it, so nothing shifts. On DUT 3
    // logical 4 stays at 4, 5 moves to 6 and 11 to 12.
    const uint32_t bad[4] = {2, ~0u, ~0u, 5};
    for (int d = 0; d < 4; ++d) {
        int r = -1;
        // Twelve blocks in windows of five: 0 to 4, 5 to 9 and a short one, 10 to 11, which the
        // debug line checked at the end confirms.
        std::vector<uint8_t> got = o.readAll(d, 0, 12, 5, &r);
        ASSERT_EQ(r, 0) << "DUT " << d;
        std::vector<uint8_t> want;
        for (uint32_t l = 0; l < 12; ++l) {
            uint32_t phys = l < bad[d] ? l : l + 1;
            for (uint32_t pg = 0; pg < 4; ++pg) {
                auto b = o.bytesOf(o.pattern(d, phys, pg));
                want.insert(want.end(), b.begin(), b.end());
            }
        }
        EXPECT_TRUE(got == want) << "DUT " << d;
    }
    EXPECT_TRUE(o.host.failures().empty());
    EXPECT_TRUE(o.debugHas("StdNand::Read()  blk 10 to 11"));
}

TEST(StdNandRead, NullDestinationsLeaveTheWindowAloneAndNoBlockReadsErased) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", StandIn::kId);
    ASSERT_TRUE(o.start());
    o.fillDevices();
    // Block 1 gets no destination on any socket, while the translation below takes block 3 away
    // from DUT 2 alone.
    StandIn::knobs().readSkip = [](uint32_t b, uint32_t) { return b == 1; };
    StandIn::knobs().translate = [](uint32_t l, uint32_t* phys) {
        if (l == 3) phys[2] = 0xFFFFFFFFu;
    };
    for (int d : {0, 2}) {
        // Single-socket mode counts from 1, so DUT 0 is socket 1.
        theLM_Phapi.SetSingleSktMode(static_cast<uint16_t>(d + 1));
        ImagePageInfo w = o.host.readWindow(0, 4, o.blockBytes());
        // A filler that is neither erased data nor zero, so bytes Read never touched can be told
        // from bytes it set to 0xFF.
        std::fill(o.host.readBack().begin(), o.host.readBack().end(), 0xA5);
        ASSERT_EQ(o.nand()->Read(w), 0);
        theLM_Phapi.SetGangSktMode(0xF);
        const auto& got = o.host.readBack();
        const uint32_t bb = o.blockBytes();
        for (uint32_t i = 0; i < bb; ++i) ASSERT_EQ(got[bb + i], 0xA5) << "block 1 byte " << i;
        // DUT 2 has no physical block 3 and must deliver 0xFF, not leave the filler. DUT 0
        // delivers its pattern, with i / pageBytes picking the page and the remainder the byte.
        for (uint32_t i = 0; i < bb; ++i)
            ASSERT_EQ(got[3 * bb + i], d == 2 ? 0xFF : o.bytesOf(o.pattern(d, 3, i / o.pageBytes()))[i % o.pageBytes()])
                << "DUT " << d << " block 3 byte " << i;
        auto b0 = o.bytesOf(o.pattern(d, 0, 0));
        EXPECT_TRUE(std::equal(b0.begin(), b0.end(), got.begin()));
    }
    EXPECT_EQ(StandIn::record().newImageDataNotifies, 1 + 2);  // Initialize, then each read
}

TEST(StdNandRead, AStuckBusyEndsTheReadWith12AndNoNewImageNotice) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", StandIn::kId);
    ASSERT_TRUE(o.start());
    const int notices = StandIn::record().newImageDataNotifies;
    o.board.nand(0).setStuckBusy(true);
    // An answer of 0 tells the module to give up, which ends the read with 12.
    o.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    int r = 0;
    o.readAll(0, 0, 2, 2, &r);
    EXPECT_EQ(r, 12);
    ASSERT_FALSE(o.host.failures().empty());
    EXPECT_EQ(o.host.failures()[0].op, 6u);
    EXPECT_EQ(o.host.failures()[0].dutMask, 0x1);
    EXPECT_EQ(o.host.failures()[0].addr, 0u);
    EXPECT_EQ(StandIn::record().newImageDataNotifies, notices);

    // The same session reads again without a new start(), so the failed read must leave nothing
    // behind that blocks the next. Two blocks in one window make one Read and thus one more
    // notice.
    o.board.nand(0).setStuckBusy(false);
    o.readAll(0, 0, 2, 2, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(StandIn::record().newImageDataNotifies, notices + 1);
}

}  // namespace
