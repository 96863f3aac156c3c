// "Generic Multiple Partition": the QMP partition machinery with declarations that name
// each partition's own data blocks, so the partitions may lie in any order.
#pragma once
#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_GenericMPF : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_GenericMPF, 0)

    // Small-page devices only.
    bool HasSpecialBBmark() override { return m_DataWordsPerPage <= 512; }
    BB_SCHEME_DTOR(BBMgr_GenericMPF)

protected:
    // Its own Start and Length texts first, then no overlap and no partition holding more
    // than it has, in any order.
    void CheckPartitionOptions() override;
    // Every block cleared, then each partition's data blocks set; no commit.
    void DeclareBlocks() override;
    void BuildSpecialBBMark() override { BuildTwoMarkTable(); }
};
