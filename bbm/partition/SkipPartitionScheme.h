// The skip-with-partition machinery as a scheme base: a counted list of partitions given
// in pages ("SMP Partition Number", "SMP Partition 1 Start" .. "SMP Partition 28 Length"),
// converted to blocks and checked, the blocks without image data declared to the host
// with one commit, one map per socket (each partition written over its own good blocks
// from its Start, rebuilt at every power-up). Not a scheme of its own: "Skip with
// Partition style" and its kin derive from it and change only the steps they differ in.
// It sits on "Skip Bad Blocks" itself, so a scheme's destructor line is followed by
// "BBMgr_Skip: dtor" alone.
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"
#include "bbm/partition/PartitionMaps.h"
#include "bbm/partition/PartitionOptions.h"

class SkipPartitionScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    // The common options, ReadSpecialOptions, the count and the partitions (pages to
    // blocks), AdjustPartitions, the checks, DeclareBlocks and one commit, the maps (kept
    // across later calls), then FinishInitialize.
    void Initialize() override;
    // One lookup per socket, active or not; 0xFFFFFFFF outside every partition.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    // The whole device: the host's flags say which blocks carry data.
    uint32_t NumBlocksProgGet() override { return m_NumBlocks; }
    // The common checks; the maps are built only when they let the power-up go on.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return WithMarkDescriptor(); }
    uint16_t* GetSpecialBBmark() override { return m_SpecialBBMark.get(); }
    ~SkipPartitionScheme() override = default;

protected:
    static constexpr uint32_t kMaxParts = 28;

    static bbm::partition::PartitionNaming Naming() { return {"SMP", 1}; }
    // "SMP Partition Number" above MaxPartitions or below MinPartitions is refused.
    virtual uint32_t MaxPartitions() const { return kMaxParts; }
    virtual uint32_t MinPartitions() const { return 0; }
    // Options read right after the common ones.
    virtual void ReadSpecialOptions() {}
    // What the scheme makes of the partitions before they are checked.
    virtual void AdjustPartitions() {}
    // Every partition's reserve, then every block outside the partitions, not to be
    // programmed; the commit follows.
    virtual void DeclareBlocks();
    // After the maps are taken.
    virtual void FinishInitialize() {}
    // The scheme hands the core a special bad-block-mark descriptor: 64 entries by the QMP
    // rule, built once after the maps.
    virtual bool WithMarkDescriptor() const { return false; }
    // A partition mapped in pairs of good blocks rather than block by block.
    virtual bool Paired(const bbm::partition::Partition&) const { return false; }

    // Blocks End down to Start + Length of partitions from `first` on, highest partition
    // first, declared not to be programmed.
    void DeclareReserves(uint32_t first);
    // Every block before, between and after the partitions declared not to be programmed.
    void DeclareOutside();
    // Every socket's map from its bad-block list.
    void MapBlocks();

    uint32_t m_NumPartitions = 0;
    bbm::partition::Partition m_Part[kMaxParts];
    uint32_t m_PartBadCount[MAX_SOCKET_NUM][kMaxParts] = {};
    uint32_t m_PartGapBlocks[kMaxParts] = {};
    bbm::HostBuffer<uint16_t> m_SpecialBBMark;
    bbm::partition::PartitionMaps m_BlockMap;
};
