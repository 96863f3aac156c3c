/*
 * Decodes processor accesses to the stream registers and the page-RAM window, and copies stream
 * bytes into the page-RAM ring. A control write with the start bit runs load at once, which fills
 * the ring from next_ and moves next_ and the load address on; the busy bit then lasts for a
 * number of control reads. A stream move resets next_, so later loads continue behind the half it
 * filled. Window word reads and the state machine both draw on the byte counters through taken.
 */
#include "sim/board/StreamEngine.h"

#include <algorithm>

namespace sim {

constexpr uint32_t StreamEngine::kRegs[9];

StreamEngine::StreamEngine(PageRamStore& ram) : ram_(ram) {}

int StreamEngine::regIndex(uint32_t addr) const {
    for (int i = 0; i < 9; ++i)
        if ((addr & ~3u) == kRegs[i]) return i;
    return -1;
}

bool StreamEngine::claims(uint32_t addr) const {
    // The unsigned difference also rejects addresses below the window, as they wrap to large
    // values.
    return addr - kWindow < kRamSize || (addr & ~3u) == kBramAddr || regIndex(addr) >= 0;
}

// The stream's next n bytes from `from` into `out`; erased where it gives none.
void StreamEngine::read(uint64_t from, uint8_t* out, uint32_t n) {
    const uint32_t got = reader_ ? std::min(reader_(from, out, n), n) : 0;
    std::fill(out + got, out + n, uint8_t{0xFF});
}

void StreamEngine::fill(uint32_t at, uint64_t from, uint32_t n) {
    // The ring wraps at its end.
    for (uint32_t done = 0; done < n;) {
        uint32_t off = (at + done) % kRamSize;
        uint32_t chunk = std::min(n - done, kRamSize - off);
        if (uint8_t* run = ram_.ramRun(off, chunk)) {
            read(from + done, run, chunk);
        } else {
            fillBuf_.resize(chunk);
            read(from + done, fillBuf_.data(), chunk);
            ram_.setRamBytes(off, fillBuf_.data(), chunk);
        }
        done += chunk;
    }
}

void StreamEngine::streamMoved(uint64_t pos) {
    // The mass-storage side refills the current half from the new position at once.
    fill(seekHalf_ * kHalf, pos, kHalf);
    next_ = pos + kHalf;
    control_ = (control_ & ~kRamHalf) | (seekHalf_ ? kRamHalf : 0);
}

void StreamEngine::load() {
    // The field holds the sector count less one: 15 loads 16 sectors or 8192 bytes, 63 the largest
    // load of 32768, which laps the ring in wrap mode.
    const uint32_t sectors = ((control_ >> 24) & 0x3F) + 1;
    uint32_t bytes = sectors * kSector;
    // The register holds twice the byte offset: 0x4000 loads at 0x2000.
    uint32_t at = bramAddr_ / 2;
    errors_ = pendingErrors_;
    pendingErrors_ = 0;
    if (!(control_ & kWrap)) {
        // Without wrap the engine stops at the ring's end.
        const uint32_t room = at < kRamSize ? kRamSize - at : 0;
        if (bytes > room) {
            bytes = room;
            errors_ |= kErrOverrun;
        }
    }
    fill(at % kRamSize, next_, bytes);
    next_ += bytes;
    at += bytes;
    // Without wrap a load that reaches the end leaves at = 0x4800, so the next one has no room and
    // reports an overrun.
    if (control_ & kWrap) at %= kRamSize;
    bramAddr_ = at * 2;
    ++loads_;
    sectors_ += bytes / kSector;
    busyLeft_ = loadPolls_;
}

void StreamEngine::writeControl(uint32_t v) {
    // Busy and the error flags are status; the start bit is a pulse.
    control_ = v & ~(kBusy | kErrors | kStart);
    if ((v & kStart) && !busyLeft_) load();
}

void StreamEngine::taken(uint32_t bytes) {
    const int counters[2] = {2, 6};
    uint32_t counted = 0;
    for (int c : counters) {
        // Each counter stops at 0. With 100 and 40 left, 64 bytes leave 36 and 0 and add 64 to the
        // checksum bytes, the larger share and not the sum.
        const uint32_t d = std::min(regs_[c], bytes);
        regs_[c] -= d;
        counted = std::max(counted, d);
    }
    checksumBytes_ += counted;
}

uint32_t StreamEngine::regValue(uint32_t addr) const {
    if (addr - kWindow < kRamSize) {
        const uint32_t o = addr - kWindow;
        return static_cast<uint32_t>(ramByte(o)) << 24 | static_cast<uint32_t>(ramByte(o + 1)) << 16 |
               static_cast<uint32_t>(ramByte(o + 2)) << 8 | ramByte(o + 3);
    }
    if ((addr & ~3u) == kBramAddr) return bramAddr_;
    const int i = regIndex(addr);
    if (i == 0) return control();
    return i > 0 ? regs_[i] : 0;
}

uint32_t StreamEngine::read32(uint32_t addr) {
    if (addr == kControl) {
        const uint32_t v = control();
        // The value is taken before the count-down, so a load set to 3 polls reads busy three
        // times.
        if (busyLeft_ && busyLeft_ != 0xFFFFFFFFu) --busyLeft_;
        return v;
    }
    if (addr - kWindow < kRamSize) taken(4);
    return regValue(addr);
}

void StreamEngine::write32(uint32_t addr, uint32_t v) {
    if (addr - kWindow < kRamSize) {
        for (uint32_t i = 0; i < 4; ++i) ram_.setRamByte((addr - kWindow + i) % kRamSize, static_cast<uint8_t>(v >> (24 - 8 * i)));
        return;
    }
    if ((addr & ~3u) == kBramAddr) {
        bramAddr_ = v;
        return;
    }
    const int i = regIndex(addr);
    if (i == 0) writeControl(v);
    else if (i > 0) regs_[i] = v;
}

uint8_t StreamEngine::read8(uint32_t addr) {
    if (addr - kWindow < kRamSize) return ramByte(addr - kWindow);
    return static_cast<uint8_t>(regValue(addr & ~3u) >> (8 * (3 - (addr & 3))));
}

void StreamEngine::write8(uint32_t addr, uint8_t v) {
    if (addr - kWindow < kRamSize) {
        ram_.setRamByte(addr - kWindow, v);
        return;
    }
    const unsigned shift = 8 * (3 - (addr & 3));
    const uint32_t a = addr & ~3u;
    // control_ holds no start bit, so writing another byte of the register doesn't start a load
    // again.
    const uint32_t old = a == kControl ? control_ : regValue(a);
    write32(a, (old & ~(0xFFu << shift)) | static_cast<uint32_t>(v) << shift);
}

}  // namespace sim
