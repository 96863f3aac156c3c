// "Marvell File System": up to 16 partitions, each "QMP Partition n Start" .. "End" (device
// blocks, inclusive) holding "Length" image blocks, the partitions in use first and
// ascending. On each socket, logical block l of a partition lies in the partition's
// (l - Start)-th good block counted from its Start; the blocks behind a partition's data are
// its reserve. Blocks below the first partition, each partition's reserve and the gap up to
// the next one, and everything after the last partition's data are not programmed; a
// partition 16 in use leaves the blocks after its data as the host flags them (those past
// its End belong to no partition and are programmed nowhere). The target finds a block's bad
// mark in spare position 0 and 5, both marked.
#include "bbm/partition/PartitionDeclarations.h"
#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_Marvell : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_Marvell, 0)
    BB_SCHEME_DTOR(BBMgr_Marvell)

protected:
    void DeclareBlocks() override {
        bbm::partition::TopDownStyle style;
        style.commitEach = false;
        style.lastPartitionTail = false;
        bbm::partition::DeclareGapsTopDown(m_pFlashAPI, m_Part, kParts, m_NumBlocks, m_PartGapBlocks, style);
    }
    void BuildSpecialBBMark() override { BuildTwoMarkTable(); }
};

BB_SCHEME_REGISTER(BBMgr_Marvell, "Marvell File System", 0x69, "BBMgr_Marvell.cpp")
