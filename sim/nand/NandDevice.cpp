#include "sim/nand/NandDevice.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace sim {

namespace {
constexpr std::size_t kCommandsKept = 4096;
constexpr std::size_t kSlabBytes = 4u << 20;
}

NandDevice::NandDevice(const NandGeometry& g)
    : geo_(g),
      pageWords_(g.pageWords()),
      busMask_(g.busMask()),
      high_(g.busWidth == 8 ? 0xFF00 : 0x0000),
      blocks_(g.blocks),
      eraseCounts_(g.blocks, 0) {
    const std::size_t blockBytes = std::size_t{2} * pageWords_ * g.pagesPerBlock;
    std::size_t n = blockBytes ? kSlabBytes / blockBytes : 1;
    if (n < 1) n = 1;
    if (n > g.blocks) n = g.blocks ? g.blocks : 1;
    slabBlocks_ = static_cast<uint32_t>(n);
}

// --- storage ---

NandDevice::Block& NandDevice::makeBlock(uint32_t block) {
    auto& b = blocks_[block];
    if (!b) {
        b = std::make_unique<Block>();
        b->programCounts.assign(geo_.pagesPerBlock, 0);
        b->loads.assign(geo_.pagesPerBlock, 0);
        b->flags.assign(geo_.pagesPerBlock, 0);
    }
    return *b;
}

// A slab is mapped with its pages in place: it is filled as soon as its blocks are
// programmed, and one mapping call costs far less than a page fault per page.
NandDevice::Slab::Slab(std::size_t n) : bytes(n) {
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    words = static_cast<uint16_t*>(p);
}

NandDevice::Slab::~Slab() {
    if (words) munmap(words, bytes);
}

uint16_t* NandDevice::takeWords() {
    const std::size_t n = static_cast<std::size_t>(pageWords_) * geo_.pagesPerBlock;
    uint16_t* w;
    if (!freeWords_.empty()) {
        w = freeWords_.back();
        freeWords_.pop_back();
    } else {
        // A slab's memory is touched only as its blocks are taken.
        if (slabs_.empty() || slabUsed_ == slabBlocks_) {
            slabs_.emplace_back(n * slabBlocks_ * sizeof(uint16_t));
            slabUsed_ = 0;
        }
        w = slabs_.back().words + n * slabUsed_++;
    }
    // Left as they are: a page's words are written whole by its first program or load,
    // and read only once it is programmed.
    return w;
}

void NandDevice::releaseWords(uint16_t* w) {
    if (w) freeWords_.push_back(w);
}

const uint16_t* NandDevice::pageWords(uint32_t row) const {
    const Block* b = blockOf(row);
    if (!b || !b->words) return nullptr;
    const uint32_t pg = row % geo_.pagesPerBlock;
    return b->flags[pg] & kProgrammed ? b->words + static_cast<std::size_t>(pg) * pageWords_ : nullptr;
}

void NandDevice::command(uint8_t cmd) {
    commandCycle(cmd);
    sync();
}

void NandDevice::commandCycle(uint8_t cmd) {
    if (!present_ || !powered_) return;
    if (commands_.size() >= 2 * kCommandsKept)
        commands_.erase(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(kCommandsKept));
    commands_.push_back(cmd);
    if (addrPending_) finishAddress();
    if (geo_.otpEntryCmd && cmd == geo_.otpEntryCmd) {
        otp_ = true;
        mode_ = Mode::Idle;
        return;
    }
    switch (cmd) {
    case 0xFF:
        otp_ = false;
        mode_ = Mode::Idle;
        fail_ = false;
        regValid_ = false;
        addr_.clear();
        busy(geo_.resetBusyPolls);
        break;
    case 0x90:
        mode_ = Mode::Id;
        idPos_ = 0;
        addr_.clear();
        break;
    case 0x70:
        if (mode_ != Mode::Status) afterStatus_ = mode_;
        mode_ = Mode::Status;
        break;
    case 0x00:
        // Leaves status mode; the page register and column stay for a read without address.
        mode_ = Mode::ReadSetup;
        addr_.clear();
        break;
    case 0x50:
        mode_ = Mode::ReadSpareSetup;
        addr_.clear();
        break;
    case 0x30:
        if (mode_ == Mode::ReadSetup || mode_ == Mode::ReadSpareSetup || mode_ == Mode::ReadOut) {
            loadRegister(row_);
            busy(geo_.readBusyPolls);
            mode_ = Mode::ReadOut;
        }
        break;
    case 0x80:
        mode_ = Mode::ProgSetup;
        reg_.assign(geo_.pageWords(), geo_.busMask());
        regValid_ = false;
        col_ = 0;
        addr_.clear();
        break;
    case 0x10:
        if (mode_ == Mode::ProgSetup) {
            program();
            busy(geo_.programBusyPolls);
        }
        mode_ = Mode::Idle;
        break;
    case 0x60:
        mode_ = Mode::EraseSetup;
        addr_.clear();
        break;
    case 0xD0:
        if (mode_ == Mode::EraseSetup) {
            erase();
            busy(geo_.eraseBusyPolls);
        }
        mode_ = Mode::Idle;
        break;
    case 0xEF:
        mode_ = Mode::Features;
        params_.clear();
        addr_.clear();
        break;
    default:
        mode_ = Mode::Idle;
        break;
    }
}

void NandDevice::address(uint8_t a) {
    addressCycle(a);
    sync();
}

void NandDevice::addressCycle(uint8_t a) {
    if (!present_ || !powered_) return;
    switch (mode_) {
    case Mode::ReadSetup:
    case Mode::ReadSpareSetup:
    case Mode::ProgSetup:
    case Mode::EraseSetup:
    case Mode::Id:
    case Mode::Features:
        addr_.push_back(a);
        addrPending_ = true;
        break;
    default:
        break;
    }
}

void NandDevice::finishAddress() {
    addrPending_ = false;
    std::size_t n = addr_.size();
    if (mode_ == Mode::Id || mode_ == Mode::Features) {
        featureAddr_ = n ? addr_[0] : 0;
        addr_.clear();
        return;
    }
    // Least significant byte first: column cycles, then row cycles. A short address
    // (row only) carries no column.
    std::size_t colN = n > geo_.rowCycles ? n - geo_.rowCycles : 0;
    uint32_t col = 0, row = 0;
    for (std::size_t i = 0; i < colN && i < 4; ++i) col |= static_cast<uint32_t>(addr_[i]) << (8 * i);
    for (std::size_t i = colN; i < n && i - colN < 4; ++i) row |= static_cast<uint32_t>(addr_[i]) << (8 * (i - colN));
    addr_.clear();
    row_ = row;
    if (mode_ == Mode::EraseSetup) return;
    col_ = col;
    if (mode_ == Mode::ReadSpareSetup) col_ += geo_.dataWords;
    if ((mode_ == Mode::ReadSetup || mode_ == Mode::ReadSpareSetup) && !geo_.twoByteRead) {
        loadRegister(row_);
        busy(geo_.readBusyPolls);
        mode_ = Mode::ReadOut;
    }
}

void NandDevice::writeDataSlow(uint16_t v) {
    writeCycle(v);
    sync();
}

void NandDevice::writeCycle(uint16_t v) {
    if (!present_ || !powered_) return;
    if (addrPending_) finishAddress();
    v &= geo_.busMask();
    if (mode_ == Mode::ProgSetup) {
        if (col_ < geo_.pageWords()) reg_[col_] = v;
        ++col_;
    } else if (mode_ == Mode::Features) {
        params_.push_back(static_cast<uint8_t>(v));
        if (params_.size() == 4) {
            if (geo_.onChipEcc && featureAddr_ == 0x90) eccOn_ = (params_[0] & 0x08) != 0;
            busy(geo_.featureBusyPolls);
            mode_ = Mode::Idle;
        }
    }
}

void NandDevice::writeDataRun(const uint16_t* v, uint32_t n) {
    for (uint32_t k = 0; k < n;) {
        if (!fastIn()) {
            writeData(v[k++]);
            continue;
        }
        const uint32_t m = std::min(n - k, pageWords_ - col_);
        uint16_t* dst = reg_.data() + col_;
        const uint16_t* src = v + k;
        const uint16_t mask = busMask_;
        for (uint32_t i = 0; i < m; ++i) dst[i] = static_cast<uint16_t>(src[i] & mask);
        col_ += m;
        k += m;
    }
}

void NandDevice::readDataRun(uint16_t* out, uint32_t n) {
    for (uint32_t k = 0; k < n;) {
        if (!fastOut()) {
            out[k++] = readData();
            continue;
        }
        const uint32_t m = std::min(n - k, pageWords_ - col_);
        const uint16_t* src = reg_.data() + col_;
        uint16_t* dst = out + k;
        const uint16_t high = high_;
        for (uint32_t i = 0; i < m; ++i) dst[i] = static_cast<uint16_t>(high | src[i]);
        col_ += m;
        k += m;
    }
}

uint16_t NandDevice::readDataSlow() {
    const uint16_t v = readCycle();
    sync();
    return v;
}

uint16_t NandDevice::readCycle() {
    if (!present_ || !powered_) return 0xFFFF;
    if (addrPending_) finishAddress();
    // The upper data lines of an 8-bit device are pulled up.
    const uint16_t high = geo_.busWidth == 8 ? 0xFF00 : 0x0000;
    switch (mode_) {
    case Mode::Status: {
        uint16_t s = status();
        if (busy_) --busy_;
        return static_cast<uint16_t>(high | s);
    }
    case Mode::Id: {
        uint8_t b = idPos_ < geo_.id.size() ? geo_.id[idPos_] : 0;
        ++idPos_;
        return static_cast<uint16_t>(high | b);
    }
    case Mode::ReadSetup:
    case Mode::ReadSpareSetup:
    case Mode::ReadOut: {
        uint16_t v = geo_.busMask();
        if (regValid_ && col_ < geo_.pageWords()) {
            v = reg_[col_];
            auto r = flips_.find(row_);
            if (r != flips_.end()) {
                auto c = r->second.find(col_);
                if (c != r->second.end()) v = static_cast<uint16_t>((v ^ c->second) & geo_.busMask());
            }
        }
        ++col_;
        return static_cast<uint16_t>(high | v);
    }
    default:
        return 0xFFFF;
    }
}

uint16_t NandDevice::status() const {
    bool ready = !stuckBusy_ && busy_ == 0;
    return static_cast<uint16_t>((ready ? 0x60 : 0x00) | (writeProtected_ ? 0x00 : 0x80) | (fail_ ? 0x01 : 0x00));
}

void NandDevice::loadRegister(uint32_t row) {
    regValid_ = true;
    reg_.resize(pageWords_);
    if (otp_) {
        auto o = otpPages_.find(row);
        if (o != otpPages_.end()) reg_ = o->second;
        else std::fill(reg_.begin(), reg_.end(), busMask_);
        return;
    }
    if (!validRow(row)) {
        std::fill(reg_.begin(), reg_.end(), busMask_);
        return;
    }
    uint32_t n = ++makeBlock(row / geo_.pagesPerBlock).loads[row % geo_.pagesPerBlock];
    for (auto it = lateMarks_.begin(); it != lateMarks_.end();) {
        if (it->row == row && n > it->afterLoads) {
            if (it->value == geo_.busMask()) marks_[row].erase(it->col);
            else marks_[row][it->col] = it->value;
            it = lateMarks_.erase(it);
        } else {
            ++it;
        }
    }
    // The page and its marks are looked up once per load, not once per word.
    if (const uint16_t* w = pageWords(row)) std::copy_n(w, pageWords_, reg_.begin());
    else std::fill(reg_.begin(), reg_.end(), busMask_);
    auto m = marks_.find(row);
    if (m != marks_.end())
        for (const auto& cm : m->second)
            if (cm.first < reg_.size()) reg_[cm.first] = static_cast<uint16_t>(reg_[cm.first] & cm.second);
}

uint16_t NandDevice::stored(uint32_t row, uint32_t col) const {
    if (!validRow(row) || col >= geo_.pageWords()) return geo_.busMask();
    uint16_t v = geo_.busMask();
    if (const uint16_t* w = pageWords(row)) v = w[col];
    auto m = marks_.find(row);
    if (m != marks_.end()) {
        auto c = m->second.find(col);
        if (c != m->second.end()) v &= c->second;
    }
    return v;
}

void NandDevice::program() {
    fail_ = false;
    if (otp_) {
        if (row_ >= geo_.otpPages || writeProtected_) {
            fail_ = true;
            return;
        }
        auto o = otpPages_.emplace(row_, std::vector<uint16_t>(geo_.pageWords(), geo_.busMask())).first;
        for (uint32_t c = 0; c < geo_.pageWords(); ++c) o->second[c] &= reg_[c];
        return;
    }
    if (!validRow(row_) || writeProtected_) {
        fail_ = true;
        return;
    }
    uint32_t block = row_ / geo_.pagesPerBlock, pg = row_ % geo_.pagesPerBlock;
    Block& b = makeBlock(block);
    ++b.programCounts[pg];
    if (!progFail_.empty() && (progFail_.count(key(block, pg)) || progFail_.count(key(block, ~0u)))) {
        fail_ = true;
        return;
    }
    if (!b.words) b.words = takeWords();
    uint16_t* w = b.words + static_cast<std::size_t>(pg) * pageWords_;
    // Programming only clears bits; an erased page takes the register as it stands.
    if (b.flags[pg] & kProgrammed) {
        for (uint32_t c = 0; c < pageWords_; ++c) w[c] &= reg_[c];
    } else {
        std::copy_n(reg_.data(), pageWords_, w);
        ++programmed_;
    }
    b.flags[pg] = static_cast<uint8_t>(kProgrammed | (eccOn_ ? kEcc : 0));
}

void NandDevice::erase() {
    fail_ = false;
    if (otp_) {
        fail_ = true;
        return;
    }
    uint32_t block = row_ / geo_.pagesPerBlock;
    if (block >= geo_.blocks || writeProtected_) {
        fail_ = true;
        return;
    }
    ++eraseCounts_[block];
    if (eraseFail_.count(block)) {
        fail_ = true;
        return;
    }
    // The erase sets every cell, a factory mark's too.
    const uint32_t first = block * geo_.pagesPerBlock;
    marks_.erase(marks_.lower_bound(first), marks_.lower_bound(first + geo_.pagesPerBlock));
    Block* b = blocks_[block].get();
    if (!b) return;
    for (uint32_t p = 0; p < geo_.pagesPerBlock; ++p) {
        if (b->flags[p] & kProgrammed) --programmed_;
        b->flags[p] = 0;
        b->programCounts[p] = 0;
    }
    releaseWords(b->words);
    b->words = nullptr;
}

void NandDevice::powerOff() {
    powered_ = false;
    mode_ = Mode::Idle;
    addr_.clear();
    addrPending_ = false;
    regValid_ = false;
    busy_ = 0;
    fail_ = false;
    eccOn_ = false;
    otp_ = false;
    sync();
}

std::vector<uint16_t> NandDevice::otpPage(uint32_t row) const {
    auto o = otpPages_.find(row);
    return o != otpPages_.end() ? o->second : std::vector<uint16_t>(geo_.pageWords(), geo_.busMask());
}

void NandDevice::loadOtpPage(uint32_t row, const std::vector<uint16_t>& words) {
    if (row >= geo_.otpPages) return;
    std::vector<uint16_t> p(geo_.pageWords(), geo_.busMask());
    for (uint32_t c = 0; c < geo_.pageWords() && c < words.size(); ++c) p[c] = static_cast<uint16_t>(words[c] & geo_.busMask());
    otpPages_[row] = std::move(p);
}

void NandDevice::powerOn() {
    powered_ = true;
    mode_ = Mode::Idle;
    sync();
}

std::vector<uint16_t> NandDevice::page(uint32_t block, uint32_t pg) const {
    std::vector<uint16_t> out(geo_.pageWords());
    for (uint32_t c = 0; c < geo_.pageWords(); ++c) out[c] = word(block, pg, c);
    return out;
}

uint16_t NandDevice::word(uint32_t block, uint32_t pg, uint32_t col) const {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock) return geo_.busMask();
    return stored(block * geo_.pagesPerBlock + pg, col);
}

bool NandDevice::isProgrammed(uint32_t block, uint32_t pg) const {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock) return false;
    const Block* b = blocks_[block].get();
    return b && (b->flags[pg] & kProgrammed);
}

uint32_t NandDevice::programCount(uint32_t block, uint32_t pg) const {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock) return 0;
    const Block* b = blocks_[block].get();
    return b ? b->programCounts[pg] : 0;
}

uint32_t NandDevice::eraseCount(uint32_t block) const { return block < geo_.blocks ? eraseCounts_[block] : 0; }

bool NandDevice::programmedWithEcc(uint32_t block, uint32_t pg) const {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock) return false;
    const Block* b = blocks_[block].get();
    return b && (b->flags[pg] & kProgrammed) && (b->flags[pg] & kEcc);
}

void NandDevice::loadPage(uint32_t block, uint32_t pg, const std::vector<uint16_t>& words) {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock) return;
    Block& b = makeBlock(block);
    if (!b.words) b.words = takeWords();
    uint16_t* w = b.words + static_cast<std::size_t>(pg) * pageWords_;
    for (uint32_t c = 0; c < pageWords_; ++c)
        w[c] = c < words.size() ? static_cast<uint16_t>(words[c] & busMask_) : busMask_;
    if (!(b.flags[pg] & kProgrammed)) ++programmed_;
    b.flags[pg] = static_cast<uint8_t>(kProgrammed | (eccOn_ ? kEcc : 0));
    ++b.programCounts[pg];
}

void NandDevice::setFactoryBad(uint32_t block, uint32_t pg, uint32_t spareWord, uint16_t value) {
    setMarkAt(block, pg, geo_.dataWords + spareWord, value);
}

void NandDevice::setMarkAt(uint32_t block, uint32_t pg, uint32_t col, uint16_t value) {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock || col >= geo_.pageWords()) return;
    marks_[block * geo_.pagesPerBlock + pg][col] = static_cast<uint16_t>(value & geo_.busMask());
}

void NandDevice::clearMarks() {
    marks_.clear();
    lateMarks_.clear();
}

bool NandDevice::hasMarks(uint32_t block) const {
    if (block >= geo_.blocks) return false;
    const uint32_t first = block * geo_.pagesPerBlock;
    return marks_.lower_bound(first) != marks_.lower_bound(first + geo_.pagesPerBlock);
}

void NandDevice::addBitFlip(uint32_t block, uint32_t pg, uint32_t col, uint16_t mask) {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock) return;
    flips_[block * geo_.pagesPerBlock + pg][col] = mask;
    sync();
}

void NandDevice::setMarkAfterLoads(uint32_t block, uint32_t pg, uint32_t col, uint16_t value, uint32_t afterLoads) {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock || col >= geo_.pageWords()) return;
    lateMarks_.push_back({block * geo_.pagesPerBlock + pg, col, static_cast<uint16_t>(value & geo_.busMask()), afterLoads});
}

uint32_t NandDevice::pageLoads(uint32_t block, uint32_t pg) const {
    if (block >= geo_.blocks || pg >= geo_.pagesPerBlock) return 0;
    const Block* b = blocks_[block].get();
    return b ? b->loads[pg] : 0;
}

}  // namespace sim
