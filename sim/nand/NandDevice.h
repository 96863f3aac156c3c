// One NAND device in a socket, driven cycle by cycle by the controller: command, address,
// data-in and data-out cycles. Pages are stored sparsely (only blocks with a programmed
// page take memory, one run of words per block); busy time is counted in status reads,
// not in time.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace sim {

struct NandGeometry {
    // Maker 0xAD, device 0xBA.
    static std::vector<uint8_t> configuredId() {
        static const uint8_t kId[] = {0xAD, 0xBA};
        return std::vector<uint8_t>(kId, kId + 2);
    }
    uint32_t blocks = 2048;
    uint32_t pagesPerBlock = 64;
    uint32_t dataWords = 1024;   // per page, in bus units (bytes on an 8-bit bus)
    uint32_t spareWords = 32;
    unsigned busWidth = 16;      // 8 or 16
    unsigned colCycles = 2;      // column address cycles of a full address
    unsigned rowCycles = 3;      // row address cycles
    bool twoByteRead = true;     // read needs the confirm 0x30; else 0x00 / 0x50 load at once
    bool onChipEcc = false;      // takes the set-features sequence
    std::vector<uint8_t> id = configuredId();
    // Busy time in status reads after each operation.
    uint32_t readBusyPolls = 1;
    uint32_t programBusyPolls = 2;
    uint32_t eraseBusyPolls = 3;
    uint32_t resetBusyPolls = 1;
    uint32_t featureBusyPolls = 1;
    // OTP area: this command enters it (0: the device has none); reads and programs then
    // reach OTP page `row` (row < otpPages) until a reset. Erase is refused there.
    uint8_t otpEntryCmd = 0;
    uint32_t otpPages = 0;

    uint32_t pageWords() const { return dataWords + spareWords; }
    uint32_t pages() const { return blocks * pagesPerBlock; }
    uint16_t busMask() const { return busWidth == 8 ? 0x00FF : 0xFFFF; }

    // The configured device: 16-bit, 2048 blocks x 64 pages x (1024 + 32) words.
    static NandGeometry configured() { return NandGeometry(); }
    // A small 8-bit test device: 2048 + 64 bytes per page.
    static NandGeometry small8(uint32_t blocks = 16, uint32_t pagesPerBlock = 4) {
        NandGeometry g;
        g.blocks = blocks;
        g.pagesPerBlock = pagesPerBlock;
        g.dataWords = 2048;
        g.spareWords = 64;
        g.busWidth = 8;
        return g;
    }
    // A small 16-bit test device with the configured page.
    static NandGeometry small16(uint32_t blocks = 16, uint32_t pagesPerBlock = 4) {
        NandGeometry g;
        g.blocks = blocks;
        g.pagesPerBlock = pagesPerBlock;
        return g;
    }
};

class NandDevice {
public:
    explicit NandDevice(const NandGeometry& g = NandGeometry::configured());

    const NandGeometry& geometry() const { return geo_; }

    // --- bus cycles (values on the data lines; the high byte is ignored on an 8-bit bus) ---
    void command(uint8_t cmd);
    void address(uint8_t a);
    void writeData(uint16_t v);
    uint16_t readData();
    // `n` data cycles in a row: the same as n writeData / readData calls.
    void writeDataRun(const uint16_t* v, uint32_t n);
    void readDataRun(uint16_t* out, uint32_t n);

    // --- power: contents and factory marks survive; the command state does not ---
    void powerOff();
    void powerOn();
    bool powered() const { return powered_; }

    // --- contents, for tests and dumps (words in bus units, data then spare) ---
    std::vector<uint16_t> page(uint32_t block, uint32_t page) const;
    uint16_t word(uint32_t block, uint32_t page, uint32_t col) const;
    bool isProgrammed(uint32_t block, uint32_t page) const;
    uint32_t programCount(uint32_t block, uint32_t page) const;  // since the block's last erase
    uint32_t eraseCount(uint32_t block) const;
    bool programmedWithEcc(uint32_t block, uint32_t page) const;
    bool eccOn() const { return eccOn_; }
    std::size_t programmedPages() const { return programmed_; }
    // Direct load of a page's contents, as if programmed (counts one program).
    void loadPage(uint32_t block, uint32_t page, const std::vector<uint16_t>& words);
    // Factory bad-block mark: the word at spare position `spareWord` of the page reads `value`
    // (ANDed with what is programmed there). An erase of the block clears it, as on a real
    // device; a block that must keep failing is given an erase failure.
    void setFactoryBad(uint32_t block, uint32_t page, uint32_t spareWord, uint16_t value = 0);
    // The same at any column of the page.
    void setMarkAt(uint32_t block, uint32_t page, uint32_t col, uint16_t value);
    void clearMarks();
    // Whether a mark (set, or appeared since) shows in a page of the block.
    bool hasMarks(uint32_t block) const;

    // --- injection ---
    // The program of the page (page ~0u: any page of the block) reports fail and changes nothing.
    void failProgramAt(uint32_t block, uint32_t page = ~0u) { progFail_.insert(key(block, page)); }
    void failEraseAt(uint32_t block) { eraseFail_.insert(block); }
    void clearFailures() { progFail_.clear(); eraseFail_.clear(); }
    // The device never becomes ready again.
    void setStuckBusy(bool on) { stuckBusy_ = on; }
    // Each read of (block, page, col) answers the stored value XOR `mask`.
    void addBitFlip(uint32_t block, uint32_t page, uint32_t col, uint16_t mask);
    void clearBitFlips() {
        flips_.clear();
        sync();
    }
    // ID bytes the device answers.
    void setId(const std::vector<uint8_t>& id) { geo_.id = id; }
    // An empty socket answers all ones and takes no cycle.
    void setPresent(bool present) {
        present_ = present;
        sync();
    }
    bool present() const { return present_; }
    // A mark that appears (or, with value all ones, goes away) once the page has been loaded
    // `afterLoads` times: the next load and later ones see it.
    void setMarkAfterLoads(uint32_t block, uint32_t page, uint32_t col, uint16_t value, uint32_t afterLoads);
    uint32_t pageLoads(uint32_t block, uint32_t page) const;
    void setWriteProtected(bool on) { writeProtected_ = on; }

    // --- OTP area (words in bus units, as a page) ---
    bool inOtp() const { return otp_; }
    std::vector<uint16_t> otpPage(uint32_t row) const;
    void loadOtpPage(uint32_t row, const std::vector<uint16_t>& words);

    // --- what the device saw, for tests of the cycles ---
    uint32_t lastRow() const { return row_; }
    uint32_t lastColumn() const { return col_; }
    const std::vector<uint8_t>& commandsSeen() const { return commands_; }
    void clearCommandsSeen() { commands_.clear(); }

private:
    enum class Mode { Idle, ReadSetup, ReadSpareSetup, ReadOut, Id, Status, ProgSetup, EraseSetup, Features };

    static uint64_t key(uint32_t block, uint32_t page) { return static_cast<uint64_t>(block) << 32 | page; }
    // Cycles outside the common program and read-out cases.
    void writeDataSlow(uint16_t v);
    uint16_t readDataSlow();
    void commandCycle(uint8_t cmd);
    void addressCycle(uint8_t a);
    void writeCycle(uint16_t v);
    uint16_t readCycle();
    // Common cases: data in while programming, data out of a loaded register. The flags
    // are worked out again after every change of the state they depend on (sync).
    bool fastIn() const { return inFast_ && col_ < pageWords_; }
    bool fastOut() const { return outFast_ && col_ < pageWords_; }
    void sync() {
        const bool live = present_ && powered_ && !addrPending_;
        inFast_ = live && mode_ == Mode::ProgSetup;
        outFast_ = live && regValid_ && flips_.empty() &&
                   (mode_ == Mode::ReadSetup || mode_ == Mode::ReadSpareSetup || mode_ == Mode::ReadOut);
    }
    bool validRow(uint32_t row) const { return row < geo_.pages(); }
    void finishAddress();
    void loadRegister(uint32_t row);
    void program();
    void erase();
    uint16_t stored(uint32_t row, uint32_t col) const;
    uint16_t status() const;
    void busy(uint32_t polls) { busy_ = polls; }

    // One block's state, made when first needed: the words of its pages (null while none
    // is programmed; an unprogrammed page's words read erased) and per-page counts.
    struct Block {
        uint16_t* words = nullptr;
        std::vector<uint32_t> programCounts, loads;
        std::vector<uint8_t> flags;  // kProgrammed, kEcc
    };
    static constexpr uint8_t kProgrammed = 1, kEcc = 2;
    Block* blockOf(uint32_t row) const { return row < geo_.pages() ? blocks_[row / geo_.pagesPerBlock].get() : nullptr; }
    Block& makeBlock(uint32_t block);
    // Words of a page of a programmed block, or null.
    const uint16_t* pageWords(uint32_t row) const;
    uint16_t* takeWords();
    void releaseWords(uint16_t* w);
    struct LateMark {
        uint32_t row, col;
        uint16_t value;
        uint32_t afterLoads;
    };

    NandGeometry geo_;
    bool present_ = true;
    bool powered_ = true;
    bool stuckBusy_ = false;
    bool writeProtected_ = false;
    bool eccOn_ = false;
    bool otp_ = false;

    uint32_t pageWords_ = 0;   // geo_.pageWords()
    uint16_t busMask_ = 0xFFFF;
    uint16_t high_ = 0;        // the pulled-up upper data lines of an 8-bit device
    bool inFast_ = false, outFast_ = false;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<uint32_t> eraseCounts_;
    std::size_t programmed_ = 0;
    // Block words come from slabs of several blocks; an erased block's words are reused.
    struct Slab {
        uint16_t* words = nullptr;
        std::size_t bytes = 0;
        Slab(std::size_t bytes);
        Slab(Slab&& o) noexcept : words(o.words), bytes(o.bytes) { o.words = nullptr; }
        Slab(const Slab&) = delete;
        ~Slab();
    };
    std::vector<Slab> slabs_;
    std::vector<uint16_t*> freeWords_;
    uint32_t slabUsed_ = 0, slabBlocks_ = 0;
    std::unordered_map<uint32_t, std::vector<uint16_t>> otpPages_;
    std::map<uint32_t, std::map<uint32_t, uint16_t>> marks_;  // row -> col -> value
    std::map<uint32_t, std::map<uint32_t, uint16_t>> flips_;  // row -> col -> mask
    std::vector<LateMark> lateMarks_;
    std::set<uint64_t> progFail_;
    std::set<uint32_t> eraseFail_;

    Mode mode_ = Mode::Idle;
    Mode afterStatus_ = Mode::Idle;
    std::vector<uint8_t> addr_;
    bool addrPending_ = false;
    uint32_t row_ = 0;
    uint32_t col_ = 0;
    uint32_t busy_ = 0;
    bool fail_ = false;
    std::vector<uint16_t> reg_;      // page register
    bool regValid_ = false;
    uint32_t idPos_ = 0;
    uint8_t featureAddr_ = 0;
    std::vector<uint8_t> params_;
    std::vector<uint8_t> commands_;
};

inline void NandDevice::writeData(uint16_t v) {
    if (fastIn()) {
        reg_[col_++] = static_cast<uint16_t>(v & busMask_);
        return;
    }
    writeDataSlow(v);
}

inline uint16_t NandDevice::readData() {
    if (fastOut()) return static_cast<uint16_t>(high_ | reg_[col_++]);
    return readDataSlow();
}

}  // namespace sim
