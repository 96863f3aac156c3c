// The job runner: the host firmware's road of a job, whatever the operations answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "ToolsSupport.h"
#include "include/ToolDoor.h"
#include "sim/job/OptionNames.h"
#include "sim/job/Runner.h"
#include "support/StandInScheme.h"
#include "tools/nandprog/Nandprog.h"

using sim::job::Op;

namespace {

// Flattening the steps to their names lets a test compare the whole road in one expectation, so a
// missing, extra or reordered step fails it.
std::vector<std::string> stepNames(const sim::job::JobReport& r) {
    std::vector<std::string> v;
    for (const auto& s : r.steps) v.push_back(s.step);
    return v;
}

// Base job that the tests below copy and adjust. Its window of 2 blocks makes a 3-block image take
// two windows, 2 blocks and then 1, so the short last window is exercised too. Tests that need
// another scheme overwrite the "Bad block handling type" entry.
sim::job::Job noneJob(uint32_t blocks) {
    sim::job::Job j;
    j.image = nandprog::generatedImage(blocks);
    j.options["Bad block handling type"] = 0;
    j.operations = {Op::Erase, Op::BlankCheck, Op::Program, Op::Verify, Op::Read};
    j.windowBlocks = 2;
    return j;
}

TEST(Runner, RunsTheHostsRoadOfAJobAndGivesEverythingBack) {
    sim::job::Runner runner(noneJob(3));
    sim::job::JobReport r = runner.run();
    ASSERT_TRUE(r.handshake);
    // The streamed text is evaluated only when the expectation fails, which is when r.error holds
    // a value, so the dereference is valid there.
    EXPECT_FALSE(r.error) << r.error->code << " " << r.error->message;
    // Five operations were asked for; the runner puts Initialize and PowerUp before them and
    // PowerDown after them, so eight steps are reported.
    EXPECT_EQ(stepNames(r), (std::vector<std::string>{"Initialize", "PowerUp", "Erase", "BlankCheck", "Program",
                                                      "Verify", "Read", "PowerDown"}));
    EXPECT_TRUE(r.destroyed);
    EXPECT_EQ(r.liveBuffersAfter, 0);
    EXPECT_TRUE(r.readDone);
    EXPECT_EQ(r.readBack.size(), runner.job().image.size());
    EXPECT_NE(r.debugOutput.find("LmAlgInit():  Sent ptr to VxAlgorithm."), std::string::npos);
}

TEST(Runner, ReportsProgressWindowByWindow) {
    sim::job::Job j = noneJob(5);
    j.operations = {Op::Program};
    sim::job::Runner runner(j);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    runner.run([&](const std::string& step, uint32_t done, uint32_t total) {
        // Initialize, PowerUp and PowerDown run as well, but they must not call the progress
        // function.
        EXPECT_EQ(step, "Program");
        seen.emplace_back(done, total);
    });
    // The done count is cumulative and stops at the image's end: 5 blocks in windows of 2 give 2,
    // 4 and then 5, not 6.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 5}, {4, 5}, {5, 5}}));
}

TEST(Runner, EveryOptionTheModuleAsksForIsOneAJobFileMayGive) {
    sim::job::Runner runner(nandprog::demoJob());
    sim::job::JobReport r = runner.run();
    // optionsAsked holds what was asked for during this run, so the check reaches as far as the
    // demo job's settings lead the module.
    for (const auto& name : r.optionsAsked) EXPECT_TRUE(sim::job::isKnownOption(name)) << name;
}

TEST(Runner, ASocketLeftOutOfTheJobNeitherPassesNorFails) {
    sim::job::Job j = noneJob(1);
    j.activeSockets = 0x5;  // sockets 1 and 3
    sim::job::Runner runner(j);
    sim::job::JobReport r = runner.run();
    // Entries are indexed by socket number less one, so mask 0x5 (bits 0 and 2) makes entries 0
    // and 2 active. For an inactive socket passed is false too, so active has to be looked at
    // before passed is taken for a failure.
    EXPECT_FALSE(r.sockets[1].active);
    EXPECT_FALSE(r.sockets[1].passed);
    EXPECT_FALSE(r.sockets[3].active);
    EXPECT_TRUE(r.sockets[0].active);
    EXPECT_TRUE(r.sockets[2].active);
}

TEST(Options, TheListShowsEveryNameAJobFileMayGive) {
    std::ostringstream out, err;
    const char* argv[] = {"nandprog", "options"};
    EXPECT_EQ(nandprog::nandprogMain(2, argv, out, err), nandprog::kPassed);
    // The expected text is built in the order knownOptionNames() gives and compared whole, so the
    // order, the line ends and the closing count are fixed as well as the names.
    std::string want;
    for (const auto& n : sim::job::knownOptionNames()) want += n + "\n";
    want += std::to_string(sim::job::knownOptionNames().size()) + " option names\n";
    EXPECT_EQ(out.str(), want);
    EXPECT_NE(out.str().find("Bad block handling type\n"), std::string::npos);
}

TEST(Schemes, TheListShowsWhatTheRegistryHolds) {
    std::ostringstream out, err;
    const char* argv[] = {"nandprog", "schemes"};
    EXPECT_EQ(nandprog::nandprogMain(2, argv, out, err), nandprog::kPassed);
    auto schemes = tooldoor::RegisteredSchemes();
    EXPECT_NE(out.str().find(std::to_string(schemes.size()) + " schemes\n"), std::string::npos) << out.str();
    for (const auto& s : schemes) EXPECT_NE(out.str().find(s.name), std::string::npos) << s.name;
    // The registry may be empty here: the listing must then still give its count, "0 schemes", but
    // no scheme name can be expected.
    if (!schemes.empty()) {
        EXPECT_NE(out.str().find("None"), std::string::npos);
        EXPECT_NE(out.str().find("Skip Bad Blocks"), std::string::npos);
    }
}

}  // namespace

// --- the read socket, the verdicts, the image and the windows ---

namespace devices {

using sim::job::Geometry;
using sim::job::Job;
using sim::job::JobReport;
using sim::job::Runner;

const Geometry kGeo = sim::job::moduleGeometry();

// Device contents of `blocks` blocks: a pattern that names the socket it was made for.
std::vector<uint8_t> contentsFor(unsigned socket, uint32_t blocks) {
    std::vector<uint8_t> c = nandprog::generatedImage(blocks);
    // The first byte of each page is replaced, for instance by 0xA3 for socket 3. The rest is the
    // same for all sockets, so this byte alone tells two sockets' contents apart.
    for (std::size_t i = 0; i < c.size(); i += kGeo.pageBytes()) c[i] = static_cast<uint8_t>(0xA0 + socket);
    return c;
}

// A case with served 0 must name a readSocket, because the expected host failure text is built
// from that number.
struct ReadCase {
    const char* name;
    uint8_t active;           // sockets taking part
    unsigned readSocket;      // the job's; 0: the host chooses
    unsigned failing;         // a socket whose program fails at the first page; 0: none
    unsigned served;          // the socket Read is served from; 0: Read is not called
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadSocket : public ::testing::TestWithParam<ReadCase> {};

// Each socket holds its own contents, so the read-back shows where it came from.
TEST_P(ReadSocket, IsTheJobsOrTheFirstLiveActiveOneAndNeverAFailedOne) {
    const ReadCase& c = GetParam();
    Job j = noneJob(2);
    j.activeSockets = c.active;
    j.readSocket = c.readSocket;
    j.operations = {Op::Program, Op::Read};
    for (unsigned k = 1; k <= 4; ++k) j.sockets[k - 1].contents = contentsFor(k, 2);
    // The image keeps its length, since that length decides how many blocks Read brings back; 0xFF
    // bytes leave the bits of the contents as they are.
    j.image.assign(j.image.size(), 0xFF);  // programs nothing over the contents
    if (c.failing) {
        sim::job::Fault f;
        f.kind = sim::job::Fault::Kind::ProgramFail;
        j.sockets[c.failing - 1].faults.push_back(f);
    }
    j.skipBlocks = {1};
    Runner runner(j);
    const JobReport r = runner.run();
    EXPECT_EQ(r.readSocket, c.served);
    // With a served socket there is no host failure even if another socket failed its program.
    // Without one, Read is missing from the steps while PowerDown still comes, and the job as a
    // whole does not pass.
    if (c.served) {
        EXPECT_TRUE(r.readDone);
        EXPECT_TRUE(r.readBack == contentsFor(c.served, 2)) << "read from socket " << c.served;
        EXPECT_TRUE(r.hostFailures.empty());
    } else {
        EXPECT_FALSE(r.readDone);
        EXPECT_EQ(stepNames(r), (std::vector<std::string>{"Initialize", "PowerUp", "Program", "PowerDown"}));
        ASSERT_EQ(r.hostFailures.size(), 1u);
        EXPECT_EQ(r.hostFailures[0].text, "socket " + std::to_string(c.readSocket) + " has failed: nothing read");
        EXPECT_FALSE(r.passed());
    }
    EXPECT_EQ(r.liveBuffersAfter, 0);
}

// With mask 0x6 the first active socket is 2. The last two cases share the failing socket 1: when
// the host chooses, it moves on to socket 2, but a socket named by the job is not replaced by
// another.
const ReadCase kReadCases[] = {
    {"ThreeSocketsTheJobNamesSocket3", 0x7, 3, 0, 3},
    {"ThreeSocketsTheFirstLiveIsSocket1", 0x7, 0, 0, 1},
    {"SocketsTwoAndThree", 0x6, 0, 0, 2},
    {"TheFirstFailedTheNextIsRead", 0xF, 0, 1, 2},
    {"TheJobsSocketFailedNothingIsRead", 0xF, 1, 1, 0},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReadSocket, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// Read's data given to a sink window by window, as it comes: the image's length in all (the
// last block's tail left out), each read starting over, none of it kept in the report.
TEST(Runner, ASinkTakesTheReadBackAsItComesAndTheReportKeepsNone) {
    struct Pieces final : sim::job::ReadBackSink {
        void restart() override {
            // The data is dropped at each restart but sizes is kept, so after two reads data holds
            // one image while sizes shows the pieces of both.
            ++restarts;
            data.clear();
        }
        void take(const uint8_t* d, std::size_t n) override {
            data.insert(data.end(), d, d + n);
            sizes.push_back(n);
        }
        int restarts = 0;
        std::vector<uint8_t> data;
        std::vector<std::size_t> sizes;
    } sink;
    Job j = noneJob(3);
    j.image.resize(j.image.size() - 100);  // the last block's tail reads erased
    j.operations = {Op::Program, Op::Read, Op::Read};
    // The empty first argument stands for no progress function; the sink is borrowed by pointer
    // and has to outlive the run.
    const JobReport r = Runner(j).run({}, &sink);
    ASSERT_TRUE(r.passed());
    EXPECT_TRUE(r.readDone);
    EXPECT_EQ(sink.restarts, 2);
    EXPECT_TRUE(sink.data == j.image);
    const std::size_t block = static_cast<std::size_t>(kGeo.blockBytes());
    // Two-block windows over 3 blocks less 100 bytes give a piece of 2 blocks and one of a block
    // less 100, and the second read gives the same pair again.
    EXPECT_EQ(sink.sizes, (std::vector<std::size_t>{2 * block, block - 100, 2 * block, block - 100}));
    EXPECT_TRUE(r.readBack.empty());
    // The count is that of one read, not the sum of both, and it is set even though readBack stays
    // empty.
    EXPECT_EQ(r.readBackBytes, j.image.size());
    // Without a sink the report holds the same bytes.
    const JobReport whole = Runner(j).run();
    EXPECT_TRUE(whole.readBack == j.image);
    EXPECT_EQ(whole.readBackBytes, j.image.size());
}

TEST(Runner, ASocketPassesOnlyWhenEveryOperationOfTheJobCompleted) {
    Job j = noneJob(3);
    j.operations = {Op::Erase, Op::Program, Op::Verify};
    j.stopAfterChecks = 1;
    j.stopStep = "Program";
    const JobReport r = Runner(j).run();
    // Initialize, PowerUp and Erase take indices 0 to 2, so Program is at index 3; the size is
    // asserted first because indexing past the end would be undefined.
    ASSERT_GE(r.steps.size(), 4u);
    EXPECT_EQ(r.steps[3].step, "Program");
    EXPECT_EQ(r.steps[3].result, 1);
    // No failure is recorded for the stopped step, so a verdict drawn from the failure list alone
    // would show these sockets as passed.
    EXPECT_TRUE(r.failures.empty());
    for (const auto& s : r.sockets) {
        EXPECT_TRUE(s.active);
        EXPECT_FALSE(s.passed) << "socket " << s.socket << " shown passed, never programmed whole";
    }
}

// Skip with "BB: max allowed" 2046 programs 2 blocks: image data in blocks 2 and 3 would be
// cut without a word.
TEST(Runner, ImageDataPastTheSchemesProgramCountIsTheHostsFailureAndNothingIsProgrammed) {
    Job j = noneJob(4);
    j.options["Bad block handling type"] = 1;
    // The device has 2048 blocks, and 2048 - 2046 leaves 2 to program. The 4-block image therefore
    // has blocks 2 and 3 left over, which gives firstBlock 2 and a count of 2.
    j.options["BB: max allowed"] = 2046;
    j.operations = {Op::Erase, Op::Program, Op::Verify};
    {
    // The inner scope ends this runner before the next one is made below.
    Runner runner(j);
    const JobReport r = runner.run();
    ASSERT_TRUE(r.imagePastProgram);
    EXPECT_EQ(r.imagePastProgram->firstBlock, 2u);
    EXPECT_EQ(r.imagePastProgram->blocks, 2u);
    EXPECT_EQ(r.imagePastProgram->programBlocks, 2u);
    ASSERT_EQ(r.hostFailures.size(), 1u);
    EXPECT_EQ(r.hostFailures[0].step, "Program");
    EXPECT_EQ(r.hostFailures[0].text,
              "the image holds data in 2 blocks past the 2 the scheme programs, the first at block 2: nothing "
              "programmed or verified");
    // Erase comes before the refusal and has run; Program and Verify are both left out, and the
    // sockets are still powered down.
    EXPECT_EQ(stepNames(r), (std::vector<std::string>{"Initialize", "PowerUp", "Erase", "PowerDown"}));
    EXPECT_FALSE(r.passed());
    for (unsigned k = 1; k <= 4; ++k) EXPECT_EQ(runner.dumpBlocks(k), 0u) << "socket " << k;
    }
    // Erased blocks past the count are no data: the job runs whole.
    std::fill(j.image.begin() + static_cast<std::ptrdiff_t>(2 * kGeo.blockBytes()), j.image.end(), 0xFF);
    const JobReport fits = Runner(j).run();
    EXPECT_FALSE(fits.imagePastProgram);
    EXPECT_TRUE(fits.passed());
}

// A scheme that flags a block past the image for programming (a table block) gets windows
// reaching it, erased bytes there; read still covers the image alone.
TEST(Runner, ProgramAndVerifyWindowsReachTheHighestBlockFlaggedPastTheImage) {
    testsupport::StandIn::reset();
    auto& k = testsupport::StandIn::knobs();
    k.flagForProgram = {6};
    // The key is block 6, page 0. The edit changes two bytes of the page and leaves the others
    // erased, which is what the comparison with the dumps expects.
    k.perSocket[{6, 0}].edit = [](int, uint8_t* page, uint32_t) { page[0] = 0x7A; page[1] = 0x0B; };
    Job j = noneJob(3);
    j.options["Bad block handling type"] = testsupport::StandIn::kId;
    j.operations = {Op::Erase, Op::Program, Op::Verify, Op::Read};
    j.windowBlocks = 64;
    Runner runner(j);
    const JobReport r = runner.run();
    EXPECT_TRUE(r.passed()) << (r.error ? r.error->message : "");
    const auto& windows = testsupport::StandIn::record().windowBytes;
    ASSERT_FALSE(windows.empty());
    // The 3-block image alone would give a window of 3 blocks; flagged block 6 stretches it to 7,
    // which still fits in the 64 allowed.
    EXPECT_EQ(windows.front(), 7 * kGeo.blockBytes());  // blocks 0-6 in one window
    for (unsigned s = 1; s <= 4; ++s) {
        const auto dump = toolstest::dumpOf(runner, s);
        ASSERT_EQ(runner.dumpBlocks(s), 7u);
        std::vector<uint8_t> want(kGeo.blockBytes(), 0xFF);
        want[0] = 0x7A;
        want[1] = 0x0B;
        EXPECT_TRUE(toolstest::blockOf(dump, 6, kGeo) == want) << "socket " << s;
        // Block 4 lies between the image's end and the flagged block: it is inside the window but
        // must stay erased.
        EXPECT_TRUE(toolstest::blockOf(dump, 4, kGeo) == std::vector<uint8_t>(kGeo.blockBytes(), 0xFF));
    }
    EXPECT_EQ(r.readBack, j.image);
    testsupport::StandIn::reset();
}

TEST(Runner, DumpsReachTheLastBlockHoldingAnythingMarksIncluded) {
    Job j = noneJob(2);
    j.operations = {Op::Program};
    j.activeSockets = 0x3;  // sockets 1 and 2
    // A mark is given as block, page, 16-bit word and value. Words count from the start of the
    // page, so dataBytes / 2 is the first spare word.
    j.sockets[1].marks = {{9, 0, kGeo.dataBytes / 2, 0x0000}};
    j.sockets[2].marks = {{4, 1, kGeo.dataBytes / 2 + 3, 0x00F0}};  // socket 3 takes no part
    Runner runner(j);
    const JobReport r = runner.run();
    EXPECT_TRUE(r.passed());
    // The count is the highest block holding anything, plus one: image blocks 0-1 give 2, the mark
    // in block 9 gives 10, the mark in block 4 gives 5 on a socket that was never programmed, and
    // an untouched socket gives 0.
    EXPECT_EQ(runner.dumpBlocks(1), 2u);
    EXPECT_EQ(runner.dumpBlocks(2), 10u);
    EXPECT_EQ(runner.dumpBlocks(3), 5u);
    EXPECT_EQ(runner.dumpBlocks(4), 0u);
    const auto three = toolstest::dumpOf(runner, 3);
    // Block 4, page 1, spare word 3, which is 6 bytes into the spare area. The value 0x00F0 lies
    // there high byte first, 0x00 and then 0xF0.
    const std::size_t at = 4 * kGeo.blockBytes() + kGeo.pageBytes() + kGeo.dataBytes + 6;
    ASSERT_EQ(three.size(), 5 * kGeo.blockBytes());
    EXPECT_EQ(three[at], 0x00);
    EXPECT_EQ(three[at + 1], 0xF0);
}

// An earlier job's dump as the device of the next one: the next power-up reads what it holds.
TEST(Runner, AnEarlierDumpIsTheDeviceOfTheNextJob) {
    Job first = noneJob(6);
    first.operations = {Op::Program};
    first.sockets[3].marks = {{5, 0, kGeo.dataBytes / 2, 0x0000}};
    // Declared outside the scope below so that the bytes outlive the first runner, which is gone
    // before the second job starts.
    std::vector<uint8_t> dump;
    {
        Runner one(first);
        ASSERT_TRUE(one.run().passed());
        dump = toolstest::dumpOf(one, 4);
    }
    Job next = noneJob(6);
    next.options["Bad block handling type"] = 1;
    next.operations = {Op::Read};
    // The dump of socket 4 goes into socket 2, so a bad block listed there can only have come from
    // the contents, not from the socket's number.
    next.sockets[1].contents = dump;
    next.readSocket = 2;
    const JobReport r = Runner(next).run();
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(r.sockets[1].badBlocks, (std::vector<uint32_t>{5}));  // the mark came along
    EXPECT_TRUE(r.sockets[3].badBlocks.empty());
    // Block 5 is skipped: logical block 5 reads from block 6, erased.
    std::vector<uint8_t> want = next.image;
    std::fill(want.begin() + static_cast<std::ptrdiff_t>(5 * kGeo.blockBytes()), want.end(), 0xFF);
    EXPECT_TRUE(r.readBack == want);
}

struct MarkAtCase {
    const char* name;
    std::map<std::string, uint32_t> options;
    bool seen;
};

void PrintTo(const MarkAtCase& c, std::ostream* os) { *os << c.name; }

class MarkAtSpareWord5 : public ::testing::TestWithParam<MarkAtCase> {};

// A mark at spare word 5 of page 1 is a bad-block mark where the mark position says so.
TEST_P(MarkAtSpareWord5, IsSeenByTheScanWhereTheMarkPositionSaysSo) {
    Job j = noneJob(2);
    // The assignment replaces the whole map, so the scheme has to be added after it. Block 7 lies
    // past the 2-block image, so the job passes whether the mark is seen or not.
    j.options = GetParam().options;
    j.options["Bad block handling type"] = 1;
    j.operations = {Op::Program};
    j.sockets[0].marks = {{7, 1, kGeo.dataBytes / 2 + 5, 0x0000}};
    const JobReport r = Runner(j).run();
    EXPECT_TRUE(r.passed());
    EXPECT_EQ(r.sockets[0].badBlocks, GetParam().seen ? std::vector<uint32_t>{7} : std::vector<uint32_t>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkAtSpareWord5,
                         ::testing::Values(MarkAtCase{"AtPosition5", {{"BB: mark position", 5}}, true},
                                           MarkAtCase{"AtTheDefinitionsPosition0", {}, false}),
                         [](const ::testing::TestParamInfo<MarkAtCase>& i) { return std::string(i.param.name); });

// A mark that comes during the job is what the power-down's comparison is for.
TEST(Runner, AMarkThatComesAfterPowerUpFailsItsSocketAtPowerDown) {
    Job j = noneJob(2);
    j.options["Bad block handling type"] = 1;
    j.operations = {Op::Program, Op::Verify};
    sim::job::Fault f;
    f.kind = sim::job::Fault::Kind::NewMark;
    // Block 10 is past the 2-block image, so neither Program nor Verify touches it, and the new
    // mark shows up when the power-down compares the blocks with what power-up found.
    f.block = 10;
    f.word = kGeo.dataBytes / 2;
    j.sockets[0].faults = {f};
    const JobReport r = Runner(j).run();
    EXPECT_NE(std::find_if(r.eventLog.begin(), r.eventLog.end(),
                           [](const std::string& l) {
                               // rfind with position 0 tests whether the line starts with this
                               // text; whatever follows it in the line is left open.
                               return l.rfind("Inconsistent Bad Block Info: Block 10 was 0x0, now it's 0x8", 0) == 0;
                           }),
              r.eventLog.end());
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].step, "PowerDown");
    EXPECT_EQ(r.failures[0].sockets, (std::vector<unsigned>{1}));
    EXPECT_FALSE(r.sockets[0].passed);
    EXPECT_TRUE(r.sockets[1].passed && r.sockets[2].passed && r.sockets[3].passed);
}

}  // namespace devices
