// Per-socket partition maps: one 32-bit entry per device block in a host buffer, entry l the
// physical block of logical block l on that socket, 0xFFFFFFFF for none. The translation is
// one lookup per socket; the maps are rebuilt from each power-up's bad-block lists.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"
#include "bbm/partition/PartitionOptions.h"

namespace bbm::partition {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
constexpr const char* kNoMemory = "Not Enough Available memory.";

class PartitionMaps {
public:
    static constexpr int kSockets = BadBlockMgr::MAX_SOCKET_NUM;

    // A map of `blocks` entries, all "no block", for each socket that has none yet (maps
    // are kept for the scheme's life); a buffer the host cannot give raises 553 `failText`
    // ("Not Enough Available memory." unless the scheme has its own).
    void allocate(FlashProgAPI* api, uint32_t blocks, const char* failText = kNoMemory);

    // Socket s's map built afresh from its ascending bad-block list: each used partition,
    // in index order, maps its logical blocks Start..End one-to-one onto its own good blocks
    // from Start upwards. When its listed bad blocks exceed its reserve (Size - Length), the
    // line `shortageFormat` (partition index from 0, displayed socket 4 - s) is posted and
    // the socket failed (6, 1 << s, 0, 1), the host's answer unused; the last logical blocks
    // then map past End. badCount[n] gets the listed bad blocks inside partition n. Raises
    // 32 for a partition past the device.
    void build(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
               const Partition* parts, uint32_t count, const char* shortageFormat, uint32_t* badCount);

    // The pieces of build, for schemes that map some partitions their own way.
    enum class Fill { NoBlock, Identity };
    // Socket s's map afresh: every entry "no block", or logical l on block l.
    void reset(int s, Fill fill);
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
    // One entry of socket s's map (nothing past the map).
    void set(int s, uint32_t logical, uint32_t physical);

    // physical[s] for every socket; a logical block past the maps has no block.
    void translate(uint32_t logical, uint32_t* physical) const;
    const uint32_t* of(int s) const { return maps_[s].get(); }
    uint32_t blocks() const { return blocks_; }

private:
    HostBuffer<uint32_t> maps_[kSockets];
    uint32_t blocks_ = 0;
};

}  // namespace bbm::partition
