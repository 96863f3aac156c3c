// "Generic MPF NFC BBT ECC": up to 16 partitions, "QMP Partition n Start" .. "End" (device
// blocks, inclusive) holding "Length" image blocks each, the used ones first and ascending.
// Every partition but the last is written over its own good blocks from its Start. The last
// one is the table partition: its Length blocks are counted down from its End, and its
// logical blocks End, End - 1, ... lie on its good blocks from End downwards, so the main
// table (logical block N - 1) sits on its highest good block and the mirror (N - 2) on the
// next good block below.
//
// Each socket's table pages are built on erased pages, for the i.MX35 NAND flash controller
// that checks every 528-byte sector with a Reed-Solomon code over GF(2^9): page bytes
// 0..511 hold table bytes 0..511 (blocks 0..2047), 528..1039 table bytes 512..1023 (blocks
// 2048..4095), two bits per block (block b in table byte b / 4 at bits 2 * (b % 4), 11
// good, 00 bad); bytes 512..515 "Bbt0" (main) or "1tbB" (mirror), 516 version 01, 517..518
// FF; bytes 519..527 and 1047..1055 the check bytes of sector bytes 0..518 of each sector;
// every other byte FF. On 16-bit devices the bytes of every pair are exchanged before the
// check bytes are computed and stored. Pages of fewer than 1056 bytes and devices of more
// than 4096 blocks are refused. "BBT Enabled" nonzero writes no table: the table partition
// is then programmed from its Start with the image's pages. The target finds a block's
// factory mark in spare position 5 on 512-byte pages, else 0 (and at "Bad Block Marker
// Offset" when "Special BB Mark Valid" is set).
#include <cstring>

#include "bbm/codes/ReedSolomon9.h"
#include "bbm/partition/NfcBbtPartitionFrame.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public NfcMainMirrorFrame {
public:
    using NfcMainMirrorFrame::NfcMainMirrorFrame;
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX35_BBT, 0)

    // The nine stored check bytes of the sector at page + offset.
    static void ComputeNFC_ECC_IMX35(const uint8_t* page, uint8_t* check, uint32_t offset) {
        bbm::codes::calc_sector_ecc(page + offset, check);
    }
    ~BBMgr_GMPF_NFC_IMX35_BBT() override = default;

protected:
    const char* BuiltOnFormat() const override { return "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d"; }
    const char* SearchFormat() const override { return "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X"; }
    const char* PageReadFormat() const override {
        return "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x";
    }
    bool PostsPageLineFirst() const override { return true; }
    // The header with the check bytes of an erased sector that carries it.
    void WriteHeader(uint8_t* at512, bool main) const override {
        static const uint8_t kMain[16] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8,
                                          0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
        static const uint8_t kMirror[16] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8,
                                            0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
        std::memcpy(at512, main ? kMain : kMirror, sizeof kMain);
    }
    void SectorCheck(const uint8_t* page, uint8_t* check, uint32_t offset) const override {
        ComputeNFC_ECC_IMX35(page, check, offset);
    }
};

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX35_BBT, "Generic MPF NFC BBT ECC", 0xDC, "BBMgr_GMPF_NFC_IMX35_BBT.cpp")
