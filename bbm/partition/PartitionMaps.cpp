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

void PartitionMaps::reset(int s, Fill fill) {
    HostBuffer<uint32_t>& map = maps_[s];
    if (!map) return;
    for (uint32_t l = 0; l < blocks_; ++l) map[l] = fill == Fill::Identity ? l : kNoBlock;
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
    const std::string line =
        strprintf(shortageFormat, static_cast<int>(n), static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)));
    api->Post2EvtLog(line.c_str());
    api->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1);
    return true;
}

void PartitionMaps::skipMap(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                            const Partition& p) {
    HostBuffer<uint32_t>& map = maps_[s];
    if (!list) listed = 0;
    if (p.end >= blocks_) {
        PARTITION_RAISE(api, hosterror::kAssert, "assert failed: endPart<m_dev_blocks");
        return;
    }
    if (static_cast<int32_t>(p.start) < 0) {
        PARTITION_RAISE(api, hosterror::kAssert, "assert failed: logBlock>=0");
        return;
    }
    if (!map) return;
    uint32_t k = 0;
    while (k < listed && list[k].m_BlockNum < p.start) ++k;
    uint32_t phys = p.start;
    for (uint32_t l = p.start; l <= p.end; ++l, ++phys) {
        while (k < listed && list[k].m_BlockNum == phys) {
            ++phys;
            ++k;
        }
        map[l] = phys;
    }
}

void PartitionMaps::set(int s, uint32_t logical, uint32_t physical) {
    if (maps_[s] && logical < blocks_) maps_[s][logical] = physical;
}

void PartitionMaps::build(FlashProgAPI* api, int s, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                          const Partition* parts, uint32_t count, const char* shortageFormat, uint32_t* badCount) {
    if (!maps_[s]) return;
    if (!list) listed = 0;
    reset(s, Fill::NoBlock);
    for (uint32_t n = 0; n < count; ++n) badCount[n] = 0;
    for (uint32_t n = 0; n < count; ++n) {
        const Partition& p = parts[n];
        if (!p.used()) continue;
        badCount[n] = CountListed(list, listed, p);
        ReportShortage(api, s, n, p, badCount[n], shortageFormat);
        skipMap(api, s, list, listed, p);
    }
}

void PartitionMaps::translate(uint32_t logical, uint32_t* physical) const {
    for (int s = 0; s < kSockets; ++s)
        physical[s] = maps_[s] && logical < blocks_ ? maps_[s][logical] : kNoBlock;
}

}  // namespace bbm::partition
