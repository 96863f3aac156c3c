// Whole jobs of the partition schemes that hand the target its bad blocks on table or list
// pages ("Mixed style Multiple Partition", "Multi-Partition w NFC an BBT", "Skip MPF BTSS"):
// job files as users write them, judged by the devices' pages, the event log and the
// socket reports.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "JobFileRun.h"
#include "ToolsSupport.h"
#include "include/ToolDoor.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::Scratch;

namespace {

using Bytes = std::vector<uint8_t>;

struct Part {
    uint32_t start = 0, end = 0, length = 0;
    std::optional<uint32_t> attribute = std::nullopt;
};

// The [options] lines of 16 partitions, the ones not given unused; with `allAttributes`
// every partition gets an attribute (0 where none is given).
std::string PartitionLines(const std::vector<Part>& parts, bool allAttributes = false) {
    std::string out;
    for (uint32_t n = 0; n < 16; ++n) {
        const Part p = n < parts.size() ? parts[n] : Part{0xFFFFFFFFu, 0xFFFFFFFFu, 0, {}};
        const std::string name = "\"QMP Partition " + std::to_string(n + 1) + " ";
        out += name + "Start\" = " + std::to_string(p.start) + "\n";
        out += name + "End\" = " + std::to_string(p.end) + "\n";
        out += name + "Length\" = " + std::to_string(p.length) + "\n";
        if (p.attribute || allAttributes) out += name + "Attribute\" = " + std::to_string(p.attribute.value_or(0)) + "\n";
    }
    return out;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}
bool AllFF(const Bytes& b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (b[i] != 0xFF) return false;
    return true;
}

using JobRun = std::unique_ptr<toolstest::JobFileRun>;

class TableJob : public ::testing::Test {
protected:
    // The generated image of `blocks` blocks of the device.
    Bytes image(uint32_t blocks, const sim::job::Geometry& g = sim::job::moduleGeometry()) {
        geometry = g;
        image_ = nandprog::generatedImage(blocks, g);
        return image_;
    }
    Bytes imagePage(uint32_t block, uint32_t p) const {
        const std::size_t at = (static_cast<std::size_t>(block) * geometry.pagesPerBlock + p) * geometry.pageBytes();
        if (at + geometry.pageBytes() > image_.size()) return Bytes(geometry.pageBytes(), 0xFF);
        return Slice(image_, at, geometry.pageBytes());
    }
    // The job file `body` with the image run on the simulated programmer (one at a time).
    JobRun run(const std::string& body) const {
        JobRun r = std::make_unique<toolstest::JobFileRun>(image_, "window_blocks = 4\n" + body);
        EXPECT_EQ(r->report().liveBuffersAfter, 0);
        return r;
    }
    static const std::vector<uint32_t>& listed(const JobRun& r, unsigned socket) {
        return r->report().sockets[socket - 1].badBlocks;
    }
    static sim::job::Geometry testGeometry() { return tooldoor::GeometryOf(tooldoor::TestDevice8Bit()); }
    static std::string scheme(uint32_t id, const std::string& operations = R"(["erase", "program", "verify"])") {
        return "operations = " + operations + "\n[options]\n\"Bad block handling type\" = " + std::to_string(id) + "\n";
    }
    Scratch scratch;
    sim::job::Geometry geometry;
    Bytes image_;
};

// --- "Mixed style Multiple Partition" 0x9C ---

constexpr uint32_t kStyle1 = 0xFFFF0001u, kStyle2 = 0xFFFF0002u, kStyle3 = 0xFFFF0003u;
const Bytes kErasedSectorCheck = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};

// The test device, two style-3 partitions (blocks 0..7 and 2040..2047), socket 2 listing 1, 6
// and 2046: those hold nothing there; page 0 of its other blocks holds its table, "Bbt0" in
// block 2047 alone. A later job on those devices with "bad block detection" = 2 lists what the
// tables hold, not a mark that came up since.
TEST_F(TableJob, MixedStyleTablesOnTheTestDeviceAreReadBackByTheNextJob) {
    image(8, testGeometry());
    const std::string options = scheme(0x9C) + PartitionLines({{0, 7, 8, kStyle3}, {2040, 2047, 8, kStyle3}});
    JobRun first = run("device = \"test-8bit\"\n" + options + "[socket.2]\nbad_blocks = [1, 6, 2046]\n");
    ASSERT_FALSE(first->report().error) << first->report().error->message;
    EXPECT_TRUE(first->report().passed());
    EXPECT_EQ(listed(first, 2), (std::vector<uint32_t>{1, 6, 2046}));
    for (uint32_t b : {1u, 6u, 2046u})
        for (uint32_t p = 0; p < 64; p += 9) EXPECT_TRUE(AllFF(first->page(2, b, p), 0, 2048)) << b << " page " << p;
    for (uint32_t b : {0u, 2u, 5u, 7u, 2040u, 2045u, 2047u}) {
        SCOPED_TRACE(b);
        const Bytes t = first->page(2, b, 0);
        EXPECT_EQ(t[0], 0xF3);
        EXPECT_EQ(t[1], 0xCF);
        EXPECT_EQ(t[511], 0xCF);
        EXPECT_TRUE(AllFF(t, 2, 511));
        EXPECT_EQ(Slice(t, 514, 4), b == 2047 ? (Bytes{0x42, 0x62, 0x74, 0x30}) : (Bytes{0x31, 0x74, 0x62, 0x42}));
        EXPECT_EQ(Slice(t, 518, 10), (Bytes{0x59, 0xF9, 0x65, 0x70, 0x56, 0x12, 0x48, 0xB9, 0x41, 0x87}));
        EXPECT_EQ(t[1040], 0x01);
        for (uint32_t c = 1; c < 4; ++c) {
            EXPECT_TRUE(AllFF(t, 528 * c, 528 * c + 512));
            EXPECT_EQ(Slice(t, 528 * c + 518, 10), kErasedSectorCheck);
        }
        const Bytes img = imagePage(b, 0);
        EXPECT_EQ(Slice(t, 512, 2), Slice(img, 512, 2));
        EXPECT_EQ(Slice(t, 1041, 5), Slice(img, 1041, 5));
        EXPECT_EQ(first->page(2, b, 1), imagePage(b, 1));
    }
    EXPECT_TRUE(AllFF(first->page(1, 3, 0), 0, 512));

    // The earlier job's devices, a new mark on socket 2's block 100.
    std::string sockets;
    for (unsigned k = 1; k <= 4; ++k) {
        Bytes earlier;
        for (uint32_t b = 0; b < 8; ++b) {
            const Bytes blk = first->block(k, b);
            earlier.insert(earlier.end(), blk.begin(), blk.end());
        }
        sockets += "[socket." + std::to_string(k) + "]\ncontents = \"" +
                   scratch.write("earlier" + std::to_string(k) + ".bin", earlier) + "\"\n" +
                   (k == 2 ? "bad_blocks = [1, 6, 2046]\nbad_marks = [{ block = 100, page = 0, spare = 0 }]\n" : "");
    }
    first.reset();  // one simulated programmer at a time
    const JobRun next =
        run("device = \"test-8bit\"\n" + scheme(0x9C, R"(["read"])") + "\"bad block detection\" = 2\n" +
            PartitionLines({{0, 7, 8, kStyle3}, {2040, 2047, 8, kStyle3}}) + sockets);
    ASSERT_FALSE(next->report().error) << next->report().error->message;
    EXPECT_TRUE(next->report().passed());
    EXPECT_EQ(listed(next, 2), (std::vector<uint32_t>{1, 6, 2046}));
    EXPECT_TRUE(listed(next, 1).empty());
    EXPECT_FALSE(next->logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
}

// Style 2 on blocks 100..199 with 90 data blocks: image blocks 110..199 on those blocks, each
// one lower on the socket whose block 199 is bad; blocks in no partition read erased.
TEST_F(TableJob, MixedStyleReverseSkipOnTheConfiguredDevice) {
    image(200);
    const JobRun r = run(scheme(0x9C, R"(["erase", "program", "verify", "read"])") +
                      PartitionLines({{100, 199, 90, kStyle2}}) + "[socket.3]\nbad_blocks = [199]\n");
    ASSERT_FALSE(r->report().error) << r->report().error->message;
    EXPECT_TRUE(r->report().passed());
    for (uint32_t b = 110; b < 200; b += 7) {
        EXPECT_EQ(r->page(1, b, 1), imagePage(b, 1)) << b;
        EXPECT_EQ(r->page(3, b - 1, 1), imagePage(b, 1)) << b;
    }
    EXPECT_EQ(r->page(3, 198, 1), imagePage(199, 1));
    EXPECT_EQ(r->page(1, 199, 63), imagePage(199, 63));
    for (uint32_t b : {0u, 50u, 109u}) EXPECT_TRUE(AllFF(r->page(1, b, 1), 0, geometry.pageBytes())) << b;
    ASSERT_TRUE(r->report().readDone);
    const std::size_t blockBytes = geometry.blockBytes();
    EXPECT_TRUE(AllFF(r->report().readBack, 0, 110 * blockBytes));
    EXPECT_EQ(Slice(r->report().readBack, 150 * blockBytes + geometry.pageBytes(), geometry.pageBytes()), imagePage(150, 1));
}

// NO PADDING on partition 1 (blocks 0..9, 8 data blocks, attribute 0x00050081): image blocks
// 8..15 belong to partition 2 and go to blocks 10..17; the log names style, NO PADDING and
// the limit.
TEST_F(TableJob, MixedStyleNoPaddingPutsTheNextPartitionRightAfterTheData) {
    image(16);
    const JobRun r = run(scheme(0x9C) + PartitionLines({{0, 9, 8, 0x00050081u}, {10, 19, 8, kStyle1}}));
    ASSERT_FALSE(r->report().error) << r->report().error->message;
    EXPECT_TRUE(r->report().passed());
    for (uint32_t b = 8; b < 16; ++b) EXPECT_EQ(r->page(1, b + 2, 5), imagePage(b, 5)) << b;
    EXPECT_EQ(r->page(1, 7, 5), imagePage(7, 5));
    EXPECT_TRUE(r->logged("Partition#0: start = 0x0, end = 0x9, length = 0x8, (datafile start = #0) NO PADDING "
                         "style = 0x1, maxBB = #5 [IN BLOCK]\n"));
}

// A socket with more bad blocks in a partition than its attribute allows is failed at
// power-up (operation 7); the others pass.
TEST_F(TableJob, MixedStyleFailsASocketOverThePartitionsLimit) {
    image(8);
    const JobRun r = run(scheme(0x9C) + PartitionLines({{0, 9, 8, 0x00010001u}}) + "[socket.4]\nbad_blocks = [2, 3]\n");
    ASSERT_FALSE(r->report().error) << r->report().error->message;
    EXPECT_TRUE(r->logged("There are too many bad blocks(2) in partition#0 on DUT0, only #1 BB allowed\n"));
    ASSERT_EQ(r->report().failures.size(), 1u);
    const sim::job::FailureReport& f = r->report().failures[0];
    EXPECT_EQ(f.step, "PowerUp");
    EXPECT_EQ(f.op, 7u);
    EXPECT_EQ(f.dutMask, 0x1);
    EXPECT_EQ(f.addr, 0u);
    EXPECT_EQ(f.expected, 1u);
    EXPECT_FALSE(r->report().sockets[3].passed);
    EXPECT_TRUE(r->report().sockets[0].passed);
    EXPECT_EQ(r->page(1, 3, 0), imagePage(3, 0));
}

// --- "Multi-Partition w NFC an BBT" 0xA0 ---

// Partition 1 on blocks 0..3 (2 data blocks), partition 2 from 4 (4 data blocks): page 0 of
// logical 4..7 holds the table. A block marked at spare bytes 0 and 53 is bad: zeroed in pages
// 0 and 1, its data one block on; one marked at byte 0 alone is good.
TEST_F(TableJob, NfcLinearTableOnTheTestDevice) {
    image(8, testGeometry());
    const JobRun r = run("device = \"test-8bit\"\n" + scheme(0xA0) + PartitionLines({{0, 3, 2}, {4, 2047, 4}}) + R"(
[socket.2]
bad_marks = [{ block = 6, page = 0, spare = 0 }, { block = 6, page = 0, spare = 53 }]
[socket.3]
bad_marks = [{ block = 3, page = 0, spare = 0 }]
)");
    ASSERT_FALSE(r->report().error) << r->report().error->message;
    EXPECT_TRUE(r->report().passed());
    EXPECT_EQ(listed(r, 2), (std::vector<uint32_t>{6}));
    EXPECT_TRUE(listed(r, 3).empty());
    const Bytes t = r->page(1, 4, 0);
    EXPECT_TRUE(AllFF(t, 0, 512));
    EXPECT_EQ(Slice(t, 512, 5), (Bytes{0x42, 0x62, 0x74, 0x30, 0x01}));
    EXPECT_EQ(Slice(t, 519, 9), (Bytes{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_TRUE(AllFF(t, 528, t.size()));
    EXPECT_EQ(r->page(1, 4, 1), imagePage(4, 1));
    EXPECT_EQ(r->page(1, 1, 0), imagePage(1, 0));
    EXPECT_EQ(r->page(2, 4, 0)[1], 0xCF);  // block 6 in socket 2's table
    for (uint32_t p : {0u, 1u}) EXPECT_EQ(r->page(2, 6, p), Bytes(geometry.pageBytes(), 0x00)) << p;
    EXPECT_EQ(r->page(2, 7, 1), imagePage(6, 1));
    EXPECT_EQ(r->page(2, 8, 1), imagePage(7, 1));
}

// The configured 16-bit device: the pattern and version bytes exchanged, the table bytes not;
// bad blocks 10 and 11 (marked at spare words 0 and 5) in partition 10..19 of 8 data blocks
// put logical 10..17 on 12..19.
TEST_F(TableJob, NfcLinearTableOnTheConfiguredDevice) {
    image(18);
    const JobRun r = run(scheme(0xA0) + PartitionLines({{0, 9, 2}, {10, 19, 8}}) + R"(
[socket.1]
bad_marks = [{ block = 10, page = 0, spare = 0 }, { block = 10, page = 0, spare = 5 },
             { block = 11, page = 0, spare = 0 }, { block = 11, page = 0, spare = 5 }]
)");
    ASSERT_FALSE(r->report().error) << r->report().error->message;
    EXPECT_TRUE(r->report().passed());
    EXPECT_EQ(listed(r, 1), (std::vector<uint32_t>{10, 11}));
    const Bytes t = r->page(1, 12, 0);
    EXPECT_EQ(t[2], 0x0F);  // blocks 10 and 11: byte 2, bits 4-7
    EXPECT_EQ(Slice(t, 512, 6), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
    EXPECT_EQ(Slice(r->page(2, 10, 0), 512, 6), (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01}));
    for (uint32_t l = 10; l < 18; ++l) EXPECT_EQ(r->page(1, l + 2, 1), imagePage(l, 1)) << l;
    for (uint32_t p : {0u, 1u}) EXPECT_EQ(r->page(1, 10, p), Bytes(geometry.pageBytes(), 0x00)) << p;
}

// --- "Skip MPF BTSS" 0xED ---

// Block 0 of each socket: its list in pages 0..2 (socket 3 lists 0x0123 and 0x0456), its
// status page in page 3, the image from page 4; the read-back differs there alone.
TEST_F(TableJob, Block0ListOnTheConfiguredDevice) {
    image(8);
    const JobRun r = run(scheme(0xED, R"(["erase", "program", "verify", "read"])") +
                      PartitionLines({{0, 99, 8}}, true) + "[socket.3]\nbad_blocks = [291, 1110]\n");
    ASSERT_FALSE(r->report().error) << r->report().error->message;
    EXPECT_TRUE(r->report().passed());
    const uint32_t d = geometry.dataBytes;
    const Bytes list = r->page(1, 0, 0);
    EXPECT_EQ(Slice(list, 0, 8), (Bytes{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7}));
    EXPECT_EQ(Slice(list, d + 4, 13),
              (Bytes{0x90, 0x1C, 0x3A, 0x0D, 0x2D, 0x49, 0x15, 0x0F, 0x80, 0x6D, 0x90, 0x32, 0x8C}));
    EXPECT_EQ(r->page(1, 0, 1), list);
    EXPECT_EQ(r->page(1, 0, 2), list);
    EXPECT_EQ(Slice(r->page(3, 0, 0), 0, 12),
              (Bytes{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x01, 0x23, 0x04, 0x56, 0x00, 0xA0}));
    EXPECT_EQ(Slice(r->page(3, 0, 3), 0, 6), (Bytes{0x53, 0x54, 0x41, 0x54, 0x00, 0x02}));
    EXPECT_EQ(r->page(1, 0, 4), imagePage(0, 4));
    ASSERT_TRUE(r->report().readDone);
    EXPECT_EQ(Slice(r->report().readBack, 4 * geometry.pageBytes(), geometry.blockBytes() - 4 * geometry.pageBytes()),
              Slice(image_, 4 * geometry.pageBytes(), geometry.blockBytes() - 4 * geometry.pageBytes()));
}

TEST_F(TableJob, Block0ListRefusesASmallWorkSpaceAndAMissingAttribute) {
    image(8);
    {
        const JobRun tooSmall = run("work_space = 0x41FF\n" + scheme(0xED) + PartitionLines({{0, 99, 8}}, true));
        ASSERT_TRUE(tooSmall->report().error);
        EXPECT_EQ(tooSmall->report().error->step, "Initialize");
        EXPECT_EQ(tooSmall->report().error->code, 545u);
        EXPECT_EQ(tooSmall->report().error->message, "Work Space not large enough, check Database !!!");
    }

    std::string options = PartitionLines({{0, 99, 8}}, true);
    const std::string attribute5 = "\"QMP Partition 5 Attribute\" = 0\n";
    options.erase(options.find(attribute5), attribute5.size());
    const JobRun missing = run(scheme(0xED) + options);
    ASSERT_TRUE(missing->report().error);
    EXPECT_EQ(missing->report().error->code, 553u);
    EXPECT_EQ(missing->report().error->message, "Missing parameter: QMP Partition 5 Attribute");
}

}  // namespace
