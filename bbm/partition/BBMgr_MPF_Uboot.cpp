// "Multiple Partition Uboot": the layout of "Generic Multiple Partition" (16 partitions by
// block number in any order, each written over its own good blocks from its Start, only the
// partitions' data blocks programmed), kept below the device's last two blocks, on an 8-bit
// device of 2048 + 64-byte pages. The last two blocks hold each socket's own bad-block table
// for the boot loader: page 0 of block N - 1 the table, page 0 of block N - 2 its mirror,
// every other page of the two blocks erased. A table page is four sectors of 512 main and
// 16 spare bytes (528 bytes each):
//   main bytes of sector k   table bytes 512k .. 512k + 511: block b in table byte b / 4,
//                            bits 2(b % 4) and 2(b % 4) + 1, 11 good, 00 bad, 0xFF beyond N
//   spare bytes 0..4, k = 0  "Bbt0" and 0x00 (table), "1tbB" and 0x00 (mirror)
//   spare bytes 0..6, k > 0  0xFF (5 and 6 of sector 0 too)
//   spare bytes 7..15        the Reed-Solomon GF(2^9) check of the sector's first 519 bytes
// With "bad block detection" set, a block is bad on a socket when bytes 512, 517 and 2048 of
// its page 0 all read other than 0xFF there. A socket with a bad block among the last four
// is failed at power-up.
#include <algorithm>
#include <cstring>
#include <string>

#include "bbm/HeapArray.h"
#include "bbm/codes/ReedSolomon9.h"
#include "bbm/codes/TwoBitTable.h"
#include "bbm/partition/BBMgr_GenericMPF.h"
#include "bbm/partition/PartitionMaps.h"
#include "include/AlgorithmTypes.h"
#include "lm/LM_Phapi.h"

using namespace bbm::partition;
namespace codes = bbm::codes;

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    template <class... Args>
    explicit BBMgr_MPF_Uboot(Args... args) : BBMgr_GenericMPF(args...) {
        // The buffers are sized for the one page this layout is defined for; on any other
        // page Initialize refuses the device before they could be needed.
        if (Fits()) AllocateBuffers();
    }
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_Uboot, 0)

    void Initialize() override;
    // Blocks N - 2 and N - 1 are themselves on every socket; the rest the partition maps.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override;
    // The partition checks and maps; then a socket with a bad block among the last four is
    // failed, whatever the host answers.
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return 1; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, uint16_t* values, uint16_t* masks) override;
    uint16_t BB_MarkAnalyzePageResult(int index, int block, uint16_t* results) override;
    int BB_MarkGetNumPages(int) override { return 1; }
    bool BB_GetBadBlockInfo(uint8_t* table) override;
    BB_SCHEME_DTOR(BBMgr_MPF_Uboot)

protected:
    // The partitions' own checks, then none may reach the table blocks.
    void CheckPartitionOptions() override;

    // Every page of the table blocks but page 0: one erased page for all sockets.
    virtual void GetBlankPage(DATA_MODE_E& mode, uint8_t** buffers);
    // Each socket's own table page (which 1) or mirror (2), in staging order.
    virtual void GetBBTable(int which, DATA_MODE_E& mode, uint8_t** buffers);
    // Staging order: the 2048 main bytes (the table), then the 64 spare bytes.
    virtual void GenerateBBTable(int which, uint8_t* page, const BadBlkTable* list, uint32_t count);
    // Each sector's check into the staging page's spare bytes, then the sector order.
    virtual void InsertECCInPage(uint8_t* page);
    virtual void PopulateSubPageBuffer(uint32_t sector, const uint8_t* page, uint8_t* scratch);
    virtual void CopyECCToPageBuffer(uint32_t sector, uint8_t* page, const uint8_t* check);
    virtual void RearrangePageBuffer(uint8_t* page);

private:
    static constexpr uint32_t kMainBytes = 2048;
    static constexpr uint32_t kSpareBytes = 64;
    static constexpr uint32_t kSectorSpare = 16;
    static constexpr uint32_t kTableBlocks = 2;
    static constexpr uint32_t kTableArea = 4;  // blocks at the device end whose loss fails a socket
    static constexpr uint32_t kMarkPositions[3] = {512, 517, 2048};

    bool Fits() const {
        return m_BusWidth == 8 && m_DataBytesPerPage == kMainBytes && m_SpareBytesPerPage == kSpareBytes;
    }
    bool IsTableBlock(uint32_t block) const {
        return block < m_NumBlocks && uint64_t{block} + kTableBlocks >= m_NumBlocks;
    }
    void AllocateBuffers();

    bbm::HeapArray<uint8_t> m_pBlankPage;
    bbm::HeapArray<uint8_t> m_pTablePage[MAX_SOCKET_NUM];
    bbm::HeapArray<uint16_t> m_pMarkCmpValue;
    bbm::HeapArray<uint16_t> m_pMarkCmpMask;
    bbm::HeapArray<uint8_t> m_pBlockBadMask;
};

BB_SCHEME_REGISTER(BBMgr_MPF_Uboot, "Multiple Partition Uboot", 0xB8, "BBMgr_MPF_Uboot.cpp")

void BBMgr_MPF_Uboot::AllocateBuffers() {
    m_pBlankPage.allocate(m_pFlashAPI, m_BytesPerPage, "blank page", kNoMemory);
    std::memset(m_pBlankPage.get(), 0xFF, m_BytesPerPage);
    for (auto& page : m_pTablePage) page.allocate(m_pFlashAPI, m_BytesPerPage, "table page", kNoMemory);
    // One compare entry per page word: a byte of this 8-bit page.
    m_pMarkCmpValue.allocate(m_pFlashAPI, m_WordsPerPage, "mark compare values", kNoMemory);
    m_pMarkCmpMask.allocate(m_pFlashAPI, m_WordsPerPage, "mark compare masks", kNoMemory);
    for (uint32_t w = 0; w < m_WordsPerPage; ++w) {
        m_pMarkCmpValue[w] = 0x00FF;
        m_pMarkCmpMask[w] = 0x00FF;
    }
    // At the three positions the device's byte is compared with 0xFF; the upper data lines of
    // the 8-bit bus read pulled up and are left out, or every block would read as bad.
    for (uint32_t w : kMarkPositions) m_pMarkCmpMask[w] = 0xFF00;
    m_pBlockBadMask.allocate(m_pFlashAPI, m_NumBlocks, "block bad mask", kNoMemory);
    std::memset(m_pBlockBadMask.get(), 0, m_NumBlocks);
}

void BBMgr_MPF_Uboot::Initialize() {
    if (!Fits()) {
        BB_RAISE(hosterror::kUnsupported, "Multiple Partition Uboot needs an 8-bit device with 2048 + 64-byte pages");
        return;
    }
    BBMgr_GenericMPF::Initialize();
    // Four blocks a table byte, every block in the page's main bytes.
    if ((uint64_t{m_NumBlocks} + codes::kBbtBlocksPerByte - 1) / codes::kBbtBlocksPerByte > m_DataBytesPerPage) {
        BB_RAISE(hosterror::kSetting, "Bad block manager does not support creating tables larger than 1 page.");
        return;
    }
    if (m_NumBlocks < kTableBlocks) return;
    for (uint32_t b = m_NumBlocks - kTableBlocks; b < m_NumBlocks; ++b) {
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 1);
        m_pFlashAPI->BlockAttrCommit();
    }
}

void BBMgr_MPF_Uboot::CheckPartitionOptions() {
    BBMgr_GenericMPF::CheckPartitionOptions();
    for (uint32_t n = 0; n < kParts; ++n) {
        const Partition& p = m_Part[n];
        if (p.used() && uint64_t{p.end} + kTableBlocks >= m_NumBlocks) {
            RefuseOption(m_pFlashAPI, Naming().end(n));
            return;
        }
    }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    if (!IsTableBlock(logical)) {
        BBMgr_GenericMPF::BlockNumTranslate(logical, physical);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = logical;
}

void BBMgr_MPF_Uboot::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                  ImagePageInfo& info) {
    if (!IsTableBlock(block) || !m_pBlankPage) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (page != 0) {
        GetBlankPage(mode, data);
        return;
    }
    GetBBTable(static_cast<int>(m_NumBlocks - block), mode, data);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) InsertECCInPage(data[s]);
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, uint8_t** buffers) {
    mode = DATA_MODE_COMMON;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) buffers[s] = m_pBlankPage.get();
}

void BBMgr_MPF_Uboot::GetBBTable(int which, DATA_MODE_E& mode, uint8_t** buffers) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        GenerateBBTable(which, m_pTablePage[s].get(), m_pBBTable[s], m_pBBTable[s] ? m_NumBBListed[s] : 0);
        buffers[s] = m_pTablePage[s].get();
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int which, uint8_t* page, const BadBlkTable* list, uint32_t count) {
    std::memset(page, 0xFF, m_BytesPerPage);
    const codes::BbtPattern pattern =
        which == 1 ? codes::BbtPattern::Main : which == 2 ? codes::BbtPattern::Mirror : codes::BbtPattern::None;
    if (pattern != codes::BbtPattern::None) {
        codes::BbtWritePattern(page + m_DataBytesPerPage, pattern);
        page[m_DataBytesPerPage + sizeof codes::kBbtMainPattern] = 0x00;
    }
    // Staging order is linear: the table runs straight through the main bytes.
    for (uint32_t k = 0; k < count; ++k) codes::BbtMarkBad(page, m_DataBytesPerPage, list[k].m_BlockNum);
}

void BBMgr_MPF_Uboot::InsertECCInPage(uint8_t* page) {
    uint8_t scratch[codes::kRs9CoveredBytes];
    uint8_t check[kSectorSpare];
    for (uint32_t k = 0; k < m_DataBytesPerPage / codes::kBbtSectorMainBytes; ++k) {
        PopulateSubPageBuffer(k, page, scratch);
        codes::calc_ecc(scratch, check);
        CopyECCToPageBuffer(k, page, check);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(uint32_t sector, const uint8_t* page, uint8_t* scratch) {
    const uint32_t main = codes::kBbtSectorMainBytes;
    std::memcpy(scratch, page + sector * main, main);
    std::memcpy(scratch + main, page + m_DataBytesPerPage + sector * kSectorSpare, codes::kRs9CoveredBytes - main);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(uint32_t sector, uint8_t* page, const uint8_t* check) {
    const uint32_t from = codes::kRs9CheckOffset - codes::kBbtSectorMainBytes;  // spare byte 7
    std::memcpy(page + m_DataBytesPerPage + sector * kSectorSpare + from, check + from, kSectorSpare - from);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(uint8_t* page) {
    // From the last sector down: each sector's main bytes move up by the spare bytes of the
    // sectors below it, so none is overwritten before it has moved.
    uint8_t spare[kSpareBytes];
    std::memcpy(spare, page + m_DataBytesPerPage, kSpareBytes);
    const uint32_t main = codes::kBbtSectorMainBytes;
    const uint32_t sectorBytes = main + kSectorSpare;
    for (uint32_t k = m_DataBytesPerPage / main; k-- > 0;) {
        std::memmove(page + k * sectorBytes, page + k * main, main);
        std::memcpy(page + k * sectorBytes + main, spare + k * kSectorSpare, kSectorSpare);
    }
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify() {
    const bool endPowerUp = BBMgr_GenericMPF::BadBlocksReadNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_pBBTable[s];
        for (uint32_t k = 0; list && k < m_NumBBListed[s]; ++k) {
            const uint32_t b = list[k].m_BlockNum;
            if (uint64_t{b} + kTableArea < m_NumBlocks) continue;
            const std::string line = strprintf("Device failed due to bad block in table area: skt:%d blkNum:%d",
                                               static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(b));
            // The socket's tables cannot be relied on; the others go on whatever the host answers.
            FailSocket(s, line.c_str(), AlgorithmTypes::BB_SCAN, 0, 0);
            break;
        }
    }
    return endPowerUp;
}

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
    if (m_pBlockBadMask) std::memset(m_pBlockBadMask.get(), 0, m_NumBlocks);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int, int& page, uint16_t* values, uint16_t* masks) {
    page = index;
    if (!m_pMarkCmpValue) return 0;
    std::copy(m_pMarkCmpValue.get(), m_pMarkCmpValue.get() + m_WordsPerPage, values);
    std::copy(m_pMarkCmpMask.get(), m_pMarkCmpMask.get() + m_WordsPerPage, masks);
    return 1;
}

uint16_t BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int block, uint16_t* results) {
    uint16_t v = 0xFFFF;
    for (uint32_t w : kMarkPositions) v = static_cast<uint16_t>(v & results[w]);
    if (v != 0 && m_pBlockBadMask && block >= 0 && static_cast<uint32_t>(block) < m_NumBlocks)
        m_pBlockBadMask[static_cast<uint32_t>(block)] = static_cast<uint8_t>(v);
    return 0;
}

bool BBMgr_MPF_Uboot::BB_GetBadBlockInfo(uint8_t* table) {
    if (!m_pBlockBadMask) return false;
    std::memcpy(table, m_pBlockBadMask.get(), m_NumBlocks);
    return true;
}
