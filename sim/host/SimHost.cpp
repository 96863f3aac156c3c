/*
 * Plays the host that the algorithm calls: image data, buffers, settings, socket states and mass
 * storage are answered from members. Supply, pin and phase requests are formatted by fmtCall and
 * passed to call. Image reads share one rule, that bytes past the image but within the held size
 * read as 0xFF. Socket failures collect in failedDuts_, which the answers about live sockets and
 * DutStateSet both respect. Seeks and advances move one stream position and tell the listener.
 */
#include "sim/host/SimHost.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/bus.h"
#include "sim/board/AddressMap.h"

namespace sim {

namespace {
std::string fmtCall(const char* name, std::initializer_list<uint64_t> args) {
    std::string s = name;
    s += '(';
    bool first = true;
    for (uint64_t a : args) {
        if (!first) s += ',';
        s += std::to_string(a);
        first = false;
    }
    return s + ')';
}
}  // namespace

SimHost::SimHost() {
    setInfoString(INFO_IMAGE_SIZE, "0");
}

namespace {
std::atomic<long> g_buffersLeftLive{0};
}

long SimHost::buffersLeftLive() { return g_buffersLeftLive; }

SimHost::~SimHost() {
    // Counted before they are freed, so buffers the algorithm never gave back show up in the total
    // over all hosts destroyed so far.
    g_buffersLeftLive += static_cast<long>(buffers_.size());
    for (auto& [p, n] : buffers_) std::free(p);
}

void SimHost::setImage(std::vector<uint8_t> image) {
    image_ = std::move(image);
    // This points into image_, so the move must come first and image_ must not be resized
    // afterwards.
    imageBytes_ = image_.data();
    imageSize_ = imageHeld_ = image_.size();
    setInfoString(INFO_IMAGE_SIZE, std::to_string(image_.size()));
}

// No copy is made: the caller's bytes must outlive their use here. An image owned before is
// released.
void SimHost::shareImage(const uint8_t* bytes, std::size_t size, uint64_t heldBytes) {
    image_.clear();
    image_.shrink_to_fit();
    imageBytes_ = bytes;
    imageSize_ = bytes ? size : 0;
    imageHeld_ = std::max<uint64_t>(imageSize_, heldBytes);
    setInfoString(INFO_IMAGE_SIZE, std::to_string(imageHeld_));
}

// The held image's bytes [from, from + n) into `out`, erased past its bytes.
void SimHost::copyImage(uint64_t from, uint8_t* out, std::size_t n) const {
    // With a 100-byte image, from = 90 and n = 20 copy 10 bytes and erase 10; a start past the
    // image gives 0 and the subtraction is never made.
    const std::size_t have = from < imageSize_ ? static_cast<std::size_t>(std::min<uint64_t>(n, imageSize_ - from)) : 0;
    if (have) std::memcpy(out, imageBytes_ + from, have);
    std::memset(out + have, 0xFF, n - have);
}

void SimHost::setBlockAttr(uint32_t kind, uint32_t block, bool on) { attrs_[{kind, block}] = on; }

ImagePageInfo SimHost::window(uint32_t first, uint32_t count, uint32_t blockBytes, uint32_t srcMode) {
    ImagePageInfo w;
    const uint64_t start = static_cast<uint64_t>(first) * blockBytes;
    const uint64_t held = std::max<uint64_t>(imageHeld_, programExtent_);
    // With blocks of 0x20000 bytes and 0x30000 held, first 1 and count 2 end at 0x30000, not
    // 0x60000.
    const uint64_t end = std::min<uint64_t>(start + static_cast<uint64_t>(count) * blockBytes, held);
    if (start < imageSize_ && end <= imageSize_) {
        // A window wholly inside the image points straight at its bytes; the end pointer addresses
        // the last byte, not one past it.
        w.beg_data_p = const_cast<uint8_t*>(imageBytes_) + start;
        w.end_data_p = const_cast<uint8_t*>(imageBytes_) + end - 1;
    } else if (start < end) {
        // Past the image's bytes the host holds erased bytes.
        windowBuf_.resize(static_cast<std::size_t>(end - start));
        // Such windows share windowBuf_, so the data last only until the next one is made.
        copyImage(start, windowBuf_.data(), windowBuf_.size());
        w.beg_data_p = windowBuf_.data();
        w.end_data_p = windowBuf_.data() + windowBuf_.size() - 1;
    }
    w.beg_addr = static_cast<uint32_t>(start);
    w.beg_addr_hi = static_cast<uint32_t>(start >> 32);
    w.beg_addr64 = start;
    w.first_blk = first;
    w.num_blks = count;
    w.src_mode = srcMode;
    return w;
}

ImagePageInfo SimHost::readWindow(uint32_t first, uint32_t count, uint32_t blockBytes) {
    // Unlike window, this gives a zeroed buffer for the full count, not clipped to the held size.
    // The next call refills it, so older pointers must not be used.
    readBuf_.assign(static_cast<std::size_t>(count) * blockBytes, 0);
    ImagePageInfo w;
    uint64_t start = static_cast<uint64_t>(first) * blockBytes;
    if (!readBuf_.empty()) {
        w.beg_data_p = readBuf_.data();
        w.end_data_p = readBuf_.data() + readBuf_.size() - 1;
    }
    w.beg_addr = static_cast<uint32_t>(start);
    w.beg_addr_hi = static_cast<uint32_t>(start >> 32);
    w.beg_addr64 = start;
    w.first_blk = first;
    w.num_blks = count;
    w.src_mode = 1;
    return w;
}

void SimHost::Supply1Set(uint32_t level, uint32_t wait) { call(fmtCall("Supply1Set", {level, wait})); }
void SimHost::Supply2Set(uint32_t level, uint32_t wait) { call(fmtCall("Supply2Set", {level, wait})); }
void SimHost::Supply3Set(uint32_t level, uint32_t wait) { call(fmtCall("Supply3Set", {level, wait})); }

void SimHost::PinSet(uint32_t pin, uint32_t level, uint32_t a, uint32_t b) {
    call(fmtCall("PinSet", {pin, level, a, b}));
    if (pinObserver_) pinObserver_(pin, level);
}

int SimHost::SysEvtChk() {
    ++sysEvtCalls_;
    // With stopAt_ = 3 the first two calls answer 0 and the third and later ones 1; 0 never stops.
    return stopAt_ != 0 && sysEvtCalls_ >= stopAt_ ? 1 : 0;
}

void SimHost::PinModeSet(uint32_t pin, uint32_t mode, uint32_t idle) { call(fmtCall("PinModeSet", {pin, mode, idle})); }
void SimHost::LongDelay(uint32_t us) { call(fmtCall("LongDelay", {us})); }
void SimHost::ShortDelay(uint32_t) {}
uint32_t SimHost::GangSktBaseAddrGet() { return addr::kGangData; }
uint32_t SimHost::GangCmpAddrGet() { return addr::kGangCmp; }
uint32_t SimHost::GangCmpMaskAddrGet() { return addr::kGangCmpMask; }
void SimHost::PinSetup(uint32_t mode) { call(fmtCall("PinSetup", {mode})); }
void SimHost::PinDefaultSet(uint32_t mode) { call(fmtCall("PinDefaultSet", {mode})); }

const char* SimHost::InfoStringGet(uint32_t id) {
    auto it = info_.find(id);
    return it == info_.end() ? nullptr : it->second.c_str();
}

uint32_t SimHost::ConfigFlagGet(uint32_t id) {
    auto it = config_.find(id);
    return it == config_.end() ? 0 : it->second;
}

uint32_t SimHost::SingleSktBaseAddrGet() { return addr::kSingleSkt; }

void SimHost::setActiveDuts(uint8_t dutMask) {
    // Socket 1 is the top bit of the mask: 0x9 makes sockets 1 and 4 active.
    for (unsigned k = 1; k <= 4; ++k) setSocketActive(k, (dutMask >> (4 - k)) & 1);
    const uint32_t reg6 = addr::regIndex(6);
    bus::write16(reg6, static_cast<uint16_t>((bus::read16(reg6) & 0x0FFF) | (dutMask & 0xF) << 12));
}

uint8_t SimHost::liveDuts() const {
    uint8_t duts = 0;
    for (unsigned k = 1; k <= 4; ++k)
        if (socketActive_[k - 1]) duts = static_cast<uint8_t>(duts | 1u << (4 - k));
    return static_cast<uint8_t>(duts & ~failedDuts_);
}

int SimHost::leaveOut(const SocketFailure& f) {
    failedDuts_ = static_cast<uint8_t>(failedDuts_ | (f.dutMask & 0xF));
    // The controller no longer strobes the failed sockets; one the module has left out for
    // a moment keeps its state, and the module hands it back itself.
    const uint32_t reg6 = addr::regIndex(6);
    // A failed mask of 0x2 clears 0x2000 in the register and leaves the other bits alone.
    bus::write16(reg6, static_cast<uint16_t>(bus::read16(reg6) & ~(failedDuts_ << 12)));
    return liveDuts() != 0 ? 1 : 0;
}

int SimHost::SocketFailReport(uint32_t op, uint8_t dutMask, uint32_t addr, uint32_t expected) {
    SocketFailure f{op, dutMask, addr, expected};
    failures_.push_back(f);
    call(fmtCall("SocketFailReport", {op, dutMask, addr, expected}));
    // A set failAnswer_ replaces leaveOut, so the failed set and register 6 then stay as they are
    // unless it changes them itself.
    return failAnswer_ ? failAnswer_(f) : leaveOut(f);
}

int SimHost::BlockAttrGet(uint32_t kind, uint32_t block) {
    auto it = attrs_.find({kind, block});
    // An attribute never set reads as 1; only one set to off gives 0.
    return it == attrs_.end() || it->second ? 1 : 0;
}

void SimHost::BlockAttrSet(uint32_t kind, uint32_t block, uint32_t value) {
    attrs_[{kind, block}] = value != 0;
    call(fmtCall("BlockAttrSet", {kind, block, value}));
}

void* SimHost::BufAlloc(uint32_t bytes) {
    ++bufAllocCalls_;
    // Only the one call numbered bufFailAt_ is made to fail; calls after it allocate again.
    if (bufFailAt_ != 0 && bufAllocCalls_ == bufFailAt_) return nullptr;
    // A request for 0 bytes gets one byte, as calloc of 0 may answer null and look like a failure.
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (p) buffers_[p] = bytes;
    return p;
}

void SimHost::BufFree(void* p) {
    if (!p) return;
    auto it = buffers_.find(p);
    // A second free of the same buffer lands here too, because the first erased its entry.
    if (it == buffers_.end()) throw HostError(0xDEAD, 0, "SimHost", "BufFree of a buffer the host did not give");
    std::free(p);
    buffers_.erase(it);
}

int SimHost::SFValueGet(const char* name, uint32_t* value) {
    if (!name) return 0;
    // Names are noted even when no option exists, and a caller may pass a null value pointer just
    // to learn whether one does.
    asked_.insert(name);
    auto it = options_.find(name);
    if (it == options_.end()) return 0;
    if (value) *value = it->second;
    return 1;
}

void SimHost::Post2EvtLog(const char* line) { eventLog_.emplace_back(line ? line : ""); }

int SimHost::PinCheck(uint32_t pin) { return usablePins_.count(pin) ? 1 : 0; }

void SimHost::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* msg) {
    throw HostError(code, line, file ? file : "", msg ? msg : "");
}

void SimHost::DutStateSet(uint32_t state, uint32_t socket) {
    call(fmtCall("DutStateSet", {state, socket}));
    // A socket out of range still reaches call but must not get to the shift below.
    if (socket < 1 || socket > 4) return;
    // The host takes the socket out of (or back into) the controller's active-DUT mask.
    uint16_t bit = static_cast<uint16_t>(1u << (12 + 4 - socket));
    uint32_t reg6 = addr::regIndex(6);
    uint16_t r = bus::read16(reg6);
    if (state == SKT_STATE_LEFT_OUT) bus::write16(reg6, static_cast<uint16_t>(r & ~bit));
    // A socket the host failed stays out whatever the algorithm hands back.
    else if (state == SKT_STATE_ACTIVE && !(failedDuts_ & (bit >> 12)))
        bus::write16(reg6, static_cast<uint16_t>(r | bit));
}

int SimHost::SocketActiveGet(uint32_t socket) {
    if (socket < 1 || socket > 4) return 0;
    // A socket the host left out after a failure no longer takes part.
    if (failedDuts_ & (1u << (4 - socket))) return 0;
    return socketActive_[socket - 1] ? 1 : 0;
}

uint32_t SimHost::WorkSpaceGet(uint8_t*& buf) {
    buf = workSpace_.empty() ? nullptr : workSpace_.data();
    return static_cast<uint32_t>(workSpace_.size());
}

// A null *buffer asks for a pointer to the image, a set one for a copy into it. With a 100-byte
// image and a program extent of 200, address 150 and length 100 copy 50 erased bytes, but with a
// null *buffer give 0.
uint32_t SimHost::ImageBufGet(uint32_t address, uint8_t** buffer, uint32_t length) {
    if (!buffer) return 0;
    // A copy reaches past the image as erased bytes up to the program extent, as the
    // windows do.
    const uint64_t held = *buffer ? std::max<uint64_t>(imageHeld_, programExtent_) : imageHeld_;
    if (address >= held) return 0;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, held - address));
    if (*buffer) {
        copyImage(address, *buffer, n);
    } else if (uint64_t{address} + n <= imageSize_) {
        *buffer = const_cast<uint8_t*>(imageBytes_) + address;
    } else {
        // The image's bytes end before the range does, so a filled copy stands in for them; the
        // next such request overwrites it.
        imageCopy_.resize(n);
        copyImage(address, imageCopy_.data(), n);
        *buffer = imageCopy_.data();
    }
    return n;
}

uint32_t SimHost::RegisterPtrGet(uint32_t index) { return addr::regIndex(index); }

void SimHost::ReadPhaseSet(uint32_t phase) { call(fmtCall("ReadPhaseSet", {phase})); }
void SimHost::BBScanPhaseSet(uint32_t phase) { call(fmtCall("BBScanPhaseSet", {phase})); }
void SimHost::PowerStateSet(uint32_t on) {
    call(fmtCall("PowerStateSet", {on}));
    if (powerObserver_) powerObserver_(on);
}

void SimHost::BlockAttrCommit() {
    ++commits_;
    call("BlockAttrCommit()");
}

uint32_t SimHost::streamRead(uint64_t pos, uint8_t* out, uint32_t n) const {
    // Past the image the stream delivers erased bytes, as an unwritten medium.
    copyImage(pos, out, n);
    // Answers the full n even past the image, so the reader sees no end of the stream.
    return n;
}

int SimHost::MassStorageCmd(uint32_t cmd, uint64_t& state, uint64_t& position, uint64_t& argument) {
    call(fmtCall("MassStorageCmd", {cmd, state, position, argument}));
    // Refused commands have already gone to call and leave state, position and argument as they
    // came.
    if (msRefuse_.count(cmd)) return 0;
    switch (cmd) {
    case MS_CMD_QUERY:
        state = msState_;
        position = streamPos_;
        argument = imageHeld_;
        return 1;
    case MS_CMD_POSITION:
        position = streamPos_;
        return 1;
    case MS_CMD_SEEK:
    case MS_CMD_ADVANCE:
        // The position is absolute for an advance as well, and is stored before the listener runs.
        streamPos_ = position;
        if (streamListener_) streamListener_(streamPos_);
        return 1;
    default:
        return 0;
    }
}

}  // namespace sim
