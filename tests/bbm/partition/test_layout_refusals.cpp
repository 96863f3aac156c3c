// Options and geometries the data-offset, XOR-window and EFS schemes cannot serve are
// refused at Initialize, with the texts users see, before any block is declared.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::DriverDevice;
using testsupport::SchemeDriver;

namespace {

using Options = std::map<std::string, uint32_t>;

struct Refusal {
    const char* what;
    uint32_t id;
    DriverDevice device;
    Options options;
    uint32_t code;     // 0: accepted
    const char* text;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

const Refusal kRefusals[] = {
    // The EFS schemes.
    {"0x9 the image FS start above the device FS start", 0x9, testsupport::ConfiguredDevice(),
     {{"EFS: Image Start block", 1024}}, 553, "Device FS start is less than the Image FS start."},
    {"0x2B a device FS start past the device", 0x2B, testsupport::ConfiguredDevice(),
     {{"EFS: Device Start block", 2048}}, 553, "Unexpected setting for EFS: Device Start block"},
    {"0x38 the defaults on a device of 1023 blocks", 0x38,
     testsupport::SchemeGeometry(1023, 1023, 2, 20, 256, 8, 16), {}, 553,
     "Unexpected setting for EFS: Device Start block"},
    {"0x9 the defaults on a device of 64 blocks", 0x9, testsupport::SmallDevice16(), {}, 553,
     "Unexpected setting for EFS: Device Start block"},
    {"0x9 a code partition above the device FS start", 0x9, testsupport::ConfiguredDevice(),
     {{"EFS: Boot/Code Partition Size", 1024}}, 553, "Unexpected setting for EFS: Boot/Code Partition Size"},
    {"0x38 a code partition up to the device FS start", 0x38, testsupport::ConfiguredDevice(),
     {{"EFS: Boot/Code Partition Size", 1023}}, 0, nullptr},
    {"0x2B a code partition above the device FS start", 0x2B, testsupport::ConfiguredDevice(),
     {{"EFS: Boot/Code Partition Size", 1100}, {"EFS: Device Start block", 1050}, {"EFS: Image Start block", 1000}},
     553, "Unexpected setting for EFS: Boot/Code Partition Size"},
};

class LayoutRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(LayoutRefusals, AreRefusedBeforeAnyBlockIsDeclared) {
    const Refusal& r = GetParam();
    SchemeDriver d(r.device);
    for (const auto& [name, value] : r.options) d.host.setOption(name, value);
    d.host.clearCalls();
    if (!r.code) {
        EXPECT_NE(d.construct(r.id), nullptr);
        return;
    }
    testsupport::ExpectHostError([&] { d.construct(r.id); }, r.code, std::string(r.text));
    // The mark position is read with the descriptor, after the declarations.
    if (r.options.count("BB Mark position") == 0) {
        EXPECT_TRUE(Declarations(d.host).empty());
    }
    d.destroy();
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

std::string refusalName(const ::testing::TestParamInfo<Refusal>& info) {
    std::string n;
    for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(PartitionLayouts, LayoutRefusals, ::testing::ValuesIn(kRefusals), refusalName);

}  // namespace
