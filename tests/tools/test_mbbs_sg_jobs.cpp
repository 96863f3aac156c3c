// Whole jobs of the "Multi bad block scheme multi partition style" layouts (0xF3, and 0xF9
// with its BCH-4 checked tables read back from an earlier job's dumps) and of
// "Skip_SG_BBT_MPF" (0xF4), as users write them, judged by the devices and the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "JobFileRun.h"
#include "include/ToolDoor.h"
#include "platform/byteorder.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::blockRange;
using toolstest::JobFileRun;
using toolstest::tomlList;

namespace {

using Bytes = std::vector<uint8_t>;

// One partition in blocks: `start` is its first block, `length` the blocks of data it holds and
// `size` the blocks set aside for it. {10, 8, 10} covers blocks 10 to 19 with eight blocks of
// data, which leaves two to take up bad blocks.
struct MPart {
    uint32_t start, length, size;
};

// The [options] lines of the "ALG_MBBS" partitions, from partition 0 on.
std::string MbbsOptions(const std::vector<MPart>& parts) {
    // Just the partitions in `parts` are named; no lines are written for the others, unlike
    // SgOptions, which spells out all sixteen.
    std::string out;
    for (uint32_t n = 0; n < parts.size(); ++n) {
        const std::string name = "\"ALG_MBBS: Partition " + std::to_string(n) + " ";
        out += name + "Start\" = " + std::to_string(parts[n].start) + "\n";
        out += name + "Length\" = " + std::to_string(parts[n].length) + "\n";
        out += name + "Size\" = " + std::to_string(parts[n].size) + "\n";
    }
    return out;
}

// The order of the pieces matters because a TOML key belongs to the last table header above it.
// `top` must hold the top-level keys, `options` plain key lines, and `sockets` comes last because
// it opens tables of its own. The id is written in decimal, so 0xF3 becomes 243.
std::string Job(const std::string& top, uint32_t id, const std::string& options, const std::string& sockets) {
    return top + "\n[options]\n\"Bad block handling type\" = " + std::to_string(id) + "\n" + options + sockets;
}

// Copies the half-open range [from, to), so Slice(b, 2104, 2110) gives six bytes. The caller must
// keep from <= to <= b.size(), as nothing is checked here.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// Tests the half-open range [from, to); an empty range counts as erased. The bounds are the
// caller's to keep, as in Slice.
bool Erased(const Bytes& b, std::size_t from, std::size_t to) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to),
                       [](uint8_t x) { return x == 0xFF; });
}

// Expects exactly one failure report, naming this socket alone. `socket` counts from 1 while
// r.sockets is indexed from 0.
void ExpectPowerUpFailure(const sim::job::JobReport& r, unsigned socket) {
    // An ASSERT here leaves this helper before failures[0] is touched, but it does not end the
    // calling test, which goes on with its own checks.
    ASSERT_EQ(r.failures.size(), 1u);
    const sim::job::FailureReport& f = r.failures[0];
    EXPECT_EQ(f.step, "PowerUp");
    EXPECT_EQ(f.sockets, (std::vector<unsigned>{socket}));
    EXPECT_EQ(f.op, 6u);
    EXPECT_EQ(f.addr, 0u);
    EXPECT_EQ(f.expected, 1u);
    EXPECT_FALSE(r.sockets[socket - 1].passed);
}

// The three partitions lie end to end over blocks 0 to 29, each with two blocks more than its
// data.
const std::vector<MPart> kThreeGroups = {{0, 8, 10}, {10, 8, 10}, {20, 8, 10}};

// --- 0xF3 ---

// One partition per default group: one-to-one (0..9), pairs (10..19), skipping (20..29).
// Socket 2's bad blocks 3, 13 and 21: block 3 holds nothing there and block 4 its own image
// block; the pair 12, 13 holds nothing; image blocks 21..27 move up one.
TEST(MbbsJob, LaysThePartitionsOutByTheirGroupsRules) {
    // The image has data for all 30 blocks, the two extra ones of each partition included. A block
    // found unwritten below was therefore left out by the layout, not for want of data.
    const Bytes image = nandprog::generatedImage(30);
    JobFileRun run(image, Job("operations = [\"erase\", \"program\", \"verify\", \"read\"]", 0xF3,
                              MbbsOptions(kThreeGroups), "[socket.2]\nbad_blocks = [3, 13, 21]\n"));
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_TRUE(r.passed());
    for (unsigned k = 1; k <= 4; ++k) {
        SCOPED_TRACE("socket " + std::to_string(k));
        // Eight blocks of data in ten leave the top two of each partition unused, and 30 and 2047
        // lie outside them all. Socket 2 is let off for block 28, which takes image block 27 after
        // the move past bad block 21.
        for (uint32_t b : {8u, 9u, 18u, 19u, 28u, 29u, 30u, 2047u})
            if (k != 2 || b != 28) {
                EXPECT_FALSE(run.blockWritten(k, b)) << b;
            }
        // These hold on socket 2 as well: block 4 keeps its own data although block 3 before it is
        // bad, and block 20 lies below the first bad block of its partition.
        for (uint32_t b : {0u, 4u, 7u, 10u, 17u, 20u}) EXPECT_TRUE(run.block(k, b) == run.imageBlock(b)) << b;
    }
    for (unsigned k : {1u, 3u, 4u})
        for (uint32_t b : {3u, 12u, 13u, 21u, 27u}) EXPECT_TRUE(run.block(k, b) == run.imageBlock(b)) << k << " " << b;
    // Only the 2048 data bytes of page 0 are looked at, so whatever the spare area holds, such as
    // a bad mark, does not count.
    for (uint32_t b : {3u, 12u, 13u}) EXPECT_TRUE(Erased(run.page(2, b, 0), 0, 2048)) << "socket 2 block " << b;
    for (uint32_t b = 21; b <= 27; ++b) EXPECT_TRUE(run.block(2, b + 1) == run.imageBlock(b)) << "image block " << b;
}

TEST(MbbsJob, AOneToOnePartitionWithoutAGoodBlockFailsItsSocket) {
    // The partition is blocks 10 and 11 with one block of data, and socket 3 has both bad, so
    // nothing is left to hold it.
    JobFileRun run(nandprog::generatedImage(12),
                   Job("operations = [\"program\", \"verify\"]", 0xF3, MbbsOptions({{10, 1, 2}}),
                       "[socket.3]\nbad_blocks = [10, 11]\n"));
    const auto& r = run.report();
    // A socket that runs out of blocks is a failure of that socket and not an error of the job, so
    // r.error stays empty and the other three sockets are still programmed and verified.
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_TRUE(run.logged("Not enough blocks in partition 0 on SKT 3 \n"));
    ExpectPowerUpFailure(r, 3);
    for (unsigned k : {1u, 2u, 4u}) {
        EXPECT_TRUE(r.sockets[k - 1].passed) << k;
        EXPECT_TRUE(run.block(k, 10) == run.imageBlock(10)) << k;
    }
}

TEST(MbbsJob, RefusesPartitionsItCannotLayOut) {
    // Each case breaks one limit: {0, 8, 10} ends at block 9, where the next partition starts;
    // Length 11 does not fit Size 10; and 3000 blocks from block 0 run past block 2047.
    struct Case {
        const char* what;
        std::vector<MPart> parts;
        const char* text;
    } cases[] = {
        {"a partition starting inside the one before", {{0, 8, 10}, {9, 1, 2}}, "Partition overlap."},
        {"a Length above its Size", {{0, 11, 10}}, "Partition size too small for data."},
        {"a Size past the device", {{0, 8, 3000}}, "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobFileRun run(nandprog::generatedImage(3), Job("operations = [\"program\"]", 0xF3, MbbsOptions(c.parts), ""));
        const auto& r = run.report();
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->step, "Initialize");
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->message, c.text);
        // The refusal comes at Initialize, before the program step, so no socket may hold even
        // block 0.
        for (unsigned k = 1; k <= 4; ++k) EXPECT_FALSE(run.blockWritten(k, 0));
    }
}

// --- 0xF9, on the configured 16-bit device: byte pairs of the table page exchanged ---

// Fresh devices get "Bbt0" and "1tbB" with version 00 in page 0 of blocks 2047 and 2046,
// the listed blocks' fields 00 and the rest of the two blocks erased.
TEST(MbbsBch4Jobs, FreshDevicesGetBothTablesInTheirTopBlocks) {
    JobFileRun run(nandprog::generatedImage(3),
                   Job("operations = [\"erase\", \"program\", \"verify\", \"read\"]", 0xF9, MbbsOptions({{0, 3, 9}}),
                       "[socket.2]\nbad_blocks = [5, 100]\n"));
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_TRUE(r.passed());
    for (unsigned k = 1; k <= 4; ++k) {
        SCOPED_TRACE("socket " + std::to_string(k));
        const Bytes main = run.page(k, 2047, 0), mirror = run.page(k, 2046, 0);
        // With the byte pairs exchanged back, 62 42 30 74 FF 00 reads 42 62 74 30 00 FF: the
        // letters "Bbt0", then version 00. The mirror's bytes give "1tbB" in the same way. Offset
        // 2104 is byte 56 of the spare area behind 2048 data bytes.
        EXPECT_EQ(Slice(main, 2104, 2110), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x00}));
        EXPECT_EQ(Slice(mirror, 2104, 2110), (Bytes{0x74, 0x31, 0x42, 0x62, 0xFF, 0x00}));
        for (uint32_t p : {1u, 63u}) EXPECT_TRUE(Erased(run.page(k, 2047, p), 0, 2112)) << p;
        // Blocks 5 and 100 on socket 2: table bytes 1 and 25, each stored beside its pair.
        EXPECT_EQ(Slice(main, 0, 2), k == 2 ? (Bytes{0xF3, 0xFF}) : (Bytes{0xFF, 0xFF}));
        // Each block has two bits, the lowest block in the lowest bits. Block 100 is 25 * 4 + 0,
        // so bits 0 and 1 of byte 25 are cleared, giving FC, found at offset 24 after the
        // exchange. Block 5 is 1 * 4 + 1, which clears bits 2 and 3 of byte 1 and gives F3.
        EXPECT_EQ(Slice(mirror, 24, 26), k == 2 ? (Bytes{0xFC, 0xFF}) : (Bytes{0xFF, 0xFF}));
        EXPECT_FALSE(run.blockWritten(k, 2045));
    }
}

// Keeps the image, job files and dumps of several runs in one scratch directory, so a later job
// can name an earlier dump by a relative path. The suite name differs from MbbsBch4Jobs because
// GoogleTest does not allow TEST and TEST_F in one suite.
class MbbsBch4Job : public ::testing::Test {
protected:
    toolstest::Scratch scratch;
    // The image line goes first so that it stays a top-level key, ahead of any table header in
    // `body`. The test must write image.bin itself.
    std::string job(const std::string& name, const std::string& body) {
        return scratch.write(name, "image = \"image.bin\"\n" + body);
    }
    Bytes dump(const std::string& dir, unsigned socket) {
        return toolstest::readFile(scratch.path(dir + "/socket" + std::to_string(socket) + ".bin"));
    }
    // Finds a page by its place in the dump, with the configured device's geometry; dumps of
    // another device would be cut at the wrong offsets.
    static Bytes pageOf(const Bytes& dump, uint32_t block, uint32_t page) {
        const sim::job::Geometry g = sim::job::moduleGeometry();
        const std::size_t at = (static_cast<std::size_t>(block) * g.pagesPerBlock + page) * g.pageBytes();
        // A dump may end before the last block of the device, so a page past its end is taken as
        // erased.
        if (at + g.pageBytes() > dump.size()) return Bytes(g.pageBytes(), 0xFF);
        return Slice(dump, at, at + g.pageBytes());
    }
};

// A job from an earlier job's dumps with "bad block detection" 2 lists the blocks the tables
// name, not a new mark, and writes the tables back one version up. (The tables lie low here,
// "BB-Table location" 20, so that the dumps stay small.)
TEST_F(MbbsBch4Job, TheNextJobReadsTheTablesBackAndVersionsThemUp) {
    scratch.write("image.bin", nandprog::generatedImage(3));
    // Main goes to block 20 and mirror to 19, clear of the partition's blocks 0 to 8.
    const std::string options = MbbsOptions({{0, 3, 9}}) + "\"BB-Table location\" = 20\n";
    const auto first = toolstest::nandprog(
        {"run",
         job("first.toml", Job("operations = [\"erase\", \"program\", \"verify\"]", 0xF9, options,
                               "[socket.2]\nbad_blocks = [5, 15]\n")),
         "--dump", scratch.path("first")});
    // The second job is built on these dumps, so the test stops here if the first run failed.
    ASSERT_EQ(first.status, nandprog::kPassed) << first.out << first.err;
    EXPECT_EQ(Slice(pageOf(dump("first", 1), 20, 0), 2104, 2110), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x00}));
    EXPECT_EQ(Slice(pageOf(dump("first", 1), 19, 0), 2104, 2110), (Bytes{0x74, 0x31, 0x42, 0x62, 0xFF, 0x00}));

    std::string sockets;
    // Each socket starts from its own dump. Socket 1 also gets a mark on block 12 that its tables
    // do not know, and socket 2's blocks 5 and 15 are not repeated here, so they can only come
    // from its tables.
    for (unsigned k = 1; k <= 4; ++k)
        sockets += "[socket." + std::to_string(k) + "]\ncontents = \"first/socket" + std::to_string(k) + ".bin\"\n" +
                   (k == 1 ? "bad_blocks = [12]\n" : "");
    const auto next = toolstest::nandprog(
        {"run",
         job("next.toml", Job("operations = [\"erase\", \"program\", \"verify\"]", 0xF9,
                              options + "\"bad block detection\" = 2\n", sockets)),
         "--dump", scratch.path("next"), "--json"});
    ASSERT_EQ(next.status, nandprog::kPassed) << next.out << next.err;
    // The empty list shows that the new mark on block 12 was not taken up.
    EXPECT_NE(next.out.find("{\"socket\": 1, \"active\": true, \"passed\": true, \"bad_blocks\": []}"),
              std::string::npos) << next.out;
    EXPECT_NE(next.out.find("{\"socket\": 2, \"active\": true, \"passed\": true, \"bad_blocks\": [5, 15]}"),
              std::string::npos) << next.out;
    for (unsigned k = 1; k <= 4; ++k) {
        SCOPED_TRACE("socket " + std::to_string(k));
        const Bytes d = dump("next", k);
        // The version is the byte before FF once the pair is exchanged: FF 01 reads 01 FF, one up
        // from the first job's 00.
        EXPECT_EQ(Slice(pageOf(d, 20, 0), 2104, 2110), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
        EXPECT_EQ(Slice(pageOf(d, 19, 0), 2104, 2110), (Bytes{0x74, 0x31, 0x42, 0x62, 0xFF, 0x01}));
        // Block 15 on socket 2: table byte 3, bits 6 and 7.
        EXPECT_EQ(Slice(pageOf(d, 20, 0), 2, 4), k == 2 ? (Bytes{0x3F, 0xFF}) : (Bytes{0xFF, 0xFF}));
    }
}

// Main and mirror on the first good blocks going down from block 2047; a socket with none
// in the four reserved blocks is failed at power-up.
TEST(MbbsBch4Jobs, TablesMoveDownPastBadBlocksAndASocketWithoutRoomIsFailed) {
    // Socket 3 loses only the top block, while socket 4 has 2044 to 2047 bad, the whole reserved
    // range.
    JobFileRun run(nandprog::generatedImage(3),
                   Job("operations = [\"erase\", \"program\", \"verify\"]", 0xF9, MbbsOptions({{0, 3, 9}}),
                       "[socket.3]\nbad_blocks = [2047]\n[socket.4]\nbad_blocks = " +
                           tomlList(blockRange(2044, 4)) + "\n"));
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_TRUE(run.logged("Not enough blocks to store BBTable on SKT 4 \n"));
    ExpectPowerUpFailure(r, 4);
    EXPECT_EQ(Slice(run.page(3, 2046, 0), 2104, 2108), (Bytes{0x62, 0x42, 0x30, 0x74}));
    EXPECT_EQ(Slice(run.page(3, 2045, 0), 2104, 2108), (Bytes{0x74, 0x31, 0x42, 0x62}));
    // Socket 1 has its mirror on 2046, where socket 3 has its main table: the places are chosen
    // for each socket by its own bad blocks.
    EXPECT_EQ(Slice(run.page(1, 2046, 0), 2104, 2108), (Bytes{0x74, 0x31, 0x42, 0x62}));
    for (unsigned k = 1; k <= 3; ++k) EXPECT_TRUE(r.sockets[k - 1].passed) << k;
    // The failed socket gets no partition data either, though its block 0 is good.
    EXPECT_FALSE(run.blockWritten(4, 0));
}

TEST(MbbsBch4Jobs, RefusesABootPartitionOfPartGroupsAndATableOutsideTheDevice) {
    // The first case has 4 blocks, which groups of 3 do not divide; the second puts the table one
    // past the last block, 2047.
    struct Case {
        const char* what;
        std::string options;
        const char* text;
    } cases[] = {
        {"Length 4 in groups of 3", MbbsOptions({{0, 4, 9}}), "U-Boot Size must be multiple of Blocks Group."},
        {"location 2048", MbbsOptions({{0, 3, 9}}) + "\"BB-Table location\" = 2048\n",
         "BB-Table location or reserved block number error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobFileRun run(nandprog::generatedImage(3), Job("operations = [\"program\"]", 0xF9, c.options, ""));
        const auto& r = run.report();
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->step, "Initialize");
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->message, c.text);
    }
}

// --- 0xF4, on the test device: marks at spare byte 48 ---

// The 64 options: partition 1 as given, the others unused, every Attribute 0. Free pages
// are left out, so the pass over the host's flagged blocks past the image stays short.
std::string SgOptions(uint32_t start, uint32_t end, uint32_t length) {
    // Partitions count from 1 here and End is the last block itself, so 0 and 999 mean 1000
    // blocks. An unused partition has Start and End 0xFFFFFFFF and Length 0.
    std::string out = "\"Skip Free Pages\" = 1\n";
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::string name = "\"QMP Partition " + std::to_string(n) + " ";
        const bool used = n == 1;
        out += name + "Start\" = " + std::to_string(used ? start : 0xFFFFFFFFu) + "\n";
        out += name + "End\" = " + std::to_string(used ? end : 0xFFFFFFFFu) + "\n";
        out += name + "Length\" = " + std::to_string(used ? length : 0) + "\n";
        out += name + "Attribute\" = 0\n";
    }
    return out;
}

// Gives one key line that must follow a [socket.N] header. {10} becomes bad_marks = [{ block = 10,
// page = 0, spare = 48 }].
std::string MarksAt48(const std::vector<uint32_t>& blocks) {
    std::string out = "bad_marks = [";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        out += (i ? ", " : "") + std::string("{ block = ") + std::to_string(blocks[i]) + ", page = 0, spare = 48 }";
    return out + "]\n";
}

// Images for these jobs are generated with this geometry so that their pages match those of the
// device the job names.
sim::job::Geometry TestGeometry() { return tooldoor::GeometryOf(tooldoor::TestDevice8Bit()); }

// Partition 1 = blocks 0..999 holding 980: the program pass visits blocks 0..979, 2046 and
// 2047 alone. Socket 2's bad block 10 moves logical 10 on to 11; socket 3's bad block 2047
// moves its tables to 2046 and 2045, their headers counting its one listed block.
TEST(SgBbtMpfJob, ProgramsThePartitionsDataAndEachSocketsTables) {
    // Twelve blocks reach just far enough to see the shift on socket 2, where image block 11 lands
    // on block 12.
    const Bytes image = nandprog::generatedImage(12, TestGeometry());
    JobFileRun run(image, Job("device = \"test-8bit\"\noperations = [\"program\"]", 0xF4,
                              SgOptions(0, 999, 980),
                              "[socket.2]\n" + MarksAt48({10}) + "[socket.3]\n" + MarksAt48({2047})));
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_TRUE(r.passed());
    ASSERT_EQ(r.steps.size(), 4u);
    EXPECT_EQ(r.steps[2].step, "Program");
    // One check for each visited block: 980 of data and 2 of tables.
    EXPECT_EQ(r.steps[2].checks, 982u);
    for (uint32_t b : {0u, 9u, 11u}) EXPECT_TRUE(run.block(1, b) == run.imageBlock(b)) << b;
    EXPECT_TRUE(run.block(2, 9) == run.imageBlock(9));
    EXPECT_TRUE(run.block(2, 11) == run.imageBlock(10));
    EXPECT_TRUE(run.block(2, 12) == run.imageBlock(11));
    EXPECT_TRUE(Erased(run.page(2, 10, 0), 0, 2048));
    // `copy` is the number the table carries in its header, 0 for the upper block and 1 for the
    // lower, and `listed` is the count of bad blocks it should state.
    struct Copy {
        unsigned socket;
        uint32_t block, copy, listed;
    } copies[] = {{1, 2047, 0, 0}, {1, 2046, 1, 0}, {3, 2046, 0, 1}, {3, 2045, 1, 1}};
    for (const Copy& c : copies) {
        SCOPED_TRACE("socket " + std::to_string(c.socket) + " block " + std::to_string(c.block));
        const Bytes header = run.page(c.socket, c.block, 0);
        // The header opens with the letters "BBT" and a zero byte; the copy number and the count
        // follow as little-endian words at offsets 8 and 16.
        EXPECT_EQ(Slice(header, 0, 4), (Bytes{0x42, 0x42, 0x54, 0x00}));
        EXPECT_EQ(be::getLe32(&header[8]), c.copy);
        EXPECT_EQ(be::getLe32(&header[16]), c.listed);
        // The table itself starts on page 1. Block 2047 is 511 * 4 + 3, so its two bits are the
        // top ones of byte 511, and clearing them gives 3F. No byte pairs are exchanged on this
        // 8-bit device.
        EXPECT_EQ(run.page(c.socket, c.block, 1)[511], c.listed ? 0x3F : 0xFF);
    }
    for (uint32_t b : {1000u, 2044u}) EXPECT_FALSE(run.blockWritten(1, b)) << b;
}

TEST(SgBbtMpfJob, APartitionShortOfGoodBlocksFailsItsSocket) {
    // With 21 of the 1000 blocks bad, 979 are left, one short of the 980 blocks of data.
    JobFileRun run(nandprog::generatedImage(3, TestGeometry()),
                   Job("device = \"test-8bit\"\noperations = [\"program\"]", 0xF4, SgOptions(0, 999, 980),
                       "[socket.4]\n" + MarksAt48(blockRange(500, 21))));
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->message;
    // The log counts partitions from 0, so partition 0 is the one the options call "QMP Partition
    // 1".
    EXPECT_TRUE(run.logged("Not enough blocks in partition 0 on DUT4 \n"));
    ExpectPowerUpFailure(r, 4);
    // A failed socket still reports the bad blocks found on it.
    EXPECT_EQ(r.sockets[3].badBlocks.size(), 21u);
    // A count of 0 also shows that the table was written, since an erased header would read
    // 0xFFFFFFFF.
    for (unsigned k = 1; k <= 3; ++k) EXPECT_EQ(be::getLe32(&run.page(k, 2047, 0)[16]), 0u) << k;
}

TEST(SgBbtMpfJob, NeedsAWorkSpaceOf33792Bytes) {
    // The work space is one byte below the limit and the partition is small, so the size alone
    // brings the refusal, under code 545 rather than the 553 of the layout errors.
    JobFileRun run(nandprog::generatedImage(3, TestGeometry()),
                   Job("device = \"test-8bit\"\nwork_space = 33791\noperations = [\"program\"]", 0xF4,
                       SgOptions(0, 99, 3), ""));
    const auto& r = run.report();
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->step, "Initialize");
    EXPECT_EQ(r.error->code, 545u);
    EXPECT_EQ(r.error->message, "Work Space not large enough, check Database !!!");
}

}  // namespace
