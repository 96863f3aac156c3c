// The frame of the NFC bad-block-table partition schemes: partitions, maps with the table
// partition, the pre-program block and the table read-back; and its main-and-mirror form.
#include "bbm/partition/NfcBbtPartitionFrame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bbm/codes/TwoBitTable.h"
#include "bbm/partition/PartitionDeclarations.h"
#include "bbm/partition/QmpMarkDescriptor.h"
#include "include/AlgorithmTypes.h"

using namespace bbm::partition;
using namespace bbm::codes;

namespace {

constexpr const char* kDebugOption = "Debug Messages in Eventlog";
constexpr uint8_t kVersion = 0x01;

int Int(uint32_t v) { return static_cast<int>(v); }

// "Bbt0", version 0x01 and 0xFF at `at`: a main table's header.
bool MainHeaderAt(const uint8_t* at) {
    return BbtReadPattern(at) == BbtPattern::Main && at[4] == kVersion && at[5] == 0xFF;
}

std::string NineBytes(const char* label, const uint8_t* b) {
    return strprintf("%s %X %X %X %X %X %X %X %X %X", label, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
}

}  // namespace

// --- Initialize ---

void NfcBbtPartitionFrame::Initialize() {
    CheckGeometry();
    ReadSchemeOptions();
    PostBuiltOn();
    BadBlockMgr::Initialize();
    for (auto& page : m_pTablePage)
        if (!page) page.allocate(m_pFlashAPI, m_BytesPerPage, "table page", AllocationText());
    m_ReadBack.allocate(m_pFlashAPI, m_NumBlocks, "bad block info", AllocationText());
    ReadPartitionOptions();
    CheckPartitionOptions();
    m_MaxPartitions = 0;
    for (uint32_t n = 0; n < kParts; ++n)
        if (m_Part[n].used()) m_MaxPartitions = n + 1;
    DeclareBlocks();
    const char* noMemory = AllocationText() ? AllocationText() : kNoMemory;
    m_BlockMap.allocate(m_pFlashAPI, m_NumBlocks, noMemory);
    if (!m_SpecialBBMark) {
        const QmpMarkRule rule{false, "device data width specified nither 16 nor 8!?", noMemory};
        BuildQmpMarkDescriptor(m_SpecialBBMark, m_pFlashAPI, 64, {m_BytesPerWord, m_DataWordsPerPage, m_SpareWordsPerPage},
                               ReadMarkOptions(m_pFlashAPI), rule);
    }
}

void NfcBbtPartitionFrame::ReadPartitionOptions() {
    // Each partition is checked as soon as it is read: a later one is not asked for.
    for (uint32_t n = 0; n < kParts; ++n) {
        const PartitionNaming one{"QMP", n + 1};
        ReadPartitions(*this, m_pFlashAPI, &m_Part[n], 1, one, m_NumBlocks - 1);
        const Partition& p = m_Part[n];
        if (ChecksLength() && p.end == kUnused) continue;
        if (p.end < p.start) {
            BB_RAISE(hosterror::kSetting, "Partition Start address exceeds end address.");
            return;
        }
        if (ChecksLength() && p.size < p.length) {
            BB_RAISE(hosterror::kSetting, "Partition length exceeds partition size.");
            return;
        }
        if (n > 0 && (ChecksLength() || p.used()) && m_Part[n - 1].end >= p.start) {
            BB_RAISE(hosterror::kSetting, "Partition overlap.");
            return;
        }
    }
}

void NfcBbtPartitionFrame::DeclareBlocks() {
    const bool fromEnd = DeclaresTableFromEnd() && m_MaxPartitions > 0;
    DeclareOnlyPartitionData(m_pFlashAPI, m_Part, fromEnd ? m_MaxPartitions - 1 : m_MaxPartitions, m_NumBlocks);
    if (fromEnd) {
        const Partition& t = m_Part[m_MaxPartitions - 1];
        for (uint32_t k = 0; k < t.length; ++k) m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, t.end - k, 1);
    }
    m_pFlashAPI->BlockAttrCommit();
}

// --- maps ---

void NfcBbtPartitionFrame::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    if (logical > m_NumBlocks - 1) {
        BB_RAISE(hosterror::kUnsupported, "Wrong Block # Passed In");
        return;
    }
    m_BlockMap.translate(logical, physical);
}

void NfcBbtPartitionFrame::MapBlocks() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_pBBTable[s];
        const uint32_t listed = list ? m_NumBBListed[s] : 0;
        m_BlockMap.identity(s);
        for (uint32_t& c : m_PartBadCount[s]) c = 0;
        for (uint32_t n = 0; n < m_MaxPartitions; ++n) {
            const Partition& p = m_Part[n];
            if (!p.used()) continue;
            const uint32_t bad = PartitionMaps::CountListed(list, listed, p);
            m_PartBadCount[s][n] = bad;
            PartitionMaps::ReportShortage(m_pFlashAPI, s, n, p, bad, ShortageFormat());
            const TableRule rule = n + 1 == m_MaxPartitions ? TableRuleNow() : TableRule::None;
            if (rule == TableRule::None) {
                m_BlockMap.skipMap(m_pFlashAPI, s, list, listed, p);
            } else if (static_cast<int32_t>(p.end) <= static_cast<int32_t>(p.start)) {
                Post(strprintf("Too many bad (%d) blocks in partition %d on DUT%d", Int(bad), Int(n),
                               Int(SocketNumChange(s + 1))));
                m_pFlashAPI->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), bad, 0x4444);
            } else if (rule == TableRule::TopFromStart) {
                MapTableTopFromStart(s, p);
            } else {
                MapTableDownFromEnd(s, p);
            }
        }
    }
}

void NfcBbtPartitionFrame::PostTableMoved(int s, uint32_t block) {
    Post(strprintf("Mapped socket: %d  BB/PP-table blocks to: %d ", Int(SocketNumChange(s + 1)), Int(block)));
}

void NfcBbtPartitionFrame::MapTableTopFromStart(int s, const Partition& p) {
    const uint32_t last = m_NumBlocks - 1;
    uint32_t top = kNoBlock;
    for (uint32_t b = p.end + 1; b-- > p.start;)
        if (!IsListedBad(s, b)) {
            top = b;
            break;
        }
    m_BlockMap.set(s, last, top);
    if (top != last) PostTableMoved(s, top);
    // The data blocks go around the bad blocks, and around the table where it is written.
    const bool tableWritten = last >= p.start && last - p.start < p.length;
    uint64_t phys = p.start;
    for (uint32_t l = p.start; l <= p.end; ++l) {
        if (l == last) continue;
        while (phys <= p.end && (IsListedBad(s, static_cast<uint32_t>(phys)) || (tableWritten && phys == top))) ++phys;
        m_BlockMap.set(s, l, phys <= p.end ? static_cast<uint32_t>(phys) : kNoBlock);
        ++phys;
    }
}

void NfcBbtPartitionFrame::MapTableDownFromEnd(int s, const Partition& p) {
    // The main table on the highest good block, the mirror on the next one down, and so on:
    // a copy never lands on a bad block or on another copy.
    int64_t phys = p.end;
    for (int64_t l = p.end; l >= static_cast<int64_t>(p.start); --l) {
        while (phys >= static_cast<int64_t>(p.start) && IsListedBad(s, static_cast<uint32_t>(phys))) --phys;
        m_BlockMap.set(s, static_cast<uint32_t>(l),
                       phys >= static_cast<int64_t>(p.start) ? static_cast<uint32_t>(phys) : kNoBlock);
        --phys;
    }
    const uint32_t last = m_NumBlocks - 1;
    const uint32_t top = m_BlockMap.of(s)[p.end];
    if (p.end != last) m_BlockMap.set(s, last, top);
    if (top != last) PostTableMoved(s, top);
}

bool NfcBbtPartitionFrame::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    RereadDebugLevel();
    if (PrintsTablesAlways() || m_DebugLevel != 0) {
        const uint16_t active = ActiveDUTMaskGet();
        for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s)
            if (active & (1u << s))
                for (uint32_t n = 0; n < m_MaxPartitions; ++n) PrintPartitionTable(s, n);
        for (int s = MAX_SOCKET_NUM - 1; s >= 0; --s) PrintMappedBlocks(s);
    }
    return m_MixedEndsPowerUp;
}

void NfcBbtPartitionFrame::PrintPartitionTable(int s, uint32_t n) {
    if (n == 0) Post("Skt P StartB EndB Size BB");
    const Partition& p = m_Part[n];
    if (!p.used()) return;
    Post(strprintf("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(n),
                   Int(p.start), Int(p.end), Int(p.length), Int(m_PartBadCount[s][n])));
}

void NfcBbtPartitionFrame::PrintMappedBlocks(int s) {
    if (!m_pBBTable[s] || !m_BlockMap.of(s)) return;
    for (uint32_t k = 0; k < m_NumBBListed[s]; ++k) {
        const uint32_t b = m_pBBTable[s][k].m_BlockNum;
        Post(strprintf("SKT:%d, Blocks mapped %d --> %d", Int(SocketNumChange(s + 1)), Int(b),
                       Int(b < m_NumBlocks ? m_BlockMap.of(s)[b] : kNoBlock)));
    }
}

// --- the pre-program block ---

int NfcBbtPartitionFrame::GetPreProgBlock(uint32_t, uint32_t* physical) {
    const uint32_t last = m_NumBlocks - 1;
    BlockNumTranslate(last, physical);
    Post(strprintf(PreProgramFormat(), Int(last)));
    return Int(last);
}

// --- table pages ---

const uint8_t* NfcBbtPartitionFrame::ImagePageOrErased(uint32_t block, uint32_t page, const ImagePageInfo& info) {
    if (const uint8_t* p = WindowPage(block, page, info)) return p;
    m_Erased.assign(m_BytesPerPage, 0xFF);
    return m_Erased.data();
}

void NfcBbtPartitionFrame::TableBlockPage(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                          const ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    uint8_t* p = const_cast<uint8_t*>(ImagePageOrErased(block, page, info));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
}

void NfcBbtPartitionFrame::HandOutTablePages(uint8_t** data, bool activeOnly) {
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = !activeOnly || (active & (1u << s)) ? m_pTablePage[s].get() : nullptr;
}

bool NfcBbtPartitionFrame::MarkTableBad(uint8_t* page, uint32_t block, uint32_t tableBytes) const {
    return BbtMarkBad(page, tableBytes, block, TableSectorBytes());
}

void NfcBbtPartitionFrame::Flexmemcpy(uint8_t* dst, const uint16_t* words, uint32_t count) {
    if (m_BytesPerWord != 1 && m_BytesPerWord != 2) {
        BB_RAISE(hosterror::kSetting, "Flexmemcpy Error\n");
        return;
    }
    PageWordsToBytes(words, count, m_BytesPerWord, dst);
}

// --- read-back ---

int NfcBbtPartitionFrame::BB_InitialHandleBBMark() {
    m_ReadBack.clear();
    m_MixedEndsPowerUp = false;
    return 1;
}

int NfcBbtPartitionFrame::BB_TableQueryPage(int index, int& block, int& page) {
    if (index < 0 || index >= kReadBackPages) return 0;
    page = 0;
    block = Int(m_NumBlocks - kReadBackPages + static_cast<uint32_t>(index));
    return 1;
}

int NfcBbtPartitionFrame::BB_TableAnalyzeResult(int index, uint16_t** pages) {
    PostSearch(index);
    RereadDebugLevel();
    if (index < 0 || index >= kReadBackPages || !pages) return 0;
    const uint32_t block = m_NumBlocks - kReadBackPages + static_cast<uint32_t>(index);
    const uint16_t active = ActiveDUTMaskGet();
    // Only whole table bytes describing device blocks are looked at.
    const uint32_t blocks = static_cast<uint32_t>(std::min<uint64_t>(m_NumBlocks, uint64_t{4} * m_DataBytesPerPage));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || !pages[s]) continue;
        uint8_t* page = m_pTablePage[s].get();
        Flexmemcpy(page, pages[s], m_DataWordsPerPage + m_SpareWordsPerPage);
        if (m_BytesPerWord == 2) SwapEndianBuff(page, m_BytesPerPage);
        PostPageRead(s, index);
        if (!MainHeaderAt(page + PatternOffset())) continue;
        if (m_DebugLevel >= SignatureLineLevel())
            Post(strprintf("BB-Signature found in device: %d  block: %d  index: %d", Int(SocketNumChange(s + 1)),
                           Int(block), index));
        for (uint32_t b = 0; b < blocks; ++b) {
            if (!BbtIsBad(page, b, BbtRule::Zero, TableSectorBytes())) continue;
            if (b == block) OwnBlockListed(s, b, index);
            else m_ReadBack.markBad(s, b);
        }
        m_ReadBack.found(s, block, index);
    }
    return 1;
}

void NfcBbtPartitionFrame::OwnBlockListed(int s, uint32_t block, int index) {
    if (m_DebugLevel == 0) return;
    Post(strprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
                   Int(SocketNumChange(s + 1)), Int(block), index));
    m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_ERASE, m_NumBlocks - 1, 1);
    m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, m_NumBlocks - 1, 1);
    m_pFlashAPI->BlockAttrCommit();
}

bool NfcBbtPartitionFrame::BB_GetBadBlockInfo(uint8_t* table) {
    if (!table || !m_ReadBack.anyFound()) return false;
    const uint8_t fresh = m_ReadBack.withoutTable(ActiveDUTMaskGet());
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(fresh & (1u << s))) continue;
        const std::string line = strprintf("Fresh and Reprogram devices are mixed %x", m_ReadBack.lastIndex());
        if (FailSocket(s, line.c_str(), AlgorithmTypes::READ, 0x4242, 1)) m_MixedEndsPowerUp = true;
    }
    return m_ReadBack.copyTo(table);
}

// --- the main-and-mirror form ---

void NfcMainMirrorFrame::CheckGeometry() {
    if (m_BytesPerPage < kMinPageBytes) {
        BB_RAISE(hosterror::kUnsupported,
                 strprintf("NFC bad block table needs pages of at least %u bytes", kMinPageBytes).c_str());
        return;
    }
    if (m_NumBlocks > kMaxBlocks)
        BB_RAISE(hosterror::kUnsupported, strprintf("NFC bad block table holds at most %u blocks", kMaxBlocks).c_str());
}

void NfcMainMirrorFrame::ReadSchemeOptions() {
    m_BbtEnabled = OptionOr("BBT Enabled", 0);
    m_DebugLevel = OptionOr(kDebugOption, 1);
}

void NfcMainMirrorFrame::PostBuiltOn() {
    Post(strprintf(BuiltOnFormat(), __DATE__, __TIME__, Int(m_BbtEnabled), Int(m_DebugLevel)));
}

void NfcMainMirrorFrame::PostSearch(int index) {
    const std::string line =
        strprintf(SearchFormat(), index, static_cast<unsigned>(m_NumBlocks - kReadBackPages + index),
                  static_cast<unsigned>(m_DataWordsPerPage));
    if (m_DebugLevel != 0 && index == 0) Post(line);
    if (m_DebugLevel > 2 && index < 10) Post(line);
}

void NfcMainMirrorFrame::PostPageRead(int s, int index) {
    if (m_DebugLevel <= 1) return;
    const uint8_t* page = m_pTablePage[s].get();
    Post(strprintf(PageReadFormat(), s, static_cast<unsigned>(m_NumBlocks - kReadBackPages + index), index,
                   static_cast<unsigned>(m_DataWordsPerPage), static_cast<unsigned>(ActiveDUTMaskGet()),
                   static_cast<unsigned>(s), page[kHeaderAt], page[kHeaderAt + 1]));
}

void NfcMainMirrorFrame::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                     ImagePageInfo& info) {
    if (block < m_NumBlocks - 2) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (page != 0) {
        if (m_BbtEnabled != 0) BadBlockMgr::PageDataGet(block, page, mode, data, info);
        else TableBlockPage(block, page, mode, data, info);
        return;
    }
    const std::string line =
        strprintf("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", Int(block), Int(page), Int(m_BytesPerPage),
                  static_cast<unsigned>(m_BbtEnabled));
    if (PostsPageLineFirst()) Post(line);
    if (m_BbtEnabled != 0) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (!PostsPageLineFirst()) Post(line);
    mode = DATA_MODE_PER_DUT;
    for (auto& p : m_pTablePage) std::memset(p.get(), 0xFF, m_BytesPerPage);
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (active & (1u << s)) BuildTablePage(s, block);
    HandOutTablePages(data, true);
    if (m_DebugLevel != 0) {
        const uint8_t* first = m_pTablePage[0].get();
        Post(strprintf("Added BB-TABLE in image.bin %d %d %x %x", Int(block), Int(page), first[kHeaderAt],
                       first[kHeaderAt + 1]));
    }
}

void NfcMainMirrorFrame::BuildTablePage(int s, uint32_t block) {
    uint8_t* page = m_pTablePage[s].get();
    WriteHeader(page + kHeaderAt, block == m_NumBlocks - 1);
    // The header's check bytes are those of an erased sector: the encoder must give them.
    uint8_t check[kCheckBytes];
    SectorCheck(page, check, 0);
    if (m_DebugLevel != 0) Post(NineBytes("ecc-SanityChk", check));
    for (uint32_t k = 0; k < kCheckBytes; ++k) {
        if (check[k] == page[kCheckAt + k]) continue;
        Post(strprintf("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(k), page[kCheckAt + k],
                       check[k]));
        BB_RAISE(hosterror::kUnsupported, "Bbt0 Signature has wrong ECC value.");
        return;
    }
    for (uint32_t k = 0; m_pBBTable[s] && k < m_NumBBListed[s]; ++k) {
        const uint32_t b = m_pBBTable[s][k].m_BlockNum;
        if (!MarkTableBad(page, b, kMaxBlocks / kBbtBlocksPerByte) || m_DebugLevel <= 1) continue;
        const uint32_t at = BbtByteOffset(b, kSectorBytes);
        Post(strprintf("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", static_cast<unsigned>(SocketNumChange(s + 1)),
                       static_cast<unsigned>(m_NumBlocks - block), Int(b), static_cast<unsigned>(at), page[at],
                       static_cast<unsigned>(b % kBbtBlocksPerByte)));
    }
    if (m_BytesPerWord == 2) SwapEndianBuff(page, m_BytesPerPage);
    SectorCheck(page, check, 0);
    std::memcpy(page + kCheckAt, check, kCheckBytes);
    if (m_DebugLevel > 1) Post(NineBytes("ecc-tbl0Check", check));
    SectorCheck(page, check, kSectorBytes);
    std::memcpy(page + kSectorBytes + kCheckAt, check, kCheckBytes);
    if (m_DebugLevel != 0) Post(NineBytes("ecc-tbl1Check", check));
}
