#include "sim/job/Sockets.h"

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

// The board's four NAND devices, set up from the job.
class BoardSockets final : public SocketDevices {
public:
    void setUp(Board& board, const Job& job, const Geometry& geometry) override {
        board_ = &board;
        pagesPerBlock_ = geometry.pagesPerBlock;
        uint8_t rev = 0;
        uint16_t v = fpgaVersion(job.fpga, &rev);
        board.fpga.setVersion(v, rev);
        for (unsigned k = 1; k <= 4; ++k) {
            const SocketSetup& s = job.sockets[k - 1];
            NandDevice& dev = board.nand(static_cast<int>(dutOfSocket(k)));
            dev.setPresent(s.present);
            // Factory marks sit in the first spare word of the block's first two pages.
            for (uint32_t b : s.badBlocks) {
                dev.setFactoryBad(b, 0, 0, 0);
                dev.setFactoryBad(b, 1, 0, 0);
            }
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
                }
            }
        }
    }
    bool hasContents() const override { return board_ != nullptr; }
    bool blockWritten(unsigned dut, uint32_t block) const override {
        const NandDevice& dev = board_->nand(static_cast<int>(dut));
        for (uint32_t p = 0; p < pagesPerBlock_; ++p)
            if (dev.isProgrammed(block, p)) return true;
        return false;
    }
    void readPage(unsigned dut, uint32_t block, uint32_t page, uint8_t* out) const override {
        std::vector<uint16_t> words = board_->nand(static_cast<int>(dut)).page(block, page);
        for (std::size_t k = 0; k < words.size(); ++k) be::setWord(out, static_cast<uint32_t>(k), words[k]);
    }

private:
    Board* board_ = nullptr;
    uint32_t pagesPerBlock_ = 0;
};

}  // namespace

std::unique_ptr<SocketDevices> makeSocketDevices() { return std::make_unique<BoardSockets>(); }

}  // namespace sim::job
