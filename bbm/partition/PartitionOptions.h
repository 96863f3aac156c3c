// Partitions placed by block number in user options ("QMP Partition 1 Start" .. "QMP
// Partition 16 Length"): read once at a scheme's Initialize and checked before the scheme
// declares any block to the host, so that no declaration, map entry or page ever lands
// outside the device or on another partition's blocks.
//
//   Partition parts[kQmpPartitions];
//   ReadPartitions(*this, m_pFlashAPI, parts, kQmpPartitions, QmpNaming(), m_NumBlocks);
//   CheckPartitions(m_pFlashAPI, parts, kQmpPartitions, QmpNaming(), Order::UsedFirstAscending);
#pragma once
#include <cstdint>
#include <string>

#include "bbm/BadBlockMgr.h"

namespace bbm::partition {

constexpr uint32_t kUnused = 0xFFFFFFFFu;  // a Start of -1: the partition is not used
constexpr uint32_t kQmpPartitions = 16;

struct Partition {
    uint32_t start = kUnused;  // first block
    uint32_t end = kUnused;    // last block, inclusive
    uint32_t length = 0;       // image blocks the partition holds
    uint32_t size = 0;         // end - start + 1 (32-bit), for used and unused partitions alike
    bool used() const { return start != kUnused; }
};

// How a family names its options: "<prefix> Partition <number> <field>", partition index 0
// carrying `firstNumber`.
struct PartitionNaming {
    const char* prefix = "QMP";
    uint32_t firstNumber = 1;
    std::string name(uint32_t index, const char* field) const;
    std::string start(uint32_t index) const { return name(index, "Start"); }
    std::string end(uint32_t index) const { return name(index, "End"); }
    std::string length(uint32_t index) const { return name(index, "Length"); }
};
inline PartitionNaming QmpNaming() { return {"QMP", 1}; }

// Reads Start, End and Length of partitions 0 .. count - 1 in order, each mandatory ("Missing
// parameter: %s"), partitions not used included; Size = End - Start + 1. An End other than
// -1 above `maxEnd` raises 553 "Partition End Address exceeds device size." before the next
// partition is read. `maxEnd` is normally the device's last block. With `attributes`, each
// partition's "Attribute" (mandatory too) is read after its Length into attributes[n].
// Options given in pages (`pagesPerBlock` above 1) become blocks first: Start and End the
// blocks holding those pages, Length the blocks its pages fill, rounded up.
void ReadPartitions(BadBlockMgr& mgr, FlashProgAPI* api, Partition* parts, uint32_t count,
                    const PartitionNaming& naming, uint32_t maxEnd, uint32_t* attributes = nullptr,
                    uint32_t pagesPerBlock = 1);

// Raises through the host (the module's own error call when there is none); returns only
// when neither raises.
void Raise(FlashProgAPI* api, uint32_t code, uint16_t line, const char* file, const std::string& msg);
#define PARTITION_RAISE(api, code, msg) \
    ::bbm::partition::Raise((api), (code), static_cast<uint16_t>(__LINE__), __FILE__, (msg))

// 553 "Unexpected setting for <name>": an option value that cannot be served.
void RefuseOption(FlashProgAPI* api, const std::string& name);

enum class Order {
    Any,                 // each partition declares its own blocks: any order
    UsedFirstAscending,  // the scheme walks or declares from one partition to the next
};

// The checks every partition scheme makes before it declares a block, in partition order;
// the first breach raises 553 "Unexpected setting for %s":
// - a used partition spans a real range (End not -1, Start at most End), else its Start;
// - it holds no more image blocks than it has blocks (CheckPartitionHolds with its Length
//   and Size), else its Length;
// - it shares no block with an earlier used partition, else its Start;
// - UsedFirstAscending: it follows no unused partition and lies above the one before it,
//   else its Start.
void CheckPartitions(FlashProgAPI* api, const Partition* parts, uint32_t count, const PartitionNaming& naming,
                     Order order);
// The pieces of CheckPartitions, for schemes whose partitions hold more than their Length
// (data-offset blocks) or lose a block: partition `index` needs `blocks` of its `room`.
void CheckPartitionRange(FlashProgAPI* api, const Partition* parts, uint32_t index, const PartitionNaming& naming);
void CheckPartitionHolds(FlashProgAPI* api, uint32_t index, uint64_t blocks, uint64_t room,
                         const PartitionNaming& naming);
void CheckPartitionPlacement(FlashProgAPI* api, const Partition* parts, uint32_t index,
                             const PartitionNaming& naming, Order order);

// The checks of the schemes that declare each partition's own data blocks, in partition
// order: a used partition's Start negative (as a signed number) or past the device raises 553
// "Partition Start Address is invalid value.", its data end (Start + Length) so raises 553
// "Partition Length is invalid value.".
void CheckStartAndLength(FlashProgAPI* api, const Partition* parts, uint32_t count, uint32_t numBlocks);

}  // namespace bbm::partition
