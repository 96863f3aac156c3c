// Job files: what a good one gives the runner, and every kind of bad one refused with
// exit 2, a message naming the file, line and key, nothing run and nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ToolsSupport.h"
#include "sim/job/OptionNames.h"
#include "tools/nandprog/JobFile.h"
#include "tools/nandprog/Nandprog.h"

using sim::job::Fault;
using sim::job::FpgaKind;
using sim::job::Op;
using toolstest::Scratch;

namespace {

// gtest builds a fresh fixture object for each test, so SetUp runs again before each one. Job
// files are written through the same Scratch as image.bin because a relative image path is
// resolved from the job file's folder; a bare "image.bin" finds the file only while the two lie
// side by side.
class JobFileTest : public ::testing::Test {
protected:
    void SetUp() override { scratch.write("image.bin", std::vector<uint8_t>(4096, 0x5A)); }
    Scratch scratch;
};

// Leaves out `device`, so the limits on blocks, pages and words are those of the configured
// device. The text mixes decimal, hex and quoted numbers, which must arrive in the job as plain
// integers.
TEST_F(JobFileTest, AFullJobFileGivesTheRunnerEverything) {
    std::string path = scratch.write("job.toml", R"(
image = "image.bin"
operations = ["erase", "blank_check", "program", "verify", "read"]
sockets = [1, 3, 4]
fpga = "hyper-lift"
window_blocks = 16

[options]
"Bad block handling type" = 0x1
"Verify Level" = 50
"Error bits allowed in one page" = "0x4"
"extra ID: 10th ID value" = "1234"

[socket.2]
empty = true

[socket.3]
bad_blocks = [7, 0x20]
faults = [
  { kind = "program_fail", block = 9, page = 3 },
  { kind = "erase_fail", block = 11 },
  { kind = "bit_flip", block = 4, page = 2, word = 1055, bits = 0x0101 },
  { kind = "wrong_id", id = [0xAD, 0xBB] },
]
)");
    // A refusal leaves loadJobFile as an exception, so a load that goes wrong ends the test here
    // and the checks below never look at a half-filled job.
    sim::job::Job j = nandprog::loadJobFile(path);
    EXPECT_EQ(j.image, std::vector<uint8_t>(4096, 0x5A));
    EXPECT_EQ(j.operations, (std::vector<Op>{Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read}));
    // Bit n - 1 stands for socket n: sockets 1, 3 and 4 give 0x01 + 0x04 + 0x08 = 0x0D.
    EXPECT_EQ(j.activeSockets, 0x0D);
    EXPECT_TRUE(j.socketActive(1) && !j.socketActive(2) && j.socketActive(3) && j.socketActive(4));
    EXPECT_EQ(j.fpga, FpgaKind::HyperLift);
    EXPECT_EQ(j.windowBlocks, 16u);
    // The whole map is compared, so an extra option fails the test as surely as a lost one. Quoted
    // numbers follow their own prefix: "0x4" becomes 4 and "1234" becomes decimal 1234.
    EXPECT_EQ(j.options, (std::map<std::string, uint32_t>{{"Bad block handling type", 1},
                                                          {"Verify Level", 50},
                                                          {"Error bits allowed in one page", 4},
                                                          {"extra ID: 10th ID value", 1234}}));
    // The array counts from 0, so index 1 is socket 2, the one marked empty. socketActive() above
    // takes the socket number itself, from 1; mixing the two shifts the check by one socket.
    EXPECT_FALSE(j.sockets[1].present);
    EXPECT_TRUE(j.sockets[0].present && j.sockets[2].present && j.sockets[3].present);
    const auto& s3 = j.sockets[2];
    EXPECT_EQ(s3.badBlocks, (std::vector<uint32_t>{7, 32}));
    // ASSERT rather than EXPECT, since the lines below index the list and would run past its end
    // if a fault had been dropped. They also rely on the faults keeping the order of the file.
    ASSERT_EQ(s3.faults.size(), 4u);
    EXPECT_EQ(s3.faults[0].kind, Fault::Kind::ProgramFail);
    EXPECT_EQ(s3.faults[0].block, 9u);
    EXPECT_EQ(s3.faults[0].page, 3u);
    EXPECT_EQ(s3.faults[1].kind, Fault::Kind::EraseFail);
    EXPECT_EQ(s3.faults[1].block, 11u);
    EXPECT_EQ(s3.faults[2].kind, Fault::Kind::BitFlip);
    // 1055 is the last word of a page on this device (0 to 1055), so this also shows that the
    // upper limit itself is accepted.
    EXPECT_EQ(s3.faults[2].word, 1055u);
    EXPECT_EQ(s3.faults[2].bits, 0x0101);
    EXPECT_EQ(s3.faults[3].kind, Fault::Kind::WrongId);
    EXPECT_EQ(s3.faults[3].id, (std::vector<uint16_t>{0xAD, 0xBB}));
}

// Runs on the 8-bit test device, where a column counts bytes: 2048 of data and 64 of spare, 2112 a
// page. The device decides how `spare` is turned into a column, which the mark checks below depend
// on.
TEST_F(JobFileTest, TheDeviceMarksContentsAndTheHostsAnswersReachTheRunner) {
    scratch.write("earlier.bin", std::vector<uint8_t>(2 * 2112, 0x33));  // two pages of the test device
    // There is no `image` key: erase and blank_check need no image data, so the load must succeed
    // without one. Adding "program" to these operations would turn the file into a refused one.
    std::string path = scratch.write("job.toml", R"(
device = "test-8bit"
operations = ["erase", "blank_check"]
sockets = [2, 3]
read_socket = 3
fpga = "speed-up"
fpga_revision = 5
on_chip_ecc = true
on_fail = { program = "end", verify = "continue" }
stop_after_checks = { erase = 7 }
job_type = 2
program_blocks = [0, 1, 0x7FF]
skip_blocks = [1]
work_space = 4096

[socket.2]
bad_marks = [{ block = 3, page = 1, spare = 5, value = 0x0F }, { block = 4, page = 0, word = 12 }]
faults = [{ kind = "new_mark", block = 9, page = 1, spare = 0, after = "program" },
          { kind = "new_mark", block = 10, page = 0, word = 2048, value = 0xF0 },
          { kind = "bit_flip", block = 4, page = 2, word = 2111, bits = 0x81 }]
contents = "earlier.bin"
on_fail = "end"
)");
    sim::job::Job j = nandprog::loadJobFile(path);
    EXPECT_EQ(j.device, "test-8bit");
    EXPECT_TRUE(j.image.empty());
    // Sockets 2 and 3 give 0x02 + 0x04 = 0x06.
    EXPECT_EQ(j.activeSockets, 0x06);
    EXPECT_EQ(j.readSocket, 3u);
    EXPECT_EQ(j.fpga, FpgaKind::SpeedUp);
    EXPECT_EQ(j.fpgaRevision, std::optional<uint8_t>(5));
    EXPECT_TRUE(j.onChipEcc);
    // The table form of on_fail answers just the steps it names. `all` stays Unset, and at() gives
    // Unset for a step left out, such as Erase. The file spells steps in lower case, while at() is
    // asked with the runner's names.
    EXPECT_EQ(j.onFail.all, sim::job::Answer::Unset);
    EXPECT_EQ(j.onFail.at("Program"), sim::job::Answer::End);
    EXPECT_EQ(j.onFail.at("Verify"), sim::job::Answer::Continue);
    EXPECT_EQ(j.onFail.at("Erase"), sim::job::Answer::Unset);
    // The one-entry table { erase = 7 } is split in two: the count goes to stopAfterChecks and the
    // step, under the runner's name for it, to stopStep.
    EXPECT_EQ(j.stopAfterChecks, std::optional<uint32_t>(7));
    EXPECT_EQ(j.stopStep, "Erase");
    EXPECT_EQ(j.jobType, 2u);
    // 0x7FF is 2047, the highest block number the device has. The list sits in an optional, so a
    // key that was not given stays distinct from an empty list.
    EXPECT_EQ(j.programBlocks, (std::optional<std::vector<uint32_t>>{{0, 1, 2047}}));
    EXPECT_EQ(j.skipBlocks, (std::vector<uint32_t>{1}));
    EXPECT_EQ(j.workSpace, std::optional<uint32_t>(4096));
    const auto& s2 = j.sockets[1];
    ASSERT_EQ(s2.marks.size(), 2u);
    // Spare places count from the spare area, bytes on the 8-bit device; words from the page.
    EXPECT_EQ(s2.marks[0].block, 3u);
    EXPECT_EQ(s2.marks[0].page, 1u);
    // spare = 5 becomes column 2048 + 5 = 2053.
    EXPECT_EQ(s2.marks[0].col, 2048u + 5);
    EXPECT_EQ(s2.marks[0].value, 0x0F);
    // `word` already counts from the start of the page, so 12 stays 12 and no 2048 is added.
    EXPECT_EQ(s2.marks[1].col, 12u);
    // This mark gives no value, and 0x00 is what it gets by default.
    EXPECT_EQ(s2.marks[1].value, 0x00);
    ASSERT_EQ(s2.faults.size(), 3u);
    EXPECT_EQ(s2.faults[0].kind, Fault::Kind::NewMark);
    // A fault's place ends up in `word` whichever key gave it: spare = 0 is stored as 2048 + 0,
    // the same column the next fault reaches with word = 2048.
    EXPECT_EQ(s2.faults[0].word, 2048u);
    EXPECT_EQ(s2.faults[0].after, "Program");
    EXPECT_EQ(s2.faults[1].after, "PowerUp");  // after power-up unless given
    EXPECT_EQ(s2.faults[1].value, 0xF0);
    EXPECT_EQ(s2.faults[2].bits, 0x81);
    // The job holds the file's bytes, not its path. The load takes them only in whole pages, here
    // 2 x 2112 = 4224 bytes.
    EXPECT_EQ(s2.contents, std::vector<uint8_t>(2 * 2112, 0x33));
    // The text form of on_fail sets `all`, unlike the table form above. This answer belongs to
    // socket 2 alone and leaves the job-wide answers as they were.
    EXPECT_EQ(s2.onFail.all, sim::job::Answer::End);
    EXPECT_TRUE(j.sockets[0].contents.empty());
}

// Zero is a real stop count, so the optional must hold 0 and not be empty; code that tested the
// number itself for zero would lose the setting. A bare number names no step, which leaves
// stopStep empty where the table form gave "Erase".
TEST_F(JobFileTest, AStopCountOverTheWholeJobNamesNoStep) {
    sim::job::Job j = nandprog::loadJobFile(
        scratch.write("job.toml", "image = \"image.bin\"\noperations = [\"program\"]\nstop_after_checks = 0\n"));
    EXPECT_EQ(j.stopAfterChecks, std::optional<uint32_t>(0));
    EXPECT_EQ(j.stopStep, "");
}

// The file gives an image and one operation and nothing else, so each value checked here comes
// from the loader or from the Job type itself.
TEST_F(JobFileTest, DefaultsAreAllSocketsTheStandardControllerAndSixtyFourBlockWindows) {
    sim::job::Job j = nandprog::loadJobFile(scratch.write("job.toml", "image = \"image.bin\"\noperations = [\"program\"]\n"));
    // With no `sockets` key the bits of sockets 1 to 4 are set: 1 + 2 + 4 + 8 = 0x0F.
    EXPECT_EQ(j.activeSockets, 0x0F);
    EXPECT_EQ(j.fpga, FpgaKind::Standard);
    EXPECT_EQ(j.windowBlocks, 64u);
    EXPECT_TRUE(j.options.empty());
    EXPECT_EQ(j.device, "");
    // 0 can stand for "not chosen" because the key itself takes only 1 to 4.
    EXPECT_EQ(j.readSocket, 0u);
    EXPECT_EQ(j.jobType, 1u);
    // An optional tested as a bool tells whether it holds a value, not whether that value is
    // nonzero. A stopAfterChecks of 0 would count as set and fail this line.
    EXPECT_FALSE(j.workSpace || j.fpgaRevision || j.stopAfterChecks || j.programBlocks);
    EXPECT_FALSE(j.onChipEcc);
    EXPECT_EQ(j.onFail.at("Program"), sim::job::Answer::Unset);
}

// img.bin is written under jobs/ and not beside it, so a loader that resolved the name from the
// scratch folder's root would find no image there.
TEST_F(JobFileTest, AnImagePathIsTakenFromTheJobFilesFolder) {
    std::filesystem::create_directories(scratch.path("jobs"));
    // Three bytes are far less than a page and still load: the whole-page rule that `contents` has
    // to meet is not applied to an image at this point.
    scratch.write("jobs/img.bin", std::vector<uint8_t>{1, 2, 3});
    sim::job::Job j = nandprog::loadJobFile(
        scratch.write("jobs/job.toml", "image = \"img.bin\"\noperations = [\"read\"]\n"));
    EXPECT_EQ(j.image, (std::vector<uint8_t>{1, 2, 3}));
}

// A large image is mapped from its file, not copied; the runner reads it in place. Mapped
// here from the first byte, as a full device's image is.
TEST_F(JobFileTest, ALargeImageIsMappedAndTheRunnerReadsItWhereItLies) {
    const std::vector<uint8_t> img = nandprog::generatedImage(2);
    scratch.write("big.bin", img);
    const std::string job = scratch.write("job.toml", "image = \"big.bin\"\noperations = [\"program\", \"verify\", \"read\"]\n"
                                                      "[options]\n\"Bad block handling type\" = 0\n");
    // The second argument is the size in bytes from which an image is mapped. 0 maps even this
    // two-block image; img.size() + 1 further down leaves the same file one byte short of the
    // limit, so it is read instead.
    sim::job::Job j = nandprog::loadJobFile(job, 0);
    // A mapped image leaves `image` empty and is held through imageFile. Code that needs the bytes
    // must therefore go through imageSize() and imageData(); looking at `image` alone would take
    // this job for one without an image.
    EXPECT_TRUE(j.image.empty());
    ASSERT_TRUE(j.imageFile);
    ASSERT_EQ(j.imageSize(), img.size());
    EXPECT_TRUE(std::equal(img.begin(), img.end(), j.imageData()));
    // The run takes the mapped bytes through program, verify and read. Both the read-back and the
    // dump of socket 1 must then equal the generated image, so a wrong offset or length in the
    // mapping would show.
    sim::job::Runner runner(j);
    const sim::job::JobReport r = runner.run();
    EXPECT_TRUE(r.passed());
    EXPECT_TRUE(r.readBack == img);
    EXPECT_TRUE(toolstest::dumpOf(runner, 1) == img);
    // Below the size the image is read into the job.
    EXPECT_TRUE(nandprog::loadJobFile(job, img.size() + 1).image == img);
    // An empty file is refused as when it is read.
    scratch.write("empty.bin", std::vector<uint8_t>{});
    // parseJob takes the text directly. job2.toml is never written; its path only tells the parser
    // which folder the image name belongs to. The limit of 0 sends the empty file down the mapping
    // route, and POSIX refuses to map zero bytes, so emptiness has to be found from the size
    // first.
    try {
        nandprog::parseJob("image = \"empty.bin\"\noperations = [\"program\"]\n", scratch.path("job2.toml"), 0);
        // Reached only when nothing was thrown. Without it, a loader that accepted the empty image
        // would let the test pass.
        ADD_FAILURE() << "an empty image was taken";
    } catch (const nandprog::BadJobFile& e) {
        EXPECT_NE(std::string(e.what()).find("is empty"), std::string::npos) << e.what();
    }
}

struct BadCase {
    const char* name;
    const char* body;      // after the image and operations lines unless `whole`
    unsigned line;         // expected line in the message
    const char* key;       // expected key in the message ("" for none)
    const char* why;       // expected part of the message
    // Rows about the image or operations keys need the whole file to themselves: kHead already
    // sets both, and giving one again would be refused as a duplicate key before the intended
    // check was reached.
    bool whole = false;    // the body is the whole file
};

// gtest finds this function by argument-dependent lookup, so it must stay in the namespace of
// BadCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

const char* const kHead = "image = \"image.bin\"\noperations = [\"erase\", \"program\"]\n";

// Many rows sit one past a limit: block 2048 against 0-2047, or 0x4000001 = 67108865 against
// 67108864. Hex input is echoed in decimal, so 0x1BA is expected as 442. In literals such as
// "\xa4ndard" the escape swallows every hex digit that follows, so the next character must not be
// a digit or a letter from a to f. The expected "\\xC3" is a backslash and text, not a byte.
const BadCase kBadCases[] = {
    {"UnreadableImage", "image = \"nowhere.bin\"\noperations = [\"program\"]\n", 1, "image", "cannot read image", true},
    {"EmptyImage", "image = \"empty.bin\"\noperations = [\"program\"]\n", 1, "image", "is empty", true},
    {"MissingImage", "operations = [\"program\"]\n", 0, "image", "missing", true},
    {"MissingOperations", "image = \"image.bin\"\n", 0, "operations", "missing", true},
    {"UnknownTopKey", "windows = 3\n", 3, "windows", "unknown key"},
    {"UnknownSocketKey", "[socket.2]\nbad_block = [3]\n", 4, "socket.2.bad_block", "unknown key"},
    {"UnknownFaultKey", "[socket.1]\nfaults = [{ kind = \"erase_fail\", block = 1, page = 2 }]\n", 4,
     "socket.1.faults[0].page", "unknown key"},
    {"UnknownOption", "[options]\n\"Verify level\" = 1\n", 4, "options.Verify level", "the module reads no option"},
    {"MisspeltOptionGetsTheClosestName", "[options]\n\"Bad block handling typ\" = 1\n", 4,
     "options.Bad block handling typ", "(the closest is \"Bad block handling type\"; nandprog options lists them all)"},
    {"OptionOfOtherCaseGetsTheKnownName", "[options]\n\"VERIFY AFTER PROGRAMMING\" = 1\n", 4,
     "options.VERIFY AFTER PROGRAMMING", "the closest is \"Verify After Programming\""},
    {"OptionNotANumber", "[options]\n\"Verify Level\" = \"fast\"\n", 4, "options.Verify Level", "'fast' is not a number"},
    {"OptionNegative", "[options]\n\"Verify Level\" = -1\n", 4, "options.Verify Level", "out of 0-4294967295"},
    {"OptionTooWide", "[options]\n\"BB: mark mask\" = 0x100000000\n", 4, "options.BB: mark mask", "out of"},
    {"OptionTooWideText", "[options]\n\"BB: mark mask\" = \"0x1FFFFFFFF\"\n", 4, "options.BB: mark mask", "out of"},
    {"OptionBoolean", "[options]\n\"Hardware ECC\" = true\n", 4, "options.Hardware ECC", "expected a number"},
    {"ActiveSocketFive", "sockets = [1, 5]\n", 3, "sockets", "5 is out of 1-4"},
    {"ActiveSocketZero", "sockets = [0]\n", 3, "sockets", "0 is out of 1-4"},
    {"ActiveSocketTwice", "sockets = [2, 2]\n", 3, "sockets", "given twice"},
    {"NoActiveSocket", "sockets = []\n", 3, "sockets", "no active socket"},
    {"SocketsNotAList", "sockets = \"1,2\"\n", 3, "sockets", "expected a list"},
    {"SocketTableFive", "[socket.5]\nbad_blocks = [1]\n", 3, "socket.5", "out of 1-4"},
    {"SocketTableName", "[socket.two]\nempty = true\n", 3, "socket.two", "out of 1-4"},
    {"BadBlockPastDevice", "[socket.1]\nbad_blocks = [2048]\n", 4, "socket.1.bad_blocks", "out of 0-2047"},
    {"FaultPagePastBlock", "[socket.4]\nfaults = [{ kind = \"program_fail\", block = 1, page = 64 }]\n", 4,
     "socket.4.faults[0].page", "out of 0-63"},
    {"FaultUnknownKind", "[socket.4]\nfaults = [{ kind = \"stuck\" }]\n", 4, "socket.4.faults[0].kind", "unknown fault"},
    {"FaultWithoutKind", "[socket.4]\nfaults = [{ block = 1 }]\n", 4, "socket.4.faults[0].kind", "missing"},
    {"WrongIdWithoutId", "[socket.4]\nfaults = [{ kind = \"wrong_id\" }]\n", 4, "socket.4.faults[0].id", "missing"},
    {"EmptyNotBoolean", "[socket.3]\nempty = 1\n", 4, "socket.3.empty", "expected true or false"},
    {"UnknownOperation", "image = \"image.bin\"\noperations = [\"program\", \"format\"]\n", 2, "operations",
     "unknown operation 'format'", true},
    {"NoOperation", "image = \"image.bin\"\noperations = []\n", 2, "operations", "no operation", true},
    {"UnknownFpga", "fpga = \"turbo\"\n", 3, "fpga", "unknown FPGA kind"},
    {"WindowZero", "window_blocks = 0\n", 3, "window_blocks", "out of 1-2048"},
    // The device and the host's answers.
    {"UnknownDevice", "device = \"test-16bit\"\n", 3, "device",
     "unknown device 'test-16bit' (HYN_H9DA2GH1GHAMBR_FBGA137, test-8bit"},
    {"DeviceNotText", "device = 8\n", 3, "device", "expected a text"},
    {"ReadSocketInactive", "sockets = [1, 2]\nread_socket = 3\n", 4, "read_socket", "socket 3 is not active"},
    {"ReadSocketFive", "read_socket = 5\n", 3, "read_socket", "5 is out of 1-4"},
    {"OnFailUnknownAnswer", "on_fail = \"retry\"\n", 3, "on_fail", "unknown answer 'retry' (continue, end)"},
    {"OnFailNumber", "on_fail = 1\n", 3, "on_fail", "expected \"continue\", \"end\" or a table of them by step"},
    {"OnFailUnknownStep", "[on_fail]\nformat = \"end\"\n", 4, "on_fail.format",
     "unknown step 'format' (power_up, erase"},
    {"SocketOnFailUnknownAnswer", "[socket.2]\non_fail = { program = \"stop\" }\n", 4, "socket.2.on_fail.program",
     "unknown answer 'stop'"},
    {"StopNegative", "stop_after_checks = -1\n", 3, "stop_after_checks", "out of 0-4294967294"},
    {"StopTwoSteps", "stop_after_checks = { erase = 1, program = 2 }\n", 3, "stop_after_checks", "expected one step"},
    {"StopUnknownStep", "stop_after_checks = { format = 1 }\n", 3, "stop_after_checks.format", "unknown step"},
    {"JobTypeText", "job_type = \"program\"\n", 3, "job_type", "'program' is not a number"},
    {"ProgramBlockPastDevice", "program_blocks = [0, 2048]\n", 3, "program_blocks", "2048 is out of 0-2047"},
    {"SkipBlocksNotAList", "skip_blocks = 3\n", 3, "skip_blocks", "expected a list"},
    {"WorkSpaceTooLarge", "work_space = 0x4000001\n", 3, "work_space", "out of 0-67108864"},
    {"FpgaRevisionTooLarge", "fpga_revision = 256\n", 3, "fpga_revision", "256 is out of 0-255"},
    {"OnChipEccNotBoolean", "on_chip_ecc = \"yes\"\n", 3, "on_chip_ecc", "expected true or false"},
    // Marks and starting contents.
    {"MarkWithoutPlace", "[socket.1]\nbad_marks = [{ block = 1, page = 0 }]\n", 4, "socket.1.bad_marks[0]",
     "give the mark's place as spare or as word"},
    {"MarkWithBothPlaces", "[socket.1]\nbad_marks = [{ block = 1, page = 0, spare = 0, word = 1024 }]\n", 4,
     "socket.1.bad_marks[0]", "give the mark's place as spare or as word"},
    {"MarkWithoutPage", "[socket.1]\nbad_marks = [{ block = 1, spare = 0 }]\n", 4, "socket.1.bad_marks[0].page",
     "missing"},
    {"MarkSparePastTheSpareArea", "[socket.1]\nbad_marks = [{ block = 1, page = 0, spare = 32 }]\n", 4,
     "socket.1.bad_marks[0].spare", "32 is out of 0-31"},
    {"MarkWordPastThePage", "[socket.1]\nbad_marks = [{ block = 1, page = 0, word = 1056 }]\n", 4,
     "socket.1.bad_marks[0].word", "1056 is out of 0-1055"},
    {"MarkValuePastAByteOnTheTestDevice",
     "device = \"test-8bit\"\n[socket.1]\nbad_marks = [{ block = 1, page = 0, spare = 63, value = 0x100 }]\n", 5,
     "socket.1.bad_marks[0].value", "256 is out of 0-255"},
    {"MarkUnknownKey", "[socket.1]\nbad_marks = [{ block = 1, page = 0, spare = 0, bits = 1 }]\n", 4,
     "socket.1.bad_marks[0].bits", "unknown key for a mark"},
    {"MarkNotATable", "[socket.1]\nbad_marks = [3]\n", 4, "socket.1.bad_marks[0]", "expected a table"},
    {"NewMarkAfterPowerDown",
     "[socket.1]\nfaults = [{ kind = \"new_mark\", block = 1, page = 0, spare = 0, after = \"power_down\" }]\n", 4,
     "socket.1.faults[0].after", "a mark after power-down shows in no job"},
    {"NewMarkAfterAnUnknownStep",
     "[socket.1]\nfaults = [{ kind = \"new_mark\", block = 1, page = 0, spare = 0, after = \"later\" }]\n", 4,
     "socket.1.faults[0].after", "unknown step 'later'"},
    {"NewMarkWithoutPlace", "[socket.1]\nfaults = [{ kind = \"new_mark\", block = 1, page = 0 }]\n", 4,
     "socket.1.faults[0]", "give the mark's place"},
    {"WrongIdPastAByte", "[socket.1]\nfaults = [{ kind = \"wrong_id\", id = [0xAD, 0x1BA] }]\n", 4,
     "socket.1.faults[0].id", "442 is out of 0-255"},
    {"ContentsUnreadable", "[socket.1]\ncontents = \"nowhere.bin\"\n", 4, "socket.1.contents", "cannot read contents"},
    {"ContentsNotWholePages", "[socket.1]\ncontents = \"image.bin\"\n", 4, "socket.1.contents",
     "hold 512 bytes, not a whole number of pages of 2112"},
    {"ContentsAFolder", "[socket.1]\ncontents = \".\"\n", 4, "socket.1.contents", "a folder"},
    // Socket keys are 1 to 4 exactly.
    {"SocketKeyLeadingZero", "[socket.01]\nempty = true\n", 3, "socket.01", "socket '01' is out of 1-4"},
    {"SocketKeyHex", "[socket.0x1]\nempty = true\n", 3, "socket.0x1", "socket '0x1' is out of 1-4"},
    {"SocketKeySpaced", "[socket.\" 1\"]\nempty = true\n", 3, "socket. 1", "socket ' 1' is out of 1-4"},
    // An image: what a job without one may do, and files that are no image.
    {"ProgramWithoutImage", "operations = [\"erase\", \"program\"]\n", 0, "image",
     "missing: Program needs an image file", true},
    {"ImageAFolder", "image = \".\"\noperations = [\"program\"]\n", 1, "image", "a folder", true},
    {"ImageAFifo", "image = \"fifo.bin\"\noperations = [\"program\"]\n", 1, "image", "not a plain file", true},
    {"ImageADevice", "image = \"/dev/zero\"\noperations = [\"program\"]\n", 1, "image", "not a plain file", true},
    {"ImagePathWithNul", "image = \"image.bin\\u0000.txt\"\noperations = [\"program\"]\n", 1, "image",
     "the path holds a NUL character", true},
    // Hostile text.
    {"KeyNestedTooDeep", "a.b.c.d.e.f.g.h.i.j = 1\n", 3, "", "a key nested more than 9 deep"},
    {"ParserAssertion", "[#]\n", 3, "", "expected bare key starting character"},
    {"InvalidUtf8", "fpga = \"st\xff\xfe\"\n", 3, "", "invalid utf-8"},
    {"NonAsciiValueEchoedEscaped", "fpga = \"st\xc3\xa4ndard\"\n", 3, "fpga", "unknown FPGA kind 'st\\xC3\\xA4ndard'"},
    {"NonAsciiKeyEchoedEscaped", "\"f\xc3\xb6o\" = 1\n", 3, "f\\xC3\\xB6o", "unknown key"},
    {"TomlSyntax", "sockets = [1, 2\n", 3, "", ""},
    {"DuplicateKey", "fpga = \"standard\"\nfpga = \"standard\"\n", 4, "", ""},
};

// Puts in place the files the rows refer to. nowhere.bin must stay absent, since the "cannot read"
// rows depend on it.
class BadJobFileTest : public ::testing::TestWithParam<BadCase> {
protected:
    void SetUp() override {
        // The size matters: ContentsNotWholePages gives this file as contents and expects "hold
        // 512 bytes" in the message.
        scratch.write("image.bin", std::vector<uint8_t>(512, 0));
        scratch.write("empty.bin", std::string());
        // Opening a FIFO for reading normally waits for a writer. A loader that opened the file
        // before checking its type would hang here rather than fail. A failed ASSERT in SetUp
        // makes gtest skip the test body.
        ASSERT_EQ(mkfifo(scratch.path("fifo.bin").c_str(), 0600), 0);
    }
    Scratch scratch;
};

// Goes through the `run` command rather than the loader alone, so the exit status, error text,
// standard output and dump folder are judged together for one bad file.
TEST_P(BadJobFileTest, IsRefusedWithFileLineAndKeyAndNothingRunOrWritten) {
    const BadCase& c = GetParam();
    std::string text = c.whole ? c.body : std::string(kHead) + c.body;
    std::string job = scratch.write("job.toml", text);
    // The folder is not created here; if it exists after the run, the command made it.
    std::string dumps = scratch.path("dumps");
    toolstest::Run r = toolstest::nandprog({"run", job, "--dump", dumps});
    EXPECT_EQ(r.status, nandprog::kBadInput) << r.err;
    std::string where = job + (c.line ? ":" + std::to_string(c.line) : std::string()) + ": ";
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    // A syntax error may come before there is a key to name, so an empty key skips this check.
    // Otherwise the key is looked for with its quotes, which keeps a longer dotted name from
    // matching by its tail.
    if (*c.key) {
        EXPECT_NE(r.err.find(std::string("'") + c.key + "'"), std::string::npos) << r.err;
    }
    // An empty `why`, as in TomlSyntax and DuplicateKey, is found at position 0 of any text. Those
    // rows fix the place of the error and leave the wording open.
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    // Nothing ran: no report; nothing written: the dump folder was not even made.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dumps));
}

// The last argument names each case after its row instead of its index. gtest wants such names
// unique and made of letters, digits and underscores, which binds the `name` of each new row.
INSTANTIATE_TEST_SUITE_P(Cases, BadJobFileTest, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(BadArguments, GiveExitTwo) {
    Scratch s;
    // `{}` is the command with no arguments at all. The other lists cover an unknown command, a
    // missing job file, a --dump without its folder and an unknown flag.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"run"},
        {"run", s.path("no-such-job.toml")},
        {"demo", "--dump"},
        {"run", "x.toml", "--colour"},
    };
    for (const auto& args : cases) {
        toolstest::Run r = toolstest::nandprog(args);
        // EXPECT and not ASSERT, so one wrong list does not hide the ones after it; the printed
        // arguments tell which one failed.
        EXPECT_EQ(r.status, nandprog::kBadInput) << ::testing::PrintToString(args) << r.err;
        EXPECT_FALSE(r.err.empty()) << ::testing::PrintToString(args);
    }
}

TEST(BadArguments, AnUnreadableJobFileIsNamed) {
    Scratch s;
    toolstest::Run r = toolstest::nandprog({"run", s.path("no-such-job.toml")});
    // The message has the path and the reason but no line number, as no line of the file could be
    // read.
    EXPECT_NE(r.err.find(s.path("no-such-job.toml") + ": cannot read job file"), std::string::npos) << r.err;
}

// Job files that are no plain file never hold the command up, and one too large for a job
// file is not read.
TEST(BadArguments, AJobFileThatIsNoPlainFileIsRefused) {
    Scratch s;
    std::filesystem::create_directories(s.path("folder.toml"));
    ASSERT_EQ(mkfifo(s.path("fifo.toml").c_str(), 0600), 0);
    // (1 << 20) + 1 = 1048577 bytes, one more than is taken. The content is a single long TOML
    // comment and so valid text, which leaves the size as the only reason to refuse it.
    s.write("large.toml", std::string((1u << 20) + 1, '#'));
    // Reading /dev/zero never comes to an end, and opening the FIFO would wait for a writer. The
    // type has to be checked before either is tried, or this test hangs.
    const std::pair<std::string, const char*> cases[] = {
        {s.path("folder.toml"), "a folder"},
        {s.path("fifo.toml"), "not a plain file"},
        {"/dev/zero", "not a plain file"},
        {s.path("large.toml"), "1048577 bytes, more than the 1048576 taken"},
    };
    for (const auto& [path, why] : cases) {
        toolstest::Run r = toolstest::nandprog({"run", path});
        EXPECT_EQ(r.status, nandprog::kBadInput) << path;
        EXPECT_NE(r.err.find(path + ": cannot read job file: " + why), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Calls loadJobFile directly and reads the text of its exception. job.toml exists, so a path cut
// short at the NUL would reach a real file; the exact message tells that apart from the refusal
// wanted here.
TEST(BadArguments, AJobFilePathWithANulIsRefused) {
    Scratch s;
    s.write("job.toml", std::string(kHead));
    // The NUL is added as a counted string. Inside a plain literal it would end the text when
    // converted to std::string, and ".txt" would be lost.
    const std::string path = s.path("job.toml") + std::string(1, '\0') + ".txt";
    try {
        nandprog::loadJobFile(path);
        ADD_FAILURE() << "read";
    } catch (const nandprog::BadJobFile& e) {
        // The NUL is echoed as the four characters \x00, so the rest of the path after it still
        // shows in the message.
        EXPECT_NE(std::string(e.what()).find("job.toml\\x00.txt: cannot read job file: the path holds a NUL character"),
                  std::string::npos)
            << e.what();
    }
}

// A key so deep that the parser would run out of stack, within the job file's size.
TEST(BadArguments, AKeyFarTooDeepIsRefusedWithoutACrash) {
    Scratch s;
    s.write("image.bin", std::vector<uint8_t>(512, 0));
    std::string deep;
    // 400000 times "k." is 800000 bytes, which with kHead stays below the 1048576 a job file may
    // have. The depth check has to catch this file, as the size check lets it through.
    for (int i = 0; i < 400000; ++i) deep += "k.";
    toolstest::Run r = toolstest::nandprog({"run", s.write("job.toml", std::string(kHead) + deep + "k = 1\n")});
    EXPECT_EQ(r.status, nandprog::kBadInput);
    EXPECT_NE(r.err.find("job.toml:3: a key nested more than 9 deep"), std::string::npos) << r.err;
}

// A bad value is echoed at most a line long.
TEST(BadArguments, ALongBadValueIsEchoedCut) {
    Scratch s;
    s.write("image.bin", std::vector<uint8_t>(512, 0));
    const std::string value(300, 'x');
    toolstest::Run r = toolstest::nandprog(
        {"run", s.write("job.toml", std::string(kHead) + "[options]\n\"Verify Level\" = \"" + value + "\"\n")});
    EXPECT_EQ(r.status, nandprog::kBadInput);
    // 40 of the 300 characters are kept, followed by "...", all inside the quotes.
    EXPECT_NE(r.err.find("'" + std::string(40, 'x') + "...' is not a number"), std::string::npos) << r.err;
    // The value alone has 300 characters, so a message shorter than that cannot hold it whole. The
    // path of the job file counts toward this limit too.
    EXPECT_LT(r.err.size(), 300u);
}

TEST(BadArguments, ADumpPathThatIsAFileIsRefusedBeforeAnythingRuns) {
    Scratch s;
    s.write("image.bin", std::vector<uint8_t>(512, 0));
    // kHead alone is a complete, valid job, so the dump path is the one thing left to refuse.
    std::string job = s.write("job.toml", kHead);
    std::string file = s.write("taken", std::string("x"));
    toolstest::Run r = toolstest::nandprog({"run", job, "--dump", file});
    EXPECT_EQ(r.status, nandprog::kBadInput);
    EXPECT_NE(r.err.find("not a folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The file in the way must keep its single byte: it is neither emptied nor replaced.
    EXPECT_EQ(toolstest::readFile(file), (std::vector<uint8_t>{'x'}));
}

// The names are matched exactly, odd spellings included: "1th" and "forcely" are the accepted
// forms, and tidying them up would make job files that use them fail as unknown options.
TEST(OptionNames, TheAlgorithmsAndTheCommonSchemeOptionsAreKnownByTheirExactNames) {
    for (const char* n : {"Bad block handling type", "BB: max allowed", "BB: mark position", "BB: mark mask",
                          "Check BB Marker In DataFile", "Error bits allowed in one page", "Force OTP Blank Check",
                          "Fill00 to Initial BB", "Verify After Programming", "Verify Level", "Skip Free Pages",
                          "Skip Last Free Space", "bad block detection", "forcely close safety ID check",
                          "Hardware ECC", "Disable Hyper-Lift", "extra ID: check extra IDs", "extra ID: 1th ID value",
                          "extra ID: 10th ID value", "Spare area", "RBA area: Start block",
                          "RBA area: Number of blocks", "UBA area: Start block",
                          "Required good block area: Start block", "Required good block area: Number of blocks"})
        EXPECT_TRUE(sim::job::isKnownOption(n)) << n;
    // Near misses: a letter in the other case, a number just outside 1 to 10, a trailing space,
    // and no name at all.
    for (const char* n : {"bad block handling type", "Verify level", "extra ID: 11th ID value", "extra ID: 0th ID value",
                          "Verify Level ", ""})
        EXPECT_FALSE(sim::job::isKnownOption(n)) << n;
}

// Schemes add their names one by one; `nandprog options` lists each name once all the same.
TEST(OptionNames, AreListedEachOnce) {
    // insert() returns false in `second` for a name already in the set, so the check fails on the
    // second occurrence and prints that name.
    std::set<std::string> seen;
    for (const std::string& n : sim::job::knownOptionNames()) EXPECT_TRUE(seen.insert(n).second) << n;
}

}  // namespace
