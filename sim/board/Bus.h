// Bus decoder of the simulated board: address ranges mapped to devices.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class BusDevice {
public:
    virtual ~BusDevice() = default;
    // Big-endian views over the device's bytes; a device may override any width.
    virtual uint8_t read8(uint32_t addr) = 0;
    virtual void write8(uint32_t addr, uint8_t v) = 0;
    virtual uint16_t read16(uint32_t addr) { return static_cast<uint16_t>(read8(addr) << 8 | read8(addr + 1)); }
    virtual void write16(uint32_t addr, uint16_t v) {
        write8(addr, static_cast<uint8_t>(v >> 8));
        write8(addr + 1, static_cast<uint8_t>(v));
    }
    virtual uint32_t read32(uint32_t addr) {
        return static_cast<uint32_t>(read16(addr)) << 16 | read16(addr + 2);
    }
    virtual void write32(uint32_t addr, uint32_t v) {
        write16(addr, static_cast<uint16_t>(v >> 16));
        write16(addr + 2, static_cast<uint16_t>(v));
    }
    // Runs of accesses (see platform/bus.h) that start at this device; by default each
    // access goes through the bus. A device may do a run at once where it can tell the
    // result is the same.
    virtual void writeElements16(uint32_t port, const uint8_t* data, uint32_t n, unsigned size);
    virtual uint16_t compareElements16(uint32_t cmpPort, uint32_t readPort, const uint8_t* data, uint32_t n,
                                       unsigned size);
    virtual void writeBlock32(uint32_t addr, const uint8_t* data, uint32_t words);
    virtual void readElements16(uint32_t port, uint8_t* out, uint32_t n, unsigned size);
};

// Element k of a byte run (size 1) or a big-endian word run (size 2).
inline uint16_t element(const uint8_t* data, uint32_t k, unsigned size) {
    return size == 2 ? static_cast<uint16_t>(data[2 * k] << 8 | data[2 * k + 1]) : data[k];
}
inline void setElement(uint8_t* data, uint32_t k, unsigned size, uint16_t v) {
    if (size == 2) {
        data[2 * k] = static_cast<uint8_t>(v >> 8);
        data[2 * k + 1] = static_cast<uint8_t>(v);
    } else {
        data[k] = static_cast<uint8_t>(v);
    }
}

class BusFault : public std::logic_error {
public:
    explicit BusFault(const std::string& what) : std::logic_error(what) {}
};

class Bus {
public:
    void map(uint32_t base, uint32_t size, BusDevice* dev);
    void unmap(BusDevice* dev);
    BusDevice* find(uint32_t addr) const;
    BusDevice& at(uint32_t addr) const {
        if (addr - lastBase_ < lastSize_) return *lastDev_;
        return atSlow(addr);
    }

private:
    struct Range {
        uint32_t base, size;
        BusDevice* dev;
    };
    BusDevice& atSlow(uint32_t addr) const;
    std::vector<Range> ranges_;
    // Accesses come in runs on one device: try the last range first.
    mutable uint32_t lastBase_ = 0, lastSize_ = 0;
    mutable BusDevice* lastDev_ = nullptr;
};

// The board's one bus, which the module's register accesses reach.
Bus& bus();

// Plain memory: block RAM cells, page RAM.
class RamDevice : public BusDevice {
public:
    RamDevice(uint32_t base, uint32_t size) : base_(base), mem_(size, 0) {}
    uint8_t read8(uint32_t a) override { return mem_.at(a - base_); }
    void write8(uint32_t a, uint8_t v) override { mem_.at(a - base_) = v; }
    std::vector<uint8_t>& bytes() { return mem_; }
    uint32_t base() const { return base_; }

private:
    uint32_t base_;
    std::vector<uint8_t> mem_;
};

}  // namespace sim
