// The data-offset variant of the QMP machinery.
#include "bbm/partition/QmpDataOffsetScheme.h"

#include <new>

#include "bbm/SpecialMark.h"
#include "bbm/partition/QmpMarkDescriptor.h"

using namespace bbm::partition;

void QmpDataOffsetScheme::ReadPartitionOptions() {
    SFValueGetPrivate("QMP Max Partitions", &m_MaxPartitions, static_cast<uint16_t>(__LINE__), __FILE__);
    if (m_MaxPartitions == 0) {
        BB_RAISE(hosterror::kSetting, "Image Error: Number of Partitions set to 0.");
        return;
    }
    if (m_MaxPartitions > m_NumBlocks) {
        RefuseOption(m_pFlashAPI, "QMP Max Partitions");
        return;
    }
    SFValueGetPrivate("QMP Data Offset", &m_DataOffset, static_cast<uint16_t>(__LINE__), __FILE__);
    Partition* parts = m_Parts.allocate(m_pFlashAPI, m_MaxPartitions, "partition table", kNoMemory);
    if (!parts) return;
    for (uint32_t n = 0; n < m_MaxPartitions; ++n) ::new (&parts[n]) Partition();
    for (auto& counts : m_PartBadCounts)
        if (!counts.allocate(m_pFlashAPI, m_MaxPartitions, "partition bad-block counts", kNoMemory)) return;

    // A block of data and spare words: the offset must be whole blocks of it.
    const uint32_t blockWords = m_PagesPerBlock * (m_DataWordsPerPage + m_SpareWordsPerPage);
    if (blockWords == 0 || m_DataOffset % blockWords != 0) {
        BB_RAISE(hosterror::kSetting, "This algorithm only supports data beginning at a block offset.");
        return;
    }
    m_DataOffsetBlocks = m_DataOffset / blockWords;
    ReadPartitions(*this, m_pFlashAPI, parts, m_MaxPartitions, Naming(), MaxEnd());
}

void QmpDataOffsetScheme::CheckPartitionOptions() {
    for (uint32_t n = 0; n < m_MaxPartitions; ++n) {
        if (!m_Parts[n].used()) continue;
        CheckPartitionRange(m_pFlashAPI, m_Parts.get(), n, Naming());
        CheckPartitionHolds(m_pFlashAPI, n, static_cast<uint64_t>(m_Parts[n].length) + m_DataOffsetBlocks, Room(n),
                            Naming());
        CheckPartitionPlacement(m_pFlashAPI, m_Parts.get(), n, Naming(), Order::Any);
    }
}

void QmpDataOffsetScheme::DeclareBlocks() {
    const uint32_t dob = m_DataOffsetBlocks;
    for (uint32_t b = 0; b < m_NumBlocks; ++b) {
        bool data = false;
        // Every partition counts here, used or not, its bounds compared as signed numbers.
        for (uint32_t n = 0; b >= dob && n < m_MaxPartitions && !data; ++n) {
            const Partition& p = m_Parts[n];
            const int32_t from = static_cast<int32_t>(p.start + dob);
            const int32_t to = static_cast<int32_t>(p.start + p.length + dob - 1);
            data = from <= static_cast<int32_t>(b) && static_cast<int32_t>(b) <= to;
        }
        if (!data) m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
    }
    m_pFlashAPI->BlockAttrCommit();
}

void QmpDataOffsetScheme::BuildSpecialBBMark() {
    constexpr uint32_t kEntries = 64;
    const uint32_t fixed = m_BytesPerWord == 1 && m_DataBytesPerPage == 512 ? 5 : 0;
    uint32_t position = fixed;
    if (!m_pFlashAPI->SFValueGet("BB Mark position", &position)) position = fixed;
    const uint32_t entry = m_BytesPerWord == 2 ? WordMarkEntry(position) : position;
    // The end code is the last entry.
    if (entry >= kEntries - 1) {
        RefuseOption(m_pFlashAPI, "BB Mark position");
        return;
    }
    uint16_t* codes = specialmark::AllocDescriptor(m_SpecialBBMark, m_pFlashAPI, kEntries, kNoMemory);
    if (!codes) return;
    const uint16_t code = MarkCode(m_pFlashAPI, m_BytesPerWord);
    codes[fixed] = code;
    codes[entry] = code;
}

MapWalk QmpDataOffsetScheme::Walk() const {
    MapWalk w;
    w.dataOffset = m_DataOffsetBlocks;
    return w;
}
