// The simple schemes in whole jobs on the simulated programmer: job files as users write
// them, and jobs in code where the devices' models are looked at afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ToolsSupport.h"
#include "include/AlgorithmTypes.h"
#include "include/ToolDoor.h"
#include "sim/board/Board.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/Nandprog.h"

namespace {

using sim::job::Geometry;
using sim::job::Job;
using sim::job::JobReport;
using sim::job::Op;
using sim::job::Runner;
using toolstest::Scratch;

const Geometry kConfigured = sim::job::moduleGeometry();
const Geometry kTest8 = tooldoor::GeometryOf(tooldoor::TestDevice8Bit());

// A job of `scheme` on the test device (or the configured one) with an image of `blocks`.
Job jobOf(uint32_t scheme, uint32_t blocks, bool testDevice) {
    Job j;
    if (testDevice) j.device = tooldoor::TestDevice8Bit().name;
    j.image = nandprog::generatedImage(blocks, testDevice ? kTest8 : kConfigured);
    j.options["Bad block handling type"] = scheme;
    j.operations = {Op::Erase, Op::Program, Op::Verify, Op::Read};
    j.windowBlocks = 4;
    return j;
}

bool logged(const JobReport& r, const std::string& line) {
    return std::find(r.eventLog.begin(), r.eventLog.end(), line) != r.eventLog.end();
}

std::vector<uint8_t> blocksOf(const std::vector<uint8_t>& bytes, uint32_t first, uint32_t count, const Geometry& g) {
    std::vector<uint8_t> out;
    for (uint32_t b = first; b < first + count; ++b) {
        const auto block = toolstest::blockOf(bytes, b, g);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

struct Ran {
    JobReport report;
    std::vector<std::vector<uint8_t>> dumps;  // index k - 1 = socket k
};

Ran runJob(const Job& j) {
    Runner runner(j);
    Ran ran{runner.run(), {}};
    for (unsigned k = 1; k <= 4; ++k) ran.dumps.push_back(toolstest::dumpOf(runner, k));
    EXPECT_EQ(ran.report.liveBuffersAfter, 0);
    return ran;
}

// --- "Skip with Specail Bad Block Mark" 0x3C ---

class JobFiles : public ::testing::Test {
protected:
    toolstest::Run run(const std::string& body, uint32_t imageBlocks = 3) {
        scratch.write("image.bin", nandprog::generatedImage(imageBlocks));
        const std::string job = scratch.write("job.toml", "image = \"image.bin\"\n" + body);
        return toolstest::nandprog({"run", job, "--json", "--dump", scratch.path("dumps")});
    }
    Scratch scratch;
};

// Offset 2 with masks 1 on the configured device: a block is bad when the low bytes of spare
// words 0, 2 and 5 all read 0x00; words 0 and 2 alone, or words whose high byte is 0x00, are not.
TEST_F(JobFiles, SpecialMarkListsABlockMarkedAtEveryPositionOnly) {
    auto r = run(R"(
operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = 0x3C
"Bad Block Marker Offset" = 2
"Bad Block Mark Masks" = 1
[socket.2]
bad_marks = [{ block = 4, page = 0, spare = 0, value = 0xFF00 }, { block = 4, page = 0, spare = 2, value = 0xFF00 },
             { block = 4, page = 0, spare = 5, value = 0xFF00 },
             { block = 6, page = 0, spare = 0 }, { block = 6, page = 0, spare = 2 },
             { block = 8, page = 1, spare = 0, value = 0x00FF }, { block = 8, page = 1, spare = 2, value = 0x00FF },
             { block = 8, page = 1, spare = 5, value = 0x00FF }]
)");
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_NE(r.out.find("{\"socket\": 2, \"active\": true, \"passed\": true, \"bad_blocks\": [4]}"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"read_back_equals_image\": true"), std::string::npos);
}

TEST_F(JobFiles, SpecialMarkWithoutItsOffsetIsRefused) {
    auto r = run(R"(
operations = ["program"]
[options]
"Bad block handling type" = 0x3C
)");
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    EXPECT_NE(r.out.find("\"code\": 553"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"message\": \"Missing parameter: Bad Block Marker Offset\""), std::string::npos) << r.out;
}

// --- "BBM_ReadBack" 0x8C ---

// The devices hold an earlier "None" job's 8 blocks; the read brings device blocks 4-6 into
// image blocks 0-2.
TEST_F(JobFiles, ReadBackMovesDeviceBlocks4To6ToImageBlocks0To2) {
    const auto earlier = nandprog::generatedImage(8);
    scratch.write("earlier.bin", earlier);
    auto r = run(R"(
operations = ["read"]
[options]
"Bad block handling type" = 0x8C
"BBM RB: Move Read Blocks" = 1
"BBM RB: Read Chip Blocks From" = 4
"BBM RB: Total Read Blocks" = 3
[socket.1]
contents = "earlier.bin"
)");
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_TRUE(toolstest::readFile(scratch.path("dumps/readback.bin")) == blocksOf(earlier, 4, 3, kConfigured));
    EXPECT_NE(r.out.find("Only blocks #4th ~ #6th of the chip will be read and other location of the image file is "
                         "meaningless\\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("#4th ~ #6th blocks of the chip will located from 0th ~ #2th blocks of the image file.\\n"),
              std::string::npos);
}

// A block listed bad on socket 2 is left out of the read of socket 1 too: the host's buffer
// keeps what it held there.
TEST(ReadBackJobs, ABlockListedBadOnOneSocketIsLeftOutOnAll) {
    Job j = jobOf(0x8C, 3, false);
    j.operations = {Op::Read};
    j.readSocket = 1;
    for (auto& s : j.sockets) s.contents = j.image;
    j.sockets[1].badBlocks = {1};
    const Ran ran = runJob(j);
    ASSERT_TRUE(ran.report.readDone);
    EXPECT_TRUE(ran.report.passed());
    const auto& back = ran.report.readBack;
    EXPECT_TRUE(blocksOf(back, 0, 1, kConfigured) == blocksOf(j.image, 0, 1, kConfigured));
    EXPECT_TRUE(blocksOf(back, 2, 1, kConfigured) == blocksOf(j.image, 2, 1, kConfigured));
    const auto left = blocksOf(back, 1, 1, kConfigured);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](uint8_t b) { return b == 0; }));
}

// Without a total the moved window ends at the device's last block: from 100, 1948 blocks.
TEST(ReadBackJobs, AMoveFrom100WithoutATotalReads1948Blocks) {
    Job j = jobOf(0x8C, 3, false);
    j.operations = {Op::Read};
    j.options["BBM RB: Move Read Blocks"] = 1;
    j.options["BBM RB: Read Chip Blocks From"] = 100;
    std::vector<uint8_t> earlier(103 * kConfigured.blockBytes(), 0xFF);
    const auto three = nandprog::generatedImage(3);
    std::copy(three.begin(), three.end(), earlier.begin() + 100 * kConfigured.blockBytes());
    for (auto& s : j.sockets) s.contents = earlier;
    const Ran ran = runJob(j);
    EXPECT_TRUE(ran.report.passed());
    EXPECT_TRUE(logged(ran.report, "#100th ~ #2047th blocks of the chip will located from 0th ~ #1947th blocks of the "
                                   "image file.\n"));
    EXPECT_TRUE(ran.report.readBack == three);
}

// --- "EMP File System for SDKR2A" 0x92 ---

// The scheme's mark: spare words 0, 1 and 5 of a page all read with a low byte of 0x00.
std::vector<sim::job::Mark> EmpMark(uint32_t block) {
    std::vector<sim::job::Mark> marks;
    for (uint32_t spare : {0u, 1u, 5u}) marks.push_back({block, 0, kConfigured.dataBytes / 2 + spare, 0});
    return marks;
}

TEST(EmpJobs, ABadIfbsBlockFailsItsSocketAtPowerUp) {
    Job j = jobOf(0x92, 3, false);
    j.sockets[2].marks = EmpMark(1);  // socket 3 is DUT 1
    const Ran ran = runJob(j);
    EXPECT_TRUE(logged(ran.report, "\tIFBS block of DUT2\tis bad\n"));
    ASSERT_EQ(ran.report.failures.size(), 1u);
    EXPECT_EQ(ran.report.failures[0].step, "PowerUp");
    EXPECT_EQ(ran.report.failures[0].dutMask, 0x02);
    EXPECT_FALSE(ran.report.sockets[2].passed);
    for (unsigned k : {1u, 2u, 4u}) EXPECT_TRUE(ran.report.sockets[k - 1].passed) << k;
    EXPECT_TRUE(ran.report.readDone);
}

// The only socket's bad block 0: the common check fails it, the host ends the power-up and
// the MBBS line is never posted.
TEST(EmpJobs, ABadBlock0OnTheLastSocketEndsThePowerUpWithTheCommonTextOnly) {
    Job j = jobOf(0x92, 3, false);
    j.activeSockets = 0x4;  // socket 3 alone
    j.sockets[2].marks = EmpMark(0);
    const Ran ran = runJob(j);
    ASSERT_TRUE(ran.report.error);
    EXPECT_EQ(ran.report.error->step, "PowerUp");
    EXPECT_TRUE(logged(ran.report, "Block 0 is bad on Skt3"));
    for (const auto& l : ran.report.eventLog) EXPECT_EQ(l.find("MBBS"), std::string::npos) << l;
    EXPECT_EQ(ran.report.failures.size(), 1u);
}

// --- "Skip_Inventec" 0x58, "Skip with Required Good Blocks" 0x5E ---

// Socket 2 has a bad block 9 in the required-good range, socket 3 a bad block 10 after it.
TEST(RequiredGoodJobs, InventecFailsBlock9AtReportTimeAndMarksBlock10OnItsSocket) {
    Job j = jobOf(0x58, 12, true);
    j.sockets[1].badBlocks = {9};
    j.sockets[2].badBlocks = {10};
    const Ran ran = runJob(j);
    const JobReport& r = ran.report;
    ASSERT_FALSE(r.error) << r.error->message;
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].step, "PowerUp");
    EXPECT_EQ(r.failures[0].dutMask, 0x4);
    EXPECT_EQ(r.failures[0].addr, 0x9800u);
    EXPECT_EQ(r.failures[0].expected, 0u);
    EXPECT_NE(r.debugOutput.find("BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the "
                                 "block#0~#9 is not allowed\n"),
              std::string::npos);
    EXPECT_TRUE(r.sockets[1].badBlocks.empty());
    EXPECT_EQ(r.sockets[2].badBlocks, (std::vector<uint32_t>{10}));
    for (unsigned k : {1u, 3u, 4u}) EXPECT_TRUE(r.sockets[k - 1].passed) << k;
    // Every page of block 10 on socket 3 carries the mark in spare bytes 5, 21, 37 and 53,
    // over the factory mark of pages 0 and 1; the data stays erased.
    const auto block10 = toolstest::blockOf(ran.dumps[2], 10, kTest8);
    for (uint32_t page = 0; page < kTest8.pagesPerBlock; ++page)
        for (uint32_t b = 0; b < kTest8.pageBytes(); ++b) {
            const uint32_t spare = b - kTest8.dataBytes;
            const bool mark = b >= kTest8.dataBytes && (spare == 5 || spare == 21 || spare == 37 || spare == 53 ||
                                                        (spare == 0 && page < 2));
            ASSERT_EQ(block10[page * kTest8.pageBytes() + b], mark ? 0x00 : 0xFF) << "page " << page << " byte " << b;
        }
    // Nowhere else: block 10 holds image block 10 on the sockets where it is good.
    for (unsigned k : {1u, 4u})
        EXPECT_TRUE(toolstest::blockOf(ran.dumps[k - 1], 10, kTest8) == toolstest::blockOf(j.image, 10, kTest8)) << k;
    EXPECT_TRUE(toolstest::blockOf(ran.dumps[2], 11, kTest8) == toolstest::blockOf(j.image, 10, kTest8));
    // Socket 2 was left out from power-up on: it holds its factory mark alone.
    EXPECT_EQ(ran.dumps[1].size(), 10u * kTest8.blockBytes());
    for (uint32_t b = 0; b < 9; ++b) {
        const auto block = toolstest::blockOf(ran.dumps[1], b, kTest8);
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t v) { return v == 0xFF; })) << b;
    }
}

TEST(RequiredGoodJobs, RgbWithStart100AndSize4Refuses103AndLists104) {
    Job j = jobOf(0x5E, 3, true);
    j.options["Required good block area: Start block"] = 100;
    j.options["Required good block area: Number of blocks"] = 4;
    j.sockets[0].badBlocks = {103};
    j.sockets[3].badBlocks = {104};
    const JobReport r = runJob(j).report;
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].dutMask, 0x8);  // socket 1
    EXPECT_EQ(r.failures[0].addr, 103u * 4096 + 2048);
    EXPECT_TRUE(r.sockets[0].badBlocks.empty());
    EXPECT_EQ(r.sockets[3].badBlocks, (std::vector<uint32_t>{104}));
    EXPECT_TRUE(r.sockets[3].passed);
}

TEST(RequiredGoodJobs, RgbNamesEachMissingOption) {
    const char* const names[] = {"Required good block area: Start block", "Required good block area: Number of blocks"};
    for (const char* missing : names) {
        SCOPED_TRACE(missing);
        Job j = jobOf(0x5E, 3, true);
        for (const char* n : names)
            if (n != missing) j.options[n] = 4;
        const JobReport r = runJob(j).report;
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->step, "Initialize");
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->message, std::string("Missed Special Feature '") + missing + "'");
    }
}

// --- "Skip Bad Blocks within PrivateArea" 0x6B ---

// Of a 36-block image only the 33 private blocks are programmed; image data past them is the
// host's to refuse, and nothing is programmed then.
TEST(PrivateAreaJobs, Programs33BlocksOfALongerImage) {
    for (bool dataPast : {false, true}) {
        SCOPED_TRACE(dataPast);
        Job j = jobOf(0x6B, 36, true);
        j.options["Blocks of Private Area"] = 33;
        j.operations = {Op::Erase, Op::Program, Op::Verify};
        if (!dataPast) std::fill(j.image.begin() + 33 * kTest8.blockBytes(), j.image.end(), 0xFF);
        j.sockets[3].badBlocks = {5};
        const Ran ran = runJob(j);
        if (dataPast) {
            ASSERT_TRUE(ran.report.imagePastProgram);
            EXPECT_EQ(ran.report.imagePastProgram->programBlocks, 33u);
            EXPECT_EQ(ran.report.imagePastProgram->firstBlock, 33u);
            for (unsigned k = 1; k <= 3; ++k) EXPECT_TRUE(ran.dumps[k - 1].empty()) << k;
            EXPECT_EQ(ran.dumps[3].size(), 6u * kTest8.blockBytes());  // the mark of bad block 5
            continue;
        }
        EXPECT_TRUE(ran.report.passed());
        EXPECT_EQ(ran.dumps[0].size(), 33u * kTest8.blockBytes());
        EXPECT_EQ(ran.dumps[3].size(), 34u * kTest8.blockBytes());  // past bad block 5
        EXPECT_TRUE(toolstest::blockOf(ran.dumps[3], 33, kTest8) == toolstest::blockOf(j.image, 32, kTest8));
    }
}

TEST(PrivateAreaJobs, MoreBlocksThanTheDeviceKeepsGoodAreRefused) {
    Job j = jobOf(0x6B, 3, true);
    j.options["Blocks of Private Area"] = 2009;
    const JobReport r = runJob(j).report;
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->step, "Initialize");
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->message, "the value of 'Blocks of Private Area' is over range!");
}

// --- "Block 0 Only" 0xD1 ---

TEST(Block0OnlyJobs, ProgramsBlock0OnlyAndReadsBackFromASocketWithABadBlock) {
    Job j = jobOf(0xD1, 3, false);
    j.sockets[1].badBlocks = {1};
    j.readSocket = 2;
    const Ran ran = runJob(j);
    ASSERT_FALSE(ran.report.error) << ran.report.error->code;
    EXPECT_TRUE(ran.report.passed());
    ASSERT_TRUE(ran.report.readDone);
    // Block 0 on every socket; on socket 2 its bad block 1 follows, holding its mark alone.
    for (unsigned k = 1; k <= 4; ++k) {
        EXPECT_EQ(ran.dumps[k - 1].size(), (k == 2 ? 2u : 1u) * kConfigured.blockBytes()) << k;
        EXPECT_TRUE(toolstest::blockOf(ran.dumps[k - 1], 0, kConfigured) ==
                    toolstest::blockOf(j.image, 0, kConfigured));
    }
    const auto& back = ran.report.readBack;
    EXPECT_TRUE(blocksOf(back, 0, 1, kConfigured) == blocksOf(j.image, 0, 1, kConfigured));
    EXPECT_TRUE(
        std::all_of(back.begin() + kConfigured.blockBytes(), back.end(), [](uint8_t b) { return b == 0xFF; }));
}

// --- "Skip with Check image ECC" 0xFE ---

// Erase reaches the blocks of the logical blocks the scheme programs, min(image, N - M) of
// them, and no other: not the reserve at the device's end, not a bad block passed over.
TEST(CheckImageEccJobs, ImageBlock1GoesPastABadBlock1AndEraseTouchesOnlyTranslatedBlocks) {
    Job j = jobOf(0xFE, 3, false);
    j.sockets[1].badBlocks = {1};  // socket 2 is DUT 2
    sim::Board* board = nullptr;
    Runner runner(j, std::make_unique<toolstest::KeepsTheBoard>(&board));
    const JobReport r = runner.run();
    EXPECT_TRUE(r.passed());
    ASSERT_NE(board, nullptr);
    const uint32_t programmed = kConfigured.blocks - kConfigured.maxBadBlocks;
    for (unsigned k = 1; k <= 4; ++k) {
        const bool skips = k == 2;
        const std::vector<uint32_t> at = skips ? std::vector<uint32_t>{0, 2, 3} : std::vector<uint32_t>{0, 1, 2};
        const auto dump = toolstest::dumpOf(runner, k);
        for (uint32_t l = 0; l < 3; ++l)
            EXPECT_TRUE(toolstest::blockOf(dump, at[l], kConfigured) == toolstest::blockOf(j.image, l, kConfigured))
                << "socket " << k << " image block " << l;
        const sim::NandDevice& nand = board->nand(static_cast<int>(sim::job::dutOfSocket(k)));
        const uint32_t last = skips ? programmed : programmed - 1;  // the last block translated
        for (uint32_t b = 0; b < kConfigured.blocks; ++b) {
            const bool translated = b <= last && !(skips && b == 1);
            EXPECT_EQ(nand.eraseCount(b), translated ? 1u : 0u) << "socket " << k << " block " << b;
        }
    }
}

TEST(CheckImageEccJobs, ABadBlockInTheRequiredGoodAreaFailsTheSocketWithTheCommonText) {
    Job j = jobOf(0xFE, 3, false);
    j.options["Required good block area: Start block"] = 2;
    j.options["Required good block area: Number of blocks"] = 3;
    j.sockets[1].badBlocks = {3};
    const JobReport r = runJob(j).report;
    EXPECT_TRUE(logged(r, "Bad block in Required good block area on Skt2"));
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].step, "PowerUp");
    EXPECT_EQ(r.failures[0].dutMask, 0x4);
    EXPECT_FALSE(r.sockets[1].passed);
}

}  // namespace
