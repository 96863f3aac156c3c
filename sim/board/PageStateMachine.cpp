#include "sim/board/PageStateMachine.h"

#include "platform/byteorder.h"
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

PageStateMachine::PageStateMachine(const FpgaCells& cells, SocketCycles& sockets, StreamEngine* stream)
    : cells_(cells), sockets_(sockets), stream_(stream) {}

uint32_t PageStateMachine::readControl(bool poll) {
    if (poll) {
        ++polls_;
        if (status_ & kBusy) step();
    }
    return control_ | status_ | stuckControl_;
}

void PageStateMachine::writeControl(uint32_t v) {
    // Bits 0-7 are status; the start bits are pulses.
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

uint8_t PageStateMachine::dataByte(uint32_t at) const {
    if (!hl_) return cells_.cell8(dataBase_ + at);
    return cells_.cell8(kHlBram + at % kHlRamSize);
}

uint16_t PageStateMachine::element(uint32_t k) const {
    if (!wide_) return dataByte(dataOffset_ + k);
    const uint32_t at = dataOffset_ + 2 * k;
    return static_cast<uint16_t>(dataByte(at) << 8 | dataByte(at + 1));
}

// The page's elements, element(k) for k < words_, read from the data memory in one go.
void PageStateMachine::loadElements() {
    elements_.resize(words_);
    const uint32_t span = hl_ ? kHlRamSize : words_ * (wide_ ? 2u : 1u);
    const uint8_t* p = hl_ ? cells_.cellBytes(kHlBram, kHlRamSize) : cells_.cellBytes(dataBase_ + dataOffset_, span);
    if (!p) {
        for (uint32_t k = 0; k < words_; ++k) elements_[k] = element(k);
        return;
    }
    if (hl_) {
        // The page RAM is a ring: runs up to its end, then on from its start; a word may
        // take its low byte from the start.
        uint16_t* e = elements_.data();
        uint32_t at = dataOffset_ % kHlRamSize;
        for (uint32_t k = 0; k < words_;) {
            const uint32_t m = std::min(words_ - k, wide_ ? (kHlRamSize - at) / 2 : kHlRamSize - at);
            if (wide_) {
                be::words(p + at, e + k, m);
                at += 2 * m;
            } else {
                for (uint32_t i = 0; i < m; ++i) e[k + i] = p[at + i];
                at += m;
            }
            k += m;
            if (wide_ && at == kHlRamSize - 1 && k < words_) {
                e[k++] = static_cast<uint16_t>(p[at] << 8 | p[0]);
                at = 1;
            } else if (at == kHlRamSize) {
                at = 0;
            }
        }
    } else if (wide_) {
        be::words(p, elements_.data(), words_);
    } else {
        uint16_t* e = elements_.data();
        for (uint32_t k = 0; k < words_; ++k) e[k] = p[k];
    }
}

void PageStateMachine::start(uint32_t how) {
    if (status_ & kBusy) {
        ++ignoredStarts_;
        return;
    }
    ++starts_;
    status_ = kBusy;
    compQ_ = 0;
    bitErrors_ = 0;

    const uint32_t count = cells_.cell32(kCount);
    const uint32_t startAddr = cells_.cell32(kStartAddr);
    const uint32_t version = cells_.cell32(kVersion);
    const uint8_t revision = static_cast<uint8_t>(version >> 24);
    program_ = how == kStartProgram;
    wide_ = (count & 0x400) != 0;
    twoByteRead_ = (count & 0x10) != 0;
    verifyAfter_ = program_ && (count & 0x20) != 0;
    numCycles_ = count & 7;
    if (numCycles_ > 5) numCycles_ = 5;
    words_ = startAddr & 0xFFFF;
    // Bit 29 selects the second address set and the second buffer. The offset field
    // programs the FPGA's own address of that buffer, whose unit differs between
    // revisions; the model places it as the revision does.
    const bool second = (startAddr & kSecondSet) != 0;
    for (unsigned k = 0; k < 5; ++k) addrCycles_[k] = cells_.cell32(kAddrBlock + (second ? 0x20 : 0) + 4 * k);
    hl_ = (version & 0xFFFF) == 0xF112;
    if (hl_) {
        // The HL FPGA takes the page from its page RAM at the offset register.
        dataOffset_ = (cells_.cell32(kHlOffset) * (wide_ ? 2 : 1)) % kHlRamSize;
    } else {
        dataBase_ = second && revision >= 4 ? kBram3 : kBram;
        dataOffset_ = second && revision < 4 ? 0x1000 : 0;
    }
    if (hl_ && stream_) stream_->taken(words_ * (wide_ ? 2 : 1));

    // Without the data lines switched to the machine its cycles reach no socket.
    dataMask_ = cells_.cell32(kSwitchMask0) & (wide_ ? 0xFFFFu : 0xFFu);
    connected_ = dataMask_ != 0;
    duts_ = sockets_.enabledDuts() & 0xF;
    const uint32_t undriven = (wide_ ? 0xFFFFu : 0xFFu) & ~dataMask_;
    if (program_ && connected_ && duts_) {
        loadElements();
        const uint16_t keep = static_cast<uint16_t>(dataMask_), set = static_cast<uint16_t>(undriven);
        uint16_t* e = elements_.data();
        for (uint32_t k = 0; k < words_; ++k) e[k] = static_cast<uint16_t>((e[k] & keep) | set);
    }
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
        sockets_.writeRun(d, elements_.data(), words_);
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
    if (!elementsFresh_) {
        loadElements();
        elementsFresh_ = true;
    }
    cycles_.resize(words_);
    sockets_.readRun(dut, cycles_.data(), words_);
    // Bits are counted only on a page that differs.
    const uint16_t* seen = cycles_.data();
    const uint16_t* want = elements_.data();
    const uint16_t care = static_cast<uint16_t>(dataMask_);
    uint16_t any = 0;
    for (uint32_t k = 0; k < words_; ++k) any = static_cast<uint16_t>(any | ((seen[k] ^ want[k]) & care));
    unsigned bits = 0;
    if (any)
        for (uint32_t k = 0; k < words_; ++k) bits += popcount16((seen[k] ^ want[k]) & care);
    if (bits) {
        compQ_ |= 1u << dut;
        const uint32_t nibble = bits > 15 ? 15 : bits;
        bitErrors_ = (bitErrors_ & ~(0xFu << (4 * dut))) | nibble << (4 * dut);
    }
}

void PageStateMachine::step() {
    // The data memory may change between polls, not within one.
    elementsFresh_ = false;
    bool running = false;
    for (unsigned d = 0; d < 4; ++d) {
        Run& r = run_[d];
        if (r.phase != Phase::Program && r.phase != Phase::Read) continue;
        const uint8_t s = connected_ ? static_cast<uint8_t>(sockets_.readData(d)) : 0;
        if (s & readyBit_) {
            if (r.phase == Phase::Read) {
                compare(d);
                r.phase = Phase::Done;
            } else if (s & failBit_) {
                compQ_ |= 1u << d;  // kept until the next start
                r.phase = Phase::Done;
            } else if (verifyAfter_) {
                beginRead(d);
                running = true;
            } else {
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
