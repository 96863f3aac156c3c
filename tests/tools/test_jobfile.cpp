// Job files: what a good one gives the runner, and every kind of bad one refused with
// exit 2, a message naming the file, line and key, nothing run and nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolsSupport.h"
#include "sim/job/OptionNames.h"
#include "tools/nandprog/JobFile.h"
#include "tools/nandprog/Nandprog.h"

using sim::job::Fault;
using sim::job::FpgaKind;
using sim::job::Op;
using toolstest::Scratch;

namespace {

class JobFileTest : public ::testing::Test {
protected:
    void SetUp() override { scratch.write("image.bin", std::vector<uint8_t>(4096, 0x5A)); }
    Scratch scratch;
};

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
    sim::job::Job j = nandprog::loadJobFile(path);
    EXPECT_EQ(j.image, std::vector<uint8_t>(4096, 0x5A));
    EXPECT_EQ(j.operations, (std::vector<Op>{Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read}));
    EXPECT_EQ(j.activeSockets, 0x0D);
    EXPECT_TRUE(j.socketActive(1) && !j.socketActive(2) && j.socketActive(3) && j.socketActive(4));
    EXPECT_EQ(j.fpga, FpgaKind::HyperLift);
    EXPECT_EQ(j.windowBlocks, 16u);
    EXPECT_EQ(j.options, (std::map<std::string, uint32_t>{{"Bad block handling type", 1},
                                                          {"Verify Level", 50},
                                                          {"Error bits allowed in one page", 4},
                                                          {"extra ID: 10th ID value", 1234}}));
    EXPECT_FALSE(j.sockets[1].present);
    EXPECT_TRUE(j.sockets[0].present && j.sockets[2].present && j.sockets[3].present);
    const auto& s3 = j.sockets[2];
    EXPECT_EQ(s3.badBlocks, (std::vector<uint32_t>{7, 32}));
    ASSERT_EQ(s3.faults.size(), 4u);
    EXPECT_EQ(s3.faults[0].kind, Fault::Kind::ProgramFail);
    EXPECT_EQ(s3.faults[0].block, 9u);
    EXPECT_EQ(s3.faults[0].page, 3u);
    EXPECT_EQ(s3.faults[1].kind, Fault::Kind::EraseFail);
    EXPECT_EQ(s3.faults[1].block, 11u);
    EXPECT_EQ(s3.faults[2].kind, Fault::Kind::BitFlip);
    EXPECT_EQ(s3.faults[2].word, 1055u);
    EXPECT_EQ(s3.faults[2].bits, 0x0101);
    EXPECT_EQ(s3.faults[3].kind, Fault::Kind::WrongId);
    EXPECT_EQ(s3.faults[3].id, (std::vector<uint16_t>{0xAD, 0xBB}));
}

TEST_F(JobFileTest, DefaultsAreAllSocketsTheStandardControllerAndSixtyFourBlockWindows) {
    sim::job::Job j = nandprog::loadJobFile(scratch.write("job.toml", "image = \"image.bin\"\noperations = [\"program\"]\n"));
    EXPECT_EQ(j.activeSockets, 0x0F);
    EXPECT_EQ(j.fpga, FpgaKind::Standard);
    EXPECT_EQ(j.windowBlocks, 64u);
    EXPECT_TRUE(j.options.empty());
}

TEST_F(JobFileTest, AnImagePathIsTakenFromTheJobFilesFolder) {
    std::filesystem::create_directories(scratch.path("jobs"));
    scratch.write("jobs/img.bin", std::vector<uint8_t>{1, 2, 3});
    sim::job::Job j = nandprog::loadJobFile(
        scratch.write("jobs/job.toml", "image = \"img.bin\"\noperations = [\"read\"]\n"));
    EXPECT_EQ(j.image, (std::vector<uint8_t>{1, 2, 3}));
}

struct BadCase {
    const char* name;
    const char* body;      // after the image and operations lines unless `whole`
    unsigned line;         // expected line in the message
    const char* key;       // expected key in the message ("" for none)
    const char* why;       // expected part of the message
    bool whole = false;    // the body is the whole file
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

const char* const kHead = "image = \"image.bin\"\noperations = [\"erase\", \"program\"]\n";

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
    {"TomlSyntax", "sockets = [1, 2\n", 3, "", ""},
    {"DuplicateKey", "fpga = \"standard\"\nfpga = \"standard\"\n", 4, "", ""},
};

class BadJobFileTest : public ::testing::TestWithParam<BadCase> {
protected:
    void SetUp() override {
        scratch.write("image.bin", std::vector<uint8_t>(512, 0));
        scratch.write("empty.bin", std::string());
    }
    Scratch scratch;
};

TEST_P(BadJobFileTest, IsRefusedWithFileLineAndKeyAndNothingRunOrWritten) {
    const BadCase& c = GetParam();
    std::string text = c.whole ? c.body : std::string(kHead) + c.body;
    std::string job = scratch.write("job.toml", text);
    std::string dumps = scratch.path("dumps");
    toolstest::Run r = toolstest::nandprog({"run", job, "--dump", dumps});
    EXPECT_EQ(r.status, nandprog::kBadInput) << r.err;
    std::string where = job + (c.line ? ":" + std::to_string(c.line) : std::string()) + ": ";
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    if (*c.key) {
        EXPECT_NE(r.err.find(std::string("'") + c.key + "'"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    // Nothing ran: no report; nothing written: the dump folder was not even made.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dumps));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadJobFileTest, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(BadArguments, GiveExitTwo) {
    Scratch s;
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
        EXPECT_EQ(r.status, nandprog::kBadInput) << ::testing::PrintToString(args) << r.err;
        EXPECT_FALSE(r.err.empty()) << ::testing::PrintToString(args);
    }
}

TEST(BadArguments, AnUnreadableJobFileIsNamed) {
    Scratch s;
    toolstest::Run r = toolstest::nandprog({"run", s.path("no-such-job.toml")});
    EXPECT_NE(r.err.find(s.path("no-such-job.toml") + ": cannot read job file"), std::string::npos) << r.err;
}

TEST(BadArguments, ADumpPathThatIsAFileIsRefusedBeforeAnythingRuns) {
    Scratch s;
    s.write("image.bin", std::vector<uint8_t>(512, 0));
    std::string job = s.write("job.toml", kHead);
    std::string file = s.write("taken", std::string("x"));
    toolstest::Run r = toolstest::nandprog({"run", job, "--dump", file});
    EXPECT_EQ(r.status, nandprog::kBadInput);
    EXPECT_NE(r.err.find("not a folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(toolstest::readFile(file), (std::vector<uint8_t>{'x'}));
}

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
    for (const char* n : {"bad block handling type", "Verify level", "extra ID: 11th ID value", "extra ID: 0th ID value",
                          "Verify Level ", ""})
        EXPECT_FALSE(sim::job::isKnownOption(n)) << n;
}

}  // namespace
