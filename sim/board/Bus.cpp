#include "sim/board/Bus.h"

#include <cstdio>

#include "platform/bus.h"

namespace sim {

void Bus::map(uint32_t base, uint32_t size, BusDevice* dev) {
    for (auto& r : ranges_)
        if (base < r.base + r.size && r.base < base + size) throw BusFault("bus ranges overlap");
    ranges_.push_back({base, size, dev});
}

void Bus::unmap(BusDevice* dev) {
    for (auto it = ranges_.begin(); it != ranges_.end();)
        it = it->dev == dev ? ranges_.erase(it) : it + 1;
    lastBase_ = lastSize_ = 0;
    lastDev_ = nullptr;
}

BusDevice* Bus::find(uint32_t addr) const {
    if (addr - lastBase_ < lastSize_) return lastDev_;
    for (const auto& r : ranges_) {
        if (addr - r.base < r.size) {
            lastBase_ = r.base;
            lastSize_ = r.size;
            lastDev_ = r.dev;
            return r.dev;
        }
    }
    return nullptr;
}

BusDevice& Bus::atSlow(uint32_t addr) const {
    BusDevice* d = find(addr);
    if (!d) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "bus access to unmapped address 0x%08X", addr);
        throw BusFault(buf);
    }
    return *d;
}

Bus& bus() {
    static Bus b;
    return b;
}

}  // namespace sim

namespace bus {
uint8_t read8(uint32_t a) { return sim::bus().at(a).read8(a); }
uint16_t read16(uint32_t a) { return sim::bus().at(a).read16(a); }
uint32_t read32(uint32_t a) { return sim::bus().at(a).read32(a); }
void write8(uint32_t a, uint8_t v) { sim::bus().at(a).write8(a, v); }
void write16(uint32_t a, uint16_t v) { sim::bus().at(a).write16(a, v); }
void write32(uint32_t a, uint32_t v) { sim::bus().at(a).write32(a, v); }
}  // namespace bus
