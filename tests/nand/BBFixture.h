// Shared by the bad-block scan and marking tests: a small device in all four sockets, an
// algorithm built for it and the test scheme selected.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "InitRig.h"
#include "support/SimProgrammer.h"
#include "support/TestScheme.h"

namespace bbtest {

using testsupport::TestScheme;

class BBFixture : public ::testing::Test {
protected:
    void SetUp() override {
        initrig::rigConfig() = {};
        TestScheme::ensureRegistered();
        TestScheme::reset();
        p.host.setOption("Bad block handling type", TestScheme::kId);
    }
    void TearDown() override {
        rig.reset();
        EXPECT_EQ(p.host.liveBuffers(), 0);
        TestScheme::reset();
    }

    static initrig::RigNand::Shape shape8() { return {}; }
    static initrig::RigNand::Shape shape16() {
        initrig::RigNand::Shape s;
        s.width = 16;
        s.dataWords = 1024;
        s.spareWords = 32;
        return s;
    }
    static sim::NandGeometry geometryOf(const initrig::RigNand::Shape& s) {
        return s.width == 8 ? sim::NandGeometry::small8(s.blocks, s.pagesPerBlock)
                            : sim::NandGeometry::small16(s.blocks, s.pagesPerBlock);
    }

    // New devices of the shape's geometry, then the algorithm initialised for it.
    void build(const initrig::RigNand::Shape& s, const sim::NandGeometry* g = nullptr) {
        shape = s;
        p.board.setGeometry(g ? *g : geometryOf(s));
        rig = std::make_unique<initrig::RigNand>(&p.host, s);
        ASSERT_EQ((*rig)->Initialize(), 0);
        held = p.host.liveBuffers();
    }
    StdNand* alg() const { return rig->get(); }
    const uchar* table() const { return alg()->PrimaryBadBlockTable(); }

    // The table as block -> bits, blocks with bits only.
    std::vector<std::pair<uint32_t, int>> badBlocks(const uchar* t) const {
        std::vector<std::pair<uint32_t, int>> out;
        for (uint32_t b = 0; b < shape.blocks; ++b)
            if (t[b]) out.emplace_back(b, t[b]);
        return out;
    }
    bool logged(const std::string& line) const {
        auto& log = p.host.eventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    std::vector<std::string> phaseCalls() const {
        std::vector<std::string> out;
        for (auto& c : p.host.calls())
            if (c.rfind("BBScanPhaseSet", 0) == 0) out.push_back(c);
        return out;
    }
    // Every scan opened was closed, in pairs.
    void expectScansBracketed(size_t scans) const {
        std::vector<std::string> want;
        for (size_t i = 0; i < scans; ++i) {
            want.push_back("BBScanPhaseSet(0)");
            want.push_back("BBScanPhaseSet(1)");
        }
        EXPECT_EQ(phaseCalls(), want);
    }

    testsupport::SimProgrammer p;
    std::unique_ptr<initrig::RigNand> rig;
    initrig::RigNand::Shape shape;
    int held = 0;
};

}  // namespace bbtest
