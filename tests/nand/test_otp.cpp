// The OTP area of a test device definition: program, verify, read and blank check.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"
#include "lm/LM_Phapi.h"

using testsupport::DeviceShape;
using testsupport::ExpectHostError;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

constexpr uint8_t kOtpEntry = 0x29;
// The first field is the sector of the host's image, the third the page of the OTP area it lands
// on: image sector 16 goes to OTP page 0 and 17 to page 1, as the tests below check.
const NAND_OTP_Sector kSectors[] = {{16, 0, 0, 0}, {17, 0, 1, 0}};

// Returned by value, so a test can alter its own copy. Sectors points at a table with static
// storage, and NumSectors has to change along with it, because the pointer carries no length.
NAND_OTP_Info otpInfo() {
    NAND_OTP_Info i{};
    i.NumSectors = 2;
    i.NumEntryCmds = 1;
    i.EntryCmds[0] = kOtpEntry;
    i.Flags = 3;  // read and program confirm
    i.ReadConfirmCmd = 0x30;
    i.ProgConfirmCmd = 0x10;
    i.Sectors = kSectors;
    return i;
}

class StdNandOtp : public ::testing::Test {
protected:
    StdNandOtp() : info(otpInfo()), o(shape(&info)) { o.host.setOption("Bad block handling type", 0); }
    static DeviceShape shape(NAND_OTP_Info* otp) {
        DeviceShape s = DeviceShape::Small8();
        s.sectors = 18;  // the image's sectors 16 and 17 are the OTP area's
        s.otp = otp;
        return s;
    }
    void SetUp() override {
        // Image: 16 main blocks, then the OTP sectors, whose first page carries data.
        std::vector<uint8_t> image(18 * o.blockBytes(), 0xFF);
        // Main blocks are filled whole, the two OTP sectors for one page only, so their tail stays
        // 0xFF. The 31 per block makes the sectors differ: the first byte is 0xF1 for sector 16
        // (497 mod 256) and 0x10 for sector 17 (528 mod 256), so swapped sectors would not compare
        // equal.
        for (uint32_t b = 0; b < 18; ++b)
            for (uint32_t i = 0; i < (b < 16 ? o.blockBytes() : o.pageBytes()); ++i)
                image[b * o.blockBytes() + i] = static_cast<uint8_t>(b * 31 + i * 3 + 1);
        o.host.setImage(image);
    }
    // Gives the first page of an image sector with each byte widened to a 16-bit word, the form in
    // which the simulated devices return and take OTP pages.
    std::vector<uint16_t> sectorPage(uint32_t sector) const {
        const auto& im = o.host.image();
        std::vector<uint16_t> w;
        for (uint32_t i = 0; i < o.pageBytes(); ++i) w.push_back(im[sector * o.blockBytes() + i]);
        return w;
    }
    bool enteredOtp(int dut) const {
        auto& c = o.board.nand(dut).commandsSeen();
        return std::find(c.begin(), c.end(), kOtpEntry) != c.end();
    }

    // Must stay declared before o: members are built in this order, and o is built from a shape
    // that points at info.
    NAND_OTP_Info info;
    SimProgrammer o;
};

TEST_F(StdNandOtp, ProgramWritesTheWindowsSectorsAndVerifyAndReadAgree) {
    ASSERT_TRUE(o.start());
    ImagePageInfo w = o.host.window(16, 2, o.blockBytes());
    ASSERT_EQ(o.nand()->ProgramOTP(w), 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(o.board.nand(d).otpPage(0), sectorPage(16)) << "DUT " << d;
        EXPECT_EQ(o.board.nand(d).otpPage(1), sectorPage(17)) << "DUT " << d;
        // The data went to the OTP pages alone; no page of the main array was programmed.
        EXPECT_EQ(o.board.nand(d).programmedPages(), 0u);
    }
    EXPECT_TRUE(o.debugHas("StdNand::ProgramOTP() sector #1"));
    EXPECT_EQ(o.nand()->VerifyOTP(w), 0);
    EXPECT_TRUE(o.host.failures().empty());
    EXPECT_TRUE(o.debugHas("StdNand_MT29FOTP::VerifyOTP() sector #0"));

    int r = -1;
    std::vector<uint8_t> got = o.readAll(2, 16, 2, 2, &r);
    ASSERT_EQ(r, 0);
    const auto& im = o.host.image();
    // Compares both sectors in full, the 0xFF after their first page included. With both end
    // iterators given, a result of the wrong length fails too.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), im.begin() + 16 * o.blockBytes(), im.end()));
    EXPECT_TRUE(o.debugHas("StdNand::ReadOTP() sector #1"));

    // One byte off on DUT 1: reported at its element.
    auto page = sectorPage(17);
    // Element 9 of sector 17 is 0x2B (17 * 31 + 9 * 3 + 1 = 555, mod 256 = 43); the mask leaves
    // 0x0B, so the value really changes.
    page[9] = static_cast<uint16_t>(page[9] & 0x0F);
    o.board.nand(1).loadOtpPage(1, page);
    // A mismatch does not change the return value here; it shows only in the host's failure list,
    // which was empty until now.
    EXPECT_EQ(o.nand()->VerifyOTP(w), 0);
    ASSERT_EQ(o.host.failures().size(), 1u);
    EXPECT_EQ(o.host.failures()[0].op, 5u);
    EXPECT_EQ(o.host.failures()[0].dutMask, 0x2);
    // OTP page 1 plus element 9, which makes 10: the address counts from the OTP area's own pages,
    // not from image sector 17.
    EXPECT_EQ(o.host.failures()[0].addr, (0u << 12 | 1) + 9);
    EXPECT_EQ(o.host.failures()[0].expected, sectorPage(17)[9]);
}

TEST_F(StdNandOtp, ASectorOutsideTheWindowIsNotTouched) {
    ASSERT_TRUE(o.start());
    // Main blocks 0 to 15 only: neither OTP sector lies in this window, and the call still
    // succeeds.
    ImagePageInfo w = o.host.window(0, 16, o.blockBytes());
    ASSERT_EQ(o.nand()->ProgramOTP(w), 0);
    // This window starts at sector 17, so its data has to be found relative to the window's start
    // and still land on OTP page 1.
    ImagePageInfo w17 = o.host.window(17, 1, o.blockBytes());
    ASSERT_EQ(o.nand()->ProgramOTP(w17), 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(o.board.nand(d).otpPage(0), std::vector<uint16_t>(o.pageBytes(), 0xFF));
        EXPECT_EQ(o.board.nand(d).otpPage(1), sectorPage(17));
    }
}

TEST_F(StdNandOtp, ReadRefusesASectorPastTheWindowsLastByte) {
    ASSERT_TRUE(o.start());
    // The host's window ends inside sector 17.
    std::vector<uint8_t> buf(o.blockBytes() + o.blockBytes() / 2, 0xA5);
    ImagePageInfo w;
    w.beg_data_p = buf.data();
    // The end pointer is inclusive. One and a half blocks hold sector 16 whole but only half of
    // sector 17.
    w.end_data_p = buf.data() + buf.size() - 1;
    w.beg_addr = 16 * o.blockBytes();
    w.first_blk = 16;
    w.num_blks = 2;
    // The number in the message is the index in the OTP table, so #1 is image sector 17.
    ExpectHostError([&] { o.nand()->ReadOTP(w); }, 40, "OTP sector #1 lies outside the image window");
    // The devices are out of the OTP area again for what follows.
    for (int d = 0; d < 4; ++d) EXPECT_FALSE(o.board.nand(d).inOtp());
    // The refusal comes before any byte of the partial sector is written to the buffer.
    EXPECT_TRUE(std::all_of(buf.begin() + o.blockBytes(), buf.end(), [](uint8_t v) { return v == 0xA5; }));
}

TEST_F(StdNandOtp, BlankCheckTakesTheFlaggedSectorsOrAllWhenForced) {
    o.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 16, false);
    ASSERT_TRUE(o.start());
    EXPECT_EQ(o.nand()->BlankCheck(), 0);
    EXPECT_TRUE(o.debugHas("StdNand::BlankCheck()  BlankCheck OTP pages finished"));
    for (int d = 0; d < 4; ++d) o.board.nand(d).loadOtpPage(0, sectorPage(16));
    EXPECT_EQ(o.nand()->BlankCheck(), 0);  // sector 16 is not flagged
    EXPECT_TRUE(o.host.failures().empty());

    o.host.setOption("Force OTP Blank Check", 1);
    // Initialize runs again after the option is set, before the check that has to include the
    // unflagged sector.
    ASSERT_EQ(o.nand()->Initialize(), 0);
    EXPECT_EQ(o.nand()->BlankCheck(), 3);  // every socket fails: the host has none left
    ASSERT_EQ(o.host.failures().size(), 1u);
    EXPECT_EQ(o.host.failures()[0].op, 1u);
    // One report covers all four sockets, since each was loaded with the same data. Its address is
    // 0 because the very first word, 0xF1, is already not blank.
    EXPECT_EQ(o.host.failures()[0].dutMask, 0xF);
    EXPECT_EQ(o.host.failures()[0].addr, 0u);
}

// Uses no fixture because it needs its own OTP table. i and far are declared before o and so
// outlive the programmer that is given pointers to them.
TEST(StdNandOtpTable, AnImageSectorPastTheSectorTableIsRefused) {
    static const NAND_OTP_Sector far[] = {{40, 0, 0, 0}};
    NAND_OTP_Info i = otpInfo();
    i.NumSectors = 1;
    i.Sectors = far;
    DeviceShape s = DeviceShape::Small8();
    s.sectors = 18;
    s.otp = &i;
    SimProgrammer o(s);
    o.host.setOption("Bad block handling type", 0);
    ASSERT_TRUE(o.start());
    // Taken after start, so that the comparison at the end shows only what the refused check
    // itself would have kept.
    const int held = o.host.liveBuffers();
    ExpectHostError([&] { o.nand()->BlankCheckOTP(); }, 553, "Sector #40 lies outside the device sector table");
    EXPECT_EQ(o.host.liveBuffers(), held);
}

}  // namespace
