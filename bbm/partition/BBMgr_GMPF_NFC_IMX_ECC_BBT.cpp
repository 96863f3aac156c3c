// "Generic MPF NFC_IMX_ECC & BBT": up to 16 partitions, "QMP Partition n Start" .. "End"
// (device blocks, inclusive) holding "Length" image blocks each, the used ones first and
// ascending; only the partitions' first Length blocks are programmed. Every partition but
// the last is written over its own good blocks from its Start. The last one holds the
// table block, logical block N - 1 (N the device's blocks), on its highest good block; its
// other blocks go over its good blocks from its Start, around the table's block.
//
// The table page is page 0 of that block, built on the image's own page, whose bytes 0..5
// must read "Bbt0" 01 FF. With T = data words per page / 4: bytes 0..T-1 hold the socket's
// bad blocks, two bits per block (block b in byte b / 4 at bits 2 * (b % 4), 11 good, 00
// bad); T..T+3 "Bbt0", T+4 version 01, T+5 FF; T+6..T+8 the i.MX NFC Hamming check of
// bytes 0..511 and T+9..T+10 that of bytes T..T+2, least significant byte first; every
// other byte is the image's. On 16-bit devices the bytes of every pair are exchanged
// before the checks are computed. The table describes D blocks, so a device of more blocks
// than data words per page is refused, and so are pages of fewer than the 512 bytes the
// first check covers. The target finds a block's factory mark in spare
// position 5 on 512-byte pages, else 0 (and at "Bad Block Marker Offset" when "Special BB
// Mark Valid" is set).
#include <cstring>

#include "bbm/codes/NfcHamming.h"
#include "bbm/codes/TwoBitTable.h"
#include "bbm/partition/NfcBbtPartitionFrame.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public NfcBbtPartitionFrame {
public:
    using NfcBbtPartitionFrame::NfcBbtPartitionFrame;
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX_ECC_BBT, 0)

    // The table page on page 0 of logical block N - 1, one per socket; the image elsewhere.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override = default;

protected:
    void CheckGeometry() override;
    void PostBuiltOn() override {
        Post(strprintf("BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", __DATE__, __TIME__));
    }
    bool ChecksLength() const override { return false; }
    TableRule TableRuleNow() const override { return TableRule::TopFromStart; }
    // The debug level is the option as last read; an absent option keeps it.
    void RereadDebugLevel() override {
        uint32_t v = 0;
        if (m_pFlashAPI->SFValueGet("Debug Messages in Eventlog", &v)) m_DebugLevel = v;
    }
    bool PrintsTablesAlways() const override { return false; }
    const char* PreProgramFormat() const override { return "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d "; }
    void PostSearch(int index) override {
        if (index == 0)
            Post(strprintf("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index,
                           static_cast<unsigned>(m_DataWordsPerPage)));
    }
    uint32_t PatternOffset() const override { return TableBytes(); }
    uint32_t SignatureLineLevel() const override { return 2; }
    uint32_t TableSectorBytes() const override { return bbm::codes::kBbtSectorMainBytes; }  // one run
    // Debug level 1 takes the table block out of the job, 2 and up put it back in.
    void OwnBlockListed(int s, uint32_t block, int index) override;

private:
    uint32_t TableBytes() const { return m_DataWordsPerPage / bbm::codes::kBbtBlocksPerByte; }
};

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX_ECC_BBT, "Generic MPF NFC_IMX_ECC & BBT", 0xAD, "BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp")

namespace {
constexpr uint8_t kHeader[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};  // "Bbt0", version, 0xFF
constexpr unsigned kCheckedBytes = 512;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::CheckGeometry() {
    if (m_NumBlocks > m_DataWordsPerPage) {
        BB_RAISE(hosterror::kUnsupported,
                 strprintf("NFC bad block table holds at most %u blocks", static_cast<unsigned>(m_DataWordsPerPage))
                     .c_str());
        return;
    }
    // The check of the table page covers its first 512 bytes.
    if (m_BytesPerPage < kCheckedBytes)
        BB_RAISE(hosterror::kUnsupported,
                 strprintf("NFC bad block table needs pages of at least %u bytes", kCheckedBytes).c_str());
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::OwnBlockListed(int s, uint32_t block, int index) {
    if (m_DebugLevel == 0) return;
    const uint32_t value = m_DebugLevel == 1 ? 0 : 1;
    Post(strprintf(value ? "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block."
                         : "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
                   static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), index));
    m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_ERASE, m_NumBlocks - 1, value);
    m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, m_NumBlocks - 1, value);
    m_pFlashAPI->BlockAttrCommit();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                             ImagePageInfo& info) {
    if (block < m_NumBlocks - 1) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (page != 0) {
        TableBlockPage(block, page, mode, data, info);
        return;
    }
    const uint8_t* image = ImagePageOrErased(block, page, info);
    // The image reserves the table page with a placeholder header.
    if (std::memcmp(image, kHeader, sizeof kHeader) != 0) {
        Post(strprintf("BB-TABLE not found in image.bin - %d", 0));
        BB_RAISE(hosterror::kUnsupported, "Bbt0 Signature not found in image.bin");
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const uint32_t t = TableBytes();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_pTablePage[s].get();
        std::memcpy(p, image, m_BytesPerPage);
        std::memset(p, 0xFF, t);
        std::memcpy(p + t, kHeader, sizeof kHeader);
        for (uint32_t k = 0; m_pBBTable[s] && k < m_NumBBListed[s]; ++k) MarkTableBad(p, m_pBBTable[s][k].m_BlockNum, t);
        if (m_BytesPerWord == 2) SwapEndianBuff(p, m_BytesPerPage);
        bbm::codes::store_ecc_512byte(p + t + 6, bbm::codes::make_ecc_512byte(p));
        bbm::codes::store_ecc_3byte(p + t + 9, bbm::codes::make_ecc_3byte(p + t));
    }
    HandOutTablePages(data, false);
}
