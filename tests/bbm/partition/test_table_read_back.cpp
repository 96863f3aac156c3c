// Reading a scheme's table page back at power-up: the words the core hands over become the
// page as the scheme built it, on either bus width, and what the tables say is gathered per
// DUT for the core's per-block table.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/partition/TablePageReadBack.h"
#include "platform/byteorder.h"
#include "sim/host/SimHost.h"
#include "support/HostError.h"

using namespace bbm::partition;

namespace {

// Words as the device holds a byte page: 8-bit, one byte per word (the high byte reads
// 0xFF off the bus); 16-bit, word k = bytes 2k (high), 2k + 1.
std::vector<uint16_t> AsDeviceWords(const std::vector<uint8_t>& page, uint32_t bytesPerWord) {
    std::vector<uint16_t> words(page.size() / bytesPerWord);
    for (uint32_t k = 0; k < words.size(); ++k)
        words[k] = bytesPerWord == 2 ? be::word(page.data(), k) : static_cast<uint16_t>(0xFF00 | page[k]);
    return words;
}

TEST(TablePageReadBack, APageProgrammedAsBuiltReadsBackAsBuilt) {
    const std::vector<uint8_t> built = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0x12, 0x34};
    for (uint32_t bpw : {1u, 2u}) {
        std::vector<uint8_t> programmed = built;
        if (bpw == 2) SwapBytePairs(programmed.data(), static_cast<uint32_t>(programmed.size()));
        const std::vector<uint16_t> words = AsDeviceWords(programmed, bpw);
        std::vector<uint8_t> bytes(built.size(), 0);
        PageWordsToBytes(words.data(), static_cast<uint32_t>(words.size()), bpw, bytes.data());
        EXPECT_EQ(bytes, programmed) << bpw * 8 << "-bit: the bytes as the device holds them";
        std::vector<uint8_t> page(built.size(), 0);
        ReadTablePage(words.data(), static_cast<uint32_t>(words.size()), bpw, page.data());
        EXPECT_EQ(page, built) << bpw * 8 << "-bit: the page as the scheme built it";
    }
}

TEST(TablePageReadBack, GathersEachDutsTableAndStartsAfreshAtEveryScan) {
    sim::SimHost host;
    {
        TableReadBack r;
        r.allocate(&host, 8, "bad block info");
        EXPECT_FALSE(r.anyFound());
        r.markBad(0, 3);
        r.markBad(2, 3);
        r.markBad(2, 8);  // past the device: left out
        r.found(0, 7, 3);
        r.found(2, 6, 2);
        EXPECT_TRUE(r.anyFound());
        EXPECT_EQ(r.lastIndex(), 2);
        EXPECT_EQ(r.foundBlock(0), 7u);
        EXPECT_EQ(r.withoutTable(0x0F), 0x0A);
        std::vector<uint8_t> table(8, 0xEE);
        ASSERT_TRUE(r.copyTo(table.data()));
        EXPECT_EQ(table, (std::vector<uint8_t>{0, 0, 0, 0x05, 0, 0, 0, 0}));
        EXPECT_FALSE(r.copyTo(nullptr));

        r.clear();
        EXPECT_FALSE(r.anyFound());
        EXPECT_EQ(r.withoutTable(0x0F), 0x0F);
        EXPECT_EQ(r.at(3), 0);
    }
    EXPECT_EQ(host.liveBuffers(), 0);
}

TEST(TablePageReadBack, ABufferTheHostCannotGiveIsRefusedAtOnce) {
    sim::SimHost host;
    host.failBufAllocAt(1);
    TableReadBack r;
    testsupport::ExpectHostError([&] { r.allocate(&host, 8, "bad block info", "Malloc is not successful."); }, 553,
                                 "Malloc is not successful.");
    EXPECT_FALSE(r.anyFound());
    EXPECT_EQ(r.at(0), 0);
}

}  // namespace
