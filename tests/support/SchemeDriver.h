// Runs a bad-block scheme as the algorithm core does, on a named device or any geometry,
// against the simulated host, and keeps what each socket's device would hold.
//
//   SchemeDriver d(TestDevice8Bit());            // or ConfiguredDevice(), SmallDevice16(), SchemeGeometry(...)
//   d.setBadBlocks(2, {1, 2});                   // DUT index 2 (shown as Skt2)
//   ASSERT_TRUE(d.run(0x1));                     // construct, power up, program
//   EXPECT_EQ(d.layout(2), (Blocks{0, 3, 4, 5, 6, 7, 8, 9}));   // where each image block went
//   EXPECT_TRUE(d.verify().empty());
//   EXPECT_EQ(d.read(2), d.host.image());
//
// One driver at a time: it holds the board's one bus. Sockets are DUT indices 0-3, as in the
// DUT masks (texts show DUT s as Skt 4 - s). Options are the host's: d.host.setOption(...).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "support/HostError.h"

namespace testsupport {

using Blocks = std::vector<uint32_t>;

// A device for the driver: the record the core fills, the blocks of the host's image (the
// host flags only those for programming) and where a factory mark sits.
struct DriverDevice {
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    uint32_t imageBlocks = 0;
    uint32_t markPosition = 0;             // spare position (byte or word) of the mark
    std::vector<uint32_t> markPages{0, 1};
};

// The configured device: 16-bit, 2048 blocks x 64 pages, 1024 + 32 words, M = 40; an image of 8 blocks.
DriverDevice ConfiguredDevice();
// The test device "test-8bit": 8-bit, 2048 blocks x 64 pages, 2048 + 64 bytes, M = 40, the
// mark in spare byte 0 of pages 0 and 1; an image of 8 blocks.
DriverDevice TestDevice8Bit();
// A small 16-bit device: 64 blocks x 8 pages, 256 + 8 words, M = 4; an image of 16 blocks.
DriverDevice SmallDevice16();
// Any geometry; the image covers the image blocks, the mark is spare position 0 of pages 0 and 1.
DriverDevice SchemeGeometry(uint32_t blocks, uint32_t imageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                            uint32_t dataWords, uint32_t spareWords, uint8_t busWidth);

class SchemeDriver {
public:
    using Page = std::vector<uint8_t>;
    using Device = std::map<uint32_t, std::map<uint32_t, Page>>;  // block -> page -> bytes
    struct Write {
        int dut;
        uint32_t block, page;
        bool operator==(const Write& o) const { return dut == o.dut && block == o.block && page == o.page; }
    };
    // A page verify found differing on a socket.
    struct Mismatch {
        int dut;
        uint32_t block, page;  // logical
        uint32_t bitErrors;
        bool operator==(const Mismatch& o) const {
            return dut == o.dut && block == o.block && page == o.page && bitErrors == o.bitErrors;
        }
    };

    // Board and host up, the host registered with the host services; the image is a pattern
    // over the device's image blocks (setImage replaces it), flagged for programming; the
    // host's work space one block, as the job runner's.
    explicit SchemeDriver(const DriverDevice& device);
    ~SchemeDriver();
    SchemeDriver(const SchemeDriver&) = delete;
    SchemeDriver& operator=(const SchemeDriver&) = delete;

    sim::Board board;
    sim::SimHost host;
    BadBlockMgr::BB_SCHEME_PARAMS params;  // m_pFlashAPI is &host
    const DriverDevice definition;  // the device as the test named it

    // --- set-up ---
    // Active sockets: the controller's active-DUT register and the host's socket view.
    void setActive(uint8_t dutMask);
    // Factory bad blocks of DUT `dut`, found at every power-up.
    void setBadBlocks(int dut, std::vector<uint32_t> blocks);
    // Bad blocks of inactive sockets are not read at power-up unless this is set.
    bool reportInactiveSockets = false;
    // A new image; the host flags its blocks, and no others, for programming.
    void setImage(std::vector<uint8_t> image);
    // Logical blocks per host window (0: one window for the whole pass).
    uint32_t windowBlocks = 3;

    // --- the core's road ---
    // The option "Bad block handling type" = id, then the core's construction step:
    // Construct, GetBadBlockMarkOffset, Initialize, NewImageDataNotify.
    BadBlockMgr* construct(uint32_t id);
    // The same without touching the option (for the option's own tests); `optionName` as
    // the algorithm's override.
    BadBlockMgr* constructAsIs(const char* optionName = nullptr);
    // Takes a scheme placed by the test as if constructed: Initialize and NewImageDataNotify
    // when `initialize`.
    BadBlockMgr* adopt(BadBlockMgr* s, bool initialize = true);
    // Power-up in the core's order: the mark scan (factory marks; with "bad block detection"
    // set, the scheme's mark-page or table-page protocol over the devices' pages),
    // GetBlocksToMarkBad, NewDevicesNotify, ReportBadBlock per bad block (ascending),
    // ReportBackBadBlock, PostBadBlockInfo, BadBlocksReadNotify; answers the last.
    bool powerUp();
    // The first program pass after a power-up (the blocks to mark, the fill, the pre-programmed
    // blocks), then every logical block below NumBlocksProgGet that the host flags: the
    // translation, then per page the word count and the page data, written to the live sockets.
    void program();
    // Construct, power up and program; false (nothing programmed) when power-up ended the job.
    bool run(uint32_t id);
    // Every page program wrote, compared with the scheme's page data as verify does: the
    // sockets whose pages differ by more than the bits allowed (the scheme's and the option
    // "Error bits allowed in one page"; the spare left out where on-chip ECC is on).
    std::vector<Mismatch> verify();
    // What read gives from DUT `dut`: the image's windows below NumBlocksReadGet; pages the
    // scheme skips stay 0, blocks a socket has none of read erased.
    std::vector<uint8_t> read(int dut);
    // Erase: with NeedBBMStyleErase the blocks the scheme translates, else every block but
    // the ones marked bad (all of them for "None"); the host's erase flags below the count.
    void erase();
    // Power-down: CleanUpGetBlocksToMarkBad.
    void powerDown();
    // DeleteObj now (the destructor does it otherwise).
    void destroy();

    BadBlockMgr* scheme() const { return scheme_; }
    uint32_t markOffset() const { return markOffset_; }
    // The per-block table power-up built: bit s set when the block is bad on DUT s.
    const std::vector<uint8_t>& badBlockTable() const { return table_; }

    // --- results ---
    const Device& device(int dut) const { return device_[dut & 3]; }
    // Null when the page was never programmed.
    const Page* page(int dut, uint32_t block, uint32_t page) const;
    // The page as programmed: erased bytes (0xFF) where nothing was.
    Page bytes(int dut, uint32_t block, uint32_t page) const;
    // Flips bits of a programmed byte, as a worn device shows them.
    void flipBits(int dut, uint32_t block, uint32_t page, uint32_t byte, uint8_t bits);
    // Bytes of the image's logical block / page (main then spare), as the host holds them.
    Page imagePage(uint32_t block, uint32_t page) const;
    // For each image block, the block of DUT `dut` whose pages all hold it (kNowhere: none).
    std::vector<uint32_t> layout(int dut) const;
    static constexpr uint32_t kNowhere = 0xFFFFFFFFu;
    // Pages programmed twice without an erase between, and pages written into a block that
    // is bad on that socket.
    const std::vector<Write>& rewrites() const { return rewrites_; }
    const std::vector<Write>& badBlockWrites() const { return badWrites_; }
    uint32_t bytesPerPage() const;
    uint32_t blockBytes() const { return bytesPerPage() * params.m_PagesPerBlock; }
    uint32_t imageBlocks() const;

private:
    // One page as the scheme gives it for program or verify.
    struct SchemePage {
        uint32_t words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        const uint8_t* of(int dut) const { return mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut]; }
    };
    SchemePage pageOf(uint32_t block, uint32_t page, ImagePageInfo& window);
    // Each logical block below NumBlocksProgGet that the host flags, in the host's windows
    // (they reach the highest flagged block, past the image as erased bytes): the window,
    // the block and its translation.
    void walkFlagged(const std::function<void(ImagePageInfo&, uint32_t, const uint32_t*)>& f);
    void scanMarks();
    void readMarkPages();
    void readTablePages();
    void firstPass();
    void writePage(int dut, uint32_t block, uint32_t page, const uint8_t* src, uint32_t bytes);
    // Device word `w` of a page as power-up reads it: factory marks included.
    uint16_t wordAt(int dut, uint32_t block, uint32_t page, uint32_t w) const;
    uint16_t activeDuts() const;
    bool noBlock(uint32_t physical) const { return physical == kNowhere || physical >= params.m_NumBlocks; }

    BadBlockMgr* scheme_ = nullptr;
    uint32_t id_ = 0;
    uint32_t markOffset_ = 0;
    std::set<uint32_t> bad_[4];
    std::vector<uint8_t> table_;
    std::vector<uint8_t> unmarked_;   // the table before the blocks to mark joined it
    Device device_[4];
    std::vector<Write> rewrites_;
    std::vector<Write> badWrites_;
    bool firstPassDone_ = false;
    int toMarkResult_ = 2;
    int toMarkCounts_[4] = {0, 0, 0, 0};
    uint32_t* toMarkLists_[4] = {nullptr, nullptr, nullptr, nullptr};
    int toMarkPages_ = 0;
    Page markPage_;
};

// Bytes of a pattern image: every page differs, and its first four bytes hold its
// logical block and page (big-endian 16-bit each).
std::vector<uint8_t> PatternImage(uint32_t blocks, uint32_t pagesPerBlock, uint32_t bytesPerPage);

}  // namespace testsupport
