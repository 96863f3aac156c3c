// The partition layout of the "Multi bad block scheme multi partition style" schemes, as a
// scheme base (not a scheme of its own): up to 16 partitions "ALG_MBBS: Partition n Start",
// "Length" and "Size" (n = 0..15, block numbers, each optional), lying one after the other
// from partition 0 on; the blocks outside the partitions' data declared not to be
// programmed; per socket a map built at every power-up, each partition by the bad-block rule
// of its group: one-to-one (a bad block gets no data on its socket), in pairs (a pair with a
// bad block gets none) or skipping (the partition's good blocks from its Start in turn).
#pragma once
#include <cstdint>

#include "bbm/HostBuffer.h"
#include "bbm/partition/BBMgr_Qualcomm.h"
#include "bbm/partition/PartitionMaps.h"
#include "bbm/partition/PartitionOptions.h"

class MbbsPartitionLayout : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    // The map lookup; no block (0xFFFFFFFF) is handed on as it is.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override { m_BlockMap.translate(logical, physical); }
    uint32_t NumBlocksProgGet() override { return m_NumBlocks; }
    // The linear page of the host's window; a socket without a block for it gets none.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    int BBMDisturbBlankCheck() override { return 1; }
    ~MbbsPartitionLayout() override = default;

    bool IsPartitionUsed(uint32_t n) const { return n < kParts && m_Part[n].used(); }

protected:
    static constexpr uint32_t kParts = 16;
    static constexpr uint32_t kLastPartition = kParts - 1;
    static constexpr const char* kShortage = "Not enough blocks in partition %d on SKT %d \n";

    // The 16 partitions, each checked as it is read: a Length above its Size raises 553
    // "Partition size too small for data.", a Start inside the partition before (or after
    // one not in use) "Partition overlap.", an End past the device "Partition End Address
    // exceeds device size.". `debugLines` writes each partition to the debug output.
    void ReadPartitions(bool debugLines);
    // "ALG_MBBS: BBS n partition" (default n), the last partition of group n + 1; above 15
    // it would name no partition: 553 "Unexpected setting for %s". A commit follows.
    uint32_t ReadGroupEnd(uint32_t n);
    // From partition 15 down to 0, every block outside the partitions' data declared not to
    // be programmed, a commit after each partition.
    void DeclareBlocks();
    // Each socket's map and bad-block flags, where it has none yet.
    void AllocateMaps();
    // Socket s's map all "no block", its flags from its bad-block list.
    void StartMap(int s);
    bool IsFlaggedBad(int s, uint32_t block) const { return m_BadFlags[s][block] != 0; }

    // The group rules on socket s over the partitions in use among first..last. The first
    // partition a rule cannot serve posts the shortage line, fails the socket (6, 1 << s,
    // 0, 1) and ends that group on the socket.
    // One-to-one: a good block maps to itself, a bad one to no block. `group` 0: the
    // partition needs a good block; else each `group` blocks from its Start need one (the
    // last group may reach past its End, never past the device).
    void MapBlocks_Branch1(int s, uint32_t first, uint32_t last, uint32_t group);
    // Pairs from Start: both blocks of a pair map to themselves when both are good, else
    // both to no block; the last pair of an odd-sized partition takes the block after End,
    // but a last block of the device is a pair of its own. The partition needs a good pair.
    void MapBlocks_Branch2(int s, uint32_t first, uint32_t last);
    // Skipping, from `first` to partition 15: the partition machinery's rule; its shortage
    // leaves the mapping going on.
    void MapBlocks_Branch3(int s, uint32_t first);

    bbm::partition::Partition m_Part[kParts];
    bbm::HostBuffer<uint8_t> m_BadFlags[MAX_SOCKET_NUM];
    bbm::partition::PartitionMaps m_BlockMap;

private:
    // One-to-one over partition n; false when a group of `group` blocks holds no good one.
    bool MapOneToOne(int s, uint32_t n, uint32_t group);
    bool MapPairs(int s, uint32_t n);
};
