// Shared by the read, erase, blank-check, pre-programming and OTP tests: an algorithm of
// its own small device tables (optionally with an OTP area) on the simulated programmer,
// and a scheme whose hooks the tests set.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "nand/StdNand.h"
#include "support/SimProgrammer.h"

namespace opsrig {

constexpr uint32_t kOpsSchemeId = 0x7E19;

// Hooks of the test scheme; empty ones keep the base behaviour (identity translation).
struct OpsSchemeConfig {
    uint32_t progBlocks = 0;  // 0: all device blocks; reads always cover the device
    std::function<void(uint32_t, uint32_t*)> translate;
    // Page data: called after the base lookup, may clear pointers (per-DUT mode when it does).
    std::function<void(uint32_t block, uint32_t page, uint8_t** data)> pageData;
    std::function<bool(uint32_t block, uint32_t page)> readNull;  // true: read skips the page
    int disturb = 0;
    bool bbmErase = false;
    std::vector<std::pair<uint32_t, std::array<uint32_t, 4>>> preProg;  // logical block, physical per DUT
    int newImageDataNotifies = 0;
    std::vector<uint32_t> windowBytesSeen;  // bytes of each window PageDataGet was given
};
OpsSchemeConfig& opsConfig();

struct Shape {
    uint32_t blocks = 16;
    uint32_t imageBlocks = 16;
    uint32_t sectors = 0;      // 0: one per block
    uint32_t pagesPerBlock = 4;
    uint32_t dataWords = 2048;
    uint32_t spareWords = 64;
    uint8_t width = 8;
    uint32_t blkBadMax = 4;
    uint32_t readOptions = 1;
    uint32_t cmdOptions = 0;
    uint32_t algOptions = 0;
    NAND_OTP_Info* otp = nullptr;
    const DEVSECTORGROUPS* groups = nullptr;  // given: the device has these and no sector table
};

// Programmer, board devices of the shape, the algorithm built and initialised with scheme `id`.
class Ops {
public:
    explicit Ops(const Shape& s = {}, uint32_t schemeId = 1);
    ~Ops();
    Ops(const Ops&) = delete;
    Ops& operator=(const Ops&) = delete;

    testsupport::SimProgrammer p;
    StdNand* alg = nullptr;
    Shape shape;

    uint32_t pageBytes() const { return (shape.dataWords + shape.spareWords) * shape.width / 8; }
    uint32_t blockBytes() const { return pageBytes() * shape.pagesPerBlock; }
    // The device words of a page filled with a pattern of (dut, block, page).
    std::vector<uint16_t> pattern(int dut, uint32_t block, uint32_t page) const;
    // The pattern page as a read delivers it.
    std::vector<uint8_t> patternBytes(int dut, uint32_t block, uint32_t page) const { return bytesOf(pattern(dut, block, page)); }
    // The page as a read delivers it: device words in the buffer's byte order.
    std::vector<uint8_t> bytesOf(const std::vector<uint16_t>& words) const;
    // Initialize and PowerUp; false when either did not answer 0.
    bool start();
    // Loads the pattern into every page of every block of every socket.
    void fillDevices();
    // Each socket in turn as the single-socket port's source: the read of blocks
    // [first, first + count) in windows of `windowBlocks`.
    std::vector<uint8_t> readAll(int dut, uint32_t first, uint32_t count, uint32_t windowBlocks, int* result);
    std::vector<uint32_t> failureAddrs(uint32_t op) const;
    bool debugHas(const std::string& line) const;

private:
    DEVPARMS parms_{};
    DEVPIN pins_[96]{};
    DEVSECTORS sects_{};
    StdNandParamsPins params_{};
};

}  // namespace opsrig
