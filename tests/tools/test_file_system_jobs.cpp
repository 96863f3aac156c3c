// A whole job of "File System style" on the simulated programmer: bad blocks replaced from
// the reserve at the device end, the remap table in page 0 of block 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "JobFileRun.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::JobFileRun;

namespace {

TEST(FileSystemJob, WritesTheRemapTableAndTheReplacedBlock) {
    const std::vector<uint8_t> image = nandprog::generatedImage(11);
    JobFileRun run(image, R"(operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = 0xB
[socket.3]
bad_blocks = [10, 2008]
)");
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->code << ": " << r.error->message;
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(r.liveBuffersAfter, 0);
    const std::vector<std::string> lines{"No image page get.\n", "m_usRBAStartNo=2008, m_usRBABlkAmount=40",
                                         "m_usUBAStartNo=0", "Max user data size = 271417344 bytes"};
    auto at = std::search(r.eventLog.begin(), r.eventLog.end(), lines.begin(), lines.end());
    EXPECT_NE(at, r.eventLog.end()) << "the four lines of Initialize, in order";

    // On the 16-bit device, high byte first: 10 -> 2009 (2008 is bad), 2008 -> 2010.
    const std::vector<uint8_t> page0 = run.page(3, 0, 0);
    const std::vector<uint8_t> imagePage0(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(page0.size()));
    std::vector<uint8_t> want(page0.size(), 0xFF);
    std::copy(imagePage0.begin(), imagePage0.begin() + 8, want.begin());
    const uint8_t entries[] = {0x00, 0x0A, 0x07, 0xD9, 0x07, 0xD8, 0x07, 0xDA};
    std::copy(std::begin(entries), std::end(entries), want.begin() + 8);
    EXPECT_TRUE(page0 == want);
    EXPECT_TRUE(run.block(3, 2009) == run.imageBlock(10));
    EXPECT_FALSE(run.block(3, 10) == run.imageBlock(10)) << "not in the bad block";
    EXPECT_FALSE(run.blockWritten(3, 2010)) << "a reserve block of a bad block beyond the image";
    for (unsigned k : {1u, 2u, 4u}) {
        EXPECT_TRUE(run.block(k, 10) == run.imageBlock(10)) << "socket " << k;
        std::vector<uint8_t> plain = imagePage0;
        std::fill(plain.begin() + 8, plain.end(), 0xFF);
        EXPECT_TRUE(run.page(k, 0, 0) == plain) << "socket " << k;
    }
    // Read gives what the device holds: all but page 0 is the image.
    ASSERT_EQ(r.readBack.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(page0.size()), image.end(),
                           r.readBack.begin() + static_cast<std::ptrdiff_t>(page0.size())));
    EXPECT_FALSE(std::equal(imagePage0.begin(), imagePage0.end(), r.readBack.begin()));
}

}  // namespace
