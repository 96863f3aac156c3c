// "MPF MECC": the layout of "Generic MPF NFC BBT ECC" with a four-byte Hamming check in
// place of its Reed-Solomon bytes. Up to 16 partitions, "QMP Partition n Start" .. "End"
// (device blocks, inclusive) holding "Length" image blocks each, the used ones first and
// ascending; every partition but the last written over its own good blocks from its Start;
// the last one's Length blocks counted down from its End and placed on its good blocks
// from End downwards: the main table (logical block N - 1) on its highest good block, the
// mirror (N - 2) on the next good block below.
//
// Each socket's table pages are built on erased pages: page bytes 0..511 hold table bytes
// 0..511 (blocks 0..2047), 528..1039 table bytes 512..1023 (blocks 2048..4095), two bits
// per block (block b in table byte b / 4 at bits 2 * (b % 4), 11 good, 00 bad); bytes
// 512..515 "Bbt0" (main) or "1tbB" (mirror), 516 version 01, 517..518 FF; bytes 519..522
// the check of bytes 0..511, 1047..1050 that of bytes 528..1039 (NOT O, then NOT E, each
// high byte first); every other byte FF. On 16-bit devices the bytes of every pair are
// exchanged before the checks are computed and stored. Pages of fewer than 1056 bytes and
// devices of more than 4096 blocks are refused. "BBT Enabled" nonzero writes no table: the
// table partition is then programmed from its Start with the image's pages. The target
// finds a block's factory mark in spare position 5 on 512-byte pages, else 0 (and at "Bad
// Block Marker Offset" when "Special BB Mark Valid" is set).
#include <cstring>

#include "bbm/codes/Ecc4Byte.h"
#include "bbm/codes/TwoBitTable.h"
#include "bbm/partition/NfcBbtPartitionFrame.h"

class BBMgr_MPF_MECC : public NfcMainMirrorFrame {
public:
    using NfcMainMirrorFrame::NfcMainMirrorFrame;
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_MECC, 0)
    ~BBMgr_MPF_MECC() override = default;

protected:
    const char* BuiltOnFormat() const override { return "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d"; }
    const char* SearchFormat() const override { return "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X"; }
    const char* PageReadFormat() const override {
        return "BBMgr_MPF_MECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x";
    }
    bool PostsPageLineFirst() const override { return false; }
    void WriteHeader(uint8_t* at512, bool main) const override {
        bbm::codes::BbtWritePattern(at512, main ? bbm::codes::BbtPattern::Main : bbm::codes::BbtPattern::Mirror);
        at512[4] = 0x01;
        at512[5] = 0xFF;
        at512[6] = 0xFF;
    }
    // Four check bytes of the sector's 512 main bytes, five erased bytes after them.
    void SectorCheck(const uint8_t* page, uint8_t* check, uint32_t offset) const override {
        std::memset(check, 0xFF, kCheckBytes);
        bbm::codes::ComputeECC_V1(page, check, static_cast<int>(offset));
    }
};

BB_SCHEME_REGISTER(BBMgr_MPF_MECC, "MPF MECC", 0xEA, "BBMgr_MPF_MECC.cpp")
