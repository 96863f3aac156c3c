// Whole jobs of the main-area-mark, data-offset, XOR-window and EFS partition schemes on the
// configured device, judged by the devices' contents and what the operator sees of the
// sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ToolsSupport.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/Nandprog.h"

namespace {

using sim::job::Op;

constexpr uint32_t kUnused = 0xFFFFFFFFu;
constexpr uint32_t kBlockWords = 64 * (1024 + 32);  // a block of the configured device, in words

struct Part {
    uint32_t start, end, length;
};

// 16 partitions numbered from 1, the ones not given unused.
void QmpPartitions(sim::job::Job& j, const std::vector<Part>& parts) {
    for (uint32_t n = 0; n < 16; ++n) {
        const Part p = n < parts.size() ? parts[n] : Part{kUnused, kUnused, 0};
        const std::string name = "QMP Partition " + std::to_string(n + 1) + " ";
        j.options[name + "Start"] = p.start;
        j.options[name + "End"] = p.end;
        j.options[name + "Length"] = p.length;
    }
}

sim::job::Job JobOf(uint32_t id, uint32_t imageBlocks) {
    sim::job::Job j;
    j.image = nandprog::generatedImage(imageBlocks);
    j.options["Bad block handling type"] = id;
    j.operations = {Op::Erase, Op::Program, Op::Verify, Op::Read};
    j.windowBlocks = 4;
    return j;
}

std::vector<uint8_t> Page(const sim::job::Runner& r, unsigned socket, uint32_t block, uint32_t page) {
    std::vector<uint8_t> out(r.geometry().pageBytes());
    r.devices().readPage(sim::job::dutOfSocket(socket), block, page, out.data());
    return out;
}

std::vector<uint8_t> ImagePage(const sim::job::Job& j, const sim::job::Geometry& g, uint32_t block, uint32_t page) {
    const std::size_t at = (static_cast<std::size_t>(block) * g.pagesPerBlock + page) * g.pageBytes();
    return std::vector<uint8_t>(j.image.begin() + static_cast<std::ptrdiff_t>(at),
                                j.image.begin() + static_cast<std::ptrdiff_t>(at + g.pageBytes()));
}

// Image block `logical` lies whole on device block `physical` of the socket.
void ExpectBlock(const sim::job::Runner& r, unsigned socket, uint32_t physical, uint32_t logical) {
    for (uint32_t p = 0; p < r.geometry().pagesPerBlock; ++p)
        ASSERT_EQ(Page(r, socket, physical, p), ImagePage(r.job(), r.geometry(), logical, p))
            << "socket " << socket << " block " << physical << " page " << p << " holds image block " << logical;
}

bool Logged(const sim::job::JobReport& rep, const std::string& line) {
    return std::find(rep.eventLog.begin(), rep.eventLog.end(), line) != rep.eventLog.end();
}

// "QMP with Special BB Mark" reading main-area marks: a mark in word 0 of page 1 on socket
// 2 lists the block there; a spare-area mark on socket 3 is no mark to it, and the block is
// used there. The image writes over every good block's mark place, so power-down's check of
// the marks finds them all new unless "Check BB Marker In DataFile" is off.
TEST(PartitionLayoutJobs, SpecialMarkFindsMainAreaMarksOnly) {
    for (uint32_t check : {0u, 1u}) {
        SCOPED_TRACE(check);
        sim::job::Job j = JobOf(0xDB, 8);
        QmpPartitions(j, {{0, 99, 8}});
        j.options["bad block detection"] = 1;
        j.options["Check BB Marker In DataFile"] = check;
        j.sockets[1].marks = {{3, 1, 0, 0}};  // socket 2: block 3, page 1, word 0
        j.sockets[2].badBlocks = {4};         // socket 3: spare word 0
        sim::job::Runner r(j);
        const sim::job::JobReport rep = r.run();
        ASSERT_FALSE(rep.error) << rep.error->message;
        EXPECT_EQ(rep.sockets[1].badBlocks, (std::vector<uint32_t>{3}));
        EXPECT_TRUE(rep.sockets[2].badBlocks.empty());
        ExpectBlock(r, 2, 4, 3);
        ExpectBlock(r, 3, 4, 4);
        ExpectBlock(r, 1, 3, 3);
        EXPECT_TRUE(Logged(rep, "In page #0 to #1, (0 based) of each block\n"));
        EXPECT_EQ(rep.liveBuffersAfter, 0);
        if (!check) {
            EXPECT_TRUE(rep.passed());
            EXPECT_TRUE(rep.readDone);
            EXPECT_EQ(rep.readBack, j.image);
            continue;
        }
        EXPECT_FALSE(rep.passed());
        EXPECT_TRUE(Logged(rep, "Inconsistent Bad Block Info: Block 0 was 0x0, now it's 0xF\n"));
        ASSERT_FALSE(rep.failures.empty());
        EXPECT_EQ(rep.failures.back().step, "PowerDown");
    }
}

// "Qualcomm Multiple Partition v2.1" with its data one block into the image: partition 0
// (blocks 0..9) holds image blocks 1..8, partition 1 (blocks 10..19) image blocks 11..15;
// socket 4's bad block 3 moves partition 0's data from image block 4 on one block up there.
TEST(PartitionLayoutJobs, DataOffsetWithABadBlockOnOneSocket) {
    sim::job::Job j = JobOf(0x73, 16);
    j.options["QMP Max Partitions"] = 2;
    j.options["QMP Data Offset"] = kBlockWords;
    for (auto [n, p] : std::vector<std::pair<int, Part>>{{0, {0, 9, 8}}, {1, {10, 19, 5}}}) {
        const std::string name = "QMP Partition " + std::to_string(n) + " ";
        j.options[name + "Start"] = p.start;
        j.options[name + "End"] = p.end;
        j.options[name + "Length"] = p.length;
    }
    j.sockets[3].badBlocks = {3};
    sim::job::Runner r(j);
    const sim::job::JobReport rep = r.run();
    ASSERT_FALSE(rep.error) << rep.error->message;
    EXPECT_TRUE(rep.passed());
    EXPECT_TRUE(rep.failures.empty());
    for (unsigned k : {1u, 2u, 3u}) {
        ExpectBlock(r, k, 0, 1);
        ExpectBlock(r, k, 7, 8);
        ExpectBlock(r, k, 10, 11);
        ExpectBlock(r, k, 14, 15);
    }
    ExpectBlock(r, 4, 2, 3);
    ExpectBlock(r, 4, 4, 4);
    ExpectBlock(r, 4, 8, 8);
    ExpectBlock(r, 4, 10, 11);
    // The read-back holds the partitions' data; the offset block and the blocks of no data
    // read erased.
    ASSERT_TRUE(rep.readDone);
    for (uint32_t b = 0; b < 16; ++b) {
        const bool data = (b >= 1 && b <= 8) || b >= 11;
        const std::vector<uint8_t> got = toolstest::blockOf(rep.readBack, b, r.geometry());
        if (data) EXPECT_TRUE(got == toolstest::blockOf(j.image, b, r.geometry())) << b;
        else EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t x) { return x == 0xFF; })) << b;
    }
}

// "BroadCom XOR Remapping" on the configured device's 256 MiB: image block 0 at processor
// address 0x10000000 lies on device block 2016.
TEST(PartitionLayoutJobs, XorWindowPutsImageBlock0OnDeviceBlock2016) {
    sim::job::Job j = JobOf(0x56, 3);
    QmpPartitions(j, {{0, 99, 3}});
    sim::job::Runner r(j);
    const sim::job::JobReport rep = r.run();
    ASSERT_FALSE(rep.error) << rep.error->message;
    EXPECT_TRUE(rep.passed());
    EXPECT_NE(rep.debugOutput.find("m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n"), std::string::npos);
    for (unsigned k = 1; k <= 4; ++k) {
        ExpectBlock(r, k, 2016, 0);
        ExpectBlock(r, k, 2018, 2);
        EXPECT_EQ(r.dumpBlocks(k), 2019u);
    }
    EXPECT_EQ(rep.readBack, j.image);
}

// An EFS layout inside an image of 8 blocks: code blocks 0..2, padding block 3, the file
// system from image block 4 on device block 6. Socket 3's block 6 is bad: "Qualcomm MSM6100
// EFS style" fails that socket and programs the others; "Qualcomm MSM EFS Skip" passes the
// bad block over and the job passes.
TEST(PartitionLayoutJobs, ABadFileSystemStartFailsItsSocketUnderEfsAndPassesUnderEfsSkip) {
    for (uint32_t id : {0x9u, 0x2Bu}) {
        SCOPED_TRACE(id);
        sim::job::Job j = JobOf(id, 8);
        j.options["EFS: Boot/Code Partition Size"] = 3;
        j.options["EFS: Image Start block"] = 4;
        j.options["EFS: Device Start block"] = 6;
        j.sockets[2].badBlocks = {6};
        sim::job::Runner r(j);
        const sim::job::JobReport rep = r.run();
        ASSERT_FALSE(rep.error) << rep.error->message;
        for (unsigned k : {1u, 2u, 4u}) {
            EXPECT_TRUE(rep.sockets[k - 1].passed) << k;
            ExpectBlock(r, k, 2, 2);
            ExpectBlock(r, k, 6, 4);
            ExpectBlock(r, k, 9, 7);
        }
        if (id == 0x9) {
            EXPECT_FALSE(rep.passed());
            EXPECT_TRUE(Logged(rep, "Device FS Start block is bad on DUT 3."));
            ASSERT_EQ(rep.failures.size(), 1u);
            const sim::job::FailureReport& f = rep.failures[0];
            EXPECT_EQ(f.step, "PowerUp");
            EXPECT_EQ(f.sockets, std::vector<unsigned>{3});
            EXPECT_EQ(f.op, 6u);
            EXPECT_EQ(f.addr, 0u);
            EXPECT_EQ(f.expected, 1u);
            EXPECT_FALSE(rep.sockets[2].passed);
            EXPECT_EQ(r.dumpBlocks(3), 7u);  // nothing programmed there: the mark's block is the last
        } else {
            EXPECT_TRUE(rep.passed());
            EXPECT_TRUE(rep.failures.empty());
            ExpectBlock(r, 3, 7, 4);
            ExpectBlock(r, 3, 10, 7);
        }
        EXPECT_EQ(rep.liveBuffersAfter, 0);
    }
}

}  // namespace
