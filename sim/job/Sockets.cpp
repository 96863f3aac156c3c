#include "sim/job/Sockets.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "sim/board/Board.h"

namespace sim::job {

namespace {

uint16_t fpgaVersion(FpgaKind k, uint8_t* revision) {
    switch (k) {
    case FpgaKind::SpeedUp: *revision = 3; return 0xF110;
    case FpgaKind::HyperLift: *revision = 2; return 0xF112;
    case FpgaKind::Standard: break;
    }
    *revision = 0;
    return 0x0008;
}

// The devices of a definition's geometry, as they answer.
NandGeometry nandGeometry(const Geometry& g, bool onChipEcc) {
    NandGeometry n;
    const uint32_t bytesPerWord = g.busWidth / 8u;
    n.blocks = g.blocks;
    n.pagesPerBlock = g.pagesPerBlock;
    n.dataWords = g.dataBytes / bytesPerWord;
    n.spareWords = g.spareBytes / bytesPerWord;
    n.busWidth = g.busWidth;
    n.twoByteRead = g.twoByteRead;
    n.onChipEcc = onChipEcc;
    n.id = {static_cast<uint8_t>(g.makerId), static_cast<uint8_t>(g.deviceId)};
    return n;
}

// The board's four NAND devices, set up from the job.
class BoardSockets final : public SocketDevices {
public:
    void setUp(Board& board, const Job& job, const Geometry& geometry) override {
        board_ = &board;
        geo_ = geometry;
        board.setGeometry(nandGeometry(geometry, job.onChipEcc));
        uint8_t rev = 0;
        uint16_t v = fpgaVersion(job.fpga, &rev);
        board.fpga.setVersion(v, job.fpgaRevision.value_or(rev));
        for (unsigned k = 1; k <= 4; ++k) {
            const SocketSetup& s = job.sockets[k - 1];
            NandDevice& dev = board.nand(static_cast<int>(dutOfSocket(k)));
            dev.setPresent(s.present);
            load(dev, s.contents);
            // Factory marks sit in the first spare word of the block's first two pages.
            for (uint32_t b : s.badBlocks) {
                dev.setFactoryBad(b, 0, 0, 0);
                dev.setFactoryBad(b, 1, 0, 0);
            }
            for (const Mark& m : s.marks) dev.setMarkAt(m.block, m.page, m.col, m.value);
            for (const Fault& f : s.faults) {
                switch (f.kind) {
                case Fault::Kind::ProgramFail: dev.failProgramAt(f.block, f.page); break;
                case Fault::Kind::EraseFail: dev.failEraseAt(f.block); break;
                case Fault::Kind::BitFlip: dev.addBitFlip(f.block, f.page, f.word, f.bits); break;
                case Fault::Kind::WrongId: {
                    std::vector<uint8_t> id;
                    for (uint16_t w : f.id) id.push_back(static_cast<uint8_t>(w));
                    dev.setId(id);
                    break;
                }
                case Fault::Kind::NewMark: break;  // shows during the job: addMark
                }
            }
        }
    }
    void addMark(unsigned dut, const Mark& m) override {
        board_->nand(static_cast<int>(dut)).setMarkAt(m.block, m.page, m.col, m.value);
    }
    bool hasContents() const override { return board_ != nullptr; }
    bool blockWritten(unsigned dut, uint32_t block) const override {
        const NandDevice& dev = board_->nand(static_cast<int>(dut));
        if (dev.hasMarks(block)) return true;
        for (uint32_t p = 0; p < geo_.pagesPerBlock; ++p)
            if (dev.isProgrammed(block, p)) return true;
        return false;
    }
    uint16_t word(unsigned dut, uint32_t block, uint32_t page, uint32_t col) const override {
        return board_->nand(static_cast<int>(dut)).word(block, page, col);
    }
    bool blockProgrammedWithEcc(unsigned dut, uint32_t block) const override {
        const NandDevice& dev = board_->nand(static_cast<int>(dut));
        for (uint32_t p = 0; p < geo_.pagesPerBlock; ++p)
            if (dev.programmedWithEcc(block, p)) return true;
        return false;
    }
    void readPage(unsigned dut, uint32_t block, uint32_t page, uint8_t* out) const override {
        std::vector<uint16_t> words = board_->nand(static_cast<int>(dut)).page(block, page);
        if (geo_.busWidth == 8) {
            for (std::size_t k = 0; k < words.size(); ++k) out[k] = static_cast<uint8_t>(words[k]);
        } else {
            for (std::size_t k = 0; k < words.size(); ++k) be::setWord(out, static_cast<uint32_t>(k), words[k]);
        }
    }

private:
    // An earlier dump as the device's contents: every page that is not erased.
    void load(NandDevice& dev, const std::vector<uint8_t>& contents) const {
        const uint32_t pageBytes = geo_.pageBytes();
        const uint32_t bytesPerWord = geo_.busWidth / 8u;
        std::vector<uint16_t> words(pageBytes / bytesPerWord);
        const std::vector<uint8_t> erased(pageBytes, 0xFF);
        for (std::size_t at = 0, pg = 0; at + pageBytes <= contents.size(); at += pageBytes, ++pg) {
            const uint8_t* bytes = contents.data() + at;
            if (std::memcmp(bytes, erased.data(), pageBytes) == 0) continue;
            for (uint32_t k = 0; k < words.size(); ++k)
                words[k] = bytesPerWord == 1 ? bytes[k] : be::word(bytes, k);
            dev.loadPage(static_cast<uint32_t>(pg / geo_.pagesPerBlock), static_cast<uint32_t>(pg % geo_.pagesPerBlock),
                         words);
        }
    }

    Board* board_ = nullptr;
    Geometry geo_;
};

}  // namespace

std::unique_ptr<SocketDevices> makeSocketDevices() { return std::make_unique<BoardSockets>(); }

}  // namespace sim::job
