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

const char* const kJob = R"(%s
operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = %u
%s
[socket.2]
bad_blocks = [5, 300]
[socket.3]
bad_blocks = [1]
)";

// The job of scheme `id`: `top` before the job's keys, `options` among the options.
std::string job(uint32_t id, const std::string& top, const std::string& options) {
    char text[512];
    std::snprintf(text, sizeof text, kJob, top.c_str(), id, options.c_str());
    return text;
}

// The page the target reads: the signature, 00 FF FF, the count and list, FF to the end.
std::vector<uint8_t> table(std::size_t pageBytes, const char* signature, const std::vector<uint8_t>& countAndList) {
    std::vector<uint8_t> t(pageBytes, 0xFF);
    std::copy(signature, signature + 13, t.begin());
    t[13] = 0x00;
    std::copy(countAndList.begin(), countAndList.end(), t.begin() + 16);
    return t;
}

// Mode5 declares its table block (logical 2008, past the image) for programming; Mode4 does
// not, so its host flags the block itself here.
TEST(TechsonicJob, WritesEachSocketsTableOnEveryPageOfItsFirstGoodBlock) {
    struct Mode {
        const char* what;
        uint32_t id;
        const char* hostFlags;
        const char* signature;
        std::vector<std::vector<uint8_t>> lists;  // per socket: count, 00 00, the list low byte first
    };
    const Mode modes[] = {
        {"Mode5", 0x48, "", "NAND002GMODE5",
         {{0x01, 0x00, 0x00, 0x00},
          {0x03, 0x00, 0x00, 0x00, 0x05, 0x00, 0x2C, 0x01},
          {0x02, 0x00, 0x00, 0x00, 0x01, 0x00},
          {0x01, 0x00, 0x00, 0x00}}},
        {"Mode4", 0x35, "program_blocks = [0, 1, 2, 3, 2008]", "NAND128MMODE4",
         {{0x01, 0x00, 0x00},
          {0x03, 0x00, 0x00, 0x05, 0x00, 0x2C, 0x01},
          {0x02, 0x00, 0x00, 0x01, 0x00},
          {0x01, 0x00, 0x00}}},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        const std::vector<uint8_t> image = nandprog::generatedImage(4);
        JobFileRun run(image, job(m.id, m.hostFlags, ""));
        const auto& r = run.report();
        ASSERT_FALSE(r.error) << r.error->code << ": " << r.error->message;
        EXPECT_TRUE(r.passed());
        EXPECT_EQ(r.liveBuffersAfter, 0);
        EXPECT_TRUE(r.readBack == image);
        const std::size_t pageBytes = run.page(1, 0, 0).size();
        // Image block l in the (l + 1)-th good block.
        const std::vector<std::vector<uint32_t>> places = {{1, 2, 3, 4}, {1, 2, 3, 4}, {2, 3, 4, 5}, {1, 2, 3, 4}};
        for (unsigned k = 1; k <= 4; ++k) {
            SCOPED_TRACE("socket " + std::to_string(k));
            const std::vector<uint8_t> want = table(pageBytes, m.signature, m.lists[k - 1]);
            for (uint32_t p = 0; p < 64; ++p) ASSERT_TRUE(run.page(k, 0, p) == want) << "page " << p;
            for (uint32_t l = 0; l < 4; ++l) EXPECT_TRUE(run.block(k, places[k - 1][l]) == run.imageBlock(l)) << l;
        }
    }
}

// With "device blocks offset" 2 no table: image block l in the (l + 3)-th good block.
TEST(TechsonicMode5Job, AnOffsetWritesNoTable) {
    const std::vector<uint8_t> image = nandprog::generatedImage(3);
    JobFileRun run(image, job(0x48, "", "\"device blocks offset\" = 2"));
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
