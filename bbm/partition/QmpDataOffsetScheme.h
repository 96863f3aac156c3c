// The QMP machinery for images whose partition data begins whole blocks into the image
// ("QMP Data Offset", device words of data and spare) and whose number of partitions is an
// option ("QMP Max Partitions", partitions numbered from 0: "QMP Partition 0 Start" ..).
// Every logical block outside the partitions' data is declared not to be programmed, with
// one commit; logical block l of a partition maps from device block l - offset blocks on,
// so its data lands over the partition's own good blocks from Start. A 64-entry mark
// descriptor: spare position 0 (5 on 8-bit pages of 512 bytes) and "BB Mark position".
// Not a scheme of its own: "Qualcomm Multiple Partition v2.1" and "NComputing L300 0.4".
#pragma once
#include <cstdint>

#include "bbm/HeapArray.h"
#include "bbm/partition/QmpPartitionScheme.h"

class QmpDataOffsetScheme : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    ~QmpDataOffsetScheme() override = default;

protected:
    bbm::partition::PartitionNaming Naming() const override { return {"QMP", 0}; }
    // "QMP Max Partitions", "QMP Data Offset", then the partitions, each End checked against
    // MaxEnd().
    void ReadPartitionOptions() override;
    // Each used partition a real range holding its Length and the offset blocks in Room(n),
    // none sharing a block with another, in any order.
    void CheckPartitionOptions() override;
    // Every block declared, ascending, but the partitions' data; one commit.
    void DeclareBlocks() override;
    void BuildSpecialBBMark() override;

    // The highest End accepted while reading.
    virtual uint32_t MaxEnd() const { return m_NumBlocks - 1; }
    // The image blocks partition n can hold, offset blocks included.
    virtual uint64_t Room(uint32_t n) const { return m_Parts[n].size; }
    // The descriptor entry of "BB Mark position" on a 16-bit device.
    virtual uint32_t WordMarkEntry(uint32_t position) const = 0;

    bbm::partition::MapWalk Walk() const;
    bbm::partition::Partition* Parts() const { return m_Parts.get(); }
    uint32_t* BadCounts(int s) const { return m_PartBadCounts[s].get(); }

    uint32_t m_MaxPartitions = 0;
    uint32_t m_DataOffset = 0;
    uint32_t m_DataOffsetBlocks = 0;

private:
    bbm::HeapArray<bbm::partition::Partition> m_Parts;
    bbm::HeapArray<uint32_t> m_PartBadCounts[MAX_SOCKET_NUM];
};
