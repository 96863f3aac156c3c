/*
 * Runs a bad-block scheme through power-up, program, verify, read and erase against four sockets
 * kept in memory, where a page missing from the per-socket block and page maps reads as erased. A
 * scheme is made by construct, constructAsIs or adopt, then powerUp gathers the bad blocks into
 * table_, one bit per socket, and hands them to the scheme. After that program writes the pages
 * the scheme supplies to the physical blocks it names, and verify and read go through the same
 * translation. The host object supplies options, image, windows and block flags to the driver and
 * scheme alike, so changes to it show in later steps. What reached the sockets can then be looked
 * up with page, bytes and layout.
 */
#include "support/SchemeDriver.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "include/AlgorithmTypes.h"
#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "platform/byteorder.h"
#include "sim/ose/Kernel.h"
#include "support/StandInScheme.h"

namespace testsupport {

namespace {

// The API pointer stays null here because no host exists yet; the SchemeDriver constructor sets it
// in its own copy of the record.
BadBlockMgr::BB_SCHEME_PARAMS record(uint32_t blocks, uint32_t imageBlocks, uint32_t pagesPerBlock,
                                     uint32_t blkBadMax, uint32_t dataWords, uint32_t spareWords, uint8_t busWidth) {
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.m_NumBlocks = blocks;
    p.m_NumImageBlocks = imageBlocks;
    p.m_PagesPerBlock = pagesPerBlock;
    p.m_BlkBadMax = blkBadMax;
    p.m_DataWordsPerPage = dataWords;
    p.m_SpareWordsPerPage = spareWords;
    p.m_pFlashAPI = nullptr;
    p.m_BusWidth = busWidth;
    // The die limits are in bytes, spare area included, and the ends are exclusive. With 264 words
    // of 16 bits and 8 pages a block is 264 * 2 * 8 = 4224 bytes, so 64 blocks end at 270336.
    const uint32_t blockBytes = (dataWords + spareWords) * (busWidth / 8u) * pagesPerBlock;
    p.m_DieDevStart = 0;
    p.m_DieImageStart = 0;
    p.m_DieDevEnd = blocks * blockBytes;
    p.m_DieImageEnd = imageBlocks * blockBytes;
    p.m_DevMaxAvailSize = 0;
    return p;
}

// A device whose image area is the whole device, the host's image a few blocks of it.
DriverDevice named(uint32_t blocks, uint32_t pagesPerBlock, uint32_t blkBadMax, uint32_t dataWords,
                   uint32_t spareWords, uint8_t busWidth, uint32_t imageBlocks) {
    // The scheme is told that the image area spans all blocks; the smaller count goes into
    // d.imageBlocks alone, which sizes the pattern image the driver starts with.
    DriverDevice d = SchemeGeometry(blocks, blocks, pagesPerBlock, blkBadMax, dataWords, spareWords, busWidth);
    d.imageBlocks = imageBlocks;
    return d;
}

// Each round clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010,
// 1000, 0 and gives 3.
int bitCount(uint32_t v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

}  // namespace

DriverDevice ConfiguredDevice() {
    const tooldoor::DeviceGeometry g = tooldoor::GeometryOf(tooldoor::ConfiguredDevice());
    const uint32_t bpw = g.busWidth / 8u;
    // The geometry counts bytes while the scheme's record counts bus words, hence the division; on
    // a 16-bit bus 2048 bytes become 1024 words.
    return named(g.blocks, g.pagesPerBlock, g.maxBadBlocks, g.dataBytes / bpw, g.spareBytes / bpw,
                 static_cast<uint8_t>(g.busWidth), 8);
}

// The test device a job names "test-8bit", from its definition.
DriverDevice TestDevice8Bit() {
    const tooldoor::DeviceGeometry g = tooldoor::GeometryOf(tooldoor::TestDevice8Bit());
    // Byte counts go in undivided because on an 8-bit bus one word is one byte.
    return named(g.blocks, g.pagesPerBlock, g.maxBadBlocks, g.dataBytes, g.spareBytes, static_cast<uint8_t>(g.busWidth),
                 8);
}

// In order: 64 blocks of 8 pages, at most 4 bad, 256 data and 8 spare words of 16 bits, with an
// image of 16 blocks. A page is 528 bytes.
DriverDevice SmallDevice16() { return named(64, 8, 4, 256, 8, 16, 16); }

// Here the image area given to the scheme and the starting image have the same number of blocks,
// unlike the named devices above.
DriverDevice SchemeGeometry(uint32_t blocks, uint32_t imageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                            uint32_t dataWords, uint32_t spareWords, uint8_t busWidth) {
    DriverDevice d;
    d.params = record(blocks, imageBlocks, pagesPerBlock, blkBadMax, dataWords, spareWords, busWidth);
    d.imageBlocks = imageBlocks;
    return d;
}

// Each page opens with its block and page number, high byte first, so block 258, page 5 starts 01
// 02 00 05. This keeps pages distinct, which layout needs to tell where a block went.
std::vector<uint8_t> PatternImage(uint32_t blocks, uint32_t pagesPerBlock, uint32_t bytesPerPage) {
    std::vector<uint8_t> img(static_cast<std::size_t>(blocks) * pagesPerBlock * bytesPerPage);
    std::size_t k = 0;
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p = 0; p < pagesPerBlock; ++p)
            for (uint32_t j = 0; j < bytesPerPage; ++j, ++k) {
                uint8_t v;
                switch (j) {
                case 0: v = static_cast<uint8_t>(b >> 8); break;
                case 1: v = static_cast<uint8_t>(b); break;
                case 2: v = static_cast<uint8_t>(p >> 8); break;
                case 3: v = static_cast<uint8_t>(p); break;
                // The top byte of a 32-bit wrapping product scatters the running offset, so the
                // data repeats exactly on every run. Offset 4 gives 0x78DDE6C4 and so 0x78.
                default: v = static_cast<uint8_t>((static_cast<uint32_t>(k) * 2654435761u) >> 24);
                }
                img[k] = v;
            }
    return img;
}

// params is a copy, so pointing it at this driver's host leaves the caller's device untouched. It
// must be filled before setImage and setWorkSpace, whose sizes are computed from it.
SchemeDriver::SchemeDriver(const DriverDevice& dev) : params(dev.params), definition(dev) {
    params.m_pFlashAPI = &host;
    StandIn::reset();
    sim::kernel::clearDebugOutput();
    tooldoor::ReloadModuleState();
    theLM_Phapi.LMRegisterAPI(&host);
    setImage(PatternImage(dev.imageBlocks, params.m_PagesPerBlock, bytesPerPage()));
    // The job runner's host: a work space of one block.
    host.setWorkSpace(blockBytes());
}

// The scheme is deleted before the buffers are counted, so whatever it has not handed back by then
// fails the test. The check does not abort, and the module state is still reloaded for the next
// driver.
SchemeDriver::~SchemeDriver() {
    destroy();
    EXPECT_EQ(host.liveBuffers(), 0) << "host buffers still live when the driver ended";
    tooldoor::ReloadModuleState();
}

// May be called with no scheme held. A result of 2 stands for no blocks to mark, so neither
// powerUp's merge nor firstPass acts on an old list.
void SchemeDriver::destroy() {
    if (scheme_) BadBlockMgr::DeleteObj(scheme_);
    scheme_ = nullptr;
    toMarkResult_ = 2;
}

uint32_t SchemeDriver::bytesPerPage() const {
    return (params.m_DataWordsPerPage + params.m_SpareWordsPerPage) * (params.m_BusWidth / 8u);
}

// Rounds up, so a partly filled last block counts: with 4224-byte blocks an image of 4225 bytes
// gives 2, and an empty image gives 0.
uint32_t SchemeDriver::imageBlocks() const {
    return static_cast<uint32_t>((host.image().size() + blockBytes() - 1) / blockBytes());
}

uint16_t SchemeDriver::activeDuts() const { return ActiveDUTMaskGet(); }

void SchemeDriver::setActive(uint8_t dutMask) { host.setActiveDuts(dutMask); }

// Replaces the socket's earlier list and drops duplicates. The scheme hears of the change at the
// next powerUp, while writePage and wordAt heed it at once.
void SchemeDriver::setBadBlocks(int dut, std::vector<uint32_t> blocks) {
    bad_[dut & 3] = std::set<uint32_t>(blocks.begin(), blocks.end());
}

void SchemeDriver::setImage(std::vector<uint8_t> image) {
    host.setImage(std::move(image));
    // Counted after the host has the new image, since imageBlocks reads it from there. All program
    // flags are then rewritten, so any a scheme or test set before this call are lost.
    const uint32_t blocks = imageBlocks();
    for (uint32_t b = 0; b < params.m_NumBlocks; ++b)
        host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, b < blocks);
}

// --- construction ---

BadBlockMgr* SchemeDriver::construct(uint32_t id) {
    host.setOption(BadBlockMgr::m_spec_func_BB_type, id);
    return constructAsIs(nullptr);
}

// A null name means the standard option. The id is read here merely to be remembered, since erase
// treats id 0 differently; it stays 0 when the option is absent. If Construct gives nothing, the
// driver holds no scheme and the next step throws.
BadBlockMgr* SchemeDriver::constructAsIs(const char* optionName) {
    destroy();
    uint32_t id = 0;
    host.SFValueGet(optionName ? optionName : BadBlockMgr::m_spec_func_BB_type, &id);
    scheme_ = BadBlockMgr::Construct(&params, optionName);
    if (!scheme_) return nullptr;
    id_ = id;
    markOffset_ = scheme_->GetBadBlockMarkOffset();
    scheme_->Initialize();
    scheme_->NewImageDataNotify();
    return scheme_;
}

// The driver takes ownership and later deletes the scheme, so it must not be the one already held,
// which destroy removes first. The made-up id is nonzero, so erase spares the blocks table_ lists
// as bad. Without initialize, the caller must do the start-up calls itself.
BadBlockMgr* SchemeDriver::adopt(BadBlockMgr* s, bool initialize) {
    destroy();
    scheme_ = s;
    id_ = 0xFFFFFFFFu;
    if (s && initialize) {
        markOffset_ = s->GetBadBlockMarkOffset();
        s->Initialize();
        s->NewImageDataNotify();
    }
    return s;
}

// --- power-up ---

uint16_t SchemeDriver::wordAt(int dut, uint32_t block, uint32_t pg, uint32_t w) const {
    // An unprogrammed page reads as all ones. On an 8-bit bus the byte sits in the low half with
    // the high half set, so 0x5A reads as 0xFF5A.
    const Page* p = page(dut, block, pg);
    const bool wide = params.m_BusWidth == 16;
    uint16_t v = 0xFFFF;
    if (p) v = wide ? be::word(p->data(), w) : static_cast<uint16_t>(0xFF00 | (*p)[w]);
    // A factory mark shows whatever was programmed over it.
    const bool markPage =
        std::find(definition.markPages.begin(), definition.markPages.end(), pg) != definition.markPages.end();
    // The mark is laid over the value on reading and never stored, so neither programming nor
    // erasing removes it. page and bytes do not show it, and verify therefore compares the
    // programmed data.
    if (bad_[dut & 3].count(block) && markPage && w == params.m_DataWordsPerPage + definition.markPosition)
        v = wide ? 0x0000 : 0xFF00;
    return v;
}

// For each block the scheme names pages with expected words and masks; the driver answers with one
// word per position whose bits tell which active sockets differ. Bits set in a mask are ignored:
// with 0xFFFF expected and mask 0xFF00, a 0xFF00 read on socket bit 2 sets 0x4.
void SchemeDriver::readMarkPages() {
    const uint32_t words = params.m_DataWordsPerPage + params.m_SpareWordsPerPage;
    std::vector<uint16_t> values(words), masks(words), results(words);
    const uint16_t active = activeDuts();
    for (uint32_t b = 0; b < params.m_NumBlocks; ++b) {
        const int n = scheme_->BB_MarkGetNumPages(static_cast<int>(b));
        for (int j = 0; j >= 0 && j < n && static_cast<uint32_t>(j) < params.m_PagesPerBlock; ++j) {
            int pg = 0;
            scheme_->BB_MarkQueryPage(j, static_cast<int>(b), pg, values.data(), masks.data());
            // A page number out of range ends this block's pages, and the scan goes on with the
            // next block.
            if (pg < 0 || static_cast<uint32_t>(pg) >= params.m_PagesPerBlock) break;
            for (uint32_t w = 0; w < words; ++w) {
                uint16_t differ = 0;
                for (int s = 0; s < 4; ++s)
                    if ((active & (1u << s)) &&
                        ((wordAt(s, b, static_cast<uint32_t>(pg), w) ^ values[w]) & ~masks[w]) != 0)
                        differ = static_cast<uint16_t>(differ | (1u << s));
                results[w] = differ;
            }
            const uint16_t r = scheme_->BB_MarkAnalyzePageResult(j, static_cast<int>(b), results.data());
            // A high-byte bit for any active socket ends the whole scan, not just this block.
            if ((r >> 8) & active) return;
        }
    }
}

// All four sockets are read, active or not, because the scheme gets a pointer for each. The
// buffers are sized once before the loop, so those pointers stay valid throughout.
void SchemeDriver::readTablePages() {
    const uint32_t words = params.m_DataWordsPerPage + params.m_SpareWordsPerPage;
    std::vector<uint16_t> pages[4];
    uint16_t* ptrs[4];
    for (int s = 0; s < 4; ++s) {
        pages[s].resize(words);
        ptrs[s] = pages[s].data();
    }
    const int n = scheme_->BB_TableGetNumPages();
    for (int i = 0; i >= 0 && i < n; ++i) {
        int block = 0, pg = 0;
        scheme_->BB_TableQueryPage(i, block, pg);
        if (block < 0 || static_cast<uint32_t>(block) >= params.m_NumBlocks || pg < 0 ||
            static_cast<uint32_t>(pg) >= params.m_PagesPerBlock)
            break;
        for (int s = 0; s < 4; ++s)
            for (uint32_t w = 0; w < words; ++w)
                pages[s][w] = wordAt(s, static_cast<uint32_t>(block), static_cast<uint32_t>(pg), w);
        // Zero from the scheme means no further table pages are wanted; otherwise the next index
        // is read.
        if (scheme_->BB_TableAnalyzeResult(i, ptrs) == 0) break;
    }
}

void SchemeDriver::scanMarks() {
    const uint16_t active = activeDuts();
    scheme_->BB_InitialHandleBBMark();
    uint32_t detection = 0;
    // Without the option, or with 0, the scheme's own reading is skipped and the lists given to
    // setBadBlocks are used directly.
    if (!host.SFValueGet("bad block detection", &detection)) detection = 0;
    const int style = detection ? scheme_->BB_QueryStyle() : 0;
    if (style == 1 || style == 2) {
        if (style == 2) readTablePages();
        else readMarkPages();
        // A nonzero answer means the scheme has filled table_ itself, so the lists are not merged
        // in.
        if (scheme_->BB_GetBadBlockInfo(table_.data())) return;
        // With detection 1 a scheme that cannot supply the blocks is an error: the active sockets
        // are reported failed and an exception is raised. Other nonzero values fall back to the
        // lists below.
        if (detection == 1) {
            host.Post2EvtLog("BB mark style As error met\n");
            host.SocketFailReport(AlgorithmTypes::BB_SCAN, static_cast<uint8_t>(active & 0xF), 0, 0);
            host.ExceptionThrow(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling BadBlockMemUpdate");
            return;
        }
        host.Post2EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
    }
    for (int s = 0; s < 4; ++s) {
        if (!reportInactiveSockets && !(active & (1u << s))) continue;
        // A block bad on sockets 0 and 2 ends up as 0x05. Numbers beyond the device are dropped.
        for (uint32_t b : bad_[s])
            if (b < params.m_NumBlocks) table_[b] = static_cast<uint8_t>(table_[b] | (1u << s));
    }
}

// True means the scheme asks to stop, and run then programs nothing. The order matters: the table
// must be complete, including blocks the scheme wants marked, before it is reported.
bool SchemeDriver::powerUp() {
    if (!scheme_) throw std::logic_error("SchemeDriver::powerUp without a scheme");
    // The scheme's lists must go back before GetBlocksToMarkBad overwrites the pointers to them.
    powerDown();  // what an earlier power-up still holds
    firstPassDone_ = false;
    table_.assign(params.m_NumBlocks, 0);
    scanMarks();
    markPage_.assign(bytesPerPage(), 0xFF);
    toMarkResult_ = scheme_->GetBlocksToMarkBad(toMarkCounts_, toMarkLists_, markPage_.data(), &toMarkPages_);
    // Taken before the scheme's own blocks are merged in, so that firstPass can tell newly named
    // blocks from those already bad and marks just the new ones.
    unmarked_ = table_;
    // Any result but 2 makes the named blocks count as bad, yet firstPass writes their mark pages
    // on 0 alone.
    if (toMarkResult_ != 2) {
        const uint16_t active = activeDuts();
        for (int s = 0; s < 4; ++s) {
            if (!(active & (1u << s)) || !toMarkLists_[s]) continue;
            for (int k = 0; k < toMarkCounts_[s]; ++k) {
                const uint32_t b = toMarkLists_[s][k];
                if (b < params.m_NumBlocks) table_[b] = static_cast<uint8_t>(table_[b] | (1u << s));
            }
        }
    }
    scheme_->NewDevicesNotify();
    for (uint32_t b = 0; b < params.m_NumBlocks; ++b)
        if (table_[b] && scheme_->ReportBadBlock(table_[b], b) != 0)
            throw std::logic_error("ReportBadBlock answered nonzero for block " + std::to_string(b));
    scheme_->ReportBackBadBlock(table_.data());
    scheme_->PostBadBlockInfo();
    return scheme_->BadBlocksReadNotify();
}

// The scheme that made the lists releases them. Clearing the counts and pointers lets this be
// called again without passing the same lists twice.
void SchemeDriver::powerDown() {
    if (!scheme_) return;
    scheme_->CleanUpGetBlocksToMarkBad(toMarkCounts_, toMarkLists_);
    for (int s = 0; s < 4; ++s) {
        toMarkCounts_[s] = 0;
        toMarkLists_[s] = nullptr;
    }
    toMarkResult_ = 2;
}

// --- program ---

void SchemeDriver::writePage(int dut, uint32_t block, uint32_t pg, const uint8_t* src, uint32_t bytes) {
    // A short write leaves the rest of the page erased. The new page replaces the old one rather
    // than being combined with it, so a second write without an erase is noted in rewrites_
    // instead of showing in the data.
    Page out(std::max(bytesPerPage(), bytes), 0xFF);
    std::copy(src, src + bytes, out.begin());
    auto& pages = device_[dut][block];
    if (pages.count(pg)) rewrites_.push_back({dut, block, pg});
    // Deliberate writes are recorded too, such as the zero fill of a listed bad block.
    if (bad_[dut].count(block)) badWrites_.push_back({dut, block, pg});
    pages[pg] = std::move(out);
}

void SchemeDriver::firstPass() {
    const uint16_t active = activeDuts();
    const uint32_t bpp = bytesPerPage();
    // The blocks the scheme named at power-up, each on its own socket, where not bad before.
    if (toMarkResult_ == 0) {
        // A negative page count is taken as 0, and a large one is cut to the block.
        const uint32_t pages = std::min<uint32_t>(toMarkPages_ > 0 ? toMarkPages_ : 0, params.m_PagesPerBlock);
        for (int s = 0; s < 4; ++s) {
            if (!(active & (1u << s)) || !toMarkLists_[s]) continue;
            for (int k = 0; k < toMarkCounts_[s]; ++k) {
                const uint32_t b = toMarkLists_[s][k];
                if (b >= params.m_NumBlocks || (unmarked_[b] & (1u << s))) continue;
                for (uint32_t pg = 0; pg < pages; ++pg) writePage(s, b, pg, markPage_.data(), bpp);
            }
        }
    }
    // The fill: pages 0 and 1 of every bad block zeroed on its bad sockets.
    uint32_t fill = 0;
    if (!host.SFValueGet("Fill bad block with zero", &fill)) fill = 0;
    // The scheme can force the fill whatever the option says; an option value other than 1 does
    // not start it.
    if (scheme_->FillBadBlocksWithZeros()) fill = 1;
    if (fill == 1) {
        const Page zeros(bpp, 0x00);
        for (uint32_t b = 0; b < params.m_NumBlocks; ++b) {
            const uint8_t bad = table_[b] & 0xF;
            if (!bad) continue;
            // This drops the block on all four sockets, whereas the fill reaches only those both
            // bad and active: bad 0x6 with active 0xB writes socket 1 alone. Erasing first also
            // keeps the fill from counting as a rewrite of a mark page.
            if (scheme_->EraseBadBlockBeforeFillWithZeros())
                for (int s = 0; s < 4; ++s) device_[s].erase(b);
            for (int s = 0; s < 4; ++s)
                if ((bad & active) & (1u << s))
                    for (uint32_t pg = 0; pg < 2 && pg < params.m_PagesPerBlock; ++pg)
                        writePage(s, b, pg, zeros.data(), bpp);
        }
    }
    // The pre-programmed blocks: an image block (taken from the normal pass) or erased data
    // at the scheme's blocks, through the scheme's page data over a window of that block.
    const int n = scheme_->GetNumBlocksPreProg();
    for (int i = 0; i < n; ++i) {
        uint32_t phys[4] = {kNowhere, kNowhere, kNowhere, kNowhere};
        uint32_t j = static_cast<uint32_t>(scheme_->GetPreProgBlock(static_cast<uint32_t>(i), phys));
        std::vector<uint8_t> block(blockBytes(), 0xFF);
        // A number below the image area names an image block; anything else asks for erased data,
        // presented to the scheme as the device's last block.
        if (j < params.m_NumImageBlocks) {
            if (!host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, j)) continue;
            for (uint32_t pg = 0; pg < params.m_PagesPerBlock; ++pg) {
                const Page p = imagePage(j, pg);
                std::copy(p.begin(), p.end(), block.begin() + static_cast<std::ptrdiff_t>(pg * bpp));
            }
            // Clearing the flag makes walkFlagged pass over this block, so it is not programmed a
            // second time in the normal pass.
            host.BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, j, 0);
        } else {
            j = params.m_NumBlocks - 1;
        }
        ImagePageInfo w{};
        w.beg_data_p = block.data();
        // The window's end points at its last byte, not one past it.
        w.end_data_p = block.data() + block.size() - 1;
        w.beg_addr = j * blockBytes();
        w.first_blk = j;
        w.num_blks = 1;
        for (uint32_t pg = 0; pg < params.m_PagesPerBlock; ++pg) {
            const SchemePage page = pageOf(j, pg, w);
            for (int s = 0; s < 4; ++s)
                if ((active & (1u << s)) && page.of(s) && !noBlock(phys[s]))
                    writePage(s, phys[s], pg, page.of(s), page.words * (params.m_BusWidth / 8u));
        }
    }
}

SchemeDriver::SchemePage SchemeDriver::pageOf(uint32_t block, uint32_t pg, ImagePageInfo& win) {
    SchemePage out;
    out.words = scheme_->NumWordsProgPerPageGet(block, pg);
    scheme_->PageDataGet(block, pg, out.mode, out.data, win);
    return out;
}

void SchemeDriver::walkFlagged(const std::function<void(ImagePageInfo&, uint32_t, const uint32_t*)>& f) {
    // The host's windows reach the highest block it flags, past the image as erased bytes.
    uint32_t end = imageBlocks();
    // Searches downward for the highest flagged block past the image. With 16 image blocks and
    // block 40 flagged, end becomes 41; with none flagged it stays at 16.
    for (uint32_t b = params.m_NumBlocks; b > end; --b)
        if (host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b - 1)) {
            end = b;
            break;
        }
    host.setProgramExtent(uint64_t{end} * blockBytes());
    const uint32_t total = std::min(scheme_->NumBlocksProgGet(), end);
    // windowBlocks 0 means one window for everything. Otherwise 20 blocks in steps of 8 give
    // windows of 8, 8 and 4.
    const uint32_t step = windowBlocks ? windowBlocks : std::max<uint32_t>(total, 1);
    for (uint32_t first = 0; first < total; first += step) {
        const uint32_t count = std::min(step, total - first);
        ImagePageInfo win = host.window(first, count, blockBytes());
        for (uint32_t b = first; b < first + count; ++b) {
            if (!host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b)) continue;
            uint32_t phys[4] = {0, 0, 0, 0};
            scheme_->BlockNumTranslate(b, phys);
            f(win, b, phys);
        }
    }
}

void SchemeDriver::program() {
    if (!scheme_) throw std::logic_error("SchemeDriver::program without a scheme");
    // The first pass runs once per power-up and must precede the walk, since it clears flags the
    // walk tests. Calling program again repeats just the normal pass.
    if (!firstPassDone_) {
        firstPass();
        firstPassDone_ = true;
    }
    const uint32_t bpw = params.m_BusWidth / 8u;
    walkFlagged([&](ImagePageInfo& win, uint32_t b, const uint32_t* phys) {
        for (uint32_t p = 0; p < params.m_PagesPerBlock; ++p) {
            // The page is fetched before the socket mask is read, so a socket failed during the
            // scheme's call is not written.
            const SchemePage pg = pageOf(b, p, win);
            if (pg.words == 0) continue;
            // Sockets failed so far are no longer strobed.
            const uint16_t live = activeDuts();
            for (int s = 0; s < 4; ++s)
                if ((live & (1u << s)) && pg.of(s) && !noBlock(phys[s]))
                    writePage(s, phys[s], p, pg.of(s), pg.words * bpw);
        }
    });
}

bool SchemeDriver::run(uint32_t id) {
    construct(id);
    if (powerUp()) return false;
    program();
    return true;
}

// --- verify, read, erase ---

std::vector<SchemeDriver::Mismatch> SchemeDriver::verify() {
    if (!scheme_) throw std::logic_error("SchemeDriver::verify without a scheme");
    std::vector<Mismatch> out;
    uint32_t option = 0;
    if (!host.SFValueGet("Error bits allowed in one page", &option)) option = 0;
    const uint32_t bpw = params.m_BusWidth / 8u;
    walkFlagged([&](ImagePageInfo& win, uint32_t b, const uint32_t* phys) {
        const uint32_t limit = static_cast<uint32_t>(scheme_->ErrorBitsAllowedPerSector(static_cast<int>(b)));
        // The stricter limit wins, so without the option a single wrong bit fails the page.
        const uint32_t allowed = std::min(limit, option);
        uint32_t budget[4];
        for (auto& left : budget)
            left = static_cast<uint32_t>(scheme_->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)));
        const uint32_t excluded = scheme_->QueryExpOnChipECCState(static_cast<int>(b)) ? params.m_SpareWordsPerPage : 0;
        for (uint32_t p = 0; p < params.m_PagesPerBlock; ++p) {
            const SchemePage pg = pageOf(b, p, win);
            // Spare words are left out when the scheme reports on-chip ECC for the block: 264
            // words less 8 spare on a 16-bit bus compare 512 bytes. The test keeps a short page
            // from wrapping below zero.
            const uint32_t n = (pg.words > excluded ? pg.words - excluded : 0) * bpw;
            const uint16_t live = activeDuts();
            for (int s = 0; s < 4; ++s) {
                const uint8_t* src = pg.of(s);
                if (!(live & (1u << s)) || !src || noBlock(phys[s])) continue;
                const Page dev = bytes(s, phys[s], p);
                uint32_t errors = 0;
                for (uint32_t i = 0; i < n; ++i)
                    errors += static_cast<uint32_t>(bitCount((i < dev.size() ? dev[i] : 0xFF) ^ src[i]));
                // The page is judged against what the block has left before its own errors are
                // taken off. With a budget of 10 and pages of 4 errors each, 6 and then 2 remain,
                // and the third page fails even if 4 per page are allowed.
                const bool fails = errors > allowed || errors > budget[s];
                budget[s] = budget[s] >= errors ? budget[s] - errors : 0;
                // b is the logical block, not the physical one it was translated to.
                if (fails) out.push_back({s, b, p, errors});
            }
        }
    });
    return out;
}

std::vector<uint8_t> SchemeDriver::read(int dut) {
    if (!scheme_) throw std::logic_error("SchemeDriver::read without a scheme");
    std::vector<uint8_t> out;
    const uint32_t total = std::min(scheme_->NumBlocksReadGet(), imageBlocks());
    const uint32_t step = windowBlocks ? windowBlocks : std::max<uint32_t>(total, 1);
    const uint32_t bpw = params.m_BusWidth / 8u;
    for (uint32_t first = 0; first < total; first += step) {
        const uint32_t count = std::min(step, total - first);
        ImagePageInfo win = host.readWindow(first, count, blockBytes());
        for (uint32_t b = first; b < first + count; ++b) {
            uint32_t phys[4] = {0, 0, 0, 0};
            scheme_->BlockNumTranslate(b, phys);
            for (uint32_t p = 0; p < params.m_PagesPerBlock; ++p) {
                uint8_t* dst = nullptr;
                scheme_->PageDataGetRead(b, p, dst, win);
                // A null destination means the scheme has nothing to read for this page, and the
                // window keeps what it held.
                if (!dst) continue;
                const uint32_t n = scheme_->NumWordsReadPerPageGet(b, p) * bpw;
                // The end pointer is inclusive, hence the n - 1; a zero-length page is checked at
                // its start alone.
                if (dst < win.beg_data_p || (n && dst + n - 1 > win.end_data_p))
                    throw std::logic_error("read page outside the host's read window");
                const uint32_t pb = phys[dut & 3];
                const Page src = noBlock(pb) ? Page(n, 0xFF) : bytes(dut, pb, p);
                std::copy(src.begin(), src.begin() + std::min<std::size_t>(n, src.size()), dst);
            }
        }
        out.insert(out.end(), host.readBack().begin(), host.readBack().end());
        // Each window is handed over anew, so the scheme is notified after every one, before the
        // next is filled.
        scheme_->NewImageDataNotify();
    }
    return out;
}

void SchemeDriver::erase() {
    if (!scheme_) throw std::logic_error("SchemeDriver::erase without a scheme");
    const uint32_t count = scheme_->NumBlocksProgGet();
    const uint16_t active = activeDuts();
    // In this style logical blocks are translated and their physical targets erased, so it depends
    // on the translation powerUp set up. The other path goes over physical blocks directly.
    if (scheme_->NeedBBMStyleErase()) {
        for (uint32_t l = 0; l < count; ++l) {
            if (!host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_ERASE, l)) continue;
            uint32_t phys[4] = {0, 0, 0, 0};
            scheme_->BlockNumTranslate(l, phys);
            for (int s = 0; s < 4; ++s)
                if ((active & (1u << s)) && !noBlock(phys[s])) device_[s].erase(phys[s]);
        }
        return;
    }
    for (uint32_t b = 0; b < params.m_NumBlocks; ++b) {
        // Flags are consulted only below the scheme's program count. With a count of 60 on 64
        // blocks, 60 to 63 are erased whatever their flags say.
        if (b < count && !host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_ERASE, b)) continue;
        for (int s = 0; s < 4; ++s) {
            if (!(active & (1u << s))) continue;
            // Scheme id 0 erases bad blocks as well. The size test covers an erase before any
            // powerUp, when table_ is still empty.
            if (id_ != 0 && b < table_.size() && (table_[b] & (1u << s))) continue;
            device_[s].erase(b);
        }
    }
}

// --- results ---

const SchemeDriver::Page* SchemeDriver::page(int dut, uint32_t block, uint32_t pg) const {
    // Null means never programmed or erased since. The pointer refers to the stored page, so it
    // must not be kept across an erase of that block.
    const Device& d = device_[dut & 3];
    auto b = d.find(block);
    if (b == d.end()) return nullptr;
    auto p = b->second.find(pg);
    return p == b->second.end() ? nullptr : &p->second;
}

SchemeDriver::Page SchemeDriver::bytes(int dut, uint32_t block, uint32_t pg) const {
    const Page* p = page(dut, block, pg);
    return p ? *p : Page(bytesPerPage(), 0xFF);
}

// Works by exclusive or, so the same call twice restores the byte. An unprogrammed page is created
// first and from then on counts as written, which matters to layout and to rewrites_.
void SchemeDriver::flipBits(int dut, uint32_t block, uint32_t pg, uint32_t byte, uint8_t bits) {
    auto& pages = device_[dut & 3][block];
    auto it = pages.find(pg);
    if (it == pages.end()) it = pages.emplace(pg, Page(bytesPerPage(), 0xFF)).first;
    if (byte < it->second.size()) it->second[byte] = static_cast<uint8_t>(it->second[byte] ^ bits);
}

// Block 2, page 3 with 8 pages of 528 bytes starts at (2 * 8 + 3) * 528 = 10032. Bytes past the
// image's end are erased, matching the host's extended windows.
SchemeDriver::Page SchemeDriver::imagePage(uint32_t block, uint32_t pg) const {
    const std::size_t off = (static_cast<std::size_t>(block) * params.m_PagesPerBlock + pg) * bytesPerPage();
    const auto& img = host.image();
    if (off >= img.size()) return Page(bytesPerPage(), 0xFF);
    const std::size_t n = std::min<std::size_t>(bytesPerPage(), img.size() - off);
    Page out(img.begin() + static_cast<std::ptrdiff_t>(off), img.begin() + static_cast<std::ptrdiff_t>(off + n));
    out.resize(bytesPerPage(), 0xFF);
    return out;
}

// Finds each image block by content, not through the scheme's translation, so it checks the scheme
// independently. If several physical blocks match, the first in the map is taken; kNowhere means
// none does.
std::vector<uint32_t> SchemeDriver::layout(int dut) const {
    std::vector<uint32_t> out;
    for (uint32_t l = 0; l < imageBlocks(); ++l) {
        uint32_t where = kNowhere;
        for (const auto& [block, pages] : device_[dut & 3]) {
            // A block counts only when all its pages were written, even those whose image data is
            // all 0xFF.
            bool all = pages.size() == params.m_PagesPerBlock;
            for (uint32_t p = 0; all && p < params.m_PagesPerBlock; ++p) all = bytes(dut, block, p) == imagePage(l, p);
            if (all) {
                where = block;
                break;
            }
        }
        out.push_back(where);
    }
    return out;
}

}  // namespace testsupport
