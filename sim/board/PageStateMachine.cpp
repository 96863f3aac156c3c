#include "sim/board/PageStateMachine.h"

#include "sim/board/StreamEngine.h"

namespace sim {

namespace {
constexpr uint32_t kSecondSet = 0x20000000;
constexpr uint32_t kStatusBits = 0xFF;
constexpr uint32_t kStartBits = PageStateMachine::kStartProgram | PageStateMachine::kStartCompare |
                                PageStateMachine::kStartCompare2;

unsigned popcount16(uint32_t v) {
    unsigned n = 0;
    for (v &= 0xFFFF; v; v &= v - 1) ++n;
    return n;
}
}  // namespace

PageStateMachine::PageStateMachine(uint32_t base, SocketCycles& sockets, StreamEngine* stream)
    : base_(base), sockets_(sockets), stream_(stream), bram_(kBramSize, 0), hlBram_(kHlRamSize, 0) {}

void PageStateMachine::setKind(bool hl, uint8_t revision) {
    hl_ = hl;
    revision_ = revision;
}

uint32_t* PageStateMachine::regPtr(uint32_t off) {
    switch (off & ~3u) {
    case kControl: return &control_;
    case kCount: return &count_;
    case kStartAddr: return &startAddr_;
    case kCompQ: return &compQ_;
    case kSwitchMask0: return &switchMask_[0];
    case kSwitchMask1: return &switchMask_[1];
    case kSwitchMask2: return &switchMask_[2];
    case kPinControl: return &pinControl_;
    case kBitErrors: return &bitErrors_;
    case kBusyWait: return &busyWait_;
    case kHlOffset: return &hlOffset_;
    default: return nullptr;
    }
}

bool PageStateMachine::claims(uint32_t addr) const {
    const uint32_t off = addr - base_;
    if (off - kBram < kBramSize || off - kHlBram < kHlRamSize) return true;
    return const_cast<PageStateMachine*>(this)->regPtr(off) != nullptr && off < 0x100;
}

uint32_t PageStateMachine::reg(uint32_t off) const {
    if ((off & ~3u) == kControl) return control_ | status_;
    uint32_t* p = const_cast<PageStateMachine*>(this)->regPtr(off);
    return p ? *p : 0;
}

uint8_t PageStateMachine::read8(uint32_t addr) {
    const uint32_t off = addr - base_;
    if (off - kBram < kBramSize) return bram_[off - kBram];
    if (off - kHlBram < kHlRamSize) return hlBram_[off - kHlBram];
    // Narrow register reads see the value without a poll.
    return static_cast<uint8_t>(reg(off) >> (8 * (3 - (off & 3))));
}

void PageStateMachine::write8(uint32_t addr, uint8_t v) {
    const uint32_t off = addr - base_;
    if (off - kBram < kBramSize) { bram_[off - kBram] = v; return; }
    if (off - kHlBram < kHlRamSize) { hlBram_[off - kHlBram] = v; return; }
    const unsigned shift = 8 * (3 - (off & 3));
    const uint32_t old = (off & ~3u) == kControl ? control_ : reg(off);
    write32(base_ + (off & ~3u), (old & ~(0xFFu << shift)) | static_cast<uint32_t>(v) << shift);
}

uint16_t PageStateMachine::read16(uint32_t addr) {
    return static_cast<uint16_t>(read8(addr) << 8 | read8(addr + 1));
}

void PageStateMachine::write16(uint32_t addr, uint16_t v) {
    write8(addr, static_cast<uint8_t>(v >> 8));
    write8(addr + 1, static_cast<uint8_t>(v));
}

uint32_t PageStateMachine::read32(uint32_t addr) {
    const uint32_t off = addr - base_;
    if (off == kControl) {
        ++polls_;
        if (status_ & kBusy) step();
        return control_ | status_;
    }
    if (off - kBram < kBramSize || off - kHlBram < kHlRamSize)
        return static_cast<uint32_t>(read16(addr)) << 16 | read16(addr + 2);
    return reg(off);
}

void PageStateMachine::write32(uint32_t addr, uint32_t v) {
    const uint32_t off = addr - base_;
    if (off - kBram < kBramSize || off - kHlBram < kHlRamSize) {
        for (unsigned i = 0; i < 4; ++i) write8(addr + i, static_cast<uint8_t>(v >> (24 - 8 * i)));
        return;
    }
    switch (off & ~3u) {
    case kControl: writeControl(v); return;
    case kCompQ:
    case kBitErrors: return;  // results: read only
    default:
        if (uint32_t* p = regPtr(off)) *p = v;
    }
}

void PageStateMachine::writeControl(uint32_t v) {
    control_ = v & ~(kStatusBits | kStartBits);
    if (control_ & kReset) {
        // Reset holds the machine idle and clears its results.
        status_ = 0;
        compQ_ = 0;
        bitErrors_ = 0;
        for (auto& r : run_) r = Run{};
        return;
    }
    if (v & kStartProgram) start(kStartProgram);
    else if (v & (kStartCompare | kStartCompare2)) start(kStartCompare);
}

uint32_t PageStateMachine::dataMask() const {
    return switchMask_[0] & (wide_ ? 0xFFFFu : 0xFFu);
}

uint16_t PageStateMachine::element(uint32_t k) {
    const uint32_t width = wide_ ? 2 : 1;
    if (hl_) {
        const uint32_t at = (dataOffset_ + width * k) % kHlRamSize;
        const uint8_t* ram = fromPageRam_ && stream_ ? stream_->pageRam().data() : hlBram_.data();
        if (!wide_) return ram[at];
        return static_cast<uint16_t>(ram[at] << 8 | ram[(at + 1) % kHlRamSize]);
    }
    const uint32_t at = dataOffset_ + width * k;
    if (at + width > kBramSize) return wide_ ? 0xFFFF : 0xFF;
    return wide_ ? static_cast<uint16_t>(bram_[at] << 8 | bram_[at + 1]) : bram_[at];
}

void PageStateMachine::start(uint32_t how) {
    if ((status_ & kBusy) || (control_ & kReset)) {
        ++ignoredStarts_;
        return;
    }
    ++starts_;
    status_ = kBusy;
    compQ_ = 0;
    bitErrors_ = 0;

    program_ = how == kStartProgram;
    wide_ = (count_ & 0x400) != 0;
    twoByteRead_ = (count_ & 0x10) != 0;
    verifyAfter_ = program_ && (count_ & 0x20) != 0;
    numCycles_ = count_ & 7;
    if (numCycles_ > 5) numCycles_ = 5;
    words_ = startAddr_ & 0xFFFF;
    const bool second = (startAddr_ & kSecondSet) != 0;
    const uint32_t set = kAddrBlock - kBram + (second ? 0x20 : 0);
    for (unsigned k = 0; k < 5; ++k)
        addrCycles_[k] = static_cast<uint32_t>(bram_[set + 4 * k]) << 24 | static_cast<uint32_t>(bram_[set + 4 * k + 1]) << 16 |
                         static_cast<uint32_t>(bram_[set + 4 * k + 2]) << 8 | bram_[set + 4 * k + 3];
    if (hl_) {
        fromPageRam_ = (control_ & kDataInput) == 0;
        dataOffset_ = (hlOffset_ * (wide_ ? 2 : 1)) % kHlRamSize;
    } else {
        fromPageRam_ = false;
        dataOffset_ = second ? (revision_ >= 4 ? kBram3 - kBram : 0x1000) : 0;
    }
    if (fromPageRam_ && stream_) stream_->taken(words_ * (wide_ ? 2 : 1));

    // Without the data lines switched to the machine its cycles reach no socket.
    connected_ = dataMask() != 0;
    duts_ = sockets_.enabledDuts() & 0xF;
    const uint32_t mask = dataMask();
    const uint32_t all = wide_ ? 0xFFFFu : 0xFFu;
    for (unsigned d = 0; d < 4; ++d) {
        run_[d] = Run{};
        if (!(duts_ & (1u << d))) continue;
        if (!program_) {
            beginRead(d);
            continue;
        }
        run_[d].phase = Phase::Program;
        if (!connected_) continue;
        sockets_.command(d, 0x80);
        sendAddress(d);
        for (uint32_t k = 0; k < words_; ++k)
            sockets_.writeData(d, static_cast<uint16_t>((element(k) & mask) | (~mask & all)));
        sockets_.command(d, 0x10);
        sockets_.command(d, 0x70);
    }
}

void PageStateMachine::sendAddress(unsigned dut) {
    for (unsigned k = 0; k < numCycles_; ++k) sockets_.address(dut, static_cast<uint8_t>(addrCycles_[k] >> (8 * dut)));
}

void PageStateMachine::beginRead(unsigned dut) {
    run_[dut].phase = Phase::Read;
    run_[dut].busyPolls = 0;
    if (!connected_) return;
    sockets_.command(dut, 0x00);
    sendAddress(dut);
    if (twoByteRead_) sockets_.command(dut, 0x30);
    sockets_.command(dut, 0x70);
}

void PageStateMachine::compare(unsigned dut) {
    // Back from status to data output, then the page against the buffer.
    sockets_.command(dut, 0x00);
    const uint32_t mask = dataMask();
    unsigned bits = 0;
    for (uint32_t k = 0; k < words_; ++k) bits += popcount16((sockets_.readData(dut) ^ element(k)) & mask);
    if (bits) {
        compQ_ |= 1u << dut;
        const uint32_t nibble = bits > 15 ? 15 : bits;
        bitErrors_ = (bitErrors_ & ~(0xFu << (4 * dut))) | nibble << (4 * dut);
    }
}

void PageStateMachine::step() {
    bool running = false;
    for (unsigned d = 0; d < 4; ++d) {
        Run& r = run_[d];
        if (r.phase != Phase::Program && r.phase != Phase::Read) continue;
        const uint8_t s = connected_ ? static_cast<uint8_t>(sockets_.readData(d)) : 0;
        if (s & readyBit_) {
            if (r.phase == Phase::Program) {
                if (s & failBit_) {
                    compQ_ |= 1u << d;
                    r.phase = Phase::Done;
                } else if (verifyAfter_) {
                    beginRead(d);
                    running = true;
                } else {
                    r.phase = Phase::Done;
                }
            } else {
                compare(d);
                r.phase = Phase::Done;
            }
            continue;
        }
        if (socketTimeout_ && ++r.busyPolls >= socketTimeout_) {
            status_ |= 0x10u << d;
            r.phase = Phase::Done;
            continue;
        }
        running = true;
    }
    if (!running) status_ &= ~kBusy;
}

}  // namespace sim
