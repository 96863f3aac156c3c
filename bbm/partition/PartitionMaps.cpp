// Building and reading the per-socket partition maps.
#include "bbm/partition/PartitionMaps.h"

#include "include/AlgorithmTypes.h"
#include "lm/LM_Phapi.h"

namespace bbm::partition {

void PartitionMaps::allocate(FlashProgAPI* api, uint32_t blocks, const char* failText) {
    for (auto& m : maps_) {
        if (m) continue;
        m.allocate(api, blocks, "partition map", failText);
        for (uint32_t l = 0; l < blocks; ++l) m[l] = kNoBlock;
    }
    blocks_ = blocks;
}

void PartitionMaps::clear(int s) {
    for (uint32_t l = 0; maps_[s] && l < blocks_; ++l) maps_[s][l] = kNoBlock;
}

void PartitionMaps::identity(int s) {
    for (uint32_t l = 0; maps_[s] && l < blocks_; ++l) maps_[s][l] = l;
}

uint32_t PartitionMaps::CountListed(const BadBlockMgr::BadBlkTable* list, uint32_t listed, const Partition& p) {
    uint32_t bad = 0;
    for (uint32_t k = 0; list && k < listed; ++k)
        if (list[k].m_BlockNum >= p.start && list[k].m_BlockNum <= p.end) ++bad;
    return bad;
}

bool PartitionMaps::ReportShortage(FlashProgAPI* api, int s, uint32_t n, const Partition& p, uint32_t bad,
                                   const char* shortageFormat) {
    if (bad <= p.size - p.length) return false;
    PostShortage(api, s, n, shortageFormat);
    return true;
}

bool PostShortage(FlashProgAPI* api, int s, uint32_t n, const char* shortageFormat) {
    const std::string line =
        strprintf(shortageFormat, static_cast<int>(n), static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)));
    api->Post2EvtLog(line.c_str());
    return api->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0;
}

bool PartitionMaps::checkInside(FlashProgAPI* api, const Partition& p) const {
    if (p.end >= blocks_) {
        PARTITION_RAISE(api, hosterror::kAssert, "assert failed: endPart<m_dev_blocks");
        return false;
    }
    if (static_cast<int32_t>(p.start) < 0) {
        PARTITION_RAISE(api, hosterror::kAssert, "assert failed: logBlock>=0");
        return false;
    }
    return true;
}

template <class BlockAt>
bool PartitionMaps::skipOne(FlashProgAPI* api, int s, BlockAt blockAt, uint32_t listed, const Partition& p,
                            uint32_t dataOffset) {
    HostBuffer<uint32_t>& map = maps_[s];
    if (!checkInside(api, p)) return false;
    if (!map) return true;
    // The entries below Start are passed over once: the walk skips only the partition's own.
    uint32_t k = 0;
    while (k < listed && blockAt(k) < p.start) ++k;
    uint32_t phys = p.start - dataOffset;
    for (uint32_t l = p.start; l <= p.end; ++l, ++phys) {
        while (k < listed && blockAt(k) == phys) {
            ++phys;
            ++k;
        }
        map[l] = phys;
    }
    return true;
}

void PartitionMaps::skipMap(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                            const Partition& p) {
    if (!list) listed = 0;
    skipOne(api, s, [list](uint32_t k) { return list[k].m_BlockNum; }, listed, p, 0);
}

void PartitionMaps::build(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                          const Partition* parts, uint32_t count, const char* shortageFormat, uint32_t* badCount,
                          const MapWalk& how) {
    if (!list) listed = 0;
    walk(api, s, [list](uint32_t k) { return list[k].m_BlockNum; }, listed, parts, count, shortageFormat, badCount,
         how);
}

void PartitionMaps::build(FlashProgAPI* api, int s, const uint32_t* list, uint32_t listed, const Partition* parts,
                          uint32_t count, const char* shortageFormat, uint32_t* badCount, const MapWalk& how) {
    if (!list) listed = 0;
    walk(api, s, [list](uint32_t k) { return list[k]; }, listed, parts, count, shortageFormat, badCount, how);
}

template <class BlockAt>
void PartitionMaps::walk(FlashProgAPI* api, int s, BlockAt blockAt, uint32_t listed, const Partition* parts,
                         uint32_t count, const char* shortageFormat, uint32_t* badCount, const MapWalk& how) {
    HostBuffer<uint32_t>& map = maps_[s];
    if (!map) return;
    clear(s);
    for (uint32_t n = 0; n < count; ++n) badCount[n] = 0;

    for (uint32_t n = how.firstPartition; n < count; ++n) {
        const Partition& p = parts[n];
        if (!p.used()) continue;
        for (uint32_t k = 0; k < listed; ++k)
            if (blockAt(k) >= p.start && blockAt(k) <= p.end) ++badCount[n];
        ReportShortage(api, s, n, p, badCount[n], shortageFormat);
        if (how.afterShortage) how.afterShortage(n);
        if (!skipOne(api, s, blockAt, listed, p, how.dataOffset)) return;
    }
}

namespace {
// The index of the first entry of the ascending list at or above `block`.
uint32_t FirstListedFrom(const BadBlockMgr::BadBlkTable* list, uint32_t listed, uint32_t block) {
    uint32_t k = 0;
    while (k < listed && list[k].m_BlockNum < block) ++k;
    return k;
}
}  // namespace

void PartitionMaps::mapRange(int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed, uint32_t firstLogical,
                             uint32_t lastLogical, uint32_t firstPhysical) {
    HostBuffer<uint32_t>& map = maps_[s];
    if (!map || lastLogical >= blocks_) return;
    if (!list) listed = 0;
    uint32_t k = FirstListedFrom(list, listed, firstPhysical);
    uint64_t phys = firstPhysical;
    for (uint32_t l = firstLogical; l <= lastLogical; ++l, ++phys) {
        while (k < listed && list[k].m_BlockNum == phys) {
            ++phys;
            ++k;
        }
        // Past the device the block number stays (the core gives it no block): schemes that
        // raise 40 for it on a socket taking part still see it.
        map[l] = phys < kNoBlock ? static_cast<uint32_t>(phys) : kNoBlock;
    }
}

bool PartitionMaps::mapPairs(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                             const Partition& p) {
    HostBuffer<uint32_t>& map = maps_[s];
    if (!checkInside(api, p) || !map) return true;
    if (!list) listed = 0;
    uint32_t k = FirstListedFrom(list, listed, p.start);
    // Every listed block below m is passed over: entry k is the first at or above m.
    uint64_t m = p.start;
    const uint64_t end = p.end;
    for (uint64_t l = p.start; l <= end; l += 2, m += 2) {
        while (k < listed && list[k].m_BlockNum <= m + 1) {
            m += 2;
            while (k < listed && list[k].m_BlockNum < m) ++k;
        }
        map[l] = m <= end ? static_cast<uint32_t>(m) : kNoBlock;
        if (l + 1 <= end) map[l + 1] = m + 1 <= end ? static_cast<uint32_t>(m + 1) : kNoBlock;
    }
    return p.length == 0 || map[p.start + p.length - 1] != kNoBlock;
}

void PartitionMaps::keepReserveInside(int s, const Partition& p) {
    HostBuffer<uint32_t>& map = maps_[s];
    if (!map) return;
    for (uint64_t l = uint64_t{p.start} + p.length; l <= p.end && l < blocks_; ++l)
        if (map[l] != kNoBlock && map[l] > p.end) map[l] = kNoBlock;
}

void PartitionMaps::translate(uint32_t logical, uint32_t* physical) const {
    for (int s = 0; s < kSockets; ++s)
        physical[s] = maps_[s] && logical < blocks_ ? maps_[s][logical] : kNoBlock;
}

uint32_t PartitionMaps::programmedOnto(FlashProgAPI* api, int s, uint32_t physical, uint32_t exceptA,
                                       uint32_t exceptB) const {
    const HostBuffer<uint32_t>& map = maps_[s];
    if (!map || physical == kNoBlock) return kNoBlock;
    for (uint32_t l = 0; l < blocks_; ++l) {
        if (l == exceptA || l == exceptB || map[l] != physical) continue;
        if (api->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, l)) return l;
    }
    return kNoBlock;
}

}  // namespace bbm::partition
