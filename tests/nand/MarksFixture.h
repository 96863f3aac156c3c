// The bad-block scan and marking tests: a small device in all four sockets, the module built
// for it and the stand-in scheme selected; the table the core hands the scheme at power-up.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

namespace markstest {

using testsupport::DeviceShape;
using testsupport::ExpectHostError;
using testsupport::StandIn;
using Bad = std::vector<std::pair<uint32_t, int>>;

class MarksFixture;
using BBFixture = MarksFixture;

class MarksFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StandIn::reset();
        p.host.setOption("Bad block handling type", StandIn::kId);
    }
    void TearDown() override {
        p.destroy();
        EXPECT_EQ(p.host.liveBuffers(), 0);
        StandIn::reset();
    }

    // The module built for `s` (devices to match unless given), Initialize done.
    void build(const DeviceShape& s, const sim::NandGeometry* devices = nullptr) {
        shape = s;
        p.load(&s, true, devices);
        ASSERT_EQ(p.nand()->Initialize(), 0);
        held = p.host.liveBuffers();
    }
    StdNand* alg() const { return p.nand(); }

    // The table the scheme was handed at the last power-up, as block -> DUT bits.
    static Bad table() {
        Bad out;
        const auto& t = StandIn::record().table;
        for (uint32_t b = 0; b < t.size(); ++b)
            if (t[b]) out.emplace_back(b, t[b]);
        return out;
    }
    // Every scan opened was closed, in pairs.
    void expectScansBracketed(size_t scans) const {
        std::vector<std::string> want;
        for (size_t i = 0; i < scans; ++i) {
            want.push_back("BBScanPhaseSet(0)");
            want.push_back("BBScanPhaseSet(1)");
        }
        EXPECT_EQ(p.callsStartingWith("BBScanPhaseSet"), want);
    }

    testsupport::SimProgrammer p{testsupport::SimProgrammer::NotLoaded{}};
    DeviceShape shape;
    int held = 0;  // buffers the algorithm keeps from Initialize to its destruction
};

}  // namespace markstest
