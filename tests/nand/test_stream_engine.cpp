// The HL FPGA's mass-storage stream engine and page RAM driven through the controller
// interface, fed by the simulated host's stream.
#include "StateMachineFixture.h"

namespace {

using namespace smtest;
using sim::NandGeometry;

constexpr uint32_t kMsControl = 0xFA800218u;

// Fixture for a small 8-bit device set, with a 64 KiB host image behind the stream. The tests name
// positions in that image and in the page RAM, a ring of 0x4800 bytes, and compare the two.
class HlTest : public SmFixture {
protected:
    HlTest() : SmFixture(NandGeometry::small8(), {0xF112, 2}) {
        std::vector<uint8_t> img(0x10000);
        // i * 7 alone would repeat after 256 bytes; adding i >> 8 makes bytes 256 apart differ, so
        // a copy that is off by one such step is noticed.
        for (uint32_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        host.setImage(img);
    }
    const std::vector<uint8_t>& image() const { return host.image(); }
    void seek(uint64_t pos) {
        uint64_t state = 1, arg = 0;
        ASSERT_EQ(host.MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, state, pos, arg), 1);
    }
    std::vector<uint8_t> ring(uint32_t offset, uint32_t bytes) {
        std::vector<uint8_t> out(bytes);
        api.HL_CopyBRAMBuffer(out.data(), bytes, offset, false);
        return out;
    }
    std::vector<uint8_t> imageAt(uint32_t pos, uint32_t bytes) const {
        return {image().begin() + pos, image().begin() + pos + bytes};
    }
    // Waits for the previous load before starting the next, but not for the one it starts. A test
    // must call SD_MassStorageWaitDone() itself before it looks at the ring.
    void load(int sectors) {
        api.SD_MassStorageWaitDone();
        api.SD_MassStorageLoad(sectors);
    }
};

TEST_F(HlTest, SeekHoldsAHalfAheadAndLoadsContinueAfterItAroundTheRing) {
    seek(0x1000);
    uint64_t state = 0, pos = 0, arg = 0;
    ASSERT_EQ(host.MassStorageCmd(FlashProgAPI::MS_CMD_QUERY, state, pos, arg), 1);
    EXPECT_EQ(pos, 0x1000u);
    EXPECT_EQ(api.HL_MassStorageGetCurrentBRAMBuffer(), 0);
    EXPECT_EQ(ring(0, 0x2000), imageAt(0x1000, 0x2000));

    // As a pass starts: wrap on, loads behind the half already there.
    api.SD_MassStorageWaitDone();
    api.HL_MassStorageSetAddrWrapMode(1);
    api.HL_MassStorageSetBRAMAddr(0x2000);
    EXPECT_EQ(bus::read32(0xFA800250u), 0x4000u);  // twice the byte address
    // 16 sectors are 0x2000 bytes, so this load fills 0x2000 to 0x3FFF and the next one starts at
    // 0x4000.
    load(16);
    load(16);  // 0x4000 to the ring's end, then on from 0
    api.SD_MassStorageWaitDone();
    // The seek already took image bytes 0x1000 to 0x2FFF, so the loads go on from 0x3000. The
    // 0x4000 bytes read here run 0x2800 to the ring's end and 0x1800 more from offset 0, which is
    // also where the load address must stand.
    EXPECT_EQ(ring(0x2000, 0x4000), imageAt(0x3000, 0x4000));
    EXPECT_EQ(stream().sectorsLoaded(), 32u);
    EXPECT_EQ(stream().loadAddress(), 0x1800u);

    // Seeking elsewhere refills the half from there; the other half can be the current one.
    stream().setSeekHalf(1);
    seek(0x8000);
    EXPECT_EQ(api.HL_MassStorageGetCurrentBRAMBuffer(), 1);
    EXPECT_EQ(ring(0x2000, 0x2000), imageAt(0x8000, 0x2000));
    // The refill took 0x2000 bytes from 0x8000, so the next load would read the image at 0xA000.
    EXPECT_EQ(stream().loadPointer(), 0xA000u);
}

TEST_F(HlTest, WithoutWrapALoadStopsAtTheRingsEndAndIsRaised) {
    seek(0);
    api.HL_MassStorageSetAddrWrapMode(0);
    api.HL_MassStorageSetBRAMAddr(0x4000);
    load(16);
    const auto e = ExpectHostError([&] { api.SD_MassStorageWaitDone(); }, 553, "");
    // From 0x4000 there is room for 0x800 bytes, four of the 16 sectors; those must have arrived
    // before the load stopped.
    EXPECT_EQ(ring(0x4000, 0x800), imageAt(0x2000, 0x800));
    EXPECT_EQ(ring(0, 0x10), imageAt(0, 0x10));  // not wrapped over
}

TEST_F(HlTest, LoadFaultsAndTimeOutsAreRaised) {
    seek(0);
    api.HL_MassStorageSetAddrWrapMode(1);
    api.HL_MassStorageSetBRAMAddr(0x2000);
    // The flags stay until the next load starts.
    for (uint32_t flag : {0x800u, 0x1000u, 0x2000u}) {
        stream().failNextLoad(flag);
        api.SD_MassStorageLoad(1);
        ExpectHostError([&] { api.SD_MassStorageWaitDone(); }, 553);
    }
    stream().setLoadBusyPolls(0xFFFFFFFFu);  // never done
    api.SD_MassStorageLoad(1);
    // The load before this one never finishes, so a second load, a new address and a plain wait
    // must each give up with an error instead of hanging.
    ExpectHostError([&] { api.SD_MassStorageLoad(1); }, 553);
    ExpectHostError([&] { api.HL_MassStorageSetBRAMAddr(0); }, 553, "SM_BUSY\n");
    ExpectHostError([&] { api.SD_MassStorageWaitDone(); }, 553);
}

TEST_F(HlTest, TheMachineProgramsAndVerifiesFromThePageRamAndCountsTheBytes) {
    // this-> is needed: inside its own initialiser the plain name would mean the new local.
    const uint32_t pageBytes = this->pageBytes();
    seek(0x400);
    api.SM_Clear();
    api.SM_SetSwitchMask(2, 0);
    // Row 5 is block 1, page 1 at four pages per block, the page compared below.
    const auto addr = smAddress(5u);
    api.SM_SetNandAddr(addr.data(), true);
    api.HL_StartOp(AlgorithmTypes::PROGRAM, geo().pageWords(), 0, true, true, true);
    EXPECT_EQ(bus::read32(0xFA800088u), geo().pageWords() | 0x20000000u);
    EXPECT_EQ(api.SM_VerData_GetResult(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(board.nand(i).page(1, 1), asWords(imageAt(0x400, pageBytes))) << i;
    EXPECT_EQ(stream().checksumBytes(), pageBytes);
    EXPECT_EQ(bus::read32(0xFA800228u), 0u);  // the counters ran down

    board.nand(3).addBitFlip(1, 1, 0, 0x80);
    // 0x4800 is the ring's length, so this offset wraps to 0 and the verify uses the same bytes
    // the program did. The fifth argument is false, which leaves the byte count as it was.
    api.HL_StartOp(AlgorithmTypes::VERIFY, geo().pageWords(), 0x4800, true, false, true);
    EXPECT_EQ(api.SM_VerData_GetResult(), 0x8);
    // Four bits of count per DUT: one error on DUT 3 is 1 << 12.
    EXPECT_EQ(api.SM_BitErrors(), 0x1000u);
    EXPECT_EQ(stream().checksumBytes(), pageBytes);  // not counted this time
    api.SM_ResetSwitchMask();
}

TEST_F(HlTest, BlockRamPagesUseTheHalfOffset) {
    // The state-machine path on the HL FPGA: the second buffer is the page RAM's second half.
    const auto data = pattern(9);
    api.SM_Clear();
    api.SM_SetSwitchMask(2, 1);
    EXPECT_EQ(smProgram(smAddress(2u), data, true), 0);
    // 0x2400 is half of the ring's 0x4800 bytes.
    EXPECT_EQ(bus::read32(0xFA8000B0u), 0x2400u);
    EXPECT_EQ(board.nand(0).page(0, 2), asWords(data));
    EXPECT_EQ(smVerify(smAddress(2u), data, false), 0);
    EXPECT_EQ(bus::read32(0xFA8000B0u), 0u);
}

TEST_F(HlTest, StartOffsetsWrapInTheRing) {
    api.HL_StartOp(AlgorithmTypes::READ, 16, 0x4810, true, false, false);
    EXPECT_EQ(bus::read32(0xFA8000B0u), 0x10u);
    EXPECT_EQ(bus::read32(0xFA800080u) & 0x700, 0u);  // no start for other operations

    // Each word holds its own byte offset, so a value read back tells where it came from. The 0x10
    // bytes from 0x47F8 must be the last two words and then the first two.
    for (uint32_t i = 0; i < 0x4800; i += 4) bus::write32(HL_PAGE_RAM_WINDOW + i, i);
    const auto got = ring(0x47F8, 0x10);
    EXPECT_EQ(be::get32(&got[0]), 0x47F8u);
    EXPECT_EQ(be::get32(&got[4]), 0x47FCu);
    EXPECT_EQ(be::get32(&got[8]), 0x0u);
    EXPECT_EQ(be::get32(&got[12]), 0x4u);
    uint8_t buf[8];
    ExpectHostError([&] { api.HL_CopyBRAMBuffer(buf, 6, 0, false); }, 32, "assert failed: (nBytes%4)==0");
    ExpectHostError([&] { api.HL_CopyBRAMBuffer(buf, 8, 2, false); }, 32, "assert failed: (byte_addr%4)==0");
}

TEST_F(HlTest, ResetLeavesSixteenSectorsNoWrapAndNoMasks) {
    api.HL_MassStorageSetAddrWrapMode(1);
    api.SM_SetSwitchMask(2, 1);
    api.SD_MassStorageSetNumPages(3);
    api.HL_Reset();
    const uint32_t ctl = bus::read32(kMsControl);
    EXPECT_EQ(ctl & 0x800000, 0u);
    // The field holds the count less one, so 15 stands for sixteen sectors and the 3 set above is
    // gone.
    EXPECT_EQ((ctl >> 24) & 0x3F, 15u);
    EXPECT_EQ(ctl >> 30, 0u);
    EXPECT_EQ(bus::read32(0xFA800090u), 0u);
    EXPECT_EQ(bus::read32(0xFA800080u) & 0x20000, 0u);
    EXPECT_EQ(stream().loads(), 0u);  // setting the count starts nothing
}

class Hl16Test : public SmFixture {
protected:
    Hl16Test() : SmFixture(NandGeometry::small16(), {0xF112, 2}) {}
};

TEST_F(Hl16Test, OffsetsAreWordsOnSixteenBitDevices) {
    api.HL_StartOp(AlgorithmTypes::READ, 16, 0x4810, true, true, false);
    // 0x4810 wraps to byte 0x10, which is word 8.
    EXPECT_EQ(bus::read32(0xFA8000B0u), 0x8u);
    EXPECT_EQ(bus::read32(0xFA800228u), 32u);  // bytes counted: twice the words
    EXPECT_EQ(bus::read32(0xFA800240u), 32u);
}

}  // namespace
