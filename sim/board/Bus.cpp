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

// A run as its single accesses, each through the bus: a run that leaves this device (a
// compare port here, the read port elsewhere; a block past its end) reaches the others.
void BusDevice::writeElements16(uint32_t port, const uint8_t* data, uint32_t n, unsigned size) {
    for (uint32_t k = 0; k < n; ++k) bus::write16(port, element(data, k, size));
}

uint16_t BusDevice::compareElements16(uint32_t cmpPort, uint32_t readPort, const uint8_t* data, uint32_t n,
                                      unsigned size) {
    uint16_t r = 0;
    for (uint32_t k = 0; k < n; ++k) {
        bus::write16(cmpPort, element(data, k, size));
        r = static_cast<uint16_t>(r | bus::read16(readPort));
    }
    return r;
}

void BusDevice::writeBlock32(uint32_t addr, const uint8_t* data, uint32_t words) {
    for (uint32_t k = 0; k < words; ++k)
        bus::write32(addr + 4 * k, static_cast<uint32_t>(data[4 * k]) << 24 | static_cast<uint32_t>(data[4 * k + 1]) << 16 |
                                       static_cast<uint32_t>(data[4 * k + 2]) << 8 | data[4 * k + 3]);
}

void BusDevice::readElements16(uint32_t port, uint8_t* out, uint32_t n, unsigned size) {
    for (uint32_t k = 0; k < n; ++k) setElement(out, k, size, bus::read16(port));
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

void writeElements16(uint32_t port, const uint8_t* data, uint32_t n, unsigned size) {
    if (n) sim::bus().at(port).writeElements16(port, data, n, size);
}

uint16_t compareElements16(uint32_t cmpPort, uint32_t readPort, const uint8_t* data, uint32_t n, unsigned size) {
    return n ? sim::bus().at(cmpPort).compareElements16(cmpPort, readPort, data, n, size) : 0;
}

void writeBlock32(uint32_t addr, const uint8_t* data, uint32_t words) {
    if (words) sim::bus().at(addr).writeBlock32(addr, data, words);
}

void readElements16(uint32_t port, uint8_t* out, uint32_t n, unsigned size) {
    if (n) sim::bus().at(port).readElements16(port, out, n, size);
}
}  // namespace bus
