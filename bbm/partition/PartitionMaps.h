// Per-socket partition maps: one 32-bit entry per device block in a host buffer, entry l the
// physical block of logical block l on that socket, 0xFFFFFFFF for none. The translation is
// one lookup per socket; the maps are rebuilt from each power-up's bad-block lists.
#pragma once
#include <cstdint>
#include <functional>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"
#include "bbm/partition/PartitionOptions.h"

namespace bbm::partition {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
constexpr const char* kNoMemory = "Not Enough Available memory.";

// How a build walks the partitions, for layouts that differ from the plain QMP walk.
struct MapWalk {
    // Image data begins this many blocks into each partition: logical block Start maps
    // from device block Start - dataOffset on (the data itself from Start on).
    uint32_t dataOffset = 0;
    // Partitions below this index are left to the scheme (their entries stay "no block").
    uint32_t firstPartition = 0;
    // Called for each walked partition after its shortage test, before its checks.
    std::function<void(uint32_t n)> afterShortage;
};

class PartitionMaps {
public:
    static constexpr int kSockets = BadBlockMgr::MAX_SOCKET_NUM;

    // A map of `blocks` entries, all "no block", for each socket that has none yet (maps
    // are kept for the scheme's life); a buffer the host cannot give raises 553 with
    // `failText` ("Allocation of partition map Failed." when null).
    void allocate(FlashProgAPI* api, uint32_t blocks, const char* failText = kNoMemory);

    // Socket s's map built afresh from its ascending bad-block list: each used partition,
    // in index order, maps its logical blocks Start..End one-to-one onto its own good blocks
    // from Start upwards. When its listed bad blocks exceed its reserve (Size - Length), the
    // line `shortageFormat` (partition index from 0, displayed socket 4 - s) is posted and
    // the socket failed (6, 1 << s, 0, 1), the host's answer unused; the last logical blocks
    // then map past End. badCount[n] gets the listed bad blocks inside partition n. Raises
    // 32 for a partition past the device.
    void build(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
               const Partition* parts, uint32_t count, const char* shortageFormat, uint32_t* badCount,
               const MapWalk& walk = {});
    // The same from an ascending list of block numbers (for schemes that walk in numbers of
    // their own, such as processor-view blocks).
    void build(FlashProgAPI* api, int s, const uint32_t* list, uint32_t listed, const Partition* parts,
               uint32_t count, const char* shortageFormat, uint32_t* badCount, const MapWalk& walk = {});

    // Socket s's entries all "no block".
    void clear(int s);
    // Socket s's entries l on block l.
    void identity(int s);
    // Entry `logical` of socket s; one past the map is not kept.
    void set(int s, uint32_t logical, uint32_t physical) {
        if (maps_[s] && logical < blocks_) maps_[s][logical] = physical;
    }
    // Every entry of socket s that names a block replaced by f(entry).
    template <class F>
    void convert(int s, F f) {
        for (uint32_t l = 0; maps_[s] && l < blocks_; ++l)
            if (maps_[s][l] != kNoBlock) maps_[s][l] = f(maps_[s][l]);
    }

    // The pieces of build, for schemes that map some partitions their own way.
    // Listed bad blocks inside partition p.
    static uint32_t CountListed(const BadBlockMgr::BadBlkTable* list, uint32_t listed, const Partition& p);
    // Partition n's shortage on socket s when `bad` exceeds its reserve (Size - Length): the
    // line (partition index from 0, displayed socket 4 - s) and (6, 1 << s, 0, 1), the host's
    // answer unused. True when short.
    static bool ReportShortage(FlashProgAPI* api, int s, uint32_t n, const Partition& p, uint32_t bad,
                               const char* shortageFormat);
    // Partition p's logical blocks Start..End onto socket s's good blocks from Start upwards
    // (past End where they run out); 32 for a partition past the device.
    void skipMap(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                 const Partition& p);
    // Logical blocks firstLogical..lastLogical (below the map's size) onto socket s's good
    // blocks from firstPhysical upwards (past the device the block number stays, which the
    // core takes as no block).
    void mapRange(int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed, uint32_t firstLogical,
                  uint32_t lastLogical, uint32_t firstPhysical);
    // Partition p's logical blocks two by two onto pairs of socket s's blocks both good,
    // counted from Start (pairs aligned to Start, not to even block numbers); a logical block
    // whose block would lie past End gets no block, and no entry past End is written; 32 for
    // a partition past the device. Answers whether the partition's data (its first Length
    // logical blocks) all lies inside it.
    bool mapPairs(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                  const Partition& p);
    // Logical blocks of p's reserve (Start + Length .. End) that map past End get no block,
    // so a reserve the host programs never lands on the next partition's blocks.
    void keepReserveInside(int s, const Partition& p);

    // physical[s] for every socket; a logical block past the maps has no block.
    void translate(uint32_t logical, uint32_t* physical) const;
    // The first logical block but `exceptA` and `exceptB` that the host flags for
    // programming and socket s's map places on `physical`; kNoBlock when none.
    uint32_t programmedOnto(FlashProgAPI* api, int s, uint32_t physical, uint32_t exceptA, uint32_t exceptB) const;
    const uint32_t* of(int s) const { return maps_[s].get(); }
    uint32_t* of(int s) { return maps_[s].get(); }
    uint32_t blocks() const { return blocks_; }

private:
    // Raises 32 for a partition past the device (false when there is no host to raise to).
    bool checkInside(FlashProgAPI* api, const Partition& p) const;
    template <class BlockAt>
    void walk(FlashProgAPI* api, int s, BlockAt blockAt, uint32_t listed, const Partition* parts, uint32_t count,
              const char* shortageFormat, uint32_t* badCount, const MapWalk& walk);
    // One partition's skip mapping, data from Start - dataOffset on; false after a raise.
    template <class BlockAt>
    bool skipOne(FlashProgAPI* api, int s, BlockAt blockAt, uint32_t listed, const Partition& p, uint32_t dataOffset);

    HostBuffer<uint32_t> maps_[kSockets];
    uint32_t blocks_ = 0;
};

// The shortage line of partition n on socket s (partition index from 0, displayed socket
// 4 - s), posted, and the socket failed (6, 1 << s, 0, 1), whatever the count: for schemes
// whose allowance is not the reserve. True when the host answered 0.
bool PostShortage(FlashProgAPI* api, int s, uint32_t n, const char* shortageFormat);

}  // namespace bbm::partition
