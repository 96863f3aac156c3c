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

// Two pages of 256 + 8 words a block: 528 words.
constexpr uint32_t kBlockWords = 528;

// The data-offset options, the offset in blocks.
Options Offset(uint32_t offsetBlocks, const std::vector<Part>& parts) {
    return FromZeroPartitions(offsetBlocks * kBlockWords, parts);
}
Options With(Options o, const std::string& name, uint32_t value) {
    o[name] = value;
    return o;
}
Options Without(Options o, const std::string& name) {
    o.erase(name);
    return o;
}

// 16 partitions numbered from 1, the ones not given unused.
Options Qmp(const std::vector<Part>& parts) {
    Options o;
    for (uint32_t n = 0; n < 16; ++n) {
        const Part p = n < parts.size() ? parts[n] : Part{kUnused, kUnused, 0};
        o[OptionName(0x1A, n + 1, "Start")] = p.start;
        o[OptionName(0x1A, n + 1, "End")] = p.end;
        o[OptionName(0x1A, n + 1, "Length")] = p.length;
    }
    return o;
}

// Main areas of N blocks of 128 KiB.
DriverDevice Window(uint32_t blocks) {
    DriverDevice d = testsupport::SchemeGeometry(blocks, blocks, 64, 40, 1024, 32, 16);
    d.imageBlocks = 2;
    return d;
}

const char* const kWindowText =
    "XOR remapping needs a main area of 128 MiB, 256 MiB or a multiple of 512 MiB in blocks of a power of two bytes";

struct Refusal {
    const char* what;
    uint32_t id;
    DriverDevice device;
    Options options;
    uint32_t code;     // 0: accepted
    const char* text;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

const std::vector<Part> kTwo = {{0, 9, 8}, {10, 49, 30}};

const Refusal kRefusals[] = {
    // The data-offset schemes.
    {"0x73 without partitions", 0x73, Device1024(), With(Offset(0, kTwo), "QMP Max Partitions", 0), 553,
     "Image Error: Number of Partitions set to 0."},
    {"0x73 more partitions than blocks", 0x73, Device1024(), With(Offset(0, kTwo), "QMP Max Partitions", 1025), 553,
     "Unexpected setting for QMP Max Partitions"},
    {"0xB6 as many partitions as blocks", 0xB6, Device1024(),
     With(With(Offset(0, kTwo), "QMP Max Partitions", 1024), "QMP Partition 2 Start", kUnused), 553,
     "Missing parameter: QMP Partition 2 End"},
    {"0xB6 an offset of part of a block", 0xB6, Device1024(), With(Offset(1, kTwo), "QMP Data Offset", 512), 553,
     "This algorithm only supports data beginning at a block offset."},
    {"0x73 a missing offset", 0x73, Device1024(), Without(Offset(1, kTwo), "QMP Data Offset"), 553,
     "Missing parameter: QMP Data Offset"},
    {"0x73 End at the device's block count", 0x73, Device1024(), Offset(0, {{0, 9, 8}, {10, 1024, 30}}), 553,
     "Partition End Address exceeds device size."},
    {"0xB6 End past the device's block count", 0xB6, Device1024(), Offset(0, {{0, 9, 8}, {10, 1025, 30}}), 553,
     "Partition End Address exceeds device size."},
    {"0x73 data with the offset beyond the partition", 0x73, Device1024(), Offset(3, {{0, 9, 8}, {10, 49, 30}}), 553,
     "Unexpected setting for QMP Partition 0 Length"},
    {"0x73 data with the offset filling the partition", 0x73, Device1024(), Offset(2, {{0, 9, 8}, {10, 49, 30}}), 0,
     nullptr},
    {"0xB6 partition 0 data reaching its End", 0xB6, Device1024(), Offset(2, {{0, 9, 8}, {10, 49, 30}}), 553,
     "Unexpected setting for QMP Partition 0 Length"},
    {"0xB6 a later partition filled to its End", 0xB6, Device1024(), Offset(0, {{0, 9, 8}, {10, 49, 40}}), 0, nullptr},
    {"0xB6 a Length above the partition's size", 0xB6, Device1024(), Offset(0, {{0, 9, 8}, {10, 49, 41}}), 553,
     "Unexpected setting for QMP Partition 1 Length"},
    {"0x73 overlapping partitions", 0x73, Device1024(), Offset(0, {{0, 9, 8}, {9, 49, 30}}), 553,
     "Unexpected setting for QMP Partition 1 Start"},
    {"0xB6 partitions in any order", 0xB6, Device1024(), Offset(0, {{100, 149, 8}, {0, 49, 30}}), 0, nullptr},
    {"0xB6 Start above End", 0xB6, Device1024(), Offset(0, {{0, 9, 8}, {50, 49, 0}}), 553,
     "Unexpected setting for QMP Partition 1 Start"},
    {"0x73 a mark position on the end entry", 0x73, Device1024(), With(Offset(0, kTwo), "BB Mark position", 126), 553,
     "Unexpected setting for BB Mark position"},
    {"0xB6 a mark position on the end entry", 0xB6, Device1024(), With(Offset(0, kTwo), "BB Mark position", 63), 553,
     "Unexpected setting for BB Mark position"},
    {"0xB6 the last mark position", 0xB6, Device1024(), With(Offset(0, kTwo), "BB Mark position", 62), 0, nullptr},
    // The XOR window.
    {"0x56 a 64 MiB main area", 0x56, Window(512), Qmp({{0, 99, 10}}), 552, kWindowText},
    {"0x56 a 384 MiB main area", 0x56, Window(3072), Qmp({{0, 99, 10}}), 552, kWindowText},
    {"0x56 a small device", 0x56, testsupport::SmallDevice16(), Qmp({{0, 31, 10}}), 552, kWindowText},
    {"0x56 1.5 GiB in blocks of three pages", 0x56,
     [] {
         DriverDevice d = testsupport::SchemeGeometry(262144, 262144, 3, 40, 1024, 32, 16);
         d.imageBlocks = 2;
         return d;
     }(),
     Qmp({{0, 99, 10}}), 552, kWindowText},
    {"0x56 a partition starting past the window", 0x56, Window(8192), Qmp({{0, 99, 10}, {4096, 4199, 10}}), 553,
     "Unexpected setting for QMP Partition 2 Start"},
    {"0x56 a partition reaching past the window", 0x56, Window(8192), Qmp({{0, 99, 10}, {4000, 4199, 10}}), 0, nullptr},
    {"0x56 partitions out of order", 0x56, Window(2048), Qmp({{100, 199, 10}, {0, 99, 10}}), 553,
     "Unexpected setting for QMP Partition 2 Start"},
    {"0x56 a Length above the partition's size", 0x56, Window(2048), Qmp({{0, 99, 101}}), 553,
     "Unexpected setting for QMP Partition 1 Length"},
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
