// What the host says back in a job: its answers to socket failures, stop requests, the job
// type, its program flags, its work space, the controller's revision and the devices'
// on-chip ECC; and how the host shows a blank-check failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ToolsSupport.h"
#include "sim/board/Board.h"
#include "sim/job/Runner.h"
#include "support/StandInScheme.h"
#include "tools/nandprog/Nandprog.h"

namespace {

using sim::job::Answer;
using sim::job::Fault;
using sim::job::Geometry;
using sim::job::Job;
using sim::job::JobReport;
using sim::job::Op;
using sim::job::Runner;

const Geometry kGeo = sim::job::moduleGeometry();

Job job(uint32_t blocks, uint32_t scheme = 0) {
    Job j;
    j.image = nandprog::generatedImage(blocks);
    j.options["Bad block handling type"] = scheme;
    j.windowBlocks = 2;
    return j;
}

Fault programFail(uint32_t block, uint32_t page) {
    Fault f;
    f.kind = Fault::Kind::ProgramFail;
    f.block = block;
    f.page = page;
    return f;
}

int resultOf(const JobReport& r, const std::string& step) {
    for (const auto& s : r.steps)
        if (s.step == step) return s.result;
    return -1;
}

// --- the answer to a failure report ---

struct AnswerCase {
    const char* name;
    Answer jobAll;                 // the job's answer for every step
    Answer jobProgram;             // the job's answer during Program
    Answer socket3, socket2;       // the sockets' own answers
    int programResult;             // what Program answers
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class FailAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Socket 3's program fails at block 1, page 5; the others hold what was programmed until
// the host's answer, and nothing after it when that answer ends the operation.
TEST_P(FailAnswer, EndsTheOperationOrGoesOnWithoutTheSocket) {
    const AnswerCase& c = GetParam();
    Job j = job(3);
    j.operations = {Op::Program, Op::Verify};
    j.onFail.all = c.jobAll;
    j.onFail.byStep["Program"] = c.jobProgram;
    j.sockets[2].onFail.all = c.socket3;
    j.sockets[1].onFail.all = c.socket2;
    j.sockets[2].faults = {programFail(1, 5)};
    Runner runner(j);
    const JobReport r = runner.run();
    EXPECT_EQ(resultOf(r, "Program"), c.programResult);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].sockets, (std::vector<unsigned>{3}));
    EXPECT_FALSE(r.sockets[2].passed);
    const bool ended = c.programResult != 0;
    EXPECT_EQ(resultOf(r, "Verify"), ended ? -1 : 0);
    for (unsigned k : {1u, 2u, 4u}) {
        EXPECT_EQ(r.sockets[k - 1].passed, !ended) << "socket " << k;
        const auto dump = toolstest::dumpOf(runner, k);
        EXPECT_TRUE(toolstest::blockOf(dump, 0, kGeo) == toolstest::blockOf(j.image, 0, kGeo)) << "socket " << k;
        // Block 1: the image up to the failing page (its status is read before the next
        // page), then erased when the operation ended there.
        std::vector<uint8_t> want = toolstest::blockOf(j.image, 1, kGeo);
        if (ended) std::fill(want.begin() + 6 * kGeo.pageBytes(), want.end(), 0xFF);
        EXPECT_TRUE(toolstest::blockOf(dump, 1, kGeo) == want) << "socket " << k;
        EXPECT_EQ(runner.dumpBlocks(k), ended ? 2u : 3u) << "socket " << k;
    }
}

const AnswerCase kAnswerCases[] = {
    {"ByDefaultTheHostGoesOn", Answer::Unset, Answer::Unset, Answer::Unset, Answer::Unset, 0},
    {"TheJobsEndForEveryStep", Answer::End, Answer::Unset, Answer::Unset, Answer::Unset, 6},
    {"TheJobsEndForProgram", Answer::Unset, Answer::End, Answer::Unset, Answer::Unset, 6},
    {"TheJobsStepAnswerOverItsGeneral", Answer::End, Answer::Continue, Answer::Unset, Answer::Unset, 0},
    {"TheFailedSocketsEnd", Answer::Unset, Answer::Unset, Answer::End, Answer::Unset, 6},
    {"TheFailedSocketsAnswerOverTheJobs", Answer::End, Answer::Unset, Answer::Continue, Answer::Unset, 0},
    {"AnotherSocketsEndDoesNotCount", Answer::Unset, Answer::Unset, Answer::Unset, Answer::End, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailAnswer, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& i) { return std::string(i.param.name); });

// The erase leaves socket 1 out of its bad block 5 for a moment; socket 2's erase of that
// block fails then. Socket 1 is still in the job: the host goes on with it.
TEST(FailAnswer, ASocketLeftOutForAMomentStillCountsAsLeft) {
    Job j = job(2, 1);
    j.operations = {Op::Erase, Op::Program, Op::Verify};
    j.activeSockets = 0x3;
    j.sockets[0].badBlocks = {5};
    Fault f;
    f.kind = Fault::Kind::EraseFail;
    f.block = 5;
    j.sockets[1].faults = {f};
    const JobReport r = Runner(j).run();
    EXPECT_EQ(resultOf(r, "Erase"), 0);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].sockets, (std::vector<unsigned>{2}));
    EXPECT_EQ(r.failures[0].addr, 5u << 12);
    EXPECT_TRUE(r.sockets[0].passed);
    EXPECT_FALSE(r.sockets[1].passed);
}

// --- stop requests ---

struct StopCase {
    const char* step;
    std::vector<Op> ops;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.step; }

class StopRequest : public ::testing::TestWithParam<StopCase> {};

// A stop request after the operation's first check ends it with 1; the devices hold what
// was there (an earlier job's contents, before an erase) and what was done until then.
TEST_P(StopRequest, EndsTheOperationWithOneAndLosesNothing) {
    const StopCase& c = GetParam();
    Job j = job(4);
    std::vector<uint8_t> earlier = j.image;
    for (std::size_t i = 0; i < earlier.size(); i += kGeo.pageBytes()) earlier[i] = 0x11;  // not the image
    j.operations = c.ops;
    j.stopAfterChecks = 1;
    j.stopStep = c.step;
    if (c.ops.front() == Op::Erase)
        for (auto& s : j.sockets) s.contents = earlier;
    Runner runner(j);
    const JobReport r = runner.run();
    EXPECT_EQ(resultOf(r, c.step), 1);
    EXPECT_EQ(r.steps.back().step, "PowerDown");
    EXPECT_FALSE(r.passed());
    EXPECT_TRUE(r.failures.empty());
    for (const auto& s : r.sockets) EXPECT_FALSE(s.passed);
    EXPECT_EQ(r.liveBuffersAfter, 0);
    const std::string step = c.step;
    for (unsigned k = 1; k <= 4; ++k) {
        const auto dump = toolstest::dumpOf(runner, k);
        if (step == "Erase") {
            // Block 0 erased before the stop; the later blocks hold what they held.
            EXPECT_TRUE(toolstest::blockOf(dump, 0, kGeo) == std::vector<uint8_t>(kGeo.blockBytes(), 0xFF));
            for (uint32_t b = 1; b < 4; ++b)
                EXPECT_TRUE(toolstest::blockOf(dump, b, kGeo) == toolstest::blockOf(earlier, b, kGeo)) << b;
        } else if (step == "Program") {
            // Block 0 programmed before the stop, nothing after.
            EXPECT_TRUE(toolstest::blockOf(dump, 0, kGeo) == toolstest::blockOf(j.image, 0, kGeo));
            EXPECT_EQ(runner.dumpBlocks(k), 1u);
        } else if (step == "Verify" || step == "Read") {
            EXPECT_TRUE(dump == j.image) << "socket " << k;
        } else {
            EXPECT_EQ(runner.dumpBlocks(k), 0u);
        }
    }
    if (step == "Read") {
        EXPECT_FALSE(r.readDone);
    }
}

INSTANTIATE_TEST_SUITE_P(EachOperation, StopRequest,
                         ::testing::Values(StopCase{"Erase", {Op::Erase}}, StopCase{"BlankCheck", {Op::BlankCheck}},
                                           StopCase{"Program", {Op::Program}},
                                           StopCase{"Verify", {Op::Program, Op::Verify}},
                                           StopCase{"Read", {Op::Program, Op::Read}}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.step); });

// A count over the job lands wherever the checks reach it; the report gives each step's.
TEST(StopRequest, CountedOverTheJobLandsInTheStepThatReachesIt) {
    Job j = job(3);
    j.operations = {Op::Program, Op::Verify};
    const JobReport whole = Runner(j).run();
    ASSERT_TRUE(whole.passed());
    ASSERT_EQ(whole.steps.size(), 5u);
    const uint32_t programChecks = whole.steps[2].checks;
    EXPECT_EQ(programChecks, 3u);  // one per block
    j.stopAfterChecks = programChecks + 1;
    const JobReport r = Runner(j).run();
    EXPECT_EQ(resultOf(r, "Program"), 0);
    EXPECT_EQ(resultOf(r, "Verify"), 1);
}

// --- the host's settings ---

TEST(HostSettings, TheJobTypeIsTheHosts) {
    Job j = job(1);
    j.operations = {Op::Program};
    j.options["Fill00 to Initial BB"] = 1;
    j.jobType = 2;
    const JobReport r = Runner(j).run();
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->message, "\"Fill00 to Initial BB\" can only be used in Program Job");
    j.jobType = 1;
    EXPECT_TRUE(Runner(j).run().passed());
}

TEST(HostSettings, ProgramAndSkipBlocksAreTheHostsProgramFlags) {
    struct Case {
        std::optional<std::vector<uint32_t>> program;
        std::vector<uint32_t> skip;
        std::vector<bool> programmed;  // blocks 0-3
    };
    const Case cases[] = {
        {std::nullopt, {1}, {true, false, true, true}},
        {std::vector<uint32_t>{0, 3}, {}, {true, false, false, true}},
        {std::vector<uint32_t>{0, 1, 2}, {2}, {true, true, false, false}},
    };
    for (const Case& c : cases) {
        Job j = job(4);
        j.operations = {Op::Program, Op::Verify};
        j.programBlocks = c.program;
        j.skipBlocks = c.skip;
        Runner runner(j);
        EXPECT_TRUE(runner.run().passed());
        const auto dump = toolstest::dumpOf(runner, 1);
        for (uint32_t b = 0; b < 4; ++b)
            EXPECT_EQ(toolstest::blockOf(dump, b, kGeo) == toolstest::blockOf(j.image, b, kGeo), c.programmed[b])
                << "block " << b;
    }
}

// The work space is one block of the job's device unless the job sets it.
TEST(HostSettings, TheWorkSpaceIsOneBlockUnlessGiven) {
    for (const char* device : {"", "test-8bit"})
        for (std::optional<uint32_t> given : {std::optional<uint32_t>{}, std::optional<uint32_t>{4096}}) {
            testsupport::StandIn::reset();
            Job j = job(1, testsupport::StandIn::kId);
            j.device = device;
            j.image = nandprog::generatedImage(1, tooldoor::GeometryOf(*sim::job::deviceOfJob(device)));
            j.operations = {Op::Program};
            j.workSpace = given;
            EXPECT_TRUE(Runner(j).run().passed());
            EXPECT_EQ(testsupport::StandIn::record().workSpaceBytes, given ? 4096 : 135168) << device;
        }
    testsupport::StandIn::reset();
}

TEST(HostSettings, TheControllersRevisionIsTheJobsWhenGiven) {
    Job j = job(1);
    j.fpga = sim::job::FpgaKind::SpeedUp;
    j.fpgaRevision = 7;
    j.operations = {Op::Program};
    const JobReport r = Runner(j).run();
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(), "FPGA version (0xF110; revision 7)\n"), r.eventLog.end());
}

// The devices of a job with on-chip ECC take the set-features sequence; others ignore it.
TEST(HostSettings, DevicesWithOnChipEccTakeItWhereTheSchemeAsks) {
    for (bool ecc : {false, true}) {
        testsupport::StandIn::reset();
        testsupport::StandIn::knobs().onChipEccBlocks = {1};
        Job j = job(2, testsupport::StandIn::kId);
        j.operations = {Op::Program};
        j.onChipEcc = ecc;
        sim::Board* board = nullptr;
        Runner runner(j, std::make_unique<toolstest::KeepsTheBoard>(&board));
        EXPECT_TRUE(runner.run().passed());
        ASSERT_NE(board, nullptr);
        for (int d = 0; d < 4; ++d) {
            EXPECT_FALSE(board->nand(d).programmedWithEcc(0, 3));
            EXPECT_EQ(board->nand(d).programmedWithEcc(1, 3), ecc) << "DUT " << d;
        }
    }
    testsupport::StandIn::reset();
}

// A blank-check report's address is the page plus the column; the host shows both, as the
// device holds them, through the scheme's placement: under "Skip Bad Blocks" logical block 1
// of socket 2 lies in block 2.
TEST(BlankCheckReport, ShowsTheBlockPageAndColumnAsTheDeviceHoldsThem) {
    Job j = job(3, 1);
    j.operations = {Op::BlankCheck};
    j.sockets[1].badBlocks = {1};
    std::vector<uint8_t> contents(3 * kGeo.blockBytes(), 0xFF);
    const std::size_t at = 2 * kGeo.blockBytes() + 3 * kGeo.pageBytes() + 2 * 7;  // block 2, page 3, word 7
    contents[at] = 0x12;
    j.sockets[1].contents = contents;
    const JobReport r = Runner(j).run();
    EXPECT_EQ(resultOf(r, "BlankCheck"), 0);
    ASSERT_EQ(r.failures.size(), 1u);
    const auto& f = r.failures[0];
    EXPECT_EQ(f.op, 1u);
    EXPECT_EQ(f.sockets, (std::vector<unsigned>{2}));
    EXPECT_EQ(f.dutMask, 0x4);
    EXPECT_EQ(f.addr, (1u << 12 | 3) + 7);
    EXPECT_EQ(f.expected, 0xFFFFu);
    ASSERT_TRUE(f.page && f.column);
    EXPECT_EQ(*f.page, 3u);
    EXPECT_EQ(*f.column, 7u);
}

}  // namespace
