// Runs a bad-block scheme as the algorithm core does, on any geometry, against the
// simulated host, and assembles what each socket's device would hold.
//
//   SchemeDriver d(SchemeGeometry(64, 40, 4, 6, 256, 8, 8));
//   d.setBadBlocks(2, {0, 1});                 // DUT index 2 (shown as Skt2)
//   d.construct(0x1);                          // "Skip Bad Blocks"
//   EXPECT_FALSE(d.powerUp());
//   d.program();
//   EXPECT_EQ(d.bytes(2, 2, 0), d.imagePage(0, 0));
//
// One driver at a time: it holds the board's one bus. Sockets are DUT indices 0-3, as in the DUT masks (texts show DUT s as Skt 4 - s).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace testsupport {

// A record as the algorithm fills it; the die covers the whole device and the image.
BadBlockMgr::BB_SCHEME_PARAMS SchemeGeometry(uint32_t blocks, uint32_t imageBlocks, uint32_t pagesPerBlock,
                                             uint32_t blkBadMax, uint32_t dataWords, uint32_t spareWords,
                                             uint8_t busWidth);

class SchemeDriver {
public:
    using Page = std::vector<uint8_t>;
    using Device = std::map<uint32_t, std::map<uint32_t, Page>>;  // block -> page -> bytes
    struct Write {
        int dut;
        uint32_t block, page;
        bool operator==(const Write& o) const { return dut == o.dut && block == o.block && page == o.page; }
    };

    // Board and host up, the host registered with the host services; the image is a
    // pattern over the geometry's image blocks (setImage replaces it).
    explicit SchemeDriver(const BadBlockMgr::BB_SCHEME_PARAMS& geometry);
    ~SchemeDriver();
    SchemeDriver(const SchemeDriver&) = delete;
    SchemeDriver& operator=(const SchemeDriver&) = delete;

    sim::Board board;
    sim::SimHost host;
    BadBlockMgr::BB_SCHEME_PARAMS params;  // m_pFlashAPI is &host

    // --- set-up ---
    // Active sockets: the controller's active-DUT register and the host's socket view.
    void setActive(uint8_t dutMask);
    // Factory bad blocks of DUT `dut`, found at every power-up.
    void setBadBlocks(int dut, std::vector<uint32_t> blocks);
    // Bad blocks of inactive sockets are not read at power-up unless this is set.
    bool reportInactiveSockets = false;
    void setImage(std::vector<uint8_t> image) { host.setImage(std::move(image)); }
    // Logical blocks per host window (0: one window for the whole pass).
    uint32_t windowBlocks = 3;

    // --- the core's road ---
    // The option "Bad block handling type" = id, then the core's construction step:
    // Construct, GetBadBlockMarkOffset, Initialize, NewImageDataNotify.
    BadBlockMgr* construct(uint32_t id);
    // The same without touching the option (for the option's own tests); `optionName` as
    // the algorithm's override.
    BadBlockMgr* constructAsIs(const char* optionName = nullptr);
    // NewDevicesNotify, ReportBadBlock per bad block (ascending), ReportBackBadBlock,
    // PostBadBlockInfo, BadBlocksReadNotify; answers the last.
    bool powerUp();
    // Every logical block below NumBlocksProgGet that the host flags: the translation,
    // then per page the word count and the page data, written to the live sockets.
    void program();
    // What read would give from DUT `dut`: NumBlocksReadGet blocks through the read
    // windows; pages the scheme skips stay 0.
    std::vector<uint8_t> read(int dut);
    // DeleteObj now (the destructor does it otherwise).
    void destroy();
    // Takes a scheme placed by the test (for example one not in the registry) as if
    // constructed: Initialize and NewImageDataNotify when `initialize`.
    BadBlockMgr* adopt(BadBlockMgr* s, bool initialize = true);

    BadBlockMgr* scheme() const { return scheme_; }
    uint32_t markOffset() const { return markOffset_; }
    // The per-block table power-up built: bit s set when the block is bad on DUT s.
    const std::vector<uint8_t>& badBlockTable() const { return table_; }

    // --- results ---
    const Device& device(int dut) const { return device_[dut & 3]; }
    // Null when the page was never programmed.
    const Page* page(int dut, uint32_t block, uint32_t page) const;
    // The page as the device holds it: erased bytes (0xFF) where nothing was programmed.
    Page bytes(int dut, uint32_t block, uint32_t page) const;
    // Bytes of the image's logical block / page (main then spare), as the host holds them.
    Page imagePage(uint32_t block, uint32_t page) const;
    // Pages programmed twice without an erase between, and pages written into a block that
    // is bad on that socket.
    const std::vector<Write>& rewrites() const { return rewrites_; }
    const std::vector<Write>& badBlockWrites() const { return badWrites_; }
    uint32_t bytesPerPage() const;
    uint32_t blockBytes() const { return bytesPerPage() * params.m_PagesPerBlock; }

private:
    BadBlockMgr* scheme_ = nullptr;
    uint32_t markOffset_ = 0;
    std::set<uint32_t> bad_[4];
    std::vector<uint8_t> table_;
    Device device_[4];
    std::vector<Write> rewrites_;
    std::vector<Write> badWrites_;
};

// The host error `f` raised, if any.
template <class F>
std::optional<HostError> Raised(F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e;
    }
    return std::nullopt;
}

// Bytes of a pattern image: every page differs, and its first four bytes hold its
// logical block and page (big-endian 16-bit each).
std::vector<uint8_t> PatternImage(uint32_t blocks, uint32_t pagesPerBlock, uint32_t bytesPerPage);

}  // namespace testsupport
