// "Mixed style Multiple Partition": up to 16 partitions, "QMP Partition n Start" .. "End"
// (device blocks, inclusive) holding "Length" image blocks, each with the bad-block style of
// its "Attribute" (bits 0-6; bit 7 NO PADDING; bits 16-31 the bad blocks it may have):
//   0  image block e of the partition lies in device block e; a socket on which e is bad
//      holds nothing of it;
//   1  skipped forward over the socket's bad blocks from Start;
//   2  the partition's last Length blocks, skipped backward from End: its last image block on
//      the highest good block at or below End;
//   3  as 0.
// The image holds each partition's data at its own block numbers, but with NO PADDING on a
// partition the image carries none of its spare blocks, so every partition above it starts
// that many image blocks earlier in the image. Blocks in no partition are not programmed.
// A socket on which a style-1 or style-2 partition's data, skipped over its bad blocks,
// would reach another partition's blocks is failed at power-up and holds nothing.
// In styles 2 and 3 the first N / (4 x main bytes) pages (rounded up) of every data block
// carry the socket's bad-block table, 528-byte sectors of 512 table bytes and 16 spare bytes:
// sector s of table page p describes the 2048 blocks from s x 2048 + p x 4 x main bytes on,
// two bits a block (table byte j, bits 2k..2k+1: block 4j + k; 11 good, any other value bad);
// sector bytes 518..527 hold the Reed-Solomon GF(2^10) check of its 512 table bytes; page
// bytes 514..517 read "Bbt0" in the table of device block N - 1 (before any skipping) and
// "1tbB" in every other; byte 512 of sector 1 is the version 01; the other spare bytes are
// the image's. On 16-bit devices the bytes of each word of the table page are exchanged
// (table byte j lies in page byte j ^ 1).
#include <algorithm>
#include <cstring>
#include <string>

#include "bbm/HostBuffer.h"
#include "bbm/SchemeRegistration.h"
#include "bbm/codes/ReedSolomon10.h"
#include "bbm/codes/TwoBitTable.h"
#include "bbm/partition/PartitionMaps.h"
#include "bbm/partition/PartitionOptions.h"
#include "bbm/partition/TablePageReadBack.h"
#include "include/AlgorithmTypes.h"

using namespace bbm::partition;

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_MixedStyleMPF(Args... args) : BadBlockMgr(args...) {
        dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_MixedStyleMPF, 0)

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override { return std::min(m_NumBlocks, m_NumImageBlocks); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override { return UsesStyle(kMapSkip, kMapNone) ? kTableStyle : 0; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** pages) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_BBTablepages); }
    bool BB_GetBadBlockInfo(uint8_t* table) override;
    BB_SCHEME_DTOR(BBMgr_MixedStyleMPF)

    // Per socket, the block on which `e` lands when the socket's bad blocks are skipped
    // downward from `last`: the (last - e + 1)-th good block counted down from there.
    virtual void Skip_Rev(uint32_t e, uint32_t* physical, uint32_t last);

    // The partition whose data hold image block `block`; kParts for none.
    uint32_t FindPartition(uint32_t block) const;
    bool IsPartitionUsed(uint32_t n) const {
        return n < kParts && m_Part[n].start != kUnused && m_Part[n].length != 0 && m_Part[n].length != kUnused;
    }

private:
    static constexpr uint32_t kParts = kQmpPartitions;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kSectorBytes = 528;
    static constexpr uint32_t kSectorData = 512;
    static constexpr uint32_t kSectorBlocks = kSectorData * bbm::codes::kBbtBlocksPerByte;
    static constexpr uint32_t kPatternAt = 514;
    static constexpr uint32_t kCheckAt = 518;
    static constexpr uint32_t kVersionAt = 512;  // in sector 1
    static constexpr int kTableStyle = 2;         // the table-page protocol
    enum Style : uint32_t { kNoSkip = 0, kSkip = 1, kMapSkip = 2, kMapNone = 3 };

    struct Part {
        uint32_t dataStart = kUnused;  // image block of the partition's first data block
        uint32_t start = kUnused;
        uint32_t end = kUnused;
        uint32_t length = 0;
        uint32_t style = kSkip;
        uint32_t maxBB = kUnused;
        bool noPadding = false;
    };

    static bool TableStyle(uint32_t style) { return style == kMapSkip || style == kMapNone; }
    bool UsesStyle(uint32_t a, uint32_t b) const;
    std::string OptionName(uint32_t n, const char* field) const { return QmpNaming().name(n, field); }
    void ReadPartitions();
    void ApplyNoPadding();
    void CheckAndLogPartitions();
    void DeclareBlocks();
    // The device block of image block `block` in partition p, before any skipping.
    uint32_t DeviceBlock(uint32_t p, uint32_t block) const { return block - m_Part[p].dataStart + m_Part[p].start; }
    // The first used partition with a table; kParts for none.
    uint32_t TablePartition() const;
    // While the host programs, logical block 0 and the BB-map block change places, so the
    // highest table block is written first.
    bool SwapInForce() const;
    uint32_t Swapped(uint32_t block) const;
    void FetchSwapPage(uint32_t block, uint32_t page);
    void BuildTablePage(int s, const uint8_t* src, uint32_t e, uint32_t page);
    // The reverse skip on one socket; below 0 when the walk passes block 0.
    int64_t ReverseSkip(int s, uint32_t e, uint32_t last) const;
    // Whether partition p's data, skipped over socket s's bad blocks past its own End (style
    // 1) or below its Start (style 2), reach a block of another used partition.
    bool SpillsOntoAnotherPartition(int s, uint32_t p) const;

    Part m_Part[kParts];
    bbm::HostBuffer<uint8_t> m_TablePage[MAX_SOCKET_NUM];
    int32_t m_TableHighPage[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    uint32_t m_BBTablepages = 0;
    uint32_t m_BBTablepagesPerBlock = 1;
    bbm::HostBuffer<uint8_t> m_BadBlockInfo;
    bbm::codes::ReedSolomon10 m_Code;
    uint32_t m_MarkLocation = 0;
    uint16_t m_bbmarkmask = 0xFF00;
    uint32_t m_BBMapBlock = kNone;
    bool m_Block0InPartition = false;
    bbm::HostBuffer<uint8_t> m_SwapPage;
    int m_DisturbBlankCheck = -1;  // worked out at the first call
};

BB_SCHEME_REGISTER(BBMgr_MixedStyleMPF, "Mixed style Multiple Partition", 0x9C, "BBMgr_MixedStyleMPF.cpp")

bool BBMgr_MixedStyleMPF::UsesStyle(uint32_t a, uint32_t b) const {
    for (uint32_t n = 0; n < kParts; ++n)
        if (IsPartitionUsed(n) && (m_Part[n].style == a || m_Part[n].style == b)) return true;
    return false;
}

uint32_t BBMgr_MixedStyleMPF::TablePartition() const {
    for (uint32_t n = 0; n < kParts; ++n)
        if (IsPartitionUsed(n) && TableStyle(m_Part[n].style)) return n;
    return kParts;
}

void BBMgr_MixedStyleMPF::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    BadBlockMgr::Initialize();
    m_BBMapBlock = kNone;
    for (auto& page : m_TablePage)
        if (!page) page.allocate(m_pFlashAPI, m_BytesPerPage, "table page");
    m_SwapPage.allocate(m_pFlashAPI, m_BytesPerPage, "swap page");

    ReadPartitions();
    ApplyNoPadding();
    CheckAndLogPartitions();
    m_pFlashAPI->Post2EvtLog(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");
    // A table page is at least one whole sector.
    if (TablePartition() < kParts && m_BytesPerPage < kSectorBytes) {
        const std::string text = strprintf(
            "Mixed style Multiple Partition: table pages need at least %u bytes a page", kSectorBytes);
        BB_RAISE(hosterror::kUnsupported, text.c_str());
        return;
    }
    DeclareBlocks();
    m_Block0InPartition = FindPartition(0) < kParts;

    if (!m_BadBlockInfo)
        m_BadBlockInfo.allocate(m_pFlashAPI, m_NumBlocks, "bad block information", "assert failed: m_BadBlockInfo_p");
    m_bbmarkmask = 0xFF00;
    m_MarkLocation = kSectorBytes * (m_BytesPerPage / kSectorBytes) - 15;
    if (m_BytesPerWord == 2)
        m_pFlashAPI->Post2EvtLog("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                                 "remapping function under 16bit mode.\n");

    const uint32_t blocksPerPage = 4 * m_DataBytesPerPage;
    m_BBTablepagesPerBlock = (m_NumBlocks + blocksPerPage - 1) / blocksPerPage;
    const uint32_t t = TablePartition();
    m_BBTablepages = t < kParts ? m_BBTablepagesPerBlock * m_Part[t].length : 0;
    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", static_cast<int>(m_BBTablepagesPerBlock),
              static_cast<int>(m_BBTablepages));
    const std::string line =
        strprintf("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  (static_cast<int>(m_MarkLocation) - static_cast<int>(m_DataWordsPerPage)) /
                      static_cast<int>(m_BytesPerWord),
                  static_cast<unsigned>(m_bbmarkmask));
    m_pFlashAPI->Post2EvtLog(line.c_str());
}

void BBMgr_MixedStyleMPF::ReadPartitions() {
    for (uint32_t n = 0; n < kParts; ++n) {
        Part& p = m_Part[n];
        p.start = OptionOr(OptionName(n, "Start").c_str(), kUnused);
        p.end = OptionOr(OptionName(n, "End").c_str(), kUnused);
        p.length = OptionOr(OptionName(n, "Length").c_str(), 0);
        p.dataStart = p.start;
        // Style and maxBB options count only as -1; otherwise the attribute decides.
        const uint32_t style = OptionOr(OptionName(n, "Style").c_str(), 0);
        const uint32_t maxBB = OptionOr(OptionName(n, "maxBB").c_str(), 0);
        uint32_t attribute = 0;
        const bool hasAttribute = m_pFlashAPI->SFValueGet(OptionName(n, "Attribute").c_str(), &attribute) != 0;
        p.style = kSkip;
        p.noPadding = false;
        if (hasAttribute && (attribute & 0xFF) != 0xFF) {
            p.style = attribute & 0x7F;
            p.noPadding = (attribute & 0x80) != 0;
        }
        if (style == kUnused) p.style = kUnused;
        if (hasAttribute && (attribute >> 16) != 0xFFFF) {
            p.maxBB = attribute >> 16;
        } else if (p.style == kNoSkip) {
            p.maxBB = p.end - p.start;
        } else if (p.style == kMapNone) {
            p.maxBB = p.end == p.start ? 0 : p.end - p.start - 1;
        } else {
            p.maxBB = p.end - p.start - p.length + 1;  // the partition's spare blocks
        }
        if (maxBB == kUnused) p.maxBB = kUnused;
    }
}

void BBMgr_MixedStyleMPF::ApplyNoPadding() {
    for (uint32_t j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j) || !m_Part[j].noPadding) continue;
        const uint32_t pad = m_Part[j].end - m_Part[j].start - m_Part[j].length + 1;
        for (uint32_t k = 0; k < kParts; ++k)
            if (IsPartitionUsed(k) && m_Part[k].start > m_Part[j].start) m_Part[k].dataStart -= pad;
    }
}

void BBMgr_MixedStyleMPF::CheckAndLogPartitions() {
    // The checks see the used partitions only.
    Partition checked[kParts];
    for (uint32_t n = 0; n < kParts; ++n) {
        if (!IsPartitionUsed(n)) continue;
        const Part& p = m_Part[n];
        checked[n] = {p.start, p.end, p.length, p.end - p.start + 1};
    }
    const PartitionNaming naming = QmpNaming();
    for (uint32_t n = 0; n < kParts; ++n) {
        if (!IsPartitionUsed(n)) continue;
        const Part& p = m_Part[n];
        if (p.end != kUnused && p.end >= m_NumBlocks) {
            BB_RAISE(hosterror::kSetting, "Partition End Address exceeds device size.");
            return;
        }
        CheckPartitionRange(m_pFlashAPI, checked, n, naming);
        CheckPartitionHolds(m_pFlashAPI, n, p.length, static_cast<uint64_t>(p.end - p.start) + 1, naming);
        CheckPartitionPlacement(m_pFlashAPI, checked, n, naming, Order::Any);
        std::string line = strprintf("Partition#%d: ", static_cast<int>(n));
        line += strprintf("start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ", p.start, p.end,
                          p.length, static_cast<int>(p.dataStart));
        if (p.noPadding) line += "NO PADDING ";
        line += strprintf("style = 0x%X, maxBB = #%d [IN BLOCK]\n", p.style, static_cast<int>(p.maxBB));
        m_pFlashAPI->Post2EvtLog(line.c_str());
    }
    // A reverse-skip partition keeps its spare blocks in front of its data: without them in
    // the image, the partitions above would start inside its data.
    for (uint32_t j = 0; j < kParts; ++j) {
        const Part& p = m_Part[j];
        if (!IsPartitionUsed(j) || !p.noPadding || p.style != kMapSkip || p.length == p.end - p.start + 1) continue;
        for (uint32_t k = 0; k < kParts; ++k)
            if (IsPartitionUsed(k) && m_Part[k].start > p.start) {
                RefuseOption(m_pFlashAPI, OptionName(j, "Attribute"));
                return;
            }
    }
}

void BBMgr_MixedStyleMPF::DeclareBlocks() {
    for (uint32_t b = 0; b < NumBlocksProgGet(); ++b) {
        const uint32_t p = FindPartition(b);
        if (p >= kParts) {
            m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
            m_pFlashAPI->BlockAttrCommit();
        } else if (TableStyle(m_Part[p].style)) {
            m_BBMapBlock = b;
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
            m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 1);
            m_pFlashAPI->BlockAttrCommit();
        }
    }
}

uint32_t BBMgr_MixedStyleMPF::FindPartition(uint32_t block) const {
    // By the block's place in the image: NO PADDING moves a partition's data in the image,
    // not on the device.
    for (uint32_t n = 0; n < kParts; ++n) {
        if (!IsPartitionUsed(n)) continue;
        const Part& p = m_Part[n];
        if (block < p.dataStart) continue;
        const uint64_t e = static_cast<uint64_t>(block - p.dataStart) + p.start;
        const bool data = p.style == kMapSkip ? e <= p.end && e + p.length > p.end
                                              : e >= p.start && e < static_cast<uint64_t>(p.start) + p.length;
        if (data) return n;
    }
    return kParts;
}

bool BBMgr_MixedStyleMPF::SwapInForce() const {
    // Only when block 0 is programmed too: otherwise the BB-map block's data would go nowhere.
    if (m_BBMapBlock == kNone || !m_Block0InPartition) return false;
    const uint32_t* op = m_pFlashAPI->OperationGet();
    return op && (op[0] == 3 || op[0] == 10);
}

uint32_t BBMgr_MixedStyleMPF::Swapped(uint32_t block) const {
    if (!SwapInForce()) return block;
    if (block == 0) return m_BBMapBlock;
    if (block == m_BBMapBlock) return 0;
    return block;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    const uint32_t b = Swapped(logical);
    const uint32_t p = FindPartition(b);
    if (p >= kParts) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = kNone;
        return;
    }
    const uint32_t e = DeviceBlock(p, b);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = e;
    switch (m_Part[p].style) {
    case kNoSkip:
    case kMapNone: return;
    case kSkip: BlockNumTranslate_Skip(e, physical, m_Part[p].start); return;
    case kMapSkip: Skip_Rev(e, physical, m_Part[p].end); return;
    default: BB_RAISE(hosterror::kOutOfRange, nullptr);
    }
}

int64_t BBMgr_MixedStyleMPF::ReverseSkip(int s, uint32_t e, uint32_t last) const {
    const BadBlkTable* list = m_pBBTable[s];
    const uint32_t listed = list ? m_NumBBListed[s] : 0;
    // Signed, so that a walk below block 0 stays below it.
    int64_t c = e;
    int64_t upper = last;
    for (;;) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < listed; ++i) {
            const int64_t b = list[i].m_BlockNum;
            if (b >= c && b <= upper) ++k;
        }
        if (k == 0) break;
        upper = c - 1;
        c -= k;
    }
    return c;
}

void BBMgr_MixedStyleMPF::Skip_Rev(uint32_t e, uint32_t* physical, uint32_t last) {
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int64_t c = ReverseSkip(s, e, last);
        if (c < 0 || c >= static_cast<int64_t>(m_NumBlocks)) {
            physical[s] = kNone;
            if (active & (1u << s)) {
                BB_RAISE(hosterror::kOutOfRange, nullptr);
                return;
            }
        } else {
            physical[s] = static_cast<uint32_t>(c);
        }
    }
}

void BBMgr_MixedStyleMPF::FetchSwapPage(uint32_t block, uint32_t page) {
    uint8_t* buf = m_SwapPage.get();
    uint8_t* got = buf;
    const uint32_t address = (page + block * m_PagesPerBlock) * m_BytesPerPage;
    uint32_t n = std::min(m_pFlashAPI->ImageBufGet(address, &got, m_BytesPerPage), m_BytesPerPage);
    if (!got) n = 0;
    if (n && got != buf) std::memcpy(buf, got, n);
    // Past the image the host holds erased bytes.
    std::memset(buf + n, 0xFF, m_BytesPerPage - n);
}

void BBMgr_MixedStyleMPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& info) {
    uint32_t b = block;
    if (SwapInForce() && (block == 0 || block == m_BBMapBlock)) {
        b = Swapped(block);
        mode = DATA_MODE_COMMON;
        FetchSwapPage(b, page);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_SwapPage.get();
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    }
    const uint32_t p = FindPartition(b);
    if (p >= kParts) {
        BB_RAISE(hosterror::kOutOfRange, nullptr);
        return;
    }
    const uint32_t e = DeviceBlock(p, b);
    const uint32_t style = m_Part[p].style;
    if (style == kNoSkip || style == kMapNone) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (IsListedBad(s, e)) data[s] = nullptr;
        mode = DATA_MODE_PER_DUT;
    }
    if (TableStyle(style) && page < m_BBTablepagesPerBlock) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!data[s]) continue;
            BuildTablePage(s, data[s], e, page);
            data[s] = m_TablePage[s].get();
        }
    }
}

void BBMgr_MixedStyleMPF::BuildTablePage(int s, const uint8_t* src, uint32_t e, uint32_t page) {
    uint8_t* t = m_TablePage[s].get();
    if (t != src) std::memmove(t, src, m_BytesPerPage);
    if (m_BytesPerWord == 2) BBMgr_SwapEndian(t, 0, nullptr, 0);
    bbm::codes::BbtWritePattern(t + kPatternAt, e == m_NumBlocks - 1 ? bbm::codes::BbtPattern::Main
                                                                     : bbm::codes::BbtPattern::Mirror);
    const uint64_t pageFirst = static_cast<uint64_t>(page) * 4 * m_DataBytesPerPage;
    const BadBlkTable* list = m_pBBTable[s];
    const uint32_t listed = list ? m_NumBBListed[s] : 0;
    for (uint32_t c = 0; c < m_BytesPerPage / kSectorBytes; ++c) {
        uint8_t* sector = t + c * kSectorBytes;
        std::memset(sector, 0xFF, kSectorData);
        if (c == 1) sector[kVersionAt] = 0x01;
        const uint64_t first = pageFirst + static_cast<uint64_t>(c) * kSectorBlocks;
        for (uint32_t i = 0; i < listed; ++i) {
            const uint64_t h = list[i].m_BlockNum;
            if (h >= first && h < first + kSectorBlocks)
                bbm::codes::BbtMarkBad(sector, kSectorData, static_cast<uint32_t>(h - first));
        }
        m_Code.Encode(sector, sector + kCheckAt);
    }
    if (m_BytesPerWord == 2) BBMgr_SwapEndian(t, 0, nullptr, 0);
}

bool BBMgr_MixedStyleMPF::SpillsOntoAnotherPartition(int s, uint32_t p) const {
    const Part& part = m_Part[p];
    // The blocks the partition's data take outside [Start, End]; past the device is left to
    // the translation's error 40.
    int64_t from = 0, to = -1;
    if (part.style == kSkip) {
        from = static_cast<int64_t>(part.end) + 1;
        to = SkipTranslate(s, part.start + part.length - 1, part.start);
    } else if (part.style == kMapSkip) {
        from = ReverseSkip(s, part.end - part.length + 1, part.end);
        to = static_cast<int64_t>(part.start) - 1;
    }
    for (uint32_t k = 0; k < kParts && from <= to; ++k)
        if (k != p && IsPartitionUsed(k) && m_Part[k].start <= to && m_Part[k].end >= from) return true;
    return false;
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        bool failed = false;
        uint32_t count[kParts] = {};
        const BadBlkTable* list = m_pBBTable[s];
        const uint32_t listed = list ? m_NumBBListed[s] : 0;
        for (uint32_t i = 0; i < listed; ++i)
            for (uint32_t n = 0; n < kParts; ++n)
                if (IsPartitionUsed(n) && list[i].m_BlockNum >= m_Part[n].start &&
                    list[i].m_BlockNum <= m_Part[n].end) {
                    ++count[n];
                    break;
                }
        for (uint32_t n = 0; n < kParts; ++n) {
            if (!IsPartitionUsed(n) || count[n] <= m_Part[n].maxBB) continue;
            const std::string text =
                strprintf("There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                          static_cast<int>(count[n]), static_cast<int>(n), s, static_cast<int>(m_Part[n].maxBB));
            if (FailSocket(s, text.c_str(), AlgorithmTypes::BB_SCAN)) return true;
            failed = true;
        }
        // A limit above the partition's spare blocks would let its data overwrite the next
        // partition's on this socket.
        for (uint32_t n = 0; n < kParts && !failed; ++n) {
            if (!IsPartitionUsed(n) || !SpillsOntoAnotherPartition(s, n)) continue;
            if (PostShortage(m_pFlashAPI, s, n, "Not enough blocks in partition %d on DUT%d \n")) return true;
            failed = true;
        }
    }
    return false;
}

int BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() {
    if (m_DisturbBlankCheck < 0) m_DisturbBlankCheck = UsesStyle(kNoSkip, kMapNone) ? 1 : 0;
    return m_DisturbBlankCheck;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
    for (auto& high : m_TableHighPage) high = -1;
    if (m_BadBlockInfo) std::memset(m_BadBlockInfo.get(), 0, m_NumBlocks);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page) {
    const uint32_t t = TablePartition();
    if (index < 0 || static_cast<uint32_t>(index) >= m_BBTablepages || t >= kParts) return 0;
    const uint32_t i = static_cast<uint32_t>(index);
    const uint32_t n = i / m_BBTablepagesPerBlock;
    page = static_cast<int>(i % m_BBTablepagesPerBlock);
    const Part& p = m_Part[t];
    block = static_cast<int>(p.style == kMapNone ? p.start + n
                                                 : p.end - m_BBTablepages / m_BBTablepagesPerBlock + n + 1);
    dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, uint16_t** pages) {
    if (index < 0 || static_cast<uint32_t>(index) >= m_BBTablepages || !pages || !m_BadBlockInfo) return 0;
    const uint16_t active = ActiveDUTMaskGet();
    const int32_t pg = static_cast<int32_t>(static_cast<uint32_t>(index) % m_BBTablepagesPerBlock);
    const uint64_t pageFirst = static_cast<uint64_t>(pg) * 4 * m_DataBytesPerPage;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || !pages[s]) continue;
        uint8_t* t = m_TablePage[s].get();
        std::memset(t, 0xFF, m_BytesPerPage);
        ReadTablePage(pages[s], m_WordsPerPage, m_BytesPerWord, t);
        for (uint32_t c = 0; c < m_BytesPerPage / kSectorBytes; ++c) {
            const uint64_t first = pageFirst + static_cast<uint64_t>(c) * kSectorBlocks;
            if (first > m_NumBlocks) break;
            const uint8_t* sector = t + c * kSectorBytes;
            // The pattern is written in the page's first sector only.
            if (c == 0 && bbm::codes::BbtReadPattern(sector + kPatternAt) == bbm::codes::BbtPattern::None) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
                break;
            }
            if (!m_Code.CheckSector(sector, sector + kCheckAt)) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                break;
            }
            for (uint32_t j = 0; j < kSectorData; ++j) {
                if (sector[j] == 0xFF) continue;
                for (uint32_t k = 0; k < bbm::codes::kBbtBlocksPerByte; ++k) {
                    const uint64_t b = first + 4 * j + k;
                    if (bbm::codes::BbtFieldIsBad(static_cast<uint8_t>(sector[j] >> (2 * k) & 3u),
                                                  bbm::codes::BbtRule::Strict) &&
                        b < m_NumBlocks)
                        m_BadBlockInfo[b] = static_cast<uint8_t>(m_BadBlockInfo[b] | (1u << s));
                }
            }
            m_TableHighPage[s] = std::max(m_TableHighPage[s], pg);
        }
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(uint8_t* table) {
    if (!table || !m_BadBlockInfo) return false;
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_TableHighPage[s] < static_cast<int32_t>(m_BBTablepagesPerBlock) - 1)
            return false;
    std::memcpy(table, m_BadBlockInfo.get(), m_NumBlocks);
    return true;
}
