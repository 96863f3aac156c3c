// "Skip in Partitions with Table": for a target that uses its blocks in pairs (2k, 2k + 1)
// and keeps a block table inside the image. On each socket the logical blocks go two by two
// onto the good pairs aligned to their partition's start, a pair with a bad block passed
// over: partition 0 is blocks 0 .. TS - 1 (never programmed), partition 1 runs from TS
// ("SPWT:Table Partition Start Block", default 64) to N - F - 1 and holds TL ("SPWT:Table
// Partition Block Number", 3776) image blocks, and the last F blocks ("SPWT:Free Block
// Numer", 208) stay free, their good pairs listed for the target. Logical blocks TS .. TS + 7
// hold the image's block table; the scheme hands each socket the image's pages with these
// 4-byte fields set to that socket's blocks (low byte first, the upper half 0; main-area
// offsets; M = the socket's map, DS = "SPWT:Data Partition Start Block", 112):
//   even pages  12 + 4j, j < 24   M[64 + 2j]: the pairs of logical blocks 64 .. 111
//               1208 + 4j, j < 8  M[DS + 16q + 2j]: record q
//               1804              M[the block's pair]
//               2256, 2260 + 4j   record 235 only: the count of free pairs, M[N - F + 2j]
//               3284, 3288        N - TS - the blocks of bad pairs, the blocks of bad pairs
//   odd pages   16 + 4j, j < 8    M[DS + 16q + 2j]
// with record q = (block - TS) / 2 x pages per block / 2 + page / 2: every page of blocks TS ..
// TS + 5, the pages of records up to 235 in TS + 6 and TS + 7. A patched sector i (main bytes
// 512i .., spare bytes 16i ..) carries in spare bytes 3..15 the BCH-8 check of its main bytes
// and spare bytes 0..2: sectors 0, 2, 3 and 6 of even pages (every sector of record 235's),
// sector 0 of odd pages; the other sectors keep the image's bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include "bbm/HostBuffer.h"
#include "bbm/SchemeRegistration.h"
#include "bbm/codes/Bch.h"
#include "bbm/partition/PartitionMaps.h"
#include "bbm/partition/PartitionOptions.h"
#include "include/AlgorithmTypes.h"
#include "lm/LM_Phapi.h"
#include "platform/byteorder.h"

using bbm::partition::kNoBlock;

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_Partition_Table, 0)

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override { return std::min(m_NumImageBlocks, m_NumBlocks - m_FreeBlocks); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The table pages per socket, patched; every other page the image's.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override;
    // The common checks; when they let the power-up go on, the maps and the pair counts.
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgr_Skip_Partition_Table)

private:
    static constexpr uint32_t kDefaultTableStart = 64;
    static constexpr uint32_t kDefaultTableBlocks = 3776;
    static constexpr uint32_t kDefaultDataStart = 112;
    static constexpr uint32_t kDefaultFreeBlocks = 208;
    // The free-pair list ends where the counts begin: at most 256 pairs.
    static constexpr uint32_t kMaxFreeBlocks = 512;
    static constexpr uint32_t kMaxBlocks = 0x10000;  // the fields hold 16 bits
    static constexpr uint32_t kMinMainBytes = 3584;
    static constexpr uint32_t kSectorMain = 512;
    static constexpr uint32_t kSectorSpare = 16;
    static constexpr uint32_t kCoveredSpare = 3;
    static constexpr uint32_t kTableBlocks = 8;
    static constexpr uint32_t kLastRecord = 235;
    static constexpr uint32_t kBlocksPerRecord = 16;
    static constexpr uint32_t kRecordBlocks = (kLastRecord + 1) * kBlocksPerRecord;

    // Where a pair walk stands: the next logical block, its physical candidate, the list entry.
    struct PairWalk {
        uint64_t logical;
        uint64_t physical;
        uint32_t entry;
    };

    void CheckOptions();
    // Socket s's map from its bad-block list; a partition 1 that runs past the device fails
    // the socket, its free area left unmapped.
    void MapBlocks(int s);
    // Moves the walk past every listed block up to its pair, and past each pair holding one.
    void PassBadPairs(int s, PairWalk& w) const;
    void MapPair(int s, const PairWalk& w);
    void CountPairs(int s);
    uint32_t Record(uint32_t block, uint32_t page) const {
        return (block - m_dwDevPartitionSt[1]) / 2 * m_PagesPerBlock / 2 + page / 2;
    }
    bool IsTablePage(uint32_t block, uint32_t page) const;
    // Socket s's physical block of `logical`; none past the map.
    uint32_t MapAt(int s, uint64_t logical) const {
        return logical < m_NumBlocks ? m_pBlockMap[s][static_cast<uint32_t>(logical)] : kNoBlock;
    }
    void PatchTablePage(int s, uint8_t* page, uint32_t block, uint32_t pageIndex);
    void UpdateInfo(uint8_t* field, uint32_t value) const { be::putLe32(field, value & 0xFFFFu); }
    void RecomputeSector(uint8_t* page, uint32_t sector) const;

    bbm::HostBuffer<uint32_t> m_pBlockMap[MAX_SOCKET_NUM];
    bbm::HostBuffer<uint8_t> m_pTablePage[MAX_SOCKET_NUM];
    uint32_t m_dwDevPartitionSt[2] = {0, 0};
    uint32_t m_dwDevPartitionLen[2] = {0, 0};
    uint32_t m_DataPartStart = 0;
    uint32_t m_FreeBlocks = 0;
    uint32_t m_GoodBlockCount[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_BadPairBlocks[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_FreePairs[MAX_SOCKET_NUM] = {0, 0, 0, 0};
};

BB_SCHEME_REGISTER(BBMgr_Skip_Partition_Table, "Skip in Partitions with Table", 0xB7,
                   "BBMgr_Skip_Partition_Table.cpp")

namespace {
const char* const kTableStartName = "SPWT:Table Partition Start Block";
const char* const kTableBlocksName = "SPWT:Table Partition Block Number";
const char* const kDataStartName = "SPWT:Data Partition Start Block";
const char* const kFreeBlocksName = "SPWT:Free Block Numer";
}  // namespace

void BBMgr_Skip_Partition_Table::Initialize() {
    // The table's fields and sector 6 lie in the first 3584 main bytes; its block numbers
    // in 16 bits.
    const uint32_t sectors = m_DataBytesPerPage / kSectorMain;
    if (m_DataBytesPerPage < kMinMainBytes || m_SpareBytesPerPage < sectors * kSectorSpare) {
        BB_RAISE(hosterror::kUnsupported, "Skip in Partitions with Table needs at least 3584 main bytes and 16 "
                                          "spare bytes per 512-byte sector");
        return;
    }
    if (m_NumBlocks > kMaxBlocks) {
        BB_RAISE(hosterror::kUnsupported, "Skip in Partitions with Table supports at most 65536 blocks");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pTablePage[s]) m_pTablePage[s].allocate(m_pFlashAPI, m_BytesPerPage, "table page");
        if (!m_pBlockMap[s]) {
            m_pBlockMap[s].allocate(m_pFlashAPI, m_NumBlocks, "block map");
            std::fill(m_pBlockMap[s].get(), m_pBlockMap[s].get() + m_NumBlocks, kNoBlock);
        }
    }

    uint32_t tableStart = kDefaultTableStart, tableBlocks = kDefaultTableBlocks;
    uint32_t dataStart = kDefaultDataStart, freeBlocks = kDefaultFreeBlocks;
    for (auto [name, value] : {std::pair<const char*, uint32_t*>{kTableStartName, &tableStart},
                               {kTableBlocksName, &tableBlocks},
                               {kDataStartName, &dataStart},
                               {kFreeBlocksName, &freeBlocks}}) {
        uint32_t v = 0;
        if (m_pFlashAPI->SFValueGet(name, &v)) *value = v;
    }
    m_dwDevPartitionSt[1] = tableStart;
    m_dwDevPartitionLen[1] = tableBlocks;
    m_DataPartStart = dataStart;
    m_FreeBlocks = freeBlocks;
    CheckOptions();

    for (int i = 0; i < 2; ++i) {
        const std::string line = strprintf(
            "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", i,
            m_dwDevPartitionSt[i], m_dwDevPartitionLen[i], m_FreeBlocks, m_DataPartStart);
        m_pFlashAPI->Post2EvtLog(line.c_str());
    }
    for (uint32_t b = 0; b < m_dwDevPartitionSt[1]; ++b)
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
    m_pFlashAPI->BlockAttrCommit();
    BadBlockMgr::Initialize();
}

void BBMgr_Skip_Partition_Table::CheckOptions() {
    // Pairs are aligned to the partition starts; an odd start or free area would run a pair
    // past its area, the last one past the device.
    const uint64_t start = m_dwDevPartitionSt[1];
    if (start % 2 || start > m_NumBlocks) return bbm::partition::RefuseOption(m_pFlashAPI, kTableStartName);
    if (m_FreeBlocks % 2 || m_FreeBlocks > kMaxFreeBlocks || m_FreeBlocks > m_NumBlocks - start)
        return bbm::partition::RefuseOption(m_pFlashAPI, kFreeBlocksName);
    if (start + m_dwDevPartitionLen[1] > m_NumBlocks - m_FreeBlocks)
        return bbm::partition::RefuseOption(m_pFlashAPI, kTableBlocksName);
    if (uint64_t{m_DataPartStart} + kRecordBlocks > m_NumBlocks)
        return bbm::partition::RefuseOption(m_pFlashAPI, kDataStartName);
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = m_pBlockMap[s] ? MapAt(s, logical) : kNoBlock;
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) MapBlocks(s);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) CountPairs(s);
    return false;
}

void BBMgr_Skip_Partition_Table::PassBadPairs(int s, PairWalk& w) const {
    const BadBlkTable* list = m_pBBTable[s];
    const uint32_t listed = list ? m_NumBBListed[s] : 0;
    while (w.entry < listed && list[w.entry].m_BlockNum <= w.physical + 1) {
        if (list[w.entry].m_BlockNum >= w.physical) w.physical += 2;
        ++w.entry;
    }
}

void BBMgr_Skip_Partition_Table::MapPair(int s, const PairWalk& w) {
    for (uint32_t i = 0; i < 2; ++i) {
        // A pair at the device's end maps no block past it.
        if (w.logical + i >= m_NumBlocks) return;
        const uint64_t p = w.physical + i;
        m_pBlockMap[s][static_cast<uint32_t>(w.logical + i)] = p < kNoBlock ? static_cast<uint32_t>(p) : kNoBlock;
    }
}

void BBMgr_Skip_Partition_Table::MapBlocks(int s) {
    if (!m_pBlockMap[s]) return;
    m_FreePairs[s] = 0;
    std::fill(m_pBlockMap[s].get(), m_pBlockMap[s].get() + m_NumBlocks, kNoBlock);
    const uint32_t freeStart = m_NumBlocks - m_FreeBlocks;
    const uint32_t ends[2] = {m_dwDevPartitionSt[1], freeStart};
    PairWalk w{0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        w = PairWalk{m_dwDevPartitionSt[i], m_dwDevPartitionSt[i], 0};
        for (; w.logical < ends[i]; w.logical += 2, w.physical += 2) {
            PassBadPairs(s, w);
            MapPair(s, w);
        }
    }

    const uint32_t length = m_dwDevPartitionLen[1];
    if (length > 0) {
        const uint32_t last = MapAt(s, uint64_t{m_dwDevPartitionSt[1]} + length - 1);
        if (last >= m_NumBlocks) {
            dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(m_NumBlocks),
                      static_cast<int>(m_NumBlocks), static_cast<int>(last));
            dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n",
                      static_cast<int>(m_dwDevPartitionSt[1] + length));
            const std::string line = strprintf("Not enough blocks in partition %d on DUT%d \n", 1,
                                               static_cast<int>(SocketNumChange(s + 1)));
            // The other sockets go on whatever the host answers.
            FailSocket(s, line.c_str(), AlgorithmTypes::READ, 0, 1);
            return;
        }
    }
    for (w.logical = freeStart; w.logical < m_NumBlocks; w.logical += 2, w.physical += 2) {
        PassBadPairs(s, w);
        if (w.physical >= m_NumBlocks) break;
        MapPair(s, w);
        ++m_FreePairs[s];
    }
}

void BBMgr_Skip_Partition_Table::CountPairs(int s) {
    const BadBlkTable* list = m_pBBTable[s];
    const uint32_t listed = list ? m_NumBBListed[s] : 0;
    m_BadPairBlocks[s] = 0;
    for (uint32_t k = 0; k < listed; ++k) {
        const uint32_t b = list[k].m_BlockNum;
        if (b < m_dwDevPartitionSt[1]) continue;
        m_BadPairBlocks[s] += 2;
        // Both blocks of one pair count it once.
        if (b % 2 == 0 && k + 1 < listed && list[k + 1].m_BlockNum == b + 1) ++k;
    }
    m_GoodBlockCount[s] = m_NumBlocks - m_dwDevPartitionSt[1] - m_BadPairBlocks[s];
}

bool BBMgr_Skip_Partition_Table::IsTablePage(uint32_t block, uint32_t page) const {
    const uint32_t start = m_dwDevPartitionSt[1];
    if (block < start || block - start >= kTableBlocks || page >= m_PagesPerBlock) return false;
    return block - start < kTableBlocks - 2 || Record(block, page) <= kLastRecord;
}

void BBMgr_Skip_Partition_Table::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                             ImagePageInfo& info) {
    if (!IsTablePage(block, page) || !m_pTablePage[0]) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    const uint8_t* image = WindowPage(block, page, info);
    if (!image) {
        BB_RAISE(hosterror::kOutOfRange, nullptr);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* out = m_pTablePage[s].get();
        std::memcpy(out, image, m_BytesPerPage);
        PatchTablePage(s, out, block, page);
        data[s] = out;
    }
}

void BBMgr_Skip_Partition_Table::PatchTablePage(int s, uint8_t* out, uint32_t block, uint32_t page) {
    const uint32_t q = Record(block, page);
    const uint64_t record = uint64_t{m_DataPartStart} + uint64_t{kBlocksPerRecord} * q;
    if (page % 2) {
        for (uint32_t j = 0; j < 8; ++j) UpdateInfo(out + 16 + 4 * j, MapAt(s, record + 2 * j));
        RecomputeSector(out, 0);
        return;
    }
    for (uint32_t j = 0; j < 24; ++j) UpdateInfo(out + 12 + 4 * j, MapAt(s, 64 + 2 * j));
    for (uint32_t j = 0; j < 8; ++j) UpdateInfo(out + 1208 + 4 * j, MapAt(s, record + 2 * j));
    UpdateInfo(out + 1804, MapAt(s, block & ~1u));
    const bool freeList = block - m_dwDevPartitionSt[1] >= kTableBlocks - 2 && q == kLastRecord;
    if (freeList) {
        UpdateInfo(out + 2256, m_FreePairs[s]);
        for (uint32_t j = 0; j < m_FreePairs[s]; ++j)
            UpdateInfo(out + 2260 + 4 * j, MapAt(s, uint64_t{m_NumBlocks} - m_FreeBlocks + 2 * j));
    }
    UpdateInfo(out + 3284, m_GoodBlockCount[s]);
    UpdateInfo(out + 3288, m_BadPairBlocks[s]);
    if (freeList) {
        for (uint32_t i = 0; i < m_DataBytesPerPage / kSectorMain; ++i) RecomputeSector(out, i);
        return;
    }
    for (uint32_t i : {0u, 2u, 3u, 6u}) RecomputeSector(out, i);
}

void BBMgr_Skip_Partition_Table::RecomputeSector(uint8_t* page, uint32_t sector) const {
    uint8_t covered[kSectorMain + kCoveredSpare];
    uint8_t* spare = page + m_DataBytesPerPage + sector * kSectorSpare;
    std::memcpy(covered, page + sector * kSectorMain, kSectorMain);
    std::memcpy(covered + kSectorMain, spare, kCoveredSpare);
    bbm::codes::Ecc_13B_BCH(covered, spare + kCoveredSpare, static_cast<int>(sizeof covered));
}
