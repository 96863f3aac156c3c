// The tests' one algorithm rig: the simulated programmer (board, four devices, host) with
// the module loaded as the loader loads it and built for a device of the test's choice,
// through the tools' door, without touching the module's own device definition.
//
//   SimProgrammer p(DeviceShape::Small8());          // 16 blocks x 4 pages, 2048 + 64 bytes
//   p.host.setOption("Bad block handling type", 1);
//   ASSERT_TRUE(p.start());                          // Initialize and PowerUp answered 0
//   EXPECT_EQ(p.program(), 0);                       // the host's image, window by window
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "include/VxAlgorithm.h"
#include "nand/NandDefs.h"
#include "nand/StdNand.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/job/Loader.h"

namespace testsupport {

// A device definition for the rig: geometry, bus and the definition's option words.
struct DeviceShape {
    uint32_t blocks = 16;
    uint32_t imageBlocks = 0;    // 0: every block
    uint32_t sectors = 0;        // sectors (of one block each) of the sector table; 0: every block
    uint32_t pagesPerBlock = 4;
    uint32_t dataWords = 2048;
    uint32_t spareWords = 64;
    uint8_t width = 8;
    uint32_t aleStyle = 3;
    uint32_t blkBadMax = 4;
    uint32_t readOptions = 1;
    uint32_t cmdOptions = 0;
    uint32_t algOptions = 0;
    NAND_OTP_Info* otp = nullptr;
    const DEVSECTORGROUPS* groups = nullptr;   // given: no sector table, these groups
    std::vector<NandDieInfo> dies;             // the die table (none: one die over the device)
    bool use8BitMarks = false;                 // 8-bit bad-block marks on a 16-bit device

    // 8-bit, 2048 + 64 bytes per page.
    static DeviceShape Small8(uint32_t blocks = 16, uint32_t pagesPerBlock = 4);
    // 16-bit, 1024 + 32 words per page (the configured device's page).
    static DeviceShape Small16(uint32_t blocks = 16, uint32_t pagesPerBlock = 4);
    // 16-bit, 256 + 8 words per page: a small-page device.
    static DeviceShape SmallPage16(uint32_t blocks = 8, uint32_t pagesPerBlock = 8);

    // The same with another bus and page.
    DeviceShape withPage(uint8_t bus, uint32_t data, uint32_t spare) const;
    uint32_t pageBytes() const { return (dataWords + spareWords) * width / 8u; }
    // The devices the board puts in the sockets for it.
    sim::NandGeometry devices() const;
};

class SimProgrammer {
public:
    struct NotLoaded {};
    // Board and host, module-wide state as a fresh load leaves it; no module loaded.
    explicit SimProgrammer(NotLoaded);
    // The module loaded for the configured device; signal 3 when `handshake`.
    explicit SimProgrammer(bool handshake = true);
    // The module loaded for a device of `shape`, the board's devices to match.
    explicit SimProgrammer(const DeviceShape& shape, bool handshake = true);
    ~SimProgrammer();
    SimProgrammer(const SimProgrammer&) = delete;
    SimProgrammer& operator=(const SimProgrammer&) = delete;

    // Loads the module for `shape` (null: the configured device); `devices`, when given,
    // replaces the board's devices the shape gives.
    void load(const DeviceShape* shape, bool handshake = true, const sim::NandGeometry* devices = nullptr);
    // Signal 4, as the host ends a session: true when the module answered.
    bool destroy();

    sim::Board board;
    sim::SimHost host;
    sim::job::LoadedModule module;
    VxAlgorithm* alg = nullptr;

    StdNand* nand() const;
    StdNand* operator->() const { return nand(); }
    // The definition's records the algorithm was built from (the rig's own copy).
    DEVPARMS& parms() { return parms_; }
    const DeviceShape& shape() const { return shape_; }
    uint32_t pageBytes() const { return shape_.pageBytes(); }
    uint32_t blockBytes() const { return pageBytes() * shape_.pagesPerBlock; }

    // --- the host's side of a job ---
    // "Bad block handling type" = schemeId (unless negative), Initialize and PowerUp: true
    // when both answered 0.
    bool start(long schemeId = -1);
    // The host's image in windows of `windowBlocks` blocks, up to the first answer not 0.
    int program(uint32_t windowBlocks = 3) { return windowed(true, windowBlocks); }
    int verify(uint32_t windowBlocks = 3) { return windowed(false, windowBlocks); }
    int programWindow(uint32_t first, uint32_t count);
    int verifyWindow(uint32_t first, uint32_t count);
    // DUT `dut` as the single-socket port's source: the read of blocks [first, first + count)
    // in windows of `windowBlocks`; `result` the first answer not 0.
    std::vector<uint8_t> readAll(int dut, uint32_t first, uint32_t count, uint32_t windowBlocks, int* result);
    // The active-DUT register and the host's socket states, as the host sets them at the
    // start of a job.
    void setActiveDuts(uint8_t mask);

    // --- what the host saw ---
    bool logged(const std::string& line) const;
    // A debug text as written, its line end included where it has one.
    bool debugHas(const std::string& text) const;
    // Addresses of the socket failures reported for operation `op`, in order.
    std::vector<uint32_t> failureAddrs(uint32_t op) const;
    // Calls of the host whose name starts with `prefix`, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;

    // --- contents ---
    // A pattern image over the shape's image blocks; every bad-block mark position of the
    // default mark (spare byte 5 on 8-bit devices, spare word 0 on 16-bit ones) reads erased.
    std::vector<uint8_t> patternImage() const;
    // Sets page `page` of block `block` of the host's image to all ones.
    void eraseImagePage(uint32_t block, uint32_t page);
    // The image's page (data then spare) as device words.
    std::vector<uint16_t> imageWords(uint32_t block, uint32_t page) const;
    // The device words of a page of a pattern of (dut, block, page); every page of every
    // socket loaded with it by fillDevices().
    std::vector<uint16_t> pattern(int dut, uint32_t block, uint32_t page) const;
    void fillDevices();
    // What a read of block `block` gives from DUT `dut` when it holds the pattern.
    std::vector<uint8_t> patternBlock(int dut, uint32_t block) const;
    // Device words in the byte order of a buffer.
    std::vector<uint8_t> bytesOf(const std::vector<uint16_t>& words) const;

private:
    int windowed(bool program, uint32_t windowBlocks);
    void build(const DeviceShape& shape);

    DeviceShape shape_;
    DEVPARMS parms_{};
    DEVPIN pins_[96]{};
    DEVSECTORS sects_{};
    StdNandParamsPins params_{};
    std::vector<NandDieInfo> dies_;
    DeviceDefinition definition_{};
};

// A test of the module's parts on the programmer with nothing loaded; at its end no host
// buffer and no pooled buffer may be left.
class BareProgrammerTest : public ::testing::Test {
protected:
    ~BareProgrammerTest() override;
    // The host hands its interface to the host services, as with signal 3.
    void registerHost();

    SimProgrammer p{SimProgrammer::NotLoaded{}};
    sim::Board& board = p.board;
    sim::SimHost& host = p.host;
};

// The debug output's lines that start with `prefix`, in order.
std::vector<std::string> DebugLinesStartingWith(const std::string& prefix);

}  // namespace testsupport
