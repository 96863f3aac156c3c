// Partitioned images through nandprog run, judged by the devices' contents and what the
// operator sees of the sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ToolsSupport.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::Scratch;

namespace {

struct Part {
    uint32_t start, end, length;
};

// The [options] lines of 16 partitions, the ones not given unused.
std::string PartitionOptions(const std::vector<Part>& parts) {
    std::vector<std::array<uint32_t, 3>> lines;
    for (const Part& p : parts) lines.push_back({p.start, p.end, p.length});
    return toolstest::PartitionOptionLines(lines);
}

class PartitionJobs : public ::testing::Test {
protected:
    std::vector<uint8_t> image(uint32_t blocks) {
        auto img = nandprog::generatedImage(blocks);
        scratch.write("image.bin", img);
        return img;
    }
    std::string job(const std::string& body) {
        return scratch.write("job.toml", "image = \"image.bin\"\nwindow_blocks = 4\n" + body);
    }
    std::vector<uint8_t> dump(unsigned socket) {
        return toolstest::readFile(scratch.path("dumps/socket" + std::to_string(socket) + ".bin"));
    }
    std::vector<uint8_t> block(const std::vector<uint8_t>& v, uint32_t b) {
        return toolstest::blockOf(v, b, sim::job::moduleGeometry());
    }
    Scratch scratch;
};

// Partition 1 = blocks 0..9 holding 8 image blocks, partition 2 = 10..19 holding 2. Socket 4
// has three bad blocks in partition 1 (reserve 2): its line, its failure (operation 6,
// address 0), and nothing of the image on it; socket 2 has one bad block in each partition
// and takes each partition's data past it.
TEST_F(PartitionJobs, QmpWithBadBlocksOnTwoSockets) {
    auto img = image(12);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify"]
[options]
"Bad block handling type" = 0x1A
)" + PartitionOptions({{0, 9, 8}, {10, 19, 2}}) + R"(
[socket.4]
bad_blocks = [1, 2, 3]
[socket.2]
bad_blocks = [4, 11]
)"), "--dump", scratch.path("dumps"), "--json"});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    EXPECT_NE(r.out.find("\"Not enough blocks in partition 0 on SKT 4 \\n\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"step\": \"PowerUp\", \"dut_mask\": 1, \"sockets\": [4], \"operation\": 6, "
                         "\"address\": 0, \"expected\": 1, \"block\": 0, \"page\": 0, \"column\": null}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("{\"socket\": 4, \"active\": true, \"passed\": false"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"socket\": 2, \"active\": true, \"passed\": true, \"bad_blocks\": [4, 11]}"),
              std::string::npos) << r.out;
    // Where each image block went; blocks 8 and 9 (partition 1's reserve) nowhere.
    const std::vector<std::pair<uint32_t, uint32_t>> plain = {{0, 0}, {4, 4}, {7, 7}, {10, 10}, {11, 11}};
    const std::vector<std::pair<uint32_t, uint32_t>> skt2 = {{0, 0}, {3, 3}, {4, 5}, {7, 8}, {10, 10}, {11, 12}};
    for (unsigned k : {1u, 3u})
        for (auto [logical, physical] : plain)
            EXPECT_TRUE(block(dump(k), physical) == block(img, logical)) << "socket " << k << " block " << logical;
    for (auto [logical, physical] : skt2)
        EXPECT_TRUE(block(dump(2), physical) == block(img, logical)) << "socket 2 block " << logical;
    const std::vector<uint8_t> erased(block(img, 0).size(), 0xFF);
    EXPECT_TRUE(block(dump(1), 8) == erased);
    EXPECT_TRUE(block(dump(1), 9) == erased);
    const std::vector<uint8_t> s4 = dump(4);
    for (uint32_t b = 0; b < 12; ++b) EXPECT_FALSE(block(s4, b) == block(img, b)) << "socket 4 block " << b;
}

// "NFC MPF" judges spare words 0 and 5 together: a block marked at both on socket 2 only is
// bad there alone; its pages 0 and 1 are filled with zeros there and its data moves on. A
// block marked at word 0 alone (socket 3) is good.
TEST_F(PartitionJobs, NfcMpfZeroFillsABlockMarkedAtBothSpareWordsOnOneSocket) {
    auto img = image(10);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = 0x81
)" + PartitionOptions({{0, 19, 10}}) + R"(
[socket.2]
bad_marks = [{ block = 3, page = 0, spare = 0 }, { block = 3, page = 0, spare = 5 }]
[socket.3]
bad_marks = [{ block = 5, page = 0, spare = 0 }]
)"), "--dump", scratch.path("dumps"), "--json"});
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_NE(r.out.find("{\"socket\": 2, \"active\": true, \"passed\": true, \"bad_blocks\": [3]}"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"socket\": 3, \"active\": true, \"passed\": true, \"bad_blocks\": []}"),
              std::string::npos) << r.out;
    const sim::job::Geometry g = sim::job::moduleGeometry();
    const std::vector<uint8_t> s2 = dump(2);
    const std::vector<uint8_t> bad = block(s2, 3);
    const std::size_t pageBytes = g.pageBytes();
    EXPECT_TRUE(std::all_of(bad.begin(), bad.begin() + static_cast<std::ptrdiff_t>(2 * pageBytes),
                            [](uint8_t b) { return b == 0x00; }));
    EXPECT_TRUE(std::all_of(bad.begin() + static_cast<std::ptrdiff_t>(2 * pageBytes), bad.end(),
                            [](uint8_t b) { return b == 0xFF; }));
    for (auto [logical, physical] : std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {3, 4}, {9, 10}})
        EXPECT_TRUE(block(s2, physical) == block(img, logical)) << "socket 2 block " << logical;
    for (unsigned k : {1u, 3u, 4u}) EXPECT_TRUE(block(dump(k), 3) == block(img, 3)) << "socket " << k;
    EXPECT_TRUE(block(dump(3), 5) == block(img, 5));
}

// Image blocks flagged for programming that no used partition holds are written on no
// socket: all partitions unused, or the blocks after a used partition 16's End under
// "Marvell File System", which leaves them flagged. The job passes; they read erased.
TEST(PartitionRunner, FlaggedBlocksOfNoPartitionAreWrittenNowhere) {
    struct Case {
        uint32_t id;
        std::vector<Part> parts;
        uint32_t writtenBlocks;  // what each socket's device holds: blocks 0 .. n - 1
    };
    std::vector<Part> sixteen;
    for (uint32_t n = 0; n < 16; ++n) sixteen.push_back({n, n, 1});
    const Case cases[] = {{0x1A, {}, 0}, {0x74, {}, 0}, {0x69, sixteen, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        sim::job::Job j;
        j.image = nandprog::generatedImage(18);
        j.options["Bad block handling type"] = c.id;
        for (uint32_t n = 0; n < 16; ++n) {
            const Part p = n < c.parts.size() ? c.parts[n] : Part{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
            const std::string name = "QMP Partition " + std::to_string(n + 1) + " ";
            j.options[name + "Start"] = p.start;
            j.options[name + "End"] = p.end;
            j.options[name + "Length"] = p.length;
        }
        j.operations = {sim::job::Op::Erase, sim::job::Op::Program, sim::job::Op::Verify, sim::job::Op::Read};
        sim::job::Runner r(j);
        const sim::job::JobReport rep = r.run();
        EXPECT_FALSE(rep.error) << rep.error->message;
        EXPECT_TRUE(rep.passed());
        for (unsigned k = 1; k <= 4; ++k) EXPECT_EQ(r.dumpBlocks(k), c.writtenBlocks) << "socket " << k;
        ASSERT_EQ(rep.readBack.size(), j.image.size());
        const std::size_t bb = static_cast<std::size_t>(r.geometry().blockBytes());
        const std::size_t from = c.writtenBlocks * bb;
        EXPECT_TRUE(std::equal(rep.readBack.begin(), rep.readBack.begin() + static_cast<std::ptrdiff_t>(from),
                               j.image.begin()));
        EXPECT_TRUE(std::all_of(rep.readBack.begin() + static_cast<std::ptrdiff_t>(from), rep.readBack.end(),
                                [](uint8_t b) { return b == 0xFF; }));
        EXPECT_EQ(rep.liveBuffersAfter, 0);
    }
}

}  // namespace
