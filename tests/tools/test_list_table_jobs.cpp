// Whole jobs of the schemes that hand the target its bad blocks on list or table pages:
// job files as users write them, run on the simulated programmer, judged by the devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ToolsSupport.h"
#include "bbm/codes/Checksums.h"
#include "bbm/codes/ReedSolomon9.h"
#include "include/ToolDoor.h"
#include "platform/byteorder.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/JobFile.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::Scratch;

namespace {

using Bytes = std::vector<uint8_t>;

// A job file run on the simulated programmer, its devices kept for reading.
struct Ran {
    sim::job::JobReport rep;
    // Held by pointer so that a Ran can be returned from run() while the runner stays at one
    // address. page() and written() read its devices, so the runner has to live as long as the Ran
    // does.
    std::unique_ptr<sim::job::Runner> runner;
    // `block` is the device's own block number, which differs from the image's once a bad block
    // has been skipped. The socket goes through dutOfSocket() because devices are not numbered in
    // socket order: socket 3, for one, is DUT 1.
    Bytes page(unsigned socket, uint32_t block, uint32_t p) const {
        Bytes out(runner->geometry().pageBytes());
        runner->devices().readPage(sim::job::dutOfSocket(socket), block, p, out.data());
        return out;
    }
    // Asks the simulated device, independently of what the report says about the socket.
    bool written(unsigned socket, uint32_t block) const {
        return runner->devices().blockWritten(sim::job::dutOfSocket(socket), block);
    }
};

// The order of calls matters: image() writes image.bin, then run() writes a job file naming it,
// loads it and runs it. Without image() first the load is refused. The geometry given to image()
// must be that of the device the job names, so tests on test-8bit pass testGeometry().
class ListTableJob : public ::testing::Test {
protected:
    // With windows of two blocks, a three-block image takes more than one window. `body` may begin
    // with further top-level keys, but they have to come before its first table header, or TOML
    // would count them as part of that table.
    std::string job(const std::string& body) {
        return scratch.write("job.toml", "image = \"image.bin\"\nwindow_blocks = 2\n" + body);
    }
    // The generated image of `blocks` blocks, in the job's folder.
    Bytes image(uint32_t blocks, const sim::job::Geometry& g = sim::job::moduleGeometry()) {
        Bytes img = nandprog::generatedImage(blocks, g);
        scratch.write("image.bin", img);
        return img;
    }
    // Page `page` of block `block` of an image, data then spare.
    static Bytes page(const Bytes& from, uint32_t block, uint32_t page, uint32_t pagesPerBlock, uint32_t pageBytes) {
        // With 64 pages of 2112 bytes, block 1 page 0 starts at 64 x 2112 = 135168.
        const std::size_t at = (static_cast<std::size_t>(block) * pagesPerBlock + page) * pageBytes;
        // A page past the end of the image is given as 0xFF, as an erased page reads, instead of
        // reading beyond the vector.
        if (at + pageBytes > from.size()) return Bytes(pageBytes, 0xFF);
        return Bytes(from.begin() + static_cast<std::ptrdiff_t>(at),
                     from.begin() + static_cast<std::ptrdiff_t>(at + pageBytes));
    }
    // The job file `body` (after the image and window lines) run on the simulated programmer.
    Ran run(const std::string& body) {
        const std::string path = job(body);
        Ran r;
        r.runner = std::make_unique<sim::job::Runner>(nandprog::loadJobFile(path));
        r.rep = r.runner->run();
        // Checked after each job run through here, including those that are meant to stop with an
        // error: that way out must release its buffers too.
        EXPECT_EQ(r.rep.liveBuffersAfter, 0);
        return r;
    }
    static sim::job::Geometry testGeometry() { return tooldoor::GeometryOf(tooldoor::TestDevice8Bit()); }
    Scratch scratch;
};

std::string eraseProgramVerifyRead(uint32_t scheme) {
    // Ends inside the [options] table. A caller can append option lines directly or open a
    // [socket.n] table, but top-level keys such as `device` must go in front. The scheme is
    // written in decimal, 0xA6 as 166.
    return "operations = [\"erase\", \"program\", \"verify\", \"read\"]\n[options]\n\"Bad block handling type\" = " +
           std::to_string(scheme) + "\n";
}

// The range is [from, to). Nothing checks `to` against b.size(), so the caller has to keep it
// within the page.
bool allFF(const Bytes& b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (b[i] != 0xFF) return false;
    return true;
}

// Compares whole lines, not parts of them, so a test using it fixes the exact wording as well as
// how often the line appears.
unsigned countOf(const std::vector<std::string>& log, const std::string& line) {
    unsigned n = 0;
    for (const auto& l : log) n += l == line;
    return n;
}

// from + n must not pass the end of `b`; it is not checked.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The last page of image block 0 gives way to the list, while pages 0 to 62 keep the image.
// Sockets share one image but not one list, so socket 2, with two bad blocks, must differ from the
// other three on page 63 alone.
TEST_F(ListTableJob, HccEffsWritesEachSocketsListOnTheLastPageOfBlockZero) {
    const Bytes img = image(3);
    const Ran r = run(eraseProgramVerifyRead(0xA6) + R"(
[socket.2]
bad_blocks = [5, 700]
)");
    // ASSERT, because the page reads below mean little after a job that stopped; the job's own
    // message is printed as the cause.
    ASSERT_FALSE(r.rep.error) << r.rep.error->message;
    EXPECT_TRUE(r.rep.passed());
    const sim::job::Geometry g = sim::job::moduleGeometry();
    for (unsigned k = 1; k <= 4; ++k) {
        SCOPED_TRACE("socket " + std::to_string(k));
        for (uint32_t p = 0; p < 63; ++p)
            ASSERT_EQ(r.page(k, 0, p), page(img, 0, p, g.pagesPerBlock, g.pageBytes())) << "page " << p;
        const Bytes list = r.page(k, 0, 63);
        EXPECT_EQ(slice(list, 0, 4), (Bytes{0x42, 0x23, 0x1A, 0xBB}));
        // The checksum in bytes 4 to 7 covers 2040 bytes from offset 8 to the end of the main area
        // (8 + 2040 = 2048). It leaves out itself and the four bytes before it.
        EXPECT_EQ(be::getLe32(&list[4]), bbm::codes::HccCrc32(&list[8], 2040));
        // Little-endian 16-bit numbers, the count first and then the blocks. Socket 2 has 2, 5 and
        // 700 = 0x02BC, stored as BC 02. A socket without bad blocks has just the zero count.
        const Bytes entries = k == 2 ? Bytes{2, 0, 5, 0, 0xBC, 0x02} : Bytes{0, 0};
        EXPECT_EQ(slice(list, 8, entries.size()), entries);
        EXPECT_EQ(list[8 + entries.size()], 0xFF);
        EXPECT_EQ(slice(list, 2048, 4), Bytes(4, 0xFF));
        // This second check covers the full 2048 main bytes, the first checksum among them, so it
        // can only be worked out once that one is in place.
        EXPECT_EQ(be::getLe32(&list[2052]), bbm::codes::HccCheckWord(list.data(), 2048));
        EXPECT_EQ(slice(list, 2056, 4), (Bytes{0x53, 0x74, 0x98, 0x78}));
    }
}

// --- "Skip PalmOne", on the test device ---

TEST_F(ListTableJob, PalmOneWritesEachSocketsListOnPage15OfBlockZero) {
    const Bytes img = image(3, testGeometry());
    const sim::job::Geometry g = testGeometry();
    const Ran r = run("device = \"test-8bit\"\n" + eraseProgramVerifyRead(0x27) + R"(
[socket.2]
bad_blocks = [2, 700]
)");
    ASSERT_FALSE(r.rep.error) << r.rep.error->message;
    EXPECT_TRUE(r.rep.passed());
    // The two sockets cover both forms of the list, empty and filled.
    for (unsigned k : {1u, 2u}) {
        SCOPED_TRACE("socket " + std::to_string(k));
        const Bytes list = r.page(k, 0, 15);
        // Four opening bytes, a 32-bit little-endian count, that many 32-bit block numbers, then
        // four closing bytes. Socket 2 takes 4 + 4 + 2 x 4 + 4 = 20 bytes, with 700 as BC 02 00
        // 00; the empty list of socket 1 takes 12.
        const Bytes head = k == 2 ? Bytes{0xCE, 0xFA, 0xAD, 0xBA, 2, 0, 0, 0, 0x02, 0, 0, 0, 0xBC, 0x02, 0, 0,
                                          0xAF, 0xDE, 0xFE, 0xCA}
                                  : Bytes{0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
        EXPECT_EQ(slice(list, 0, head.size()), head);
        EXPECT_TRUE(allFF(list, head.size(), 2048));
        EXPECT_EQ(list[2048], 0xFF);
        // The checksum starts at the second spare byte, leaving the first at 0xFF. It fills 2049
        // to 2052, so the erased rest begins at 2053.
        EXPECT_EQ(be::getLe32(&list[2049]), bbm::codes::PalmOneCrc32(list.data(), 2048));
        EXPECT_TRUE(allFF(list, 2053, list.size()));
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            // Page 15 holds the list instead of image data. The other pages of block 0 stay in
            // place on both sockets, since the first bad block is 2 and can move only what follows
            // it.
            if (p == 15) continue;
            ASSERT_EQ(r.page(k, 0, p), page(img, 0, p, g.pagesPerBlock, g.pageBytes())) << "page " << p;
        }
    }
}

TEST_F(ListTableJob, PalmOneFailsASocketWithThreeEarlyBadBlocksOnce) {
    // The returned bytes are not used, but the call is needed: it writes the image.bin the job
    // names.
    image(3, testGeometry());
    const Ran r = run("device = \"test-8bit\"\n" + eraseProgramVerifyRead(0x27) + R"(
[socket.3]
bad_blocks = [1, 2, 3]
)");
    ASSERT_FALSE(r.rep.error) << r.rep.error->message;
    // One failure entry only: the later steps must not report socket 3 again. With no on_fail
    // given, the job goes on with the other sockets.
    ASSERT_EQ(r.rep.failures.size(), 1u);
    EXPECT_EQ(r.rep.failures[0].step, "PowerUp");
    EXPECT_EQ(r.rep.failures[0].sockets, std::vector<unsigned>{3});
    EXPECT_EQ(r.rep.failures[0].op, 6u);
    // The text names the socket's DUT index, 1.
    EXPECT_EQ(countOf(r.rep.eventLog, "Too many early bad blocks on Skt1"), 1u);
    for (unsigned k : {1u, 2u, 4u}) EXPECT_TRUE(r.rep.sockets[k - 1].passed) << "socket " << k;
    EXPECT_FALSE(r.rep.sockets[2].passed);
    // Not even block 0, where the list would go, is programmed on the failed socket.
    EXPECT_FALSE(r.written(3, 0));
}

TEST_F(ListTableJob, PalmOnePowerUpEndsWhenTheHostAnswersZeroToTheEarlyBadBlockReport) {
    image(3, testGeometry());
    // The same bad blocks as in the test before, with only the answer changed: "end" turns one
    // socket's failure into the job's error. on_fail is a top-level key, so it is put before the
    // helper's text, which ends in [options].
    const Ran r = run("device = \"test-8bit\"\non_fail = { power_up = \"end\" }\n" +
                               eraseProgramVerifyRead(0x27) + R"(
[socket.3]
bad_blocks = [1, 2, 3]
)");
    ASSERT_TRUE(r.rep.error);
    EXPECT_EQ(r.rep.error->step, "PowerUp");
    EXPECT_EQ(r.rep.error->code, 553u);
    EXPECT_EQ(r.rep.error->message, "unexpected number or position of bad blocks see eventlog");
    // Sockets 1, 2 and 4 are good in themselves, yet get nothing either, because the job ends at
    // power-up before any programming.
    for (unsigned k = 1; k <= 4; ++k) EXPECT_FALSE(r.written(k, 0)) << "socket " << k;
}

// --- "Skip_SG_BBT", on the test device with its marks at spare byte 48 ---

TEST_F(ListTableJob, SgBbtPlacesMainAndMirrorOnEachSocketsTwoHighestGoodBlocks) {
    image(3, testGeometry());
    // The bad blocks are given as marks on the device instead of a bad_blocks list, so the scheme
    // has to find them itself. spare = 48 is column 2048 + 48 = 2096.
    const Ran r = run("device = \"test-8bit\"\n" + eraseProgramVerifyRead(0xE3) + R"(
[socket.2]
bad_marks = [{ block = 2047, page = 0, spare = 48 }]
[socket.3]
bad_marks = [{ block = 2047, page = 0, spare = 48 }, { block = 2046, page = 0, spare = 48 },
             { block = 5, page = 0, spare = 48 }]
[socket.4]
bad_marks = [{ block = 2046, page = 0, spare = 48 }]
)");
    ASSERT_FALSE(r.rep.error) << r.rep.error->message;
    EXPECT_TRUE(r.rep.passed());
    // Places are found by counting down from 2047 past the bad blocks. Socket 3 loses 2047 and
    // 2046 and uses 2045 and 2044; socket 4 loses only 2046, so its main table stays at 2047 and
    // the mirror drops to 2045. `listed` counts the socket's bad blocks wherever they lie, so
    // block 5 on socket 3 counts although it moves neither table.
    struct Where {
        unsigned socket;
        uint32_t main, mirror, listed;
    } where[] = {{1, 2047, 2046, 0}, {2, 2046, 2045, 1}, {3, 2045, 2044, 3}, {4, 2047, 2045, 1}};
    for (const auto& w : where) {
        SCOPED_TRACE("socket " + std::to_string(w.socket));
        EXPECT_EQ(r.rep.sockets[w.socket - 1].badBlocks.size(), w.listed);
        // 0 is the main table and 1 the mirror; the header stores the same number at byte 8.
        for (uint32_t copy : {0u, 1u}) {
            const uint32_t block = copy ? w.mirror : w.main;
            const Bytes header = r.page(w.socket, block, 0);
            EXPECT_EQ(slice(header, 0, 4), (Bytes{0x42, 0x42, 0x54, 0x00}));
            EXPECT_EQ(be::getLe32(&header[8]), copy);
            EXPECT_EQ(be::getLe32(&header[12]), 0x200u);
            EXPECT_EQ(be::getLe32(&header[16]), w.listed);
            const Bytes blocks = r.page(w.socket, block, 1);
            // Both pages have a 16-bit little-endian check word for each 256-byte chunk. 8 x 256
            // covers the 2048 main bytes, and the words take the first 16 spare bytes.
            for (const Bytes* p : {&header, &blocks})
                for (uint32_t m = 0; m < 8; ++m)
                    EXPECT_EQ(be::getLe16(&(*p)[2048 + 2 * m]), bbm::codes::Ecc1ChunkWord(&(*p)[256 * m]));
            EXPECT_TRUE(allFF(r.page(w.socket, block, 2), 0, 2112));
        }
    }
    // Bad block 5 in the block page: byte 1 with bits 2 and 3 cleared; 2046 and 2047 in byte 511.
    EXPECT_EQ(r.page(3, 2045, 1)[1], 0xF3);
    // Two bits a block, four blocks a byte: block 5 is in byte 5 / 4 = 1, from bit 2 x (5 % 4) =
    // 2, and 0xFF less 0x0C is 0xF3. The mirror must hold the same as the main table.
    EXPECT_EQ(r.page(3, 2044, 1)[1], 0xF3);
    // 2046 and 2047 are the third and fourth blocks of their byte, so bits 4 to 7 are cleared and
    // 0x0F is left.
    EXPECT_EQ(r.page(3, 2045, 1)[511], 0x0F);
    // Socket 1 has no bad block, so its whole map stays at 0xFF.
    EXPECT_TRUE(allFF(r.page(1, 2047, 1), 0, 2048));
}

TEST_F(ListTableJob, SgBbtNeedsAWorkSpaceOf33792Bytes) {
    image(3, testGeometry());
    // One byte short and then exactly enough, so the limit is held from both sides.
    for (uint32_t bytes : {33791u, 33792u}) {
        SCOPED_TRACE(bytes);
        const Ran r = run("device = \"test-8bit\"\nwork_space = " + std::to_string(bytes) + "\n" +
                                   eraseProgramVerifyRead(0xE3));
        // The `continue` keeps the error checks below for the short work space alone.
        if (bytes == 33792) {
            EXPECT_TRUE(r.rep.passed());
            continue;
        }
        ASSERT_TRUE(r.rep.error);
        EXPECT_EQ(r.rep.error->step, "Initialize");
        EXPECT_EQ(r.rep.error->code, 545u);
        EXPECT_EQ(r.rep.error->message, "Work Space not large enough, check Database !!!");
    }
}

// --- "Skip BBT", on the configured device ---

// Entry i of the block table as the device holds it: 1024 big-endian entries a page.
uint32_t tableEntry(const Ran& r, unsigned socket, uint32_t i) {
    // Entry 2007 is on page 2007 / 1024 = 1 at index 983, so it is read from byte 1966.
    const Bytes p = r.page(socket, 0, i / 1024);
    return be::get16(&p[2 * (i % 1024)]);
}

TEST_F(ListTableJob, SkipBbtShiftsTheImageUpAndWritesTheTableInBlockZero) {
    const Bytes img = image(4);
    const sim::job::Geometry g = sim::job::moduleGeometry();
    const Ran r = run(eraseProgramVerifyRead(0xF7) + R"(
[socket.2]
bad_blocks = [3]
)");
    ASSERT_FALSE(r.rep.error) << r.rep.error->message;
    EXPECT_TRUE(r.rep.passed());
    // The table takes block 0, so the image starts at device block 1. On socket 2 bad block 3 is
    // skipped, which moves the third and fourth image blocks to 4 and 5.
    const std::vector<uint32_t> places[2] = {{1, 2, 3, 4}, {1, 2, 4, 5}};
    for (unsigned k : {1u, 2u}) {
        SCOPED_TRACE("socket " + std::to_string(k));
        for (uint32_t l = 0; l < 4; ++l)
            for (uint32_t p = 0; p < g.pagesPerBlock; ++p)
                ASSERT_EQ(r.page(k, places[k - 1][l], p), page(img, l, p, g.pagesPerBlock, g.pageBytes()))
                    << "logical block " << l << " page " << p;
        EXPECT_EQ(tableEntry(r, k, 0), 0u);
        for (uint32_t l = 0; l < 4; ++l) EXPECT_EQ(tableEntry(r, k, 1 + l), places[k - 1][l]);
        // Entry 2007 lies far past the four image blocks: the table maps the device, not just what
        // was programmed. It holds 2007 on the clean socket, and the one bad block below it makes
        // that 2008 on socket 2.
        EXPECT_EQ(tableEntry(r, k, 2007), k == 2 ? 2008u : 2007u);
        // The last entry: logical block 2007, the table block itself.
        EXPECT_EQ(tableEntry(r, k, 2008), 0u);
        // Entries 0 to 2008 make 2009, of which 1024 fill page 0 and 985 are on page 1. Page 1 is
        // therefore erased from byte 2 x 985 = 1970.
        EXPECT_TRUE(allFF(r.page(k, 0, 1), 2 * (2009 - 1024), g.pageBytes()));
        for (uint32_t p = 2; p < g.pagesPerBlock; ++p) ASSERT_TRUE(allFF(r.page(k, 0, p), 0, g.pageBytes())) << p;
    }
    // Reading undoes the shift: the result is in image order and without the table block.
    EXPECT_TRUE(r.rep.readBack == img);
}

TEST_F(ListTableJob, SkipBbtSpecialPartitionEndLeavesTheBlocksFromItUnprogrammedButTheTableBlock) {
    image(4);
    struct Case {
        uint32_t end;
        uint32_t lastWritten;  // the last device block holding image data
    } cases[] = {{1000, 4}, {2, 2}};
    // End 1000 lies above the whole image and holds nothing back, while end 2 lets in image blocks
    // 0 and 1 only, which go to device blocks 1 and 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        const Ran r = run("operations = [\"erase\", \"program\", \"verify\"]\n[options]\n"
                                   "\"Bad block handling type\" = 0xF7\n\"Special partition end block\" = " +
                                   std::to_string(c.end) + "\n");
        ASSERT_FALSE(r.rep.error) << r.rep.error->message;
        // Verify is among the operations, so passing with end 2 means it does not ask for the
        // image blocks that were left out.
        EXPECT_TRUE(r.rep.passed());
        for (unsigned k = 1; k <= 4; ++k) {
            EXPECT_TRUE(r.written(k, 0)) << "socket " << k;
            EXPECT_EQ(tableEntry(r, k, 2008), 0u);
            // Looks up to block 6, past the last place the four image blocks can take, so a block
            // programmed too many shows as well.
            for (uint32_t b = 1; b <= 6; ++b) EXPECT_EQ(r.written(k, b), b <= c.lastWritten) << "block " << b;
            // The count takes in the table in block 0: 5 blocks for end 1000 and 3 for end 2.
            EXPECT_EQ(r.runner->dumpBlocks(k), c.lastWritten + 1) << "socket " << k;
        }
    }
}

// --- "Multiple Partition Uboot", on the test device ---

std::string UbootJob(const std::string& options) {
    // `options` continues the [options] table the helper leaves open, so option lines come first
    // in it and socket tables after them.
    return "device = \"test-8bit\"\n" + eraseProgramVerifyRead(0xB8) + options;
}

// The image's three blocks in partition 1; each socket's table and mirror in its last two
// blocks, with its own bad blocks, the host's windows reaching them; socket 3, with a bad
// block in the table area, failed at power-up and left without data.
TEST_F(ListTableJob, UbootWritesEachSocketsTableAndMirrorIntoItsLastTwoBlocks) {
    const Bytes img = image(3, testGeometry());
    const Ran r = run(UbootJob(toolstest::PartitionOptionLines({{0, 99, 3}, {100, 199, 10}})) + R"(
[socket.2]
bad_blocks = [1, 6]
[socket.3]
bad_blocks = [2045]
)");
    ASSERT_FALSE(r.rep.error) << r.rep.error->message;
    // This report uses the socket number itself, 3, where the "Skip PalmOne" report uses the DUT
    // index.
    EXPECT_EQ(countOf(r.rep.eventLog, "Device failed due to bad block in table area: skt:3 blkNum:2045"), 1u);
    ASSERT_EQ(r.rep.failures.size(), 1u);
    EXPECT_EQ(r.rep.failures[0].step, "PowerUp");
    EXPECT_EQ(r.rep.failures[0].op, 7u);
    EXPECT_EQ(r.rep.failures[0].sockets, (std::vector<unsigned>{3}));
    EXPECT_EQ(r.rep.failures[0].expected, 0u);
    for (unsigned k : {1u, 2u, 4u}) EXPECT_TRUE(r.rep.sockets[k - 1].passed) << "socket " << k;
    EXPECT_FALSE(r.rep.sockets[2].passed);
    EXPECT_TRUE(r.rep.readBack == img);

    // Socket 3 is left out because it failed at power-up; the last check of the test covers it.
    for (unsigned k : {1u, 2u, 4u}) {
        SCOPED_TRACE("socket " + std::to_string(k));
        for (uint32_t block : {2047u, 2046u}) {
            const Bytes p = r.page(k, block, 0);
            Bytes table(512, 0xFF);
            // Two bits a block again: block 1 clears bits 2 and 3 of byte 0, giving 0xF3, and
            // block 6 clears bits 4 and 5 of byte 6 / 4 = 1, giving 0xCF.
            if (k == 2) table[0] = 0xF3, table[1] = 0xCF;  // blocks 1 and 6
            EXPECT_EQ(slice(p, 0, 512), table) << "block " << block;
            // Both copies hold the same map; these five bytes tell them apart, so a table and
            // mirror written the wrong way round fail here.
            EXPECT_EQ(slice(p, 512, 5), block == 2047 ? (Bytes{0x42, 0x62, 0x74, 0x30, 0x00})
                                                      : (Bytes{0x31, 0x74, 0x62, 0x42, 0x00}));
            // The page is four sectors of 528 bytes, 4 x 528 = 2112. The last nine bytes of each,
            // 519 to 527, are its own check bytes, and they must be right in the sectors after the
            // map as well.
            for (uint32_t s = 0; s < 4; ++s) {
                uint8_t check[bbm::codes::kRs9CheckBytes];
                bbm::codes::calc_sector_ecc(p.data() + 528 * s, check);
                EXPECT_EQ(slice(p, 528 * s + 519, 9), Bytes(check, check + 9)) << "sector " << s;
            }
        }
        EXPECT_TRUE(allFF(r.page(k, 2047, 1), 0, 2112));
    }
    EXPECT_FALSE(r.written(3, 2047));
}

// An image reaching the device's last block, as a host whose windows cover only the image
// needs it: what the image holds in blocks 2046 and 2047 gives way to each socket's mirror
// and table, pages 1 and up erased; the blocks between the partition and them stay erased.
TEST_F(ListTableJob, UbootImageReachingTheLastBlockGivesWayToTheTables) {
    const sim::job::Geometry g = testGeometry();
    const uint64_t blockBytes = g.blockBytes();
    // Held sparse: the partition's three blocks, a hole, and image bytes in the last two.
    const Bytes head = nandprog::generatedImage(3, g);
    const Bytes tail = nandprog::generatedImage(2, g);
    {
        // The inner braces close the stream, which writes out what it still buffers, before
        // loadJobFile opens the file.
        std::ofstream f(scratch.path("image.bin"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // Skips 2046 - 3 = 2043 blocks. The gap reads back as zeros and not as 0xFF, so it would
        // count as data if the runner programmed it, and the blocks checked as unwritten below
        // would show it.
        f.seekp(static_cast<std::streamoff>(2046 * blockBytes));
        f.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
        ASSERT_TRUE(f.good());
    }
    // Uses job() instead of run() because the loaded job is needed to check the image size first.
    // The buffer check that run() makes is therefore repeated below.
    const std::string path = job("device = \"test-8bit\"\noperations = [\"erase\", \"program\", \"verify\"]\n"
                                 "[options]\n\"Bad block handling type\" = 0xB8\n" +
                                 toolstest::PartitionOptionLines({{0, 99, 3}}) + R"(
[socket.2]
bad_blocks = [1]
)");
    sim::job::Job j = nandprog::loadJobFile(path);
    // 2046 + 2 = 2048 blocks, the full device. A shorter image would never meet the blocks the
    // tables go to.
    ASSERT_EQ(j.imageSize(), 2048 * blockBytes);
    sim::job::Runner runner(j);
    const sim::job::JobReport rep = runner.run();
    ASSERT_FALSE(rep.error) << rep.error->message;
    EXPECT_TRUE(rep.passed());
    EXPECT_EQ(rep.liveBuffersAfter, 0);
    const auto pageOf = [&](unsigned k, uint32_t block, uint32_t p) {
        Bytes out(g.pageBytes());
        runner.devices().readPage(sim::job::dutOfSocket(k), block, p, out.data());
        return out;
    };
    for (unsigned k = 1; k <= 4; ++k) {
        SCOPED_TRACE("socket " + std::to_string(k));
        // Image block 1 sits in device block 1, except on socket 2, where that block is bad and
        // the data moves to block 2.
        EXPECT_EQ(pageOf(k, k == 2 ? 2 : 1, 0), page(head, 1, 0, g.pagesPerBlock, g.pageBytes()));
        // The partition's three blocks end at block 2, or at 3 on socket 2, so block 4 is past the
        // data on each socket. 2045 is the last block before the mirror.
        for (uint32_t b : {4u, 100u, 2045u}) EXPECT_FALSE(runner.devices().blockWritten(sim::job::dutOfSocket(k), b));
        for (uint32_t block : {2047u, 2046u}) {
            const Bytes p = pageOf(k, block, 0);
            Bytes table(512, 0xFF);
            if (k == 2) table[0] = 0xF3;  // block 1
            EXPECT_EQ(slice(p, 0, 512), table) << "block " << block;
            EXPECT_EQ(slice(p, 512, 5), block == 2047 ? (Bytes{0x42, 0x62, 0x74, 0x30, 0x00})
                                                      : (Bytes{0x31, 0x74, 0x62, 0x42, 0x00}));
            // The image file has bytes of its own for these pages, which must not end up beside
            // the tables.
            for (uint32_t pg : {1u, 63u}) EXPECT_TRUE(allFF(pageOf(k, block, pg), 0, g.pageBytes())) << "page " << pg;
        }
    }
}

// With "bad block detection" the target's marks decide: a block whose page 0 holds other
// than 0xFF at bytes 512, 517 and 2048 is bad on that socket and its data moves on; a mark
// at byte 2048 alone is not one.
TEST_F(ListTableJob, UbootWithBadBlockDetectionReadsTheTargetsMarks) {
    const Bytes img = image(3, testGeometry());
    const Ran r = run(UbootJob("\"bad block detection\" = 1\n" + toolstest::PartitionOptionLines({{0, 99, 3}})) + R"(
[socket.1]
bad_marks = [{ block = 1, page = 0, word = 512, value = 0 }, { block = 1, page = 0, word = 517, value = 0 },
             { block = 1, page = 0, word = 2048, value = 0 }]
[socket.4]
bad_marks = [{ block = 2, page = 0, word = 2048, value = 0 }]
)");
    ASSERT_FALSE(r.rep.error) << r.rep.error->message;
    EXPECT_TRUE(r.rep.passed());
    // Socket 1 has the marks at 512, 517 and 2048 together, so block 1 is bad. Socket 4 has the
    // one at 2048 alone, so its list stays empty.
    EXPECT_EQ(r.rep.sockets[0].badBlocks, (std::vector<uint32_t>{1}));
    EXPECT_TRUE(r.rep.sockets[3].badBlocks.empty());
    EXPECT_EQ(r.page(1, 2047, 0)[0], 0xF3);
    const sim::job::Geometry g = testGeometry();
    // With block 1 bad, image block 1 has to be found in device block 2, which shows that the
    // detected mark steers the data and not just the table.
    EXPECT_EQ(r.page(1, 2, 0), page(img, 1, 0, g.pagesPerBlock, g.pageBytes()));
}

// Neither table layout fits the configured 16-bit device: the job stops at Initialize with
// 552 and nothing is written.
TEST_F(ListTableJob, TablePartitionSchemesRefuseTheConfiguredDevice) {
    struct Case {
        uint32_t scheme;
        const char* text;
    } cases[] = {
        {0xB7, "Skip in Partitions with Table needs at least 3584 main bytes and 16 spare bytes per 512-byte "
               "sector"},
        {0xB8, "Multiple Partition Uboot needs an 8-bit device with 2048 + 64-byte pages"},
    };
    // The default geometry fits here, since the jobs below name no device and so run on the
    // configured one.
    image(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        // Partition lines are given as in the working jobs, so what is left to refuse is the
        // layout of the device's pages.
        const Ran r = run(eraseProgramVerifyRead(c.scheme) + toolstest::PartitionOptionLines({{0, 99, 3}}));
        ASSERT_TRUE(r.rep.error);
        EXPECT_EQ(r.rep.error->step, "Initialize");
        EXPECT_EQ(r.rep.error->code, 552u);
        EXPECT_EQ(r.rep.error->message, c.text);
        // 0 blocks to dump means that not even block 0 was written on that socket.
        for (unsigned k = 1; k <= 4; ++k) EXPECT_EQ(r.runner->dumpBlocks(k), 0u) << "socket " << k;
    }
}

}  // namespace
