// Whole jobs through nandprog, judged by the devices' contents.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolsSupport.h"
#include "include/ToolDoor.h"
#include "sim/job/Runner.h"
#include "tools/nandprog/Nandprog.h"

using sim::job::Op;
using toolstest::Scratch;

namespace {

// Each test writes its image and job file to the scratch folder, runs nandprog on them, and judges
// the exit status, the printed text and the dump files. The folder lives as long as the test, so a
// second run in the same test meets the files of the first.
class EndToEnd : public ::testing::Test {
protected:
    std::string job(const std::string& body) {
        // The body follows the top-level keys directly, so it may add more of them, but only
        // before its first [table] header; after one, TOML would file them under that table. Each
        // call overwrites the previous job.toml.
        return scratch.write("job.toml", "image = \"image.bin\"\nwindow_blocks = 2\n" + body);
    }
    // Must be called before the run, since the job file names image.bin. The returned bytes are
    // what the dumps are compared with.
    std::vector<uint8_t> image(uint32_t blocks) {
        auto img = nandprog::generatedImage(blocks);
        scratch.write("image.bin", img);
        return img;
    }
    std::vector<uint8_t> dump(unsigned socket) {
        // Empty when the dump is empty and also when there is no such file, so a size of 0 alone
        // does not show that a dump was written.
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
    EXPECT_NE(r.out.find("read back from socket 1 equals the image"), std::string::npos) << r.out;
    // The vectors are compared whole, so a dump longer than the five image blocks fails too.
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
        // Does no bounds check: the caller must know that block b lies inside v, which the
        // ASSERT_GE below settles for the dumps.
        return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(b * bb),
                                    v.begin() + static_cast<std::ptrdiff_t>((b + 1) * bb));
    };
    // places[k - 1][l] is the device block that holds logical block l on socket k. On socket 2
    // blocks 1 and 2 are bad, so logical block 1 moves to 3 and the rest follow, up to logical 4
    // at 6. On socket 4 only logical block 4 moves, from 4 to 5.
    const std::vector<std::vector<uint32_t>> places = {
        {0, 1, 2, 3, 4}, {0, 3, 4, 5, 6}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 5}};
    for (unsigned k = 1; k <= 4; ++k) {
        auto d = dump(k);
        // An assertion rather than an expectation, because the cuts below would run past the end
        // of a shorter dump. Socket 2 needs 6 + 1 = 7 blocks.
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
        // `fpga` is a top-level key, so it is put ahead of [options]. Each kind dumps to its own
        // folder, and job.toml is rewritten for each.
        auto r = toolstest::nandprog({"run", job(std::string("fpga = \"") + fpga + R"("
operations = ["erase", "program", "verify", "read"]
[options]
"Bad block handling type" = 1
[socket.1]
bad_blocks = [2]
)"), "--dump", dir});
        EXPECT_EQ(r.status, nandprog::kPassed) << fpga << r.out << r.err;
        EXPECT_NE(r.out.find("read back from socket 1 equals the image"), std::string::npos) << fpga << r.out;
        std::vector<std::vector<uint8_t>> dumps;
        for (unsigned k = 1; k <= 4; ++k) dumps.push_back(toolstest::readFile(dir + "/socket" + std::to_string(k) + ".bin"));
        // The first kind's dumps become the reference, so its own pass compares them with
        // themselves; the later two kinds do the real comparing. Socket 1 has a bad block, so a
        // skip has to come out the same as well.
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
    // The expected address has the block from bit 12 up and the page below it: block 1, page 5
    // gives 4096 + 5 = 4101.
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    // Reported as the program operation (3) with the page that failed, socket 3 as DUT 1.
    EXPECT_NE(r.out.find("{\"step\": \"Program\", \"dut_mask\": 2, \"sockets\": [3], \"operation\": 3, \"address\": " +
                         std::to_string(1 << 12 | 5)),
              std::string::npos) << r.out;
    // The fault must stay with its socket: the other three still pass although the job as a whole
    // fails.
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
    // Both streams are searched together, so the test does not fix which of them carries the
    // message. The job asks for 16 error bits, above the 14 the text gives as the maximum.
    EXPECT_NE((r.out + r.err).find("553"), std::string::npos) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("Error bits allowed in one page exceeds maximum of 14"), std::string::npos)
        << r.out << r.err;
}

}  // namespace

// --- what the job files of the host's answers show ---

namespace {

// The geometry of the jobs here that name no `device`.
const sim::job::Geometry kGeo = sim::job::moduleGeometry();

// Pads with 0xFF past the end of `v`, so comparing a block that a dump lacks fails on content
// instead of reading out of bounds.
std::vector<uint8_t> blockOf(const std::vector<uint8_t>& v, uint32_t b) { return toolstest::blockOf(v, b, kGeo); }

// Reads from a socket that has a bad block: logical blocks 1 and 2 lie in device blocks 2 and 3,
// so the read-back equals the image only if reading skips as programming did.
TEST_F(EndToEnd, AThreeSocketJobReadsBackFromSocket3) {
    auto img = image(3);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify", "read"]
sockets = [1, 2, 3]
read_socket = 3
[options]
"Bad block handling type" = 1
[socket.3]
bad_blocks = [1]
)"), "--dump", scratch.path("dumps")});
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_NE(r.out.find("read back from socket 3 equals the image"), std::string::npos) << r.out;
    EXPECT_TRUE(toolstest::readFile(scratch.path("dumps/readback.bin")) == img);
    EXPECT_EQ(dump(4).size(), 0u);  // present, never touched
}

// The image fills blocks 0 and 1 only, so it is the erase, not the program, that reaches block 7
// and wipes its mark. The job learns of it at power down, when the bad block information no longer
// agrees with what was found before.
TEST_F(EndToEnd, AnEraseOfAMarkedBlockUnderNoneFailsThatSocketAtPowerDown) {
    image(2);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify"]
[options]
"Bad block handling type" = 0
[socket.2]
bad_blocks = [7]
)"), "--json"});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    EXPECT_NE(r.out.find("\"Inconsistent Bad Block Info: Block 7 was 0x4, now it's 0x0"), std::string::npos) << r.out;
    // The mask bits run against the socket numbers: socket 1 is 8, socket 2 is 4, socket 3 is 2
    // and socket 4 is 1.
    EXPECT_NE(r.out.find("{\"step\": \"PowerDown\", \"dut_mask\": 4, \"sockets\": [2], \"operation\": 6, \"address\": 0, "
                         "\"expected\": 0"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"socket\": 2, \"active\": true, \"passed\": false"), std::string::npos) << r.out;
    for (unsigned k : {1u, 3u, 4u})
        EXPECT_NE(r.out.find("{\"socket\": " + std::to_string(k) + ", \"active\": true, \"passed\": true"),
                  std::string::npos) << k;
}

// Program ends at the host's answer; the other sockets hold the image up to the failed page.
TEST_F(EndToEnd, AnEndAnswerToAProgramFailureEndsProgramWithItsResult) {
    auto img = image(3);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify"]
on_fail = { program = "end" }
[options]
"Bad block handling type" = 0
[socket.3]
faults = [{ kind = "program_fail", block = 1, page = 5 }]
)"), "--dump", scratch.path("dumps")});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    EXPECT_NE(r.out.find("Program     6\n"), std::string::npos) << r.out;
    // No Verify line at all: the job stops after the failed operation instead of going on to the
    // next.
    EXPECT_EQ(r.out.find("Verify"), std::string::npos) << r.out;
    for (unsigned k : {1u, 2u, 4u}) {
        auto d = dump(k);
        std::vector<uint8_t> want = blockOf(img, 1);
        // Page 5, where socket 3 failed, was still programmed on the others, so pages 0 to 5 hold
        // the image and everything from page 6 on is erased.
        std::fill(want.begin() + 6 * kGeo.pageBytes(), want.end(), 0xFF);
        // Two blocks, not three: programming never got to block 2, and the dump ends at the last
        // block with contents.
        EXPECT_EQ(d.size(), 2 * kGeo.blockBytes()) << k;
        EXPECT_TRUE(blockOf(d, 0) == blockOf(img, 0)) << k;
        EXPECT_TRUE(blockOf(d, 1) == want) << k;
    }
}

TEST_F(EndToEnd, AStopRequestEndsTheOperationWithOne) {
    image(3);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify"]
stop_after_checks = { verify = 1 }
[options]
"Bad block handling type" = 0
)"), "--json"});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    // With a limit of 1 the first check lets Verify go on and the second stops it, hence 2 checks.
    EXPECT_NE(r.out.find("{\"step\": \"Verify\", \"result\": 1, \"checks\": 2}"), std::string::npos) << r.out;
    // A stop fails the run without blaming a socket, so the list stays empty.
    EXPECT_NE(r.out.find("\"socket_failures\": [],"), std::string::npos) << r.out;
}

// The mark is neither in page 0 nor at the start of the spare area, so the job finds it through
// the position option. Block 7 lies past the two-block image and moves no data; the bad_blocks
// list is what shows that the mark was seen.
TEST_F(EndToEnd, AMarkAtSpareWord5OfPage1IsSeenWhereTheMarkPositionIs5) {
    image(2);
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["erase", "program", "verify"]
[options]
"Bad block handling type" = 1
"BB: mark position" = 5
[socket.4]
bad_marks = [{ block = 7, page = 1, spare = 5, value = 0 }]
)"), "--json"});
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_NE(r.out.find("{\"socket\": 4, \"active\": true, \"passed\": true, \"bad_blocks\": [7]}"), std::string::npos)
        << r.out;
}

// The test device runs "Skip Bad Blocks" whole; its dumps are of its own geometry.
TEST_F(EndToEnd, TheTestDeviceRunsSkipBadBlocksWholeWithDumpsOfItsGeometry) {
    const sim::job::Geometry g = tooldoor::GeometryOf(tooldoor::TestDevice8Bit());
    // The byte offsets below rest on these two values: one byte per column, and 2048 main bytes
    // followed by 64 spare bytes in a page.
    ASSERT_EQ(g.busWidth, 8u);
    ASSERT_EQ(g.pageBytes(), 2112u);
    auto img = nandprog::generatedImage(4, g);
    scratch.write("image.bin", img);
    auto r = toolstest::nandprog({"run", job(R"(
device = "test-8bit"
operations = ["erase", "blank_check", "program", "verify", "read"]
[options]
"Bad block handling type" = 1
[socket.2]
bad_blocks = [1, 2]
[socket.3]
bad_marks = [{ block = 6, page = 0, spare = 0, value = 0 }]
)"), "--dump", scratch.path("dumps"), "--json"});
    EXPECT_EQ(r.status, nandprog::kPassed) << r.out << r.err;
    EXPECT_NE(r.out.find("\"device\": \"test-8bit\""), std::string::npos);
    EXPECT_NE(r.out.find("\"read_back_equals_image\": true"), std::string::npos) << r.out;
    const std::size_t bb = static_cast<std::size_t>(g.blockBytes());
    const std::vector<std::vector<uint32_t>> places = {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}};
    // Dump lengths in blocks, one more than the last block with contents. Socket 2 has its last
    // logical block at 5, giving 6; socket 3 has its mark in block 6, giving 7; the other two end
    // with the image at 4.
    const std::vector<uint32_t> blocks = {4, 6, 7, 4};  // socket 3's mark lies past its image
    for (unsigned k = 1; k <= 4; ++k) {
        auto d = dump(k);
        ASSERT_EQ(d.size(), blocks[k - 1] * bb) << "socket " << k;
        for (uint32_t l = 0; l < 4; ++l)
            EXPECT_TRUE(toolstest::blockOf(d, places[k - 1][l], g) == toolstest::blockOf(img, l, g))
                << "socket " << k << " logical block " << l;
    }
    // Block 6, page 0, first spare byte. It is still 0x00 after a job that began with an erase, so
    // the marked block was left alone.
    EXPECT_EQ(dump(3)[6 * bb + 2048], 0x00);  // the mark, a byte
}

// Every report as the host got it: its step, DUT mask, operation, address and expected value;
// the read socket and the host's live buffers close the summary.
TEST_F(EndToEnd, TheJsonHoldsEveryReportWithItsMaskAndExpectedValue) {
    image(3);
    std::vector<uint8_t> earlier(kGeo.blockBytes(), 0xFF);
    // A word is two bytes here, so word 9 starts at byte 18 of the page and this changes its
    // second byte.
    earlier[2 * kGeo.pageBytes() + 2 * 9 + 1] = 0xFE;  // page 2, word 9 not erased
    scratch.write("earlier.bin", earlier);
    // There is no erase in the list, as it would wipe the earlier contents before the blank check
    // could report them.
    auto r = toolstest::nandprog({"run", job(R"(
operations = ["blank_check", "program", "read"]
[options]
"Bad block handling type" = 0
[socket.1]
contents = "earlier.bin"
[socket.2]
faults = [{ kind = "program_fail", block = 2, page = 0 }]
[socket.3]
faults = [{ kind = "program_fail", block = 2, page = 0 }]
)"), "--json"});
    // The run fails on its socket reports even though the read-back equals the image.
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    const auto at = r.out.find("\"socket_failures\": [\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    // Cuts out the whole list, up to the next key, so that the exact comparison also catches an
    // extra, missing or reordered report. Sockets 2 and 3 fail at the same page and share one
    // report, with mask 4 + 2 = 6.
    const std::string reports = r.out.substr(at, r.out.find("\"sockets\": [\n") - at);
    EXPECT_EQ(reports,
              "\"socket_failures\": [\n"
              "    {\"step\": \"BlankCheck\", \"dut_mask\": 8, \"sockets\": [1], \"operation\": 1, \"address\": 11, "
              "\"expected\": 65535, \"block\": 0, \"page\": 2, \"column\": 9},\n"
              "    {\"step\": \"Program\", \"dut_mask\": 6, \"sockets\": [2, 3], \"operation\": 3, \"address\": 8192, "
              "\"expected\": 192, \"block\": 2, \"page\": 0, \"column\": null}\n"
              "  ],\n  ");
    // The job names no read socket. Socket 4 is the one without a failure report, and the
    // read-back comes from it.
    EXPECT_NE(r.out.find("\"read_socket\": 4,\n  \"read_back_equals_image\": true,\n  \"live_buffers\": 0\n}\n"),
              std::string::npos) << r.out;
}

// --- dumps ---

TEST_F(EndToEnd, ARunLeavesNoDumpOfAnEarlierRun) {
    // Both runs use the same dump folder. The first must leave files there, which the checks after
    // it confirm, or their absence after the second would prove nothing.
    image(1);
    const std::string dir = scratch.path("dumps");
    const std::string none = "[options]\n\"Bad block handling type\" = 0\n";
    auto first = toolstest::nandprog({"run", job("operations = [\"program\", \"read\"]\n" + none), "--dump", dir});
    ASSERT_EQ(first.status, nandprog::kPassed) << first.out << first.err;
    for (const char* f : {"socket1.bin", "socket4.bin", "readback.bin"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + f)) << f;
    auto next =
        toolstest::nandprog({"run", job("operations = [\"erase\"]\n" + none + "[socket.4]\nempty = true\n"),
                             "--dump", dir});
    EXPECT_EQ(next.status, nandprog::kFailed);  // the empty socket fails its identification
    EXPECT_FALSE(std::filesystem::exists(dir + "/socket4.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/readback.bin"));
    EXPECT_EQ(dump(1).size(), 0u);  // erased
}

TEST_F(EndToEnd, ADumpFolderThatCannotTakeTheDumpsIsRefusedBeforeTheJobRuns) {
    image(1);
    const std::string dir = scratch.path("dumps");
    // A folder under a dump's name cannot be opened as a file, so the dump is certain to be
    // unwritable.
    std::filesystem::create_directories(dir + "/socket3.bin");
    auto r = toolstest::nandprog({"run", job("operations = [\"program\"]\n"), "--dump", dir});
    EXPECT_EQ(r.status, nandprog::kBadInput);
    EXPECT_NE(r.err.find("cannot write " + dir + "/socket3.bin"), std::string::npos) << r.err;
    // Empty output shows that the refusal came before the job printed anything.
    EXPECT_EQ(r.out, "");
}

TEST_F(EndToEnd, ADumpThatCannotBeWrittenFailsTheRunNamingTheFile) {
    // On Linux /dev/full can be opened, but writes to it fail as on a full disk. That gets past
    // the check made before the job, so the error appears only when the dump is written.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    image(1);
    const std::string dir = scratch.path("dumps");
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink("/dev/full", dir + "/socket2.bin");
    auto r = toolstest::nandprog(
        {"run", job("operations = [\"program\"]\n[options]\n\"Bad block handling type\" = 0\n"), "--dump", dir});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    // The match ends at the colon, so the wording of the system's reason stays open.
    EXPECT_NE(r.err.find("nandprog: cannot write " + dir + "/socket2.bin: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("socket2.bin: 1 blocks (WRITE FAILED)"), std::string::npos) << r.out;
}

// The read-back goes to its file as it comes: a file that cannot take it fails the run,
// while the compare with the image is still made.
TEST_F(EndToEnd, AReadBackThatCannotBeWrittenFailsTheRunNamingTheFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    image(3);
    const std::string dir = scratch.path("dumps");
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink("/dev/full", dir + "/readback.bin");
    auto r = toolstest::nandprog(
        {"run", job("operations = [\"program\", \"read\"]\n[options]\n\"Bad block handling type\" = 0\n"), "--dump",
         dir});
    EXPECT_EQ(r.status, nandprog::kFailed) << r.out << r.err;
    EXPECT_NE(r.err.find("nandprog: cannot write " + dir + "/readback.bin: "), std::string::npos) << r.err;
    // The count is of bytes read from the socket, so it is the full three blocks although the file
    // took none of them.
    EXPECT_NE(r.out.find("readback.bin: " + std::to_string(3 * kGeo.blockBytes()) +
                         " bytes read from socket 1 (WRITE FAILED)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("read back from socket 1 equals the image"), std::string::npos) << r.out;
}

// The spacing is part of the match. The second row must end right after the ID bytes, which shows
// that the test device does not carry the "(configured)" tag.
TEST(Devices, TheListShowsTheConfiguredAndTheTestDevice) {
    auto r = toolstest::nandprog({"devices"});
    EXPECT_EQ(r.status, nandprog::kPassed);
    EXPECT_NE(
        r.out.find("HYN_H9DA2GH1GHAMBR_FBGA137    16    2048    64     2048 + 64     40       0xAD 0xBA  (configured)"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("test-8bit                     8     2048    64     2048 + 64     40       0xAD 0xDA\n"),
              std::string::npos) << r.out;
}

}  // namespace
