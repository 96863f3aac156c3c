// The skip-with-partition schemes, "Palm MultiPartition" and "Mixed style Multiple
// Partition" through nandprog run on the configured device, judged by the dumps and what
// the operator sees of the sockets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ToolsSupport.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::Scratch;

namespace {

using Places = std::vector<std::pair<uint32_t, uint32_t>>;  // image block -> device block

// The [options] lines of partitions in pages (start, end, length), as users write them.
std::string SmpOptions(const std::vector<std::vector<uint32_t>>& pages) {
    std::string out = "\"SMP Partition Number\" = " + std::to_string(pages.size()) + "\n";
    for (uint32_t n = 0; n < pages.size(); ++n) {
        const std::string name = "\"SMP Partition " + std::to_string(n + 1) + " ";
        out += name + "Start\" = " + std::to_string(pages[n][0]) + "\n";
        out += name + "End\" = " + std::to_string(pages[n][1]) + "\n";
        out += name + "Length\" = " + std::to_string(pages[n][2]) + "\n";
    }
    return out;
}

const char* const kPalmOptions = R"("PMP: BootCode Parition MaxBB" = 2
"PMP: Tokens Parition MaxBB" = 5
"PMP: Tokens Parition Physical Block starts" = 10
"PMP: OS Image Parition Physical Block starts" = 100
)";

class SkipPartitionJobs : public ::testing::Test {
protected:
    std::vector<uint8_t> image(uint32_t blocks) {
        img_ = nandprog::generatedImage(blocks);
        scratch.write("image.bin", img_);
        return img_;
    }
    // Erase, program and verify (and read) with scheme `id`, its [options] lines and the
    // sockets' sections.
    toolstest::Run run(const char* id, const std::string& options, const std::string& sockets, bool read = false) {
        const std::string body = std::string("image = \"image.bin\"\nwindow_blocks = 4\n") +
                                 "operations = [\"erase\", \"program\", \"verify\"" + (read ? ", \"read\"" : "") +
                                 "]\n[options]\n\"Bad block handling type\" = " + id + "\n" + options + sockets;
        const std::string job = scratch.write("job.toml", body);
        return toolstest::nandprog({"run", job, "--dump", scratch.path("dumps"), "--json"});
    }
    std::vector<uint8_t> block(const std::vector<uint8_t>& v, uint32_t b) {
        return toolstest::blockOf(v, b, sim::job::moduleGeometry());
    }
    std::vector<uint8_t> dumpBlock(unsigned socket, uint32_t b) {
        return block(toolstest::readFile(scratch.path("dumps/socket" + std::to_string(socket) + ".bin")), b);
    }
    // Image block -> device block on the socket; kErased: the device block holds nothing.
    void expectPlaces(unsigned socket, const Places& places) {
        for (auto [logical, physical] : places) {
            if (logical == kErased)
                EXPECT_TRUE(dumpBlock(socket, physical) == erased()) << "socket " << socket << " block " << physical;
            else
                EXPECT_TRUE(dumpBlock(socket, physical) == block(img_, logical))
                    << "socket " << socket << " image block " << logical << " on " << physical;
        }
    }
    std::vector<uint8_t> erased() { return std::vector<uint8_t>(block(img_, 0).size(), 0xFF); }
    static bool has(const toolstest::Run& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

    static constexpr uint32_t kErased = 0xFFFFFFFFu;
    Scratch scratch;
    std::vector<uint8_t> img_;
};

// Partition 1 = blocks 0..9 holding 8 image blocks, partition 2 = 10..19 holding 2. Socket 2's
// bad block 4 moves its partition 1 data on, its bad block 11 its partition 2 data; the
// reserve stays erased.
TEST_F(SkipPartitionJobs, SkipWithPartitionStyleMovesEachPartitionsDataPastItsOwnBadBlocks) {
    image(12);
    const auto r = run("0x42", SmpOptions({{0, 639, 512}, {640, 1279, 128}}), "[socket.2]\nbad_blocks = [4, 11]\n");
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    expectPlaces(1, {{0, 0}, {7, 7}, {kErased, 8}, {kErased, 9}, {10, 10}, {11, 11}});
    expectPlaces(2, {{3, 3}, {4, 5}, {7, 8}, {kErased, 9}, {10, 10}, {11, 12}});
}

// The special range 10..19 holds partition 2 (blocks 10..19 holding 4), which goes in pairs:
// socket 3's bad block 11 costs the pair 10/11. Partition 1 (0..9) goes block by block, as
// socket 2's bad block 3 shows.
TEST_F(SkipPartitionJobs, V21MovesAPartitionInsideTheSpecialRangeByWholePairs) {
    image(14);
    const auto r = run("0xD7",
                       "\"SWP: Special Range Start Block\" = 10\n\"SWP: Special Range End Block\" = 19\n" +
                           SmpOptions({{0, 639, 512}, {640, 1279, 256}}),
                       "[socket.3]\nbad_blocks = [11]\n[socket.2]\nbad_blocks = [3]\n");
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    expectPlaces(3, {{0, 0}, {10, 12}, {11, 13}, {12, 14}, {13, 15}, {kErased, 10}});
    expectPlaces(2, {{2, 2}, {3, 4}, {7, 8}, {10, 10}, {13, 13}});
    expectPlaces(1, {{10, 10}, {13, 13}, {kErased, 14}});
}

// Partition 1 = blocks 0..3: image block 0 in every good block of it but its last, on each
// socket; socket 2's bad block 1 moves the copies to 0, 2 and 3. Partition 2 (4..19) holds
// image blocks 4..7.
TEST_F(SkipPartitionJobs, OmapBootWritesImageBlockZeroIntoTheBootPartition) {
    image(8);
    const auto r = run("0x78", SmpOptions({{0, 255, 0}, {256, 1279, 256}}), "[socket.2]\nbad_blocks = [1]\n");
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    for (unsigned k : {1u, 3u, 4u}) expectPlaces(k, {{0, 0}, {0, 1}, {0, 2}, {kErased, 3}, {4, 4}, {7, 7}});
    expectPlaces(2, {{0, 0}, {0, 2}, {0, 3}, {4, 4}, {7, 7}});
}

// Boot code 0..9 (reserve 8, 9), tokens 10..99 (reserve 95..99), OS image from 100. Socket
// 2's boot-code bad block 3 moves its boot code on; the reserves stay erased.
TEST_F(SkipPartitionJobs, PalmMovesTheBootCodePastABootCodeBadBlock) {
    image(12);
    const auto r = run("0x5D", kPalmOptions, "[socket.2]\nbad_blocks = [3]\n");
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    expectPlaces(2, {{2, 2}, {3, 4}, {7, 8}, {kErased, 9}, {10, 10}, {11, 11}});
    expectPlaces(1, {{3, 3}, {7, 7}, {kErased, 8}, {kErased, 9}, {10, 10}});
}

// Three bad blocks in socket 3's boot code (two allowed): its line, its failure at power-up
// (operation 6, address 0), and the job goes on with the others.
TEST_F(SkipPartitionJobs, PalmFailsASocketWithTooManyBootCodeBadBlocks) {
    image(12);
    const auto r = run("0x5D", kPalmOptions, "[socket.3]\nbad_blocks = [1, 4, 6]\n");
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    EXPECT_TRUE(has(r, "\"There are too many bad blocks#3 in bootcode partition on DUT3 \\n\"")) << r.out;
    EXPECT_TRUE(has(r, "{\"step\": \"PowerUp\", \"dut_mask\": 2, \"sockets\": [3], \"operation\": 6, "
                       "\"address\": 0, \"expected\": 1, \"block\": 0, \"page\": 0, \"column\": null}"))
        << r.out;
    EXPECT_TRUE(has(r, "{\"socket\": 3, \"active\": true, \"passed\": false")) << r.out;
    for (unsigned k : {1u, 2u, 4u})
        EXPECT_TRUE(has(r, "{\"socket\": " + std::to_string(k) + ", \"active\": true, \"passed\": true")) << r.out;
    expectPlaces(1, {{0, 0}, {7, 7}, {10, 10}});
}

// A file system of 8 blocks after the boot area: image blocks 0..11 programmed. The
// configured device is 16-bit, so the warning line shows; socket 4's bad block 1 moves its
// boot area on, and the file system starts at block 8 all the same.
TEST_F(SkipPartitionJobs, MixedStylePlacesBootAreaAndFileSystemWithItsWarning) {
    image(12);
    const auto r = run("0xCB", "\"Phoenix FileSystem Partition Length\" = 8\n", "[socket.4]\nbad_blocks = [1]\n", true);
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_TRUE(has(r, "\"Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                       "remapping function under 16bit mode.\\n\""))
        << r.out;
    EXPECT_TRUE(has(r, "\"read_back_equals_image\": true")) << r.out;
    expectPlaces(4, {{0, 0}, {1, 2}, {3, 4}, {4, 8}, {11, 15}, {kErased, 16}});
    expectPlaces(1, {{3, 3}, {4, 8}, {11, 15}, {kErased, 4}, {kErased, 16}});
}

}  // namespace
