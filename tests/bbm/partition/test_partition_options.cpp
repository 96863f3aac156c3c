// Partition options a scheme cannot serve are refused at Initialize, before any block is
// declared to the host, with the texts users see; host buffers the scheme cannot get raise
// at once and nothing stays taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::ExpectHostError;
using testsupport::SchemeDriver;

namespace {

struct Refusal {
    const char* what;
    std::vector<Part> parts;
    // What the schemes that walk the partitions in order (top-down) and the ones that keep
    // any order answer: null accepts; "%s" takes the option prefix ("QMP", "IMP").
    const char* topDown;
    const char* anyOrder;
};

const char* const kEnd = "Partition End Address exceeds device size.";

// On the 1024-block device.
const Refusal kRefusals[] = {
    {"End at the device's block count", {{0, 1024, 10}}, kEnd, kEnd},
    {"a partition not used still has its End checked", {{0, 99, 10}, {kUnused, 1024, 0}}, kEnd, kEnd},
    {"Length above End - Start + 1", {{0, 99, 101}}, "Unexpected setting for %s Partition 1 Length",
     "Unexpected setting for %s Partition 1 Length"},
    {"Start above End", {{0, 99, 10}, {150, 120, 0}}, "Unexpected setting for %s Partition 2 Start",
     "Unexpected setting for %s Partition 2 Start"},
    {"End -1 under a used Start", {{0, kUnused, 10}}, "Unexpected setting for %s Partition 1 Start",
     "Unexpected setting for %s Partition 1 Start"},
    {"overlapping the partition before", {{0, 99, 10}, {99, 150, 10}}, "Unexpected setting for %s Partition 2 Start",
     "Unexpected setting for %s Partition 2 Start"},
    {"below an earlier partition, then overlapping it", {{100, 199, 10}, {0, 49, 10}, {150, 160, 1}},
     "Unexpected setting for %s Partition 2 Start", "Unexpected setting for %s Partition 3 Start"},
    {"below an earlier partition", {{100, 199, 10}, {0, 99, 10}}, "Unexpected setting for %s Partition 2 Start",
     nullptr},
    {"used after one not used", {{kUnused, kUnused, 0}, {0, 99, 10}}, "Unexpected setting for %s Partition 2 Start",
     nullptr},
    {"used after a gap of unused ones", {{0, 99, 10}, {kUnused, kUnused, 0}, {200, 299, 10}},
     "Unexpected setting for %s Partition 3 Start", nullptr},
};

std::string Format(const char* text, uint32_t id) {
    std::string s(text);
    const auto at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, PrefixOf(id));
    return s;
}

TEST(PartitionOptions, AreRefusedBeforeAnyBlockIsDeclared) {
    std::vector<uint32_t> ids(std::begin(kTopDownIds), std::end(kTopDownIds));
    ids.insert(ids.end(), std::begin(kAnyOrderIds), std::end(kAnyOrderIds));
    for (const Refusal& r : kRefusals) {
        for (uint32_t id : ids) {
            SCOPED_TRACE(testing::Message() << r.what << ", scheme 0x" << std::hex << id);
            SchemeDriver d(Device1024());
            SetPartitions(d.host, id, r.parts);
            const bool topDown = std::find(std::begin(kTopDownIds), std::end(kTopDownIds), id) != std::end(kTopDownIds);
            const char* text = topDown ? r.topDown : r.anyOrder;
            d.host.clearCalls();
            if (!text) {
                EXPECT_NE(d.construct(id), nullptr);
                continue;
            }
            ExpectHostError([&] { d.construct(id); }, 553, Format(text, id));
            EXPECT_TRUE(Declarations(d.host).empty());
        }
    }
}

TEST(PartitionOptions, TheLastBlocksOfTheDeviceAreAccepted) {
    for (uint32_t id : {0x1A, 0x74, 0x69}) {
        SchemeDriver d(Device1024());
        SetPartitions(d.host, id, {{0, 99, 10}, {1000, 1023, 24}});
        EXPECT_NE(d.construct(id), nullptr) << id;
    }
}

TEST(PartitionOptions, AMissingOptionIsNamedAlsoForAPartitionNotUsed) {
    for (uint32_t id : {0x1A, 0x74, 0x88}) {
        SchemeDriver d(Device1024());
        SetPartitions(d.host, id, {{0, 99, 10}});
        d.host.clearOption(OptionName(id, 3, "Length"));
        ExpectHostError([&] { d.construct(id); }, 553, "Missing parameter: " + OptionName(id, 3, "Length"));
    }
}

// "Generic Multiple Partition" and its kin check Start and Length against the device first,
// with their own texts.
TEST(PartitionOptions, TheGenericSchemesKeepTheirOwnTexts) {
    struct Case {
        const char* what;
        Part part;
        const char* text;
    } cases[] = {
        {"Start negative", {0x80000000u, 99, 1}, "Partition Start Address is invalid value."},
        {"Start past the device", {1025, 1023, 0}, "Partition Start Address is invalid value."},
        {"data past the device", {1000, 1023, 25}, "Partition Length is invalid value."},
        {"Start at the device's end", {1024, 1023, 0}, "Unexpected setting for QMP Partition 1 Start"},
    };
    for (uint32_t id : kAnyOrderIds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", scheme 0x" << std::hex << id);
            SchemeDriver d(Device1024());
            SetPartitions(d.host, id, {c.part});
            ExpectHostError([&] { d.construct(id); }, 553, c.text);
        }
    }
}

// "Bad Block Marker Offset" (with "Special BB Mark Valid" set) must name a spare position
// below the descriptor's end entry.
TEST(PartitionOptions, AMarkOffsetOutsideTheDescriptorOrTheSpareAreaIsRefused) {
    struct Case {
        uint32_t id;
        testsupport::DriverDevice device;
        uint32_t valid, offset;
        bool refused;
    } cases[] = {
        {0x1A, testsupport::ConfiguredDevice(), 1, 31, false},  // 64 entries, 32 spare words
        {0x1A, testsupport::ConfiguredDevice(), 1, 32, true},
        {0x1A, testsupport::TestDevice8Bit(), 1, 62, false},    // 64 entries, 64 spare bytes
        {0x1A, testsupport::TestDevice8Bit(), 1, 63, true},     // the end entry
        {0x1A, testsupport::TestDevice8Bit(), 0, 500, false},   // not valid: not looked at
        {0xBE, testsupport::SmallDevice16(), 1, 7, false},      // 8 spare words
        {0xBE, testsupport::SmallDevice16(), 1, 8, true},
        {0xD9, testsupport::ConfiguredDevice(), 1, 64, true},
        {0xE7, testsupport::ConfiguredDevice(), 1, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << std::dec << " offset " << c.offset);
        SchemeDriver d(c.device);
        SetPartitions(d.host, c.id, {{0, 31, 8}});
        d.host.setOption("Special BB Mark Valid", c.valid);
        d.host.setOption("Bad Block Marker Offset", c.offset);
        if (c.refused)
            ExpectHostError([&] { d.construct(c.id); }, 553, "Unexpected setting for Bad Block Marker Offset");
        else
            EXPECT_NE(d.construct(c.id), nullptr);
    }
}

// Four maps and the descriptor: whichever the host cannot give raises, and every buffer
// taken before it goes back.
TEST(PartitionBuffers, AFailedMapOrDescriptorRaisesAndNothingStaysTaken) {
    const uint32_t ids[] = {0x1A, 0x69, 0x74, 0x81, 0x88, 0xBE, 0xD9, 0xDB};
    for (uint32_t id : ids) {
        for (uint32_t n = 1; n <= 5; ++n) {
            SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id << std::dec << ", buffer " << n);
            SchemeDriver d(testsupport::ConfiguredDevice());
            SetPartitions(d.host, id, {{0, 99, 8}});
            d.host.failBufAllocAt(n);
            ExpectHostError([&] { d.construct(id); }, 553, "Not Enough Available memory.");
            d.destroy();
            EXPECT_EQ(d.host.liveBuffers(), 0);
        }
    }
}

}  // namespace
