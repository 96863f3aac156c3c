// Whole jobs of the 1000-block zone schemes on the simulated programmer: a socket whose
// zone holds more bad blocks than it can absorb is failed at power-up, the others are
// programmed, verified and read back.
#include <gtest/gtest.h>

#include <string>

#include "JobFileRun.h"
#include "tools/nandprog/Nandprog.h"

using toolstest::blockRange;
using toolstest::JobFileRun;
using toolstest::tomlList;

namespace {

struct ZoneJob {
    const char* what;
    uint32_t id;
    std::vector<uint32_t> badOnSocket4;  // DUT 0
    const char* failLine;                // null: every socket passes
};

class ZoneSkipJob : public ::testing::TestWithParam<ZoneJob> {};

TEST_P(ZoneSkipJob, FailsOnlyTheSocketWhoseZoneIsTooFull) {
    const ZoneJob& c = GetParam();
    const std::vector<uint8_t> image = nandprog::generatedImage(3);
    JobFileRun run(image, "operations = [\"erase\", \"program\", \"verify\", \"read\"]\n"
                          "[options]\n\"Bad block handling type\" = " + std::to_string(c.id) +
                          "\n[socket.4]\nbad_blocks = " + tomlList(c.badOnSocket4) + "\n");
    const auto& r = run.report();
    ASSERT_FALSE(r.error) << r.error->code << ": " << r.error->message;
    EXPECT_EQ(r.liveBuffersAfter, 0);
    for (unsigned k = 1; k <= 3; ++k) {
        EXPECT_TRUE(r.sockets[k - 1].passed) << "socket " << k;
        for (uint32_t b = 0; b < 3; ++b) EXPECT_TRUE(run.block(k, b) == run.imageBlock(b)) << k << " block " << b;
    }
    if (!c.failLine) {
        EXPECT_TRUE(r.passed());
        EXPECT_TRUE(r.readBack == image);
        return;
    }
    EXPECT_TRUE(run.logged(c.failLine)) << c.failLine;
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].step, "PowerUp");
    EXPECT_EQ(run.failedSockets(), (std::vector<unsigned>{4}));
    EXPECT_EQ(r.failures[0].op, 6u);
    EXPECT_FALSE(r.sockets[3].passed);
    EXPECT_FALSE(run.blockWritten(4, 0));
}

const ZoneJob kJobs[] = {
    {"FirstSchemeFails23InZone1", 0x15, blockRange(1024, 23), "Too many bad blocks in DUT1 (Zone 1: 23 blks)"},
    {"SecondSchemePasses23InZone1", 0x36, blockRange(1024, 23), nullptr},
    {"SecondSchemeFails25InZone0", 0x36, blockRange(10, 25), "Too many bad blocks in DUT1 (Zone 0: 25 blks)"},
};

INSTANTIATE_TEST_SUITE_P(Jobs, ZoneSkipJob, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<ZoneJob>& i) { return std::string(i.param.what); });

}  // namespace
