// A whole job on a small device: what Read gives back is the image, on every socket.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"
#include "include/FlashAlg64.h"

using testsupport::DeviceShape;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

TEST(StdNandJob, ReadBackEqualsTheImageOnEverySocketAroundItsBadBlocks) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", 1);  // "Skip Bad Blocks": 12 logical blocks on 16
    o.board.nand(2).setFactoryBad(4, 0, 5);
    o.board.nand(0).setFactoryBad(9, 1, 5);
    const uint32_t blocks = 12;
    std::vector<uint8_t> image(blocks * o.blockBytes());
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 977);
    // The image's own pages carry no bad-block mark (spare byte 5 of the 8-bit device).
    for (std::size_t pg = 0; pg < image.size() / o.pageBytes(); ++pg) image[pg * o.pageBytes() + 2048 + 5] = 0xFF;
    o.host.setImage(image);

    ASSERT_EQ(o.nand()->Initialize(), 0);
    ASSERT_EQ(o.nand()->PowerUp(), 0);
    ASSERT_EQ(o.nand()->Erase(), 0);
    for (uint32_t b = 0; b < blocks; b += 5) {
        ImagePageInfo w = o.host.window(b, std::min(5u, blocks - b), o.blockBytes());
        ASSERT_EQ(o.nand()->Program(w), 0) << "window at " << b;
    }
    for (uint32_t b = 0; b < blocks; b += 5) {
        ImagePageInfo w = o.host.window(b, std::min(5u, blocks - b), o.blockBytes());
        ASSERT_EQ(o.nand()->Verify(w), 0) << "window at " << b;
    }
    for (int d = 0; d < 4; ++d) {
        int r = -1;
        std::vector<uint8_t> got = o.readAll(d, 0, blocks, 5, &r);
        ASSERT_EQ(r, 0) << "DUT " << d;
        EXPECT_TRUE(got == image) << "DUT " << d;
    }
    ASSERT_EQ(o.nand()->PowerDown(), 0);
    EXPECT_TRUE(o.host.failures().empty());
    // Where a socket has its bad block, the next good one holds the logical block.
    EXPECT_FALSE(o.board.nand(2).isProgrammed(4, 0));
    EXPECT_TRUE(o.board.nand(2).isProgrammed(12, 0));
    EXPECT_FALSE(o.board.nand(1).isProgrammed(12, 0));
}

}  // namespace
