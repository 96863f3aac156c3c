// Every scheme the module carries, in one whole job on the configured device: a scheme
// that fits programs, verifies and reads the image back on every socket; one that cannot
// fit refuses at its Initialize with 552.
#include <gtest/gtest.h>

#include "sim/job/Runner.h"
#include "include/ToolDoor.h"
#include "tools/nandprog/Nandprog.h"

namespace {

using sim::job::Op;

class EveryScheme : public ::testing::TestWithParam<tooldoor::SchemeEntry> {};

TEST_P(EveryScheme, RunsAWholeJobOrRefusesItsLayout) {
    const auto& scheme = GetParam();
    sim::job::Job j;
    j.image = nandprog::generatedImage(3);
    j.options["Bad block handling type"] = scheme.id;
    j.operations = {Op::Erase, Op::Program, Op::Verify, Op::Read};
    sim::job::Runner r(j);
    auto rep = r.run();
    EXPECT_EQ(rep.liveBuffersAfter, 0);
    EXPECT_TRUE(rep.destroyed);
    if (rep.error) {
        EXPECT_EQ(rep.error->step, "Initialize") << scheme.name;
        EXPECT_EQ(rep.error->code, 552u) << scheme.name << ": " << rep.error->message;
        return;
    }
    EXPECT_TRUE(rep.passed()) << scheme.name;
    EXPECT_TRUE(rep.readDone);
    EXPECT_TRUE(rep.readBack == j.image) << scheme.name;
}

std::string schemeTestName(const ::testing::TestParamInfo<tooldoor::SchemeEntry>& info) {
    return "id" + std::to_string(info.param.id);
}

INSTANTIATE_TEST_SUITE_P(Registered, EveryScheme, ::testing::ValuesIn(tooldoor::RegisteredSchemes()),
                         schemeTestName);

}  // namespace
