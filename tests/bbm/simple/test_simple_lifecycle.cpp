// What the list and table schemes take from the host and give back: their destructor lines,
// a buffer the host cannot give, and the balance after a whole road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

struct Scheme {
    const char* name;
    uint32_t id;
    bool configuredDevice;  // else the test device
    std::vector<std::string> dtorLines;
    uint32_t hostBuffers;  // taken at Initialize
    std::string firstBuffer;
};

const Scheme kSchemes[] = {
    {"SkipPalmOne", 0x27, false, {"BBMgr_Skip_PalmOne: dtor", "BadBlockMgr: dtor"}, 8, "bad block list"},
    {"SkipHccEffs", 0xA6, true, {"BBMgr_Skip_HCC_EFFS: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}, 4,
     "list page"},
    {"SkipSgBbt", 0xE3, false, {"BBMgr_SG_BBT: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}, 5, "block map"},
    {"SkipBbt", 0xF7, true, {"BBMgr_Skip_BBT: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}, 8, "block table"},
};

void PrintTo(const Scheme& s, std::ostream* os) { *os << s.name; }

class ListAndTableScheme : public ::testing::TestWithParam<Scheme> {
protected:
    SchemeDriver d{GetParam().configuredDevice ? testsupport::ConfiguredDevice() : testsupport::TestDevice8Bit()};
};

TEST_P(ListAndTableScheme, GivesEveryHostBufferBackAndWritesItsDestructorLines) {
    d.setBadBlocks(1, {6});
    const long heap = sim::kernel::heapLive();
    ASSERT_TRUE(d.run(GetParam().id));
    EXPECT_EQ(d.host.liveBuffers(), static_cast<int>(GetParam().hostBuffers));
    d.verify();
    d.read(1);
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(), GetParam().dtorLines);
    EXPECT_EQ(d.host.liveBuffers(), 0);
    EXPECT_LE(sim::kernel::heapLive(), heap);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
}

TEST_P(ListAndTableScheme, ABufferTheHostCannotGiveRaisesBeforeAnythingIsWritten) {
    for (uint32_t n = 1; n <= GetParam().hostBuffers; ++n) {
        SCOPED_TRACE(n);
        d.host.failBufAllocAt(n);
        const HostError e = ExpectHostError([&] { d.construct(GetParam().id); }, 553);
        if (n == 1) {
            EXPECT_EQ(e.message(), "Allocation of " + GetParam().firstBuffer + " Failed.");
        }
        d.destroy();
        EXPECT_EQ(d.host.liveBuffers(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Simple, ListAndTableScheme, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
