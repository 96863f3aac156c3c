// Whole jobs through nandprog, judged by the devices' contents.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolsSupport.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/Nandprog.h"

using sim::job::Op;
using toolstest::Scratch;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    std::string job(const std::string& body) {
        return scratch.write("job.toml", "image = \"image.bin\"\nwindow_blocks = 2\n" + body);
    }
    std::vector<uint8_t> image(uint32_t blocks) {
        auto img = nandprog::generatedImage(blocks);
        scratch.write("image.bin", img);
        return img;
    }
    std::vector<uint8_t> dump(unsigned socket) {
        return toolstest::readFile(scratch.path("dumps/socket" + std::to_string(socket) + ".bin"));
    }
    Scratch scratch;
};

TEST_F(EndToEnd, ANoneJobsDumpsHoldTheImageOnEverySocket) {
    auto img = image(5);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = 0
)"), "--dump", scratch.path("dumps")});
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_NE(r.out.find("read back equals the image"), std::string::npos) << r.out;
    for (unsigned k = 1; k <= 4; ++k) EXPECT_TRUE(dump(k) == img) << "socket " << k;
}

TEST_F(EndToEnd, ASkipJobPutsEachBlockAtItsSkippedPlace) {
    const uint32_t blocks = 5;
    auto img = image(blocks);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify"]
[options]
"Bad block handling type" = 1
[socket.2]
bad_blocks = [1, 2]
[socket.4]
bad_blocks = [4]
)"), "--dump", scratch.path("dumps"), "--json"});
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    const std::size_t bb = static_cast<std::size_t>(sim::job::moduleGeometry().blockBytes());
    auto block = [&](const std::vector<uint8_t>& v, uint32_t b) {
        return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(b * bb),
                                    v.begin() + static_cast<std::ptrdiff_t>((b + 1) * bb));
    };
    const std::vector<std::vector<uint32_t>> places = {
        {0, 1, 2, 3, 4}, {0, 3, 4, 5, 6}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 5}};
    for (unsigned k = 1; k <= 4; ++k) {
        auto d = dump(k);
        ASSERT_GE(d.size(), (places[k - 1].back() + 1) * bb) << "socket " << k;
        for (uint32_t l = 0; l < blocks; ++l)
            EXPECT_TRUE(block(d, places[k - 1][l]) == block(img, l)) << "socket " << k << " logical block " << l;
    }
    EXPECT_NE(r.out.find("{\"socket\": 2, \"active\": true, \"passed\": true, \"bad_blocks\": [1, 2]}"),
              std::string::npos) << r.out;
}

// The same job on each controller kind (standard, state machine, image streamed from the
// host's mass storage) leaves the same devices.
TEST_F(EndToEnd, EveryControllerKindLeavesTheSameDevices) {
    auto img = image(4);
    std::vector<std::vector<uint8_t>> first;
    for (const char* fpga : {"standard", "speed-up", "hyper-lift"}) {
        std::string dir = scratch.path(std::string("dumps-") + fpga);
        auto r = toolstest::nandprog({"run", job(std::string("fpga = \"") + fpga + R"("
operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = 1
[socket.1]
bad_blocks = [2]
)"), "--dump", dir});
        EXPECT_EQ(r.status, nandprog::kPassed) << fpga << r.out << r.err;
        EXPECT_NE(r.out.find("read back equals the image"), std::string::npos) << fpga << r.out;
        std::vector<std::vector<uint8_t>> dumps;
        for (unsigned k = 1; k <= 4; ++k) dumps.push_back(toolstest::readFile(dir + "/socket" + std::to_string(k) + ".bin"));
        if (first.empty()) first = dumps;
        for (unsigned k = 0; k < 4; ++k) EXPECT_TRUE(dumps[k] == first[k]) << fpga << " socket " << k + 1;
    }
}

TEST_F(EndToEnd, AProgramFailureOnOneSocketFailsTheJobAndNamesThatSocket) {
    image(3);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify"]
[options]
"Bad block handling type" = 0
[socket.3]
faults = [{ kind = "program_fail", block = 1, page = 5 }]
)"), "--json"});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    // Reported as the program operation (3) with the page that failed.
    EXPECT_NE(r.out.find("\"socket\": 3, \"operation\": 3, \"address\": " + std::to_string(1 << 12 | 5)),
              std::string::npos) << r.out;
    for (unsigned k : {1u, 2u, 4u})
        EXPECT_NE(r.out.find("{\"socket\": " + std::to_string(k) + ", \"active\": true, \"passed\": true"),
                  std::string::npos) << "socket " << k << r.out;
    EXPECT_NE(r.out.find("{\"socket\": 3, \"active\": true, \"passed\": false"), std::string::npos) << r.out;
}

// An error the module raises ends the job with exit 1 and its code and text, nothing hidden.
TEST_F(EndToEnd, AnErrorTheModuleRaisesFailsTheJobWithItsCodeAndText) {
    image(2);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["program"]
[options]
"Bad block handling type" = 1
"Error bits allowed in one page" = 16
)")});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("553"), std::string::npos) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("Error bits allowed in one page exceeds maximum of 14"), std::string::npos)
        << r.out << r.err;
}

}  // namespace
