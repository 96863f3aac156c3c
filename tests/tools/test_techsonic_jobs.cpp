// Whole jobs of the Techsonic table-block schemes on the simulated programmer: each socket's
// table on every page of its first good block, the image one block up; a socket without
// room for the layout failed at power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "JobFileRun.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::blockRange;
using toolstest::JobFileRun;
using toolstest::tomlList;

namespace {

const char* const kJob = R"(operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = 0x48
%s
[socket.2]
bad_blocks = [5, 300]
[socket.3]
bad_blocks = [1]
)";

std::string job(const std::string& options) {
    char text[512];
    std::snprintf(text, sizeof text, kJob, options.c_str());
    return text;
}

// With "device blocks offset" 2 no table: image block l in the (l + 3)-th good block.
TEST(TechsonicMode5Job, AnOffsetWritesNoTable) {
    const std::vector<uint8_t> image = nandprog::generatedImage(3);
    JobFileRun run(image, job("\"device blocks offset\" = 2"));
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->code << ": " << r.error->message;
    EXPECT_TRUE(r.passed());
    EXPECT_TRUE(r.readBack == image);
    const std::vector<std::vector<uint32_t>> places = {{3, 4, 5}, {3, 4, 6}, {4, 5, 6}, {3, 4, 5}};
    for (unsigned k = 1; k <= 4; ++k) {
        // The skipped positions hold nothing (socket 3's block 1 only its factory mark).
        for (uint32_t b = 0; b < 3; ++b) {
            if (k == 3 && b == 1) continue;
            EXPECT_FALSE(run.blockWritten(k, b)) << "socket " << k << " block " << b;
        }
        for (uint32_t l = 0; l < 3; ++l)
            EXPECT_TRUE(run.block(k, places[k - 1][l]) == run.imageBlock(l)) << "socket " << k << " image " << l;
    }
}

// The layouts use N - M + 1 blocks: with M = 40 listed bad blocks a socket is failed at
// power-up, and the job goes on with the others.
TEST(TechsonicJob, ASocketWithTheMostBadBlocksIsFailedAtPowerUp) {
    for (uint32_t id : {0x35u, 0x48u}) {
        SCOPED_TRACE(id);
        const std::vector<uint8_t> image = nandprog::generatedImage(2);
        JobFileRun run(image, "operations = [\"erase\", \"program\", \"verify\", \"read\"]\n[options]\n"
                              "\"Bad block handling type\" = " + std::to_string(id) +
                              "\n[socket.1]\nbad_blocks = " + tomlList(blockRange(100, 40)) + "\n");
        const auto& r = run.report();
        ASSERT_FALSE(r.error) << r.error->code << ": " << r.error->message;
        EXPECT_TRUE(run.logged("To many bad blocks on Skt1, need:41 blocks"));
        EXPECT_EQ(run.failedSockets(), (std::vector<unsigned>{1}));
        EXPECT_EQ(r.failures[0].step, "PowerUp");
        for (unsigned k = 2; k <= 4; ++k) EXPECT_TRUE(r.sockets[k - 1].passed) << k;
        EXPECT_TRUE(r.readBack == image);
    }
}

}  // namespace
