// The QMP partition machinery shared by the partition schemes that derive from it.
#include "bbm/partition/QmpPartitionScheme.h"

#include "bbm/partition/PartitionDeclarations.h"
#include "bbm/partition/QmpMarkDescriptor.h"

using namespace bbm::partition;

// Runs a fixed setup sequence whose steps derived schemes can replace, then turns each socket's
// bad-block list into a block map at power-up. The partitions must be read first, since the
// checks, the declarations to the host and the later mapping all work on m_Part. Translation only
// looks up the finished maps. The mark descriptor is built once and kept when setup runs again.
void QmpPartitionScheme::Initialize() {
    BadBlockMgr::Initialize();
    ReadPartitionOptions();
    CheckPartitionOptions();
    DeclareBlocks();
    m_BlockMap.allocate(m_pFlashAPI, m_NumBlocks, NoMemoryText());
    if (!m_SpecialBBMark) BuildSpecialBBMark();
}

void QmpPartitionScheme::ReadPartitionOptions() {
    ReadPartitions(*this, m_pFlashAPI, m_Part, kParts, Naming(), m_NumBlocks - 1);
}

void QmpPartitionScheme::CheckPartitionOptions() {
    CheckPartitions(m_pFlashAPI, m_Part, kParts, Naming(), Order::UsedFirstAscending);
}

void QmpPartitionScheme::DeclareBlocks() {
    DeclareGapsTopDown(m_pFlashAPI, m_Part, kParts, m_NumBlocks, m_PartGapBlocks, TopDownStyle{});
}

void QmpPartitionScheme::BuildSpecialBBMark() {
    const MarkOptions options = ReadMarkOptions(m_pFlashAPI);
    BuildQmpMarkDescriptor(m_SpecialBBMark, m_pFlashAPI, SpecialBBMarkEntries(),
                           {m_BytesPerWord, m_DataWordsPerPage, m_SpareWordsPerPage}, options);
}

void QmpPartitionScheme::BuildTwoMarkTable() {
    // Both widths use the same positions, so entry 6 gets the end code and entries 7 and 8 stay
    // unexamined.
    BuildFixedMarkDescriptor(m_SpecialBBMark, m_pFlashAPI, 9, m_BytesPerWord, {0, 5}, {0, 5});
}

void QmpPartitionScheme::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    m_BlockMap.translate(logical, physical);
}

bool QmpPartitionScheme::BadBlocksReadNotify() {
    const bool endPowerUp = BadBlockMgr::BadBlocksReadNotify();
    // True from the common checks ends the power-up, and the maps are then left as they were.
    if (!endPowerUp) MapBlocks();
    return endPowerUp;
}

void QmpPartitionScheme::MapBlocks() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        m_BlockMap.build(m_pFlashAPI, s, m_pBBTable[s], m_NumBBListed[s], m_Part, kParts, ShortageFormat(),
                         m_PartBadCount[s]);
}
