// "Multi bad block scheme multi partition style" (0xF9), for a boot loader that reads a
// bad-block table from the top of the device. Partitions as for 0xF3 ("ALG_MBBS: Partition
// n Start", "Length", "Size", n = 0..15, one after the other, each holding its Length image
// blocks from its Start). Partitions 0 .. "ALG_MBBS: BBS 0 partition" (default 0) keep each
// image block in its own block (a bad block holds nothing on its socket), every "MBBS BCH4:
// Blocks Group for U-Boot" (default 3) blocks from the Start holding a good one; the others
// take their image blocks in turn on the partition's good blocks from its Start. Blocks
// outside the partitions' data are not programmed.
// Each socket's table sits in page 0 of the first good block found going down from
// "BB-Table location" (default N - 1) within "BB-Table reserved block number" (default 4)
// blocks (the main copy) and of the next good one (the mirror); their later pages stay
// erased. The table page, 2048 + S bytes:
//   bytes 520k .. 520k + 511 (k = 0..3): table bytes 512k .. 512k + 511, two bits per block,
//     block b in table byte b / 4 at bits 2 * (b % 4) and up: 11 good, 00 bad; 0xFF past
//     the device;
//   bytes 520k + 512 .. 520k + 519: the BCH-4 check (GF(2^13), t = 4) of those 512 bytes,
//     52 bits most significant first, then zero bits;
//   bytes 2080 .. 2103 0xFF; 2104 .. 2107 "Bbt0" (main) or "1tbB" (mirror); 2108 the version,
//     one up at every power-up (the low byte of "MBBS BCH4: BB-Table Init Version" when that
//     is set); the rest 0xFF.
// On a 16-bit device the two bytes of every word are exchanged. With "bad block detection"
// set, the tables are read back at power-up from page 0 of the reserved blocks, and a socket
// whose table is found keeps it.
#include <cstring>

#include "bbm/HostBuffer.h"
#include "bbm/codes/Bch.h"
#include "bbm/codes/TwoBitTable.h"
#include "bbm/partition/MbbsPartitionLayout.h"
#include "bbm/partition/TablePageReadBack.h"
#include "lm/LM_Phapi.h"

class BBMgr_MBBS_MPF_BCH4 : public MbbsPartitionLayout {
public:
    using MbbsPartitionLayout::MbbsPartitionLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_MBBS_MPF_BCH4, 0)

    void Initialize() override;
    // Page 0 of the table blocks from each socket's table; their later pages nowhere.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return 2; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** pages) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_TableReserved); }
    bool BB_GetBadBlockInfo(uint8_t* table) override;
    BB_SCHEME_DTOR(BBMgr_MBBS_MPF_BCH4)

    // The patterns of the main copy and the mirror.
    static constexpr const uint8_t* m_sTableMagic[2] = {bbm::codes::kBbtMainPattern, bbm::codes::kBbtMirrorPattern};
    // The masks that clear the field of block 4n + k.
    static constexpr const uint8_t* m_saBBMark = bbm::codes::kBbtClearMask;

    void ConvertLogicPageToPhysicalPage(uint8_t* physical, const uint8_t* logical);
    void ConvertPhysicalPageToLogicPage(uint8_t* logical, const uint8_t* physical);

private:
    // The logical page: the table in the 2048 main bytes, then the spare area with the
    // check bytes of sector k at 8k, the pattern at 56 and the version at 60.
    static constexpr uint32_t kMainBytes = 2048;
    static constexpr uint32_t kSectors = 4;
    static constexpr uint32_t kSectorBytes = 512;
    static constexpr uint32_t kCheckBytes = 8;
    static constexpr uint32_t kPatternAt = kMainBytes + 56;
    static constexpr uint32_t kVersionAt = kMainBytes + 60;
    static constexpr uint32_t kSpareNeeded = 61;
    static constexpr const char* kNoTableBlock = "Not enough blocks to store BBTable on SKT %d \n";

    // copy(logical offset, physical offset, bytes) for each piece of the page: a sector's
    // table bytes, its check bytes, and the spare bytes after the checks.
    template <class Copy>
    void ForEachPiece(Copy copy) const;
    uint32_t MainBlock() const { return m_NumBlocks - 1; }
    uint32_t MirrorBlock() const { return m_NumBlocks - 2; }
    void ReadTableOptions();
    void DeclareTableBlocks();
    // Every socket's map; true when the host answered 0 to a table block's failure.
    bool MapBlocks();
    // The table blocks of socket s: the first two good ones going down from the location
    // within `reserved` blocks. Without one, or with a programmed data block on one, the
    // socket is failed; true when the host answered 0.
    bool MapBlocks_BBT(int s, uint32_t reserved);
    void CreateBBT();
    // Socket s's table page of `block` (main or mirror) in its physical buffer.
    uint8_t* TablePage(int s, uint32_t block);
    bool TakesPart(int s) { return m_pFlashAPI->SocketActiveGet(SocketNumChange(static_cast<uint32_t>(s) + 1)) == 1; }

    uint32_t m_BBS0 = 0;
    uint32_t m_BlockGroup = 3;
    uint32_t m_InitVersion = 0;
    uint32_t m_TableLocation = 0;
    uint32_t m_TableReserved = 4;
    uint8_t m_ResetVersion = 0;
    bbm::HostBuffer<uint8_t> m_LogicalPage[MAX_SOCKET_NUM];
    bbm::HostBuffer<uint8_t> m_PhysicalPage[MAX_SOCKET_NUM];
    // Bit s: DUT s's table was found on the device, or DUT s takes no part.
    uint8_t m_BBTExist = 0xF0;
};

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF_BCH4, "Multi bad block scheme multi partition style", 0xF9,
                   "BBMgr_MBBS_MPF_BCH4.cpp")

using bbm::partition::kNoBlock;
using bbm::partition::kNoMemory;

void BBMgr_MBBS_MPF_BCH4::Initialize() {
    BadBlockMgr::Initialize();
    if (m_DataBytesPerPage != kMainBytes) {
        BB_RAISE(hosterror::kSetting, "This BBM only support large page device.");
        return;
    }
    if (m_NumBlocks > 4 * m_DataBytesPerPage) {
        BB_RAISE(hosterror::kSetting, "BBTable format is wrong.");
        return;
    }
    // The pattern and the version lie in spare bytes 56..60.
    if (m_SpareBytesPerPage < kSpareNeeded) {
        BB_RAISE(hosterror::kUnsupported, "This BBM needs pages of at least 61 spare bytes");
        return;
    }
    ReadPartitions(true);
    m_BBS0 = ReadGroupEnd(0);
    dbgprintf("BBS %d End block 0x%X\n", 0, m_BBS0);

    const char* const groupName = "MBBS BCH4: Blocks Group for U-Boot";
    if (!m_pFlashAPI->SFValueGet(groupName, &m_BlockGroup)) m_BlockGroup = 3;
    if (m_BlockGroup == 0) bbm::partition::RefuseOption(m_pFlashAPI, groupName);
    if (IsPartitionUsed(m_BBS0) && m_Part[m_BBS0].length % m_BlockGroup != 0) {
        BB_RAISE(hosterror::kSetting, "U-Boot Size must be multiple of Blocks Group.");
        return;
    }
    dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", static_cast<int>(m_BlockGroup));

    const bool versionFound = m_pFlashAPI->SFValueGet("MBBS BCH4: BB-Table Init Version", &m_InitVersion);
    if (!versionFound) m_InitVersion = 0;
    dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", static_cast<int>(m_InitVersion));
    m_ResetVersion = versionFound && m_InitVersion != 0;
    if (m_ResetVersion) dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", static_cast<int>(m_InitVersion));

    DeclareBlocks();
    ReadTableOptions();
    DeclareTableBlocks();
    AllocateMaps();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_LogicalPage[s]) m_LogicalPage[s].allocate(m_pFlashAPI, m_BytesPerPage, "BB-Table page", kNoMemory);
        if (!m_PhysicalPage[s]) m_PhysicalPage[s].allocate(m_pFlashAPI, m_BytesPerPage, "BB-Table page", kNoMemory);
        std::memset(m_LogicalPage[s].get(), 0xFF, m_BytesPerPage);
        std::memset(m_PhysicalPage[s].get(), 0xFF, m_BytesPerPage);
    }
}

void BBMgr_MBBS_MPF_BCH4::ReadTableOptions() {
    if (!m_pFlashAPI->SFValueGet("BB-Table location", &m_TableLocation)) m_TableLocation = m_NumBlocks - 1;
    dbgprintf("BB-Table location %d\n", static_cast<int>(m_TableLocation));
    if (!m_pFlashAPI->SFValueGet("BB-Table reserved block number", &m_TableReserved)) m_TableReserved = 4;
    dbgprintf("BB-Table reserved block number %d\n", static_cast<int>(m_TableReserved));
    if (m_TableLocation >= m_NumBlocks || m_TableReserved < 2 || m_TableLocation < m_TableReserved - 1)
        BB_RAISE(hosterror::kSetting, "BB-Table location or reserved block number error.");
}

void BBMgr_MBBS_MPF_BCH4::DeclareTableBlocks() {
    for (uint32_t block : {MainBlock(), MirrorBlock()}) {
        if (m_pFlashAPI->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, block)) {
            const std::string line = strprintf("Warning: BBT reserved block %d may be replaced with BBT information!\n",
                                               static_cast<int>(block));
            m_pFlashAPI->Post2EvtLog(line.c_str());
        }
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, block, 1);
    }
    m_pFlashAPI->BlockAttrCommit();
}

// --- power-up: the table read back ---

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
    m_BBTExist = 0xF0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!TakesPart(s)) m_BBTExist = static_cast<uint8_t>(m_BBTExist | (1u << s));
        if (m_LogicalPage[s]) std::memset(m_LogicalPage[s].get(), 0xFF, m_BytesPerPage);
        if (m_PhysicalPage[s]) std::memset(m_PhysicalPage[s].get(), 0xFF, m_BytesPerPage);
    }
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", m_BBTExist);
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& block, int& page) {
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", index);
    block = static_cast<int>(m_TableLocation - static_cast<uint32_t>(index));
    page = 0;
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, uint16_t** pages) {
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult pageindex %d\n", index);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((m_BBTExist & (1u << s)) || !pages[s] || !m_LogicalPage[s]) continue;
        uint8_t* physical = m_PhysicalPage[s].get();
        uint8_t* logical = m_LogicalPage[s].get();
        bbm::partition::ReadTablePage(pages[s], m_WordsPerPage, m_BytesPerWord, physical);
        ConvertPhysicalPageToLogicPage(logical, physical);
        if (bbm::codes::BbtReadPattern(logical + kPatternAt) != bbm::codes::BbtPattern::None) {
            m_BBTExist = static_cast<uint8_t>(m_BBTExist | (1u << s));
            dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", s);
        } else {
            // Not a table page: the rebuild starts from an empty table, not from this page.
            std::memset(logical, 0xFF, m_BytesPerPage);
        }
    }
    return (m_BBTExist & 0x0F) != 0x0F ? 1 : 0;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(uint8_t* table) {
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", m_BBTExist);
    if ((m_BBTExist & 0x0F) != 0x0F) return false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!TakesPart(s) || !m_LogicalPage[s]) continue;
        for (uint32_t b = 0; b < m_NumBlocks; ++b)
            if (bbm::codes::BbtIsBad(m_LogicalPage[s].get(), b, bbm::codes::BbtRule::Zero))
                table[b] = static_cast<uint8_t>(table[b] | (1u << s));
    }
    return true;
}

// --- power-up: maps and tables ---

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const bool endPowerUp = MapBlocks();
    CreateBBT();
    return endPowerUp;
}

bool BBMgr_MBBS_MPF_BCH4::MapBlocks() {
    bool endPowerUp = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        StartMap(s);
        MapBlocks_Branch1(s, 0, m_BBS0, m_BlockGroup);
        // Group 2: the skip rule.
        MapBlocks_Branch3(s, m_BBS0 + 1);
        if (MapBlocks_BBT(s, m_TableReserved)) endPowerUp = true;
    }
    return endPowerUp;
}

bool BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(int s, uint32_t reserved) {
    uint32_t found[2] = {kNoBlock, kNoBlock};
    uint32_t k = 0;
    for (uint32_t i = 0; i < reserved && k < 2; ++i) {
        const uint32_t b = m_TableLocation - i;
        if (!IsFlaggedBad(s, b)) found[k++] = b;
    }
    // With one block found, the mirror has none on this socket.
    uint32_t* map = m_BlockMap.of(s);
    map[MainBlock()] = found[0];
    map[MirrorBlock()] = found[1];
    if (!(ActiveDUTMaskGet() & (1u << s))) return false;
    bool failed = found[0] == kNoBlock;
    for (uint32_t b : found)
        failed = failed || m_BlockMap.programmedOnto(m_pFlashAPI, s, b, MainBlock(), MirrorBlock()) != kNoBlock;
    if (!failed) return false;
    const std::string line = strprintf(kNoTableBlock, static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
    return FailSocket(s, line.c_str());
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* table = m_LogicalPage[s].get();
        if (!table) continue;
        table[kVersionAt] = static_cast<uint8_t>(table[kVersionAt] + 1);
        dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", s, table[kVersionAt]);
        if (!(m_BBTExist & (1u << s))) {
            dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", s);
            for (uint32_t b = 0; b < m_NumBlocks; ++b)
                if (IsFlaggedBad(s, b)) table[b / 4] &= m_saBBMark[b % 4];
        }
        if (m_ResetVersion) table[kVersionAt] = static_cast<uint8_t>(m_InitVersion);
    }
}

// --- the pages ---

void BBMgr_MBBS_MPF_BCH4::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& info) {
    if (block != MainBlock() && block != MirrorBlock()) {
        MbbsPartitionLayout::PageDataGet(block, page, mode, data, info);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    if (page != 0) {
        mode = DATA_MODE_COMMON;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    uint32_t physical[MAX_SOCKET_NUM];
    m_BlockMap.translate(block, physical);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (physical[s] < m_NumBlocks) data[s] = TablePage(s, block);
}

uint8_t* BBMgr_MBBS_MPF_BCH4::TablePage(int s, uint32_t block) {
    uint8_t* logical = m_LogicalPage[s].get();
    uint8_t* physical = m_PhysicalPage[s].get();
    std::memcpy(logical + kPatternAt, m_sTableMagic[block == MainBlock() ? 0 : 1], 4);
    for (uint32_t k = 0; k < kSectors; ++k)
        bbm::codes::BCH_4bits_m13(logical + k * kSectorBytes, logical + kMainBytes + k * kCheckBytes,
                                  static_cast<int>(kSectorBytes), static_cast<int>(kCheckBytes));
    ConvertLogicPageToPhysicalPage(physical, logical);
    BBMgr_SwapEndian(physical, m_BytesPerPage, nullptr, 0);
    return physical;
}

template <class Copy>
void BBMgr_MBBS_MPF_BCH4::ForEachPiece(Copy copy) const {
    constexpr uint32_t kSector = kSectorBytes + kCheckBytes;
    for (uint32_t k = 0; k < kSectors; ++k) {
        copy(k * kSectorBytes, k * kSector, kSectorBytes);
        copy(kMainBytes + k * kCheckBytes, k * kSector + kSectorBytes, kCheckBytes);
    }
    const uint32_t checks = kSectors * kCheckBytes;
    copy(kMainBytes + checks, kSectors * kSector, m_SpareBytesPerPage - checks);
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(uint8_t* physical, const uint8_t* logical) {
    if (!physical || !logical) {
        BB_RAISE(hosterror::kSetting, "ConvertLogicPageToPhysicalPage() Parameter error");
        return;
    }
    ForEachPiece([&](uint32_t l, uint32_t p, uint32_t n) { std::memcpy(physical + p, logical + l, n); });
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(uint8_t* logical, const uint8_t* physical) {
    if (!physical || !logical) {
        BB_RAISE(hosterror::kSetting, "ConvertPhysicalPageToLogicPage() Parameter error");
        return;
    }
    ForEachPiece([&](uint32_t l, uint32_t p, uint32_t n) { std::memcpy(logical + l, physical + p, n); });
}
