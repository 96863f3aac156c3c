// "Generic Multiple Partition": up to 16 partitions, each "QMP Partition n Start" .. "End"
// (device blocks, inclusive) holding "Length" image blocks, in any order. On each socket,
// logical block l of a partition lies in the partition's (l - Start)-th good block counted
// from its Start; the blocks behind a partition's data are its reserve. Only the partitions'
// data blocks are programmed. On small-page devices the target finds a block's bad mark in
// spare byte (8-bit) or spare word (16-bit) 0 and 5, both marked.
#include "bbm/partition/BBMgr_GenericMPF.h"

#include "bbm/partition/PartitionDeclarations.h"

using namespace bbm::partition;

BB_SCHEME_REGISTER(BBMgr_GenericMPF, "Generic Multiple Partition", 0x74, "BBMgr_GenericMPF.cpp")

void BBMgr_GenericMPF::CheckPartitionOptions() {
    CheckStartAndLength(m_pFlashAPI, m_Part, kParts, m_NumBlocks);
    CheckPartitions(m_pFlashAPI, m_Part, kParts, Naming(), Order::Any);
}

void BBMgr_GenericMPF::DeclareBlocks() { DeclareOnlyPartitionData(m_pFlashAPI, m_Part, kParts, m_NumBlocks); }
