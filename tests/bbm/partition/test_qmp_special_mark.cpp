// "QMP with Special BB Mark" (0xDB): the main-area mark pages it names, the compare values
// and masks it hands the core, its judgement of the core's compare results, the table it
// hands back, and its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SchemeDriver.h"

using namespace qmptest;
using testsupport::DriverDevice;
using testsupport::SchemeDriver;

namespace {

constexpr uint32_t kId = 0xDB;

struct MarkPlace {
    const char* what;
    DriverDevice device;
    std::map<std::string, uint32_t> options;
    std::vector<int> pages;                 // the mark pages of every block
    std::map<uint32_t, uint16_t> compared;  // word -> mask; every other word 0xFFFF
    const char* placeLine;                  // the second and third event-log lines
    const char* pagesLine;
};

const MarkPlace kPlaces[] = {
    {"16-bit, no options: word 0 in pages 0 and 1", testsupport::ConfiguredDevice(), {}, {0, 1}, {{0, 0x0000}},
     "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
     "In page #0 to #1, (0 based) of each block\n"},
    {"16-bit, three bytes from word 5: the last word's low byte only", testsupport::ConfiguredDevice(),
     {{"BBM location in Main Area", 5}, {"BBM bytes in Main Area", 3}}, {0, 1}, {{5, 0x0000}, {6, 0xFF00}},
     "BB location in Main Area: #5(byte or word, depends on device, 0 based), takes #3 bytes\n",
     "In page #0 to #1, (0 based) of each block\n"},
    {"8-bit, three bytes from byte 10 in pages 4 to 6", testsupport::TestDevice8Bit(),
     {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}, {"BBM location Page within Block", 4},
      {"BBM location Pages", 3}},
     {4, 5, 6}, {{10, 0xFF00}, {11, 0xFF00}, {12, 0xFF00}},
     "BB location in Main Area: #10(byte or word, depends on device, 0 based), takes #3 bytes\n",
     "In page #4 to #6, (0 based) of each block\n"},
    {"the last word of the page with the two bytes it has", testsupport::ConfiguredDevice(),
     {{"BBM location in Main Area", 1023}, {"BBM bytes in Main Area", 2}}, {0, 1}, {{1023, 0x0000}},
     "BB location in Main Area: #1023(byte or word, depends on device, 0 based), takes #2 bytes\n",
     "In page #0 to #1, (0 based) of each block\n"},
    // Values that do not fit fall back to their defaults, silently.
    {"a start page at the block's size, more pages than are left, a place past the page", testsupport::ConfiguredDevice(),
     {{"BBM location Page within Block", 64}, {"BBM location Pages", 65}, {"BBM location in Main Area", 1024}}, {0, 1},
     {{0, 0x0000}}, "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
     "In page #0 to #1, (0 based) of each block\n"},
    {"more bytes than the page holds after the place", testsupport::ConfiguredDevice(),
     {{"BBM location in Main Area", 1023}, {"BBM bytes in Main Area", 3}}, {0, 1}, {{1023, 0x0000}},
     "BB location in Main Area: #1023(byte or word, depends on device, 0 based), takes #2 bytes\n",
     "In page #0 to #1, (0 based) of each block\n"},
    {"pages 62 and 63", testsupport::ConfiguredDevice(), {{"BBM location Page within Block", 62}, {"BBM location Pages", 2}},
     {62, 63}, {{0, 0x0000}}, "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
     "In page #62 to #63, (0 based) of each block\n"},
    // No page or no byte would find every block good, factory-bad ones included.
    {"no pages and no bytes", testsupport::ConfiguredDevice(), {{"BBM location Pages", 0}, {"BBM bytes in Main Area", 0}},
     {0, 1}, {{0, 0x0000}}, "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
     "In page #0 to #1, (0 based) of each block\n"},
    // The default of two pages stops at the block's end rather than reading the next block.
    {"the last page with the default count", testsupport::ConfiguredDevice(), {{"BBM location Page within Block", 63}},
     {63}, {{0, 0x0000}}, "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
     "In page #63 to #63, (0 based) of each block\n"},
    {"the last page with a count that does not fit", testsupport::ConfiguredDevice(),
     {{"BBM location Page within Block", 63}, {"BBM location Pages", 2}}, {63}, {{0, 0x0000}},
     "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
     "In page #63 to #63, (0 based) of each block\n"},
};

// Failures and test names name the case, not its bytes.
void PrintTo(const MarkPlace& c, std::ostream* os) { *os << c.what; }

class MarkPlaces : public ::testing::TestWithParam<MarkPlace> {};

TEST_P(MarkPlaces, NameThePagesAndCompareOnlyTheMark) {
    const MarkPlace& c = GetParam();
    SchemeDriver d(c.device);
    SetPartitions(d.host, kId, {{0, 99, 8}});
    for (const auto& [name, value] : c.options) d.host.setOption(name, value);
    d.host.clearEventLog();
    BadBlockMgr* s = d.construct(kId);
    ASSERT_NE(s, nullptr);
    const std::vector<std::string> lines = {"If use the BBM specified BBM detection, then:\n", c.placeLine, c.pagesLine,
                                            "----------------------------------------------\n"};
    const auto& log = d.host.eventLog();
    ASSERT_GE(log.size(), lines.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()), lines);

    EXPECT_EQ(s->BB_QueryStyle(), 1);
    const uint32_t words = d.params.m_DataWordsPerPage + d.params.m_SpareWordsPerPage;
    for (int block : {0, 7}) {
        ASSERT_EQ(s->BB_MarkGetNumPages(block), static_cast<int>(c.pages.size()));
        for (int i = 0; i < static_cast<int>(c.pages.size()); ++i) {
            // Whatever the buffers held before, the whole page is given its values and masks.
            std::vector<uint16_t> expected(words, 0x1234), mask(words, 0x1234);
            int page = -1;
            EXPECT_EQ(s->BB_MarkQueryPage(i, block, page, expected.data(), mask.data()), 1);
            EXPECT_EQ(page, c.pages[i]);
            for (uint32_t w = 0; w < words; ++w) {
                EXPECT_EQ(expected[w], 0xFFFF) << "word " << w;
                const auto it = c.compared.find(w);
                EXPECT_EQ(mask[w], it == c.compared.end() ? 0xFFFF : it->second) << "word " << w;
            }
        }
    }
}

std::string placeName(const ::testing::TestParamInfo<MarkPlace>& info) {
    std::string n;
    for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(QmpSpecialMark, MarkPlaces, ::testing::ValuesIn(kPlaces), placeName);

// The core's compare results as the scheme judges them: per mark page, bit s of word w set
// where DUT s differed there.
struct Judged : ::testing::Test {
    SchemeDriver d{testsupport::ConfiguredDevice()};
    BadBlockMgr* s = nullptr;
    std::vector<uint16_t> results = std::vector<uint16_t>(1024 + 32, 0);

    void build(const std::map<std::string, uint32_t>& options) {
        SetPartitions(d.host, kId, {{0, 99, 8}});
        for (const auto& [name, value] : options) d.host.setOption(name, value);
        s = d.construct(kId);
        ASSERT_NE(s, nullptr);
    }
    std::vector<uint8_t> table() {
        std::vector<uint8_t> t(2048, 0xEE);
        EXPECT_TRUE(s->BB_GetBadBlockInfo(t.data()));
        return t;
    }
};

TEST_F(Judged, AMarkOnOneSocketInTheSecondPageOnlyMarksTheBlockThereAlone) {
    build({});
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 9, results.data()), 0x0000);
    results[0] = 0x04;
    results[1] = 0x08;  // past the mark
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 9, results.data()), 0x0004);
    results.assign(results.size(), 0);
    results[0] = 0x01;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 12, results.data()), 0x0001);
    const std::vector<uint8_t> t = table();
    for (uint32_t b = 0; b < 2048; ++b) EXPECT_EQ(t[b], b == 9 ? 0x04 : b == 12 ? 0x01 : 0x00) << "block " << b;
}

TEST_F(Judged, ThreeMarkBytesOnA16BitDeviceAreTwoWords) {
    build({{"BBM location in Main Area", 5}, {"BBM bytes in Main Area", 3}});
    s->BB_InitialHandleBBMark();
    results[7] = 0x0F;  // past the mark
    results[4] = 0x0F;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 3, results.data()), 0x0000);
    results[6] = 0x12;  // only the low four bits are sockets
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 3, results.data()), 0x0002);
    results[5] = 0x08;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 3, results.data()), 0x000A);
    EXPECT_EQ(table()[3], 0x0A);
}

TEST_F(Judged, EveryScanStartsFromAnEmptyTable) {
    build({});
    s->BB_InitialHandleBBMark();
    results[0] = 0x03;
    s->BB_MarkAnalyzePageResult(0, 20, results.data());
    EXPECT_EQ(table()[20], 0x03);
    s->BB_InitialHandleBBMark();
    EXPECT_EQ(table()[20], 0x00);
}

// Through a whole power-up with "bad block detection" 1, the table the scheme hands back
// is what the core lists; with 0 the factory marks count, by the QMP descriptor.
TEST(QmpSpecialMarkPowerUp, DetectionListsWhatTheMarkPagesShowAndOtherwiseTheFactoryMarks) {
    for (uint32_t detection : {1u, 0u}) {
        SCOPED_TRACE(detection);
        SchemeDriver d(testsupport::SmallDevice16());
        SetPartitions(d.host, kId, {{0, 31, 16}});
        d.host.setOption("bad block detection", detection);
        d.setBadBlocks(1, {6});  // a spare-area mark
        ASSERT_TRUE(d.run(kId));
        EXPECT_EQ(d.scheme()->NumBBListed(1), detection ? 0u : 1u);
        EXPECT_EQ(d.layout(1)[6], detection ? 6u : 7u);
        EXPECT_TRUE(d.verify().empty());
    }
}

TEST(QmpSpecialMarkLines, ConstructionAndInitializeWriteTheirDebugLines) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetPartitions(d.host, kId, {{0, 99, 8}});
    sim::kernel::clearDebugOutput();
    ASSERT_NE(d.construct(kId), nullptr);
    const std::vector<std::string> up = sim::kernel::debugLines();
    ASSERT_GE(up.size(), 2u);
    EXPECT_EQ(up[0], "BBMgr_QMP_spBBM construct");
    EXPECT_NE(std::find(up.begin(), up.end(), "BBMgr_QMP_spBBM Initialize()"), up.end());
}

TEST(QmpSpecialMarkLines, ATableTheHeapCannotGiveIsRefusedWithItsOwnText) {
    SchemeDriver d(testsupport::ConfiguredDevice());
    SetPartitions(d.host, kId, {{0, 99, 8}});
    // The common lists take five heap blocks first.
    sim::kernel::failHeapAllocAt(6);
    testsupport::ExpectHostError([&] { d.construct(kId); }, 553, std::string("Not Enough Available Memory., NULL == m_BBTable\n"));
    sim::kernel::failHeapAllocAt(0);
    d.destroy();
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

}  // namespace
