// The job runner: the host firmware's road of a job, whatever the operations answer.
#include <gtest/gtest.h>

#include "sim/job/OptionNames.h"
#include "sim/job/Runner.h"
#include "include/ToolDoor.h"

#include <sstream>
#include "tools/nandprog/Nandprog.h"

using sim::job::Op;

namespace {

std::vector<std::string> stepNames(const sim::job::JobReport& r) {
    std::vector<std::string> v;
    for (const auto& s : r.steps) v.push_back(s.step);
    return v;
}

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
    EXPECT_FALSE(r.error) << r.error->code << " " << r.error->message;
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
        EXPECT_EQ(step, "Program");
        seen.emplace_back(done, total);
    });
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 5}, {4, 5}, {5, 5}}));
}

TEST(Runner, EveryOptionTheModuleAsksForIsOneAJobFileMayGive) {
    sim::job::Runner runner(nandprog::demoJob());
    sim::job::JobReport r = runner.run();
    for (const auto& name : r.optionsAsked) EXPECT_TRUE(sim::job::isKnownOption(name)) << name;
}

TEST(Runner, ASocketLeftOutOfTheJobNeitherPassesNorFails) {
    sim::job::Job j = noneJob(1);
    j.activeSockets = 0x5;  // sockets 1 and 3
    sim::job::Runner runner(j);
    sim::job::JobReport r = runner.run();
    EXPECT_FALSE(r.sockets[1].active);
    EXPECT_FALSE(r.sockets[1].passed);
    EXPECT_FALSE(r.sockets[3].active);
    EXPECT_TRUE(r.sockets[0].active);
    EXPECT_TRUE(r.sockets[2].active);
}

TEST(Schemes, TheListShowsWhatTheRegistryHolds) {
    std::ostringstream out, err;
    const char* argv[] = {"nandprog", "schemes"};
    EXPECT_EQ(nandprog::nandprogMain(2, argv, out, err), nandprog::kPassed);
    auto schemes = tooldoor::RegisteredSchemes();
    EXPECT_NE(out.str().find(std::to_string(schemes.size()) + " schemes\n"), std::string::npos) << out.str();
    for (const auto& s : schemes) EXPECT_NE(out.str().find(s.name), std::string::npos) << s.name;
    if (!schemes.empty()) {
        EXPECT_NE(out.str().find("None"), std::string::npos);
        EXPECT_NE(out.str().find("Skip Bad Blocks"), std::string::npos);
    }
}

}  // namespace
