// The HL FPGA's mass-storage stream engine: its registers and the processor's window at
// 0xFA824000 onto the page RAM (a ring of 0x4800 bytes; the HL block RAM is the same
// memory, kept by the controller).
//
// The stream comes from the host's mass-storage side. A stream position is the image
// byte address the stream delivers next to the accelerated pass: the first byte of the
// current page-RAM half. When the host moves the stream (seek or advance) the engine at
// once holds the 8192 bytes from there in that half (at 0 or 0x2000); each load then
// copies sectors x 512 bytes from the stream's continuation into the page RAM at the
// load address, wrapping at the ring's end in wrap mode.
//
// Time is counted in polls: a load shows busy for a settable number of 32-bit reads of
// the control register. Its data is in the page RAM from the start.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

// Where the page RAM's bytes live.
class PageRamStore {
public:
    virtual ~PageRamStore() = default;
    virtual uint8_t ramByte(uint32_t off) const = 0;
    virtual void setRamByte(uint32_t off, uint8_t v) = 0;
    // n bytes at [off, off + n), off + n within the RAM.
    virtual void setRamBytes(uint32_t off, const uint8_t* src, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) setRamByte(off + i, src[i]);
    }
    // The bytes [off, off + n) to be written in place, as setRamBytes would; null where they
    // cannot be: then they are written through setRamBytes.
    virtual uint8_t* ramRun(uint32_t off, uint32_t n) {
        (void)off;
        (void)n;
        return nullptr;
    }
};

class StreamEngine {
public:
    // Fixed addresses of the mass-storage registers and the page-RAM window.
    static constexpr uint32_t kControl = 0xFA800218u;
    static constexpr uint32_t kRegs[9] = {0xFA800218u, 0xFA800224u, 0xFA800228u, 0xFA800230u, 0xFA800234u,
                                          0xFA80023Cu, 0xFA800240u, 0xFA800248u, 0xFA80024Cu};
    static constexpr uint32_t kByteCountA = 0xFA800228u;
    static constexpr uint32_t kByteCountB = 0xFA800240u;
    static constexpr uint32_t kBramAddr = 0xFA800250u;  // block base + 0x250
    static constexpr uint32_t kWindow = 0xFA824000u;
    static constexpr uint32_t kRamSize = 0x4800;
    static constexpr uint32_t kHalf = 0x2000;
    static constexpr uint32_t kSector = 512;

    // Control bits.
    static constexpr uint32_t kBusy = 0x400;
    static constexpr uint32_t kErrors = 0x3800;
    static constexpr uint32_t kErrOverrun = 0x800;  // a load ran past the ring's end without wrap
    static constexpr uint32_t kRamHalf = 0x4000;
    static constexpr uint32_t kStart = 0x20000;
    static constexpr uint32_t kWrap = 0x800000;

    // The host's stream: bytes from an image byte address; answers the bytes given.
    using Reader = std::function<uint32_t(uint64_t pos, uint8_t* out, uint32_t n)>;

    explicit StreamEngine(PageRamStore& ram);

    void setReader(Reader r) { reader_ = std::move(r); }
    // The host's mass-storage side moved the stream to `pos`.
    void streamMoved(uint64_t pos);

    bool claims(uint32_t addr) const;
    uint8_t read8(uint32_t addr);
    void write8(uint32_t addr, uint8_t v);
    uint32_t read32(uint32_t addr);
    void write32(uint32_t addr, uint32_t v);

    // The state machine took `bytes` of the page RAM: they run through the stream checksum
    // while the byte counters have room.
    void taken(uint32_t bytes);

    // --- injection and observation, for tests ---
    uint8_t ramByte(uint32_t off) const { return ram_.ramByte(off % kRamSize); }
    void setLoadBusyPolls(uint32_t polls) { loadPolls_ = polls; }  // 0xFFFFFFFF: never done
    // The next load ends with these error flags.
    void failNextLoad(uint32_t bits) { pendingErrors_ = bits & kErrors; }
    // The RAM half the next stream move fills (0 or 1).
    void setSeekHalf(unsigned half) { seekHalf_ = half & 1; }
    uint64_t loadPointer() const { return next_; }
    uint32_t loads() const { return loads_; }
    uint32_t sectorsLoaded() const { return sectors_; }
    uint32_t checksumBytes() const { return checksumBytes_; }
    uint32_t loadAddress() const { return bramAddr_ / 2; }
    uint32_t control() const { return control_ | busyBits() | errors_; }

private:
    uint32_t busyBits() const { return busyLeft_ ? kBusy : 0; }
    int regIndex(uint32_t addr) const;
    uint32_t regValue(uint32_t addr) const;
    void writeControl(uint32_t v);
    void load();
    void read(uint64_t from, uint8_t* out, uint32_t n);
    void fill(uint32_t at, uint64_t from, uint32_t n);

    PageRamStore& ram_;
    Reader reader_;
    uint32_t control_ = 0;
    uint32_t regs_[9] = {};
    uint32_t bramAddr_ = 0;
    uint32_t busyLeft_ = 0;
    uint32_t loadPolls_ = 3;
    uint32_t errors_ = 0, pendingErrors_ = 0;
    unsigned seekHalf_ = 0;
    uint64_t next_ = 0;
    uint32_t loads_ = 0, sectors_ = 0, checksumBytes_ = 0;
    std::vector<uint8_t> fillBuf_;  // the stream's bytes on their way into the page RAM
};

}  // namespace sim
