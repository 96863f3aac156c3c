/*
 * Programs and verifies a generated image window by window on a simulated board, with the global
 * device tables shrunk meanwhile. The override member changes those tables before the constructor
 * body creates the programmer and restores them after the destructor body has destroyed it. A test
 * calls start() before program() or verify().
 */
#include "PVFixture.h"

#include <algorithm>

#include "platform/bus.h"
#include "platform/byteorder.h"
#include "sim/board/AddressMap.h"
#include "sim/ose/Kernel.h"

namespace pvtest {

// The initialiser list saves both tables before the body changes them. Nested overrides restore
// correctly when destroyed in reverse order.
GeometryOverride::GeometryOverride(const SmallGeometry& g) : parms_(_parms), alg_(alg_params) {
    alg_params.NumBlocks = g.blocks;
    alg_params.NumImageBlocks = g.blocks;
    alg_params.PagesPerBlock = g.pagesPerBlock;
    alg_params.DataWordsPerPage = g.dataWords;
    alg_params.SpareWordsPerPage = g.spareWords;
    _parms.DeviceSize = g.blocks * g.pagesPerBlock * (g.dataWords + g.spareWords);
    _parms.NumSectors = g.blocks;
}

GeometryOverride::~GeometryOverride() {
    _parms = parms_;
    alg_params = alg_;
}

PVFixture::PVFixture(Path path, const SmallGeometry& g) : geo_(g), override_(g) {
    pvtest::reset();
    prog_ = std::make_unique<testsupport::SimProgrammer>();
    sim::NandGeometry ng = sim::NandGeometry::small16(g.blocks, g.pagesPerBlock);
    ng.dataWords = g.dataWords;
    ng.spareWords = g.spareWords;
    prog_->board.setGeometry(ng);
    if (path == Path::SM) prog_->board.setFpgaVersion(0xF110, 3);
    else prog_->board.setFpgaVersion(0x0008, 0);
    // Every socket takes part.
    const uint32_t reg6 = sim::addr::regIndex(6);
    bus::write16(reg6, static_cast<uint16_t>((bus::read16(reg6) & 0x0FFF) | 0xF000));

    // A pattern: every word differs from its neighbours and from the same word of other
    // pages; the bad-block-mark word of each spare area stays erased.
    image_.assign(static_cast<std::size_t>(blockBytes()) * g.blocks, 0);
    for (uint32_t b = 0; b < g.blocks; ++b)
        for (uint32_t p = 0; p < g.pagesPerBlock; ++p) {
            uint8_t* pg = image_.data() + static_cast<std::size_t>(b * g.pagesPerBlock + p) * pageBytes();
            // Block 1, page 2, word 3: 131 + 34 + 21 = 0xBA, and 0xBA ^ 0x300 = 0x3BA.
            for (uint32_t k = 0; k < g.dataWords + g.spareWords; ++k)
                be::setWord(pg, k, static_cast<uint16_t>((b * 131 + p * 17 + k * 7) ^ (k << 8)));
            be::setWord(pg, g.dataWords, 0xFFFF);
        }
    commitImage();
    prog_->host.setOption("Bad block handling type", 0);
}

PVFixture::~PVFixture() {
    // The programmer goes first, so its teardown still runs with this test's knobs and the small
    // tables in place.
    prog_.reset();
    pvtest::reset();
}

void PVFixture::start(uint32_t schemeId) {
    prog_->host.setOption("Bad block handling type", schemeId);
    // A failed assertion returns from start() alone: PowerUp is skipped, but the calling test goes
    // on unless it checks for a fatal failure.
    ASSERT_EQ(prog_->alg->Initialize(), 0);
    ASSERT_EQ(prog_->alg->PowerUp(), 0);
}

void PVFixture::commitImage() { prog_->host.setImage(image_); }

void PVFixture::erasePageInImage(uint32_t block, uint32_t page) {
    // With the default geometry a page is 528 bytes, so block 1, page 2 begins at 10 * 528 = 5280.
    // The host sees the change after commitImage().
    auto at = image_.begin() + static_cast<std::ptrdiff_t>((block * geo_.pagesPerBlock + page) * pageBytes());
    std::fill(at, at + pageBytes(), 0xFF);
}

std::vector<uint16_t> PVFixture::imageWords(uint32_t block, uint32_t page) const {
    std::vector<uint16_t> w(geo_.dataWords + geo_.spareWords);
    const uint8_t* pg = image_.data() + static_cast<std::size_t>(block * geo_.pagesPerBlock + page) * pageBytes();
    for (uint32_t k = 0; k < w.size(); ++k) w[k] = be::word(pg, k);
    return w;
}

int PVFixture::programWindow(uint32_t first, uint32_t count) {
    ImagePageInfo w = prog_->host.window(first, count, blockBytes());
    return nand().Program(w);
}

int PVFixture::verifyWindow(uint32_t first, uint32_t count) {
    ImagePageInfo w = prog_->host.window(first, count, blockBytes());
    return nand().Verify(w);
}

// Eight blocks in windows of three run as 0-2, 3-5 and 6-7; the first nonzero result is returned
// and later windows are not run.
int PVFixture::windowed(bool prog) {
    for (uint32_t first = 0; first < geo_.blocks; first += windowBlocks) {
        uint32_t n = std::min(windowBlocks, geo_.blocks - first);
        int r = prog ? programWindow(first, n) : verifyWindow(first, n);
        if (r) return r;
    }
    return 0;
}

int PVFixture::unloadAndCountBuffers() {
    // Clearing the pointer after a successful destruct keeps a second call from destructing again.
    if (prog_->alg && sim::job::destruct(prog_->module)) prog_->alg = nullptr;
    return prog_->host.liveBuffers();
}

bool HasLine(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Matches part of a line, whereas HasLine needs the whole line.
bool HasDebugLine(const std::string& text) {
    for (const auto& l : sim::kernel::debugLines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace pvtest
