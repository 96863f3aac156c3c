// The special bad-block-mark descriptor each partition scheme hands the core, per geometry
// and mark options: which spare positions are examined and where the list ends.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/SpecialMark.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::DriverDevice;
using testsupport::SchemeDriver;
using testsupport::SchemeGeometry;

namespace {

// The descriptor as its codes up to the end code: examined positions and where it ends.
struct Marks {
    std::map<uint32_t, uint16_t> examined;  // position -> code
    uint32_t end;                           // position of the end code
    bool operator==(const Marks& o) const { return examined == o.examined && end == o.end; }
};
std::ostream& operator<<(std::ostream& os, const Marks& m) {
    os << "{";
    for (auto [p, c] : m.examined) os << p << ":" << c << " ";
    return os << "end " << m.end << "}";
}

Marks Read(const uint16_t* codes) {
    Marks m{{}, 0};
    for (uint32_t i = 0; i < 4096; ++i) {
        if (codes[i] == specialmark::kEnd) {
            m.end = i;
            return m;
        }
        if (codes[i] != specialmark::kNotExamined) m.examined[i] = codes[i];
    }
    ADD_FAILURE() << "no end code";
    return m;
}

DriverDevice Eight512() { return SchemeGeometry(64, 64, 4, 4, 512, 16, 8); }
DriverDevice Eight1024() { return SchemeGeometry(64, 64, 4, 4, 1024, 32, 8); }
DriverDevice Eight2048Spare128() { return SchemeGeometry(64, 64, 4, 4, 2048, 128, 8); }
DriverDevice Eight4096() { return SchemeGeometry(64, 64, 2, 4, 4096, 224, 8); }
DriverDevice Sixteen512Words() { return SchemeGeometry(64, 64, 4, 4, 512, 16, 16); }

struct Options {
    uint32_t valid = 0, offset = 0, masks = 0;
};

struct Case {
    const char* what;
    uint32_t id;
    DriverDevice device;
    Options options;
    bool has;     // HasSpecialBBmark
    Marks marks;  // when it has one
};

const uint16_t B = specialmark::kLowByteAnd;   // 3
const uint16_t W = specialmark::kWordAnd;      // 1
const uint16_t H = specialmark::kHighByteAnd;  // 5

const Case kCases[] = {
    // The QMP rule: one entry per spare byte.
    {"8-bit 512 bytes", 0x1A, Eight512(), {}, true, {{{0, B}, {5, B}}, 15}},
    {"8-bit 512 bytes, offset 9", 0x1A, Eight512(), {1, 9, 2}, true, {{{0, B}, {5, B}, {9, B}}, 15}},
    {"8-bit 2048 bytes", 0x1A, testsupport::TestDevice8Bit(), {}, true, {{{0, B}}, 63}},
    {"8-bit 1024 bytes", 0x1A, Eight1024(), {}, true, {{{0, B}}, 31}},
    {"16-bit 256 words", 0x1A, testsupport::SmallDevice16(), {}, true, {{{0, W}, {5, W}}, 15}},
    {"16-bit 256 words, offset 3, low bytes", 0x1A, testsupport::SmallDevice16(), {1, 3, 1}, true,
     {{{0, B}, {3, B}, {5, B}}, 15}},
    {"16-bit 1024 words, offset 2, high bytes", 0x1A, testsupport::ConfiguredDevice(), {1, 2, 2}, true,
     {{{0, H}, {2, H}}, 63}},
    {"16-bit 1024 words, masks without valid", 0x1A, testsupport::ConfiguredDevice(), {0, 2, 2}, true,
     {{{0, W}}, 63}},
    {"16-bit 1024 words, other masks", 0x1A, testsupport::ConfiguredDevice(), {1, 2, 7}, true,
     {{{0, W}, {2, W}}, 63}},
    {"as 0x1A", 0xE7, testsupport::ConfiguredDevice(), {1, 2, 2}, true, {{{0, H}, {2, H}}, 63}},
    // Lengths fixed by the main area.
    {"512 bytes", 0xD9, Eight512(), {}, true, {{{0, B}, {5, B}}, 15}},
    {"2048 bytes, 128 spare bytes", 0xD9, Eight2048Spare128(), {}, true, {{{0, B}}, 63}},
    {"4096 bytes", 0xD9, Eight4096(), {}, true, {{{0, B}}, 223}},
    {"16-bit 1024 words", 0xD9, testsupport::ConfiguredDevice(), {}, true, {{{0, W}}, 63}},
    {"1024 bytes: one per spare byte", 0xD9, Eight1024(), {}, true, {{{0, B}}, 31}},
    // 64 entries on every page.
    {"16-bit 256 words", 0xBE, testsupport::SmallDevice16(), {1, 6, 0}, true, {{{0, W}, {5, W}, {6, W}}, 63}},
    {"8-bit 512 bytes", 0xDD, Eight512(), {}, true, {{{0, B}, {5, B}}, 63}},
    {"8-bit 2048 bytes", 0x99, testsupport::TestDevice8Bit(), {1, 40, 0}, true, {{{0, B}, {40, B}}, 63}},
    // Fixed tables, no options.
    {"8-bit 2048 bytes", 0x88, testsupport::TestDevice8Bit(), {1, 9, 0}, true, {{{0, B}, {52, B}, {53, B}}, 54}},
    {"16-bit 1024 words", 0x88, testsupport::ConfiguredDevice(), {}, true, {{{0, W}, {26, W}, {27, W}}, 28}},
    {"16-bit 512 words: none", 0x88, Sixteen512Words(), {}, false, {}},
    {"8-bit 512 bytes: none", 0x88, Eight512(), {}, false, {}},
    {"8-bit 512 bytes", 0x74, Eight512(), {1, 9, 0}, true, {{{0, B}, {5, B}}, 6}},
    {"16-bit 512 words", 0x74, Sixteen512Words(), {}, true, {{{0, W}, {5, W}}, 6}},
    {"16-bit 1024 words: none", 0x74, testsupport::ConfiguredDevice(), {}, false, {}},
    {"16-bit 1024 words: none", 0x72, testsupport::ConfiguredDevice(), {}, false, {}},
    {"16-bit 256 words", 0x72, testsupport::SmallDevice16(), {}, true, {{{0, W}, {5, W}}, 6}},
    {"8-bit 2048 bytes", 0x81, testsupport::TestDevice8Bit(), {}, true, {{{0, B}, {53, B}}, 54}},
    {"16-bit 1024 words", 0x81, testsupport::ConfiguredDevice(), {}, true, {{{0, W}, {5, W}}, 6}},
    {"16-bit 1024 words", 0x69, testsupport::ConfiguredDevice(), {}, true, {{{0, W}, {5, W}}, 6}},
    {"8-bit 2048 bytes", 0x69, testsupport::TestDevice8Bit(), {}, true, {{{0, B}, {5, B}}, 6}},
};

TEST(PartitionMarks, EachSchemeHandsTheCoreItsDescriptor) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << ": " << c.what);
        SchemeDriver d(c.device);
        SetPartitions(d.host, c.id, {{0, 31, 8}});
        d.host.setOption("Special BB Mark Valid", c.options.valid);
        d.host.setOption("Bad Block Marker Offset", c.options.offset);
        d.host.setOption("Bad Block Mark Masks", c.options.masks);
        ASSERT_NE(d.construct(c.id), nullptr);
        EXPECT_EQ(d.scheme()->HasSpecialBBmark(), c.has);
        if (!c.has) continue;
        ASSERT_NE(d.scheme()->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(Read(d.scheme()->GetSpecialBBmark()), c.marks);
    }
}

// A page whose spare area cannot hold the mark positions of its main area is refused.
TEST(PartitionMarks, ADescriptorTooShortForPosition5IsRefused) {
    SchemeDriver d(SchemeGeometry(64, 64, 4, 4, 512, 4, 8));  // 512 bytes, 4 spare bytes
    SetPartitions(d.host, 0x1A, {{0, 31, 8}});
    testsupport::ExpectHostError([&] { d.construct(0x1A); }, 552,
                                 std::string("Special bad block mark needs at least 7 spare positions"));
}

}  // namespace
