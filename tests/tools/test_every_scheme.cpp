// Every scheme the module carries, in one whole job: on the configured device a scheme that
// fits programs, verifies and reads the image back on every socket (but for the pages its
// row names); one that refuses the configured device does so as its row says, and runs whole
// on the test device "test-8bit", or refuses that one too where its layout fits neither. A
// scheme without a row fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "SchemeRows.h"
#include "include/ResultCodes.h"
#include "support/StandInScheme.h"
#include "sim/job/OptionNames.h"
#include "sim/job/Runner.h"
#include "sim/job/Sockets.h"
#include "support/SchemeDriver.h"
#include "tools/nandprog/Nandprog.h"

namespace tooldoor {
// Failures name the scheme, not its bytes.
void PrintTo(const SchemeEntry& s, std::ostream* os) { *os << s.name << " (" << s.source << ")"; }
}  // namespace tooldoor

namespace {

using sim::job::Op;
using toolstest::SchemeRow;

std::string hexId(uint32_t id) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", id);
    return b;
}

// The image bytes of (logical block, page), data then spare.
std::pair<std::size_t, std::size_t> pageRange(const sim::job::Geometry& g, uint32_t block, uint32_t page) {
    const std::size_t at = (static_cast<std::size_t>(block) * g.pagesPerBlock + page) * g.pageBytes();
    return {at, at + g.pageBytes()};
}

// The job run whole; the host holds no buffer of it afterwards and the module was destroyed.
sim::job::JobReport runWhole(const sim::job::Job& job) {
    sim::job::Runner r(job);
    sim::job::JobReport rep = r.run();
    EXPECT_EQ(rep.liveBuffersAfter, 0);
    EXPECT_TRUE(rep.destroyed);
    return rep;
}

class EveryScheme : public ::testing::TestWithParam<tooldoor::SchemeEntry> {};

// The scheme's whole job on `device` (empty: the configured one): it passes, and the read-back
// is the image but where the row says it differs.
void ExpectAWholeJob(const tooldoor::SchemeEntry& scheme, const SchemeRow& row, const std::string& device) {
    const sim::job::Geometry g = tooldoor::GeometryOf(*sim::job::deviceOfJob(device));
    sim::job::Job j;
    j.device = device;
    j.image = nandprog::generatedImage(3, g);
    j.options = row.options;
    j.options["Bad block handling type"] = scheme.id;
    j.operations = {Op::Erase, Op::Program, Op::Verify, Op::Read};
    const sim::job::JobReport rep = runWhole(j);
    ASSERT_FALSE(rep.error) << scheme.name << " on " << rep.device << ": " << rep.error->code << ": "
                            << rep.error->message;
    EXPECT_TRUE(rep.passed()) << scheme.name << " on " << rep.device;
    ASSERT_TRUE(rep.readDone);
    std::vector<uint8_t> want = j.image;
    std::vector<uint8_t> got = rep.readBack;
    ASSERT_EQ(got.size(), want.size());
    for (auto [block, page] : row.differingPages) {
        auto [from, to] = pageRange(g, block, page);
        EXPECT_FALSE(std::equal(got.begin() + from, got.begin() + to, want.begin() + from))
            << "block " << block << " page " << page << " reads as the image";
        std::fill(got.begin() + from, got.begin() + to, 0);
        std::fill(want.begin() + from, want.begin() + to, 0);
    }
    EXPECT_TRUE(got == want) << scheme.name << " on " << rep.device;
}

// The scheme's job on `device` (empty: the configured one) ends as `refusal` says.
void ExpectARefusal(const tooldoor::SchemeEntry& scheme, const SchemeRow& row, const SchemeRow::Refusal& refusal,
                    const std::string& device) {
    sim::job::Job j;
    j.device = device;
    j.image = nandprog::generatedImage(3, tooldoor::GeometryOf(*sim::job::deviceOfJob(device)));
    j.options = row.options;
    j.options["Bad block handling type"] = scheme.id;
    j.operations = {Op::Erase, Op::Program, Op::Verify, Op::Read};
    const sim::job::JobReport rep = runWhole(j);
    ASSERT_TRUE(rep.error) << scheme.name << " does not refuse " << rep.device;
    EXPECT_EQ(rep.error->step, refusal.step);
    EXPECT_EQ(rep.error->code, refusal.code);
    EXPECT_EQ(rep.error->message, refusal.text);
}

// On the configured device; a scheme that refuses it does so as its row says, then runs
// whole on the test device, or refuses that one too where its row says so.
void ExpectTheRowsWholeJob(const tooldoor::SchemeEntry& scheme, const SchemeRow& row) {
    if (!row.refusesConfigured.code) {
        ExpectAWholeJob(scheme, row, "");
        return;
    }
    ExpectARefusal(scheme, row, row.refusesConfigured, "");
    if (const SchemeRow::Refusal* alsoTest = toolstest::TestDeviceRefusalOf(scheme.id))
        ExpectARefusal(scheme, row, *alsoTest, tooldoor::TestDevice8Bit().name);
    else
        ExpectAWholeJob(scheme, row, tooldoor::TestDevice8Bit().name);
}

TEST_P(EveryScheme, RunsAWholeJobAsItsRowSays) {
    const auto& scheme = GetParam();
    const SchemeRow* row = toolstest::RowOf(scheme.id);
    ASSERT_NE(row, nullptr) << "scheme " << hexId(scheme.id) << " \"" << scheme.name << "\" (" << scheme.source
                            << ") has no row in tests/tools/SchemeRows.cpp: add one";
    ExpectTheRowsWholeJob(scheme, *row);
}

// A byte-oriented scheme of the kit that refuses a 16-bit device, as the rows of such schemes
// will say.
class OnlyEightBit : public testsupport::StandIn {
public:
    using StandIn::StandIn;
    BB_SCHEME_CONSTRUCT(OnlyEightBit, 0)
    void Initialize() override {
        if (m_BusWidth != 8) BB_RAISE(hosterror::kUnsupported, "Only 8 bit devices supported by this BBM");
        StandIn::Initialize();
    }
};

TEST(EverySchemeRow, ARowThatRefusesTheConfiguredDeviceRunsWholeOnTheTestDevice) {
    testsupport::StandIn::reset();
    testsupport::ExtraRegistration::Entry e;
    e.id = 0xFFF1;
    e.name = "Only 8 bit";
    e.construct = &OnlyEightBit::Construct;
    testsupport::ExtraRegistration reg(e);
    SchemeRow row;
    row.id = e.id;
    row.refusesConfigured = {"Initialize", hosterror::kUnsupported, "Only 8 bit devices supported by this BBM"};
    ExpectTheRowsWholeJob({e.id, e.name, e.source}, row);
    testsupport::StandIn::reset();
}

// Every option a scheme asks the host for at its Initialize is one a job file may give.
TEST_P(EveryScheme, AsksOnlyForOptionsAJobFileMayGive) {
    const auto& scheme = GetParam();
    const SchemeRow* row = toolstest::RowOf(scheme.id);
    ASSERT_NE(row, nullptr) << "scheme " << hexId(scheme.id) << " has no row in tests/tools/SchemeRows.cpp";
    for (const auto& [name, value] : row->options) EXPECT_TRUE(sim::job::isKnownOption(name)) << name;
    testsupport::SchemeDriver d(row->refusesConfigured.code ? testsupport::TestDevice8Bit()
                                                            : testsupport::ConfiguredDevice());
    for (const auto& [name, value] : row->options) d.host.setOption(name, value);
    // A scheme refusing both devices asks for the rest of its options in its own tests.
    if (const SchemeRow::Refusal* alsoTest = toolstest::TestDeviceRefusalOf(scheme.id))
        testsupport::ExpectHostError([&] { d.construct(scheme.id); }, alsoTest->code, std::string(alsoTest->text));
    else
        ASSERT_NE(d.construct(scheme.id), nullptr);
    for (const auto& name : d.host.optionsAsked())
        EXPECT_TRUE(sim::job::isKnownOption(name)) << scheme.name << " asks for \"" << name
                                                   << "\": add it to sim/job/OptionNames.cpp";
}

std::string schemeTestName(const ::testing::TestParamInfo<tooldoor::SchemeEntry>& info) {
    return "id" + hexId(info.param.id);
}

INSTANTIATE_TEST_SUITE_P(Registered, EveryScheme, ::testing::ValuesIn(toolstest::ModuleSchemes()), schemeTestName);

}  // namespace
