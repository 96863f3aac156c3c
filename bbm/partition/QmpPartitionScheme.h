// The QMP partition machinery as a scheme base: 16 partitions placed by block number in the
// options "QMP Partition 1 Start" .. "QMP Partition 16 Length", checked, the blocks without
// image data declared to the host, one map per socket (each partition written from its own
// first block over its own good blocks, rebuilt at every power-up) and a special
// bad-block-mark descriptor. Not a scheme of its own: "Qualcomm Multiple Partition style"
// and its kin derive from it and change only the steps they differ in (the hooks below).
// Schemes outside this tree use the pieces directly (PartitionOptions.h,
// PartitionDeclarations.h, PartitionMaps.h, QmpMarkDescriptor.h).
#pragma once
#include <cstdint>

#include "bbm/HostBuffer.h"
#include "bbm/partition/BBMgr_Qualcomm.h"
#include "bbm/partition/PartitionMaps.h"
#include "bbm/partition/PartitionOptions.h"

class QmpPartitionScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    // The common options, then ReadPartitionOptions, CheckPartitionOptions, DeclareBlocks,
    // the maps (kept across later calls) and, when there is none yet, BuildSpecialBBMark.
    void Initialize() override;
    // One lookup per socket, active or not; 0xFFFFFFFF outside every used partition.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    // The whole device: the host's flags say which blocks carry data.
    uint32_t NumBlocksProgGet() override { return m_NumBlocks; }
    // The common checks; the maps are built only when they let the power-up go on.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_SpecialBBMark.get(); }
    ~QmpPartitionScheme() override = default;

    bool IsPartitionUsed(uint32_t n) const { return n < bbm::partition::kQmpPartitions && m_Part[n].used(); }

protected:
    static constexpr uint32_t kParts = bbm::partition::kQmpPartitions;

    virtual bbm::partition::PartitionNaming Naming() const { return bbm::partition::QmpNaming(); }
    // Start, End and Length of the 16 partitions, the End check.
    virtual void ReadPartitionOptions();
    // The partitions in use first and ascending, none overlapping, none holding more than it has.
    virtual void CheckPartitionOptions();
    // Top-down, every block outside the partitions' data declared not to be programmed, with
    // one commit per partition.
    virtual void DeclareBlocks();
    // The QMP rule over SpecialBBMarkEntries() entries.
    virtual void BuildSpecialBBMark();
    // One entry per spare byte.
    virtual uint32_t SpecialBBMarkEntries() const { return m_SpareBytesPerPage; }
    // The text of a map the host cannot give.
    virtual const char* NoMemoryText() const { return bbm::partition::kNoMemory; }
    // The line of a partition short of good blocks: partition index from 0, displayed socket.
    virtual const char* ShortageFormat() const { return "Not enough blocks in partition %d on DUT%d \n"; }

    // Marks in spare positions 0 and 5, the end after them, in a nine-entry descriptor.
    void BuildTwoMarkTable();
    // Every socket's map from its bad-block list.
    virtual void MapBlocks();

    bbm::partition::Partition m_Part[kParts];
    uint32_t m_PartBadCount[MAX_SOCKET_NUM][kParts] = {};
    uint32_t m_PartGapBlocks[kParts] = {};
    bbm::HostBuffer<uint16_t> m_SpecialBBMark;
    bbm::partition::PartitionMaps m_BlockMap;  // given back before the descriptor
};
