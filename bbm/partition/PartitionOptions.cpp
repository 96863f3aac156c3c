// Reading and checking the partition options.
#include "bbm/partition/PartitionOptions.h"

#include "lm/LM_Phapi.h"

namespace bbm::partition {

std::string PartitionNaming::name(uint32_t index, const char* field) const {
    return strprintf("%s Partition %u %s", prefix, static_cast<unsigned>(index + firstNumber), field);
}

void Raise(FlashProgAPI* api, uint32_t code, uint16_t line, const char* file, const std::string& msg) {
    if (api) api->ExceptionThrow(code, line, file, msg.c_str());
    else LM_Phapi::ExceptionThrow(code, line, file, msg.c_str());
}

void RefuseOption(FlashProgAPI* api, const std::string& name) {
    PARTITION_RAISE(api, hosterror::kSetting, "Unexpected setting for " + name);
}

void ReadPartitions(BadBlockMgr& mgr, FlashProgAPI* api, Partition* parts, uint32_t count,
                    const PartitionNaming& naming, uint32_t maxEnd, uint32_t* attributes,
                    uint32_t pagesPerBlock) {
    for (uint32_t n = 0; n < count; ++n) {
        Partition& p = parts[n];
        mgr.SFValueGetPrivate(naming.start(n).c_str(), &p.start, static_cast<uint16_t>(__LINE__), __FILE__);
        mgr.SFValueGetPrivate(naming.end(n).c_str(), &p.end, static_cast<uint16_t>(__LINE__), __FILE__);
        mgr.SFValueGetPrivate(naming.length(n).c_str(), &p.length, static_cast<uint16_t>(__LINE__), __FILE__);
        if (attributes)
            mgr.SFValueGetPrivate(naming.name(n, "Attribute").c_str(), &attributes[n], static_cast<uint16_t>(__LINE__),
                                  __FILE__);
        if (pagesPerBlock > 1) {
            p.start /= pagesPerBlock;
            p.end /= pagesPerBlock;
            p.length = p.length / pagesPerBlock + (p.length % pagesPerBlock ? 1 : 0);
        }
        p.size = p.end - p.start + 1;
        if (p.end != kUnused && p.end > maxEnd) {
            PARTITION_RAISE(api, hosterror::kSetting, "Partition End Address exceeds device size.");
            return;
        }
    }
}

void CheckPartitionRange(FlashProgAPI* api, const Partition* parts, uint32_t index, const PartitionNaming& naming) {
    const Partition& p = parts[index];
    if (p.used() && (p.end == kUnused || p.start > p.end)) RefuseOption(api, naming.start(index));
}

void CheckPartitionHolds(FlashProgAPI* api, uint32_t index, uint64_t blocks, uint64_t room,
                         const PartitionNaming& naming) {
    if (blocks > room) RefuseOption(api, naming.length(index));
}

void CheckPartitionPlacement(FlashProgAPI* api, const Partition* parts, uint32_t index,
                             const PartitionNaming& naming, Order order) {
    const Partition& p = parts[index];
    if (!p.used()) return;
    for (uint32_t m = 0; m < index; ++m) {
        const Partition& q = parts[m];
        const bool shares = q.used() && p.start <= q.end && q.start <= p.end;
        const bool outOfOrder = order == Order::UsedFirstAscending && (!q.used() || p.start < q.start);
        if (shares || outOfOrder) {
            RefuseOption(api, naming.start(index));
            return;
        }
    }
}

void CheckStartAndLength(FlashProgAPI* api, const Partition* parts, uint32_t count, uint32_t numBlocks) {
    for (uint32_t n = 0; n < count; ++n) {
        const Partition& p = parts[n];
        if (!p.used()) continue;
        if (static_cast<int32_t>(p.start) < 0 || p.start > numBlocks) {
            PARTITION_RAISE(api, hosterror::kSetting, "Partition Start Address is invalid value.");
            return;
        }
        const uint32_t dataEnd = p.start + p.length;
        if (static_cast<int32_t>(dataEnd) < 0 || dataEnd > numBlocks) {
            PARTITION_RAISE(api, hosterror::kSetting, "Partition Length is invalid value.");
            return;
        }
    }
}

void CheckPartitions(FlashProgAPI* api, const Partition* parts, uint32_t count, const PartitionNaming& naming,
                     Order order) {
    for (uint32_t n = 0; n < count; ++n) {
        if (!parts[n].used()) continue;
        CheckPartitionRange(api, parts, n, naming);
        CheckPartitionHolds(api, n, parts[n].length, static_cast<uint64_t>(parts[n].end - parts[n].start) + 1,
                            naming);
        CheckPartitionPlacement(api, parts, n, naming, order);
    }
}

}  // namespace bbm::partition
