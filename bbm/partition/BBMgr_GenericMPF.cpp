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
    for (const Partition& p : m_Part) {
        if (!p.used()) continue;
        if (static_cast<int32_t>(p.start) < 0 || p.start > m_NumBlocks) {
            BB_RAISE(hosterror::kSetting, "Partition Start Address is invalid value.");
            return;
        }
        const uint32_t dataEnd = p.start + p.length;
        if (static_cast<int32_t>(dataEnd) < 0 || dataEnd > m_NumBlocks) {
            BB_RAISE(hosterror::kSetting, "Partition Length is invalid value.");
            return;
        }
    }
    CheckPartitions(m_pFlashAPI, m_Part, kParts, Naming(), Order::Any);
}

void BBMgr_GenericMPF::DeclareBlocks() { DeclareOnlyPartitionData(m_pFlashAPI, m_Part, kParts, m_NumBlocks); }
