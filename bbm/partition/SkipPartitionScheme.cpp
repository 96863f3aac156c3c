// The skip-with-partition machinery shared by the schemes that derive from it.
#include "bbm/partition/SkipPartitionScheme.h"

#include "bbm/partition/PartitionDeclarations.h"
#include "bbm/partition/QmpMarkDescriptor.h"

using namespace bbm::partition;

namespace {
const char* const kShortage = "Not enough blocks in partition %d on DUT%d \n";
constexpr uint32_t kMarkEntries = 64;
}  // namespace

void SkipPartitionScheme::Initialize() {
    BadBlockMgr::Initialize();
    ReadSpecialOptions();
    SFValueGetPrivate("SMP Partition Number", &m_NumPartitions, static_cast<uint16_t>(__LINE__), __FILE__);
    // Each partition needs its option names and its entries in the tables.
    if (m_NumPartitions > MaxPartitions() || m_NumPartitions < MinPartitions()) {
        RefuseOption(m_pFlashAPI, "SMP Partition Number");
        return;
    }
    ReadPartitions(*this, m_pFlashAPI, m_Part, m_NumPartitions, Naming(), m_NumBlocks - 1, nullptr,
                   m_PagesPerBlock);
    AdjustPartitions();
    // Every partition up to the count is in use: a Start of -1 is no block.
    for (uint32_t n = 0; n < m_NumPartitions; ++n)
        if (!m_Part[n].used()) RefuseOption(m_pFlashAPI, Naming().start(n));
    CheckPartitions(m_pFlashAPI, m_Part, m_NumPartitions, Naming(), Order::UsedFirstAscending);
    DeclareBlocks();
    m_pFlashAPI->BlockAttrCommit();
    // Buffers the host cannot give are named: these schemes have no text of their own.
    m_BlockMap.allocate(m_pFlashAPI, m_NumBlocks, nullptr);
    if (WithMarkDescriptor() && !m_SpecialBBMark) {
        QmpMarkRule rule;
        rule.failText = nullptr;
        BuildQmpMarkDescriptor(m_SpecialBBMark, m_pFlashAPI, kMarkEntries,
                               {m_BytesPerWord, m_DataWordsPerPage, m_SpareWordsPerPage}, ReadMarkOptions(m_pFlashAPI),
                               rule);
    }
    FinishInitialize();
}

void SkipPartitionScheme::DeclareBlocks() {
    DeclareReserves(0);
    DeclareOutside();
}

void SkipPartitionScheme::DeclareReserves(uint32_t first) {
    for (uint32_t n = m_NumPartitions; n-- > first;) {
        const Partition& p = m_Part[n];
        m_PartGapBlocks[n] = p.size - p.length;
        DeclareNotProgrammedDown(m_pFlashAPI, p.end, p.start + p.length);
    }
}

void SkipPartitionScheme::DeclareOutside() {
    uint32_t k = 0;
    for (uint32_t b = 0; b < m_NumBlocks; ++b) {
        if (k == m_NumPartitions || b < m_Part[k].start) {
            m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
        } else {
            b = m_Part[k].end;
            ++k;
        }
    }
}

void SkipPartitionScheme::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    m_BlockMap.translate(logical, physical);
}

bool SkipPartitionScheme::BadBlocksReadNotify() {
    const bool endPowerUp = BadBlockMgr::BadBlocksReadNotify();
    if (!endPowerUp) MapBlocks();
    return endPowerUp;
}

void SkipPartitionScheme::MapBlocks() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_pBBTable[s];
        const uint32_t listed = list ? m_NumBBListed[s] : 0;
        m_BlockMap.clear(s);
        for (uint32_t n = 0; n < m_NumPartitions; ++n) {
            const Partition& p = m_Part[n];
            m_PartBadCount[s][n] = PartitionMaps::CountListed(list, listed, p);
            const bool reported = PartitionMaps::ReportShortage(m_pFlashAPI, s, n, p, m_PartBadCount[s][n], kShortage);
            if (!Paired(p)) {
                m_BlockMap.skipMap(m_pFlashAPI, s, list, listed, p);
            } else if (!m_BlockMap.mapPairs(m_pFlashAPI, s, list, listed, p) && !reported) {
                // A bad block costs its whole pair: the count alone does not show the shortage.
                PostShortage(m_pFlashAPI, s, n, kShortage);
            }
            m_BlockMap.keepReserveInside(s, p);
        }
    }
}
