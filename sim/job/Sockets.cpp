#include "sim/job/Sockets.h"

#include <cstring>

#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "sim/board/Board.h"

namespace sim::job {

Geometry moduleGeometry() {
    Geometry g;
    uint32_t bytesPerWord = _parms.DataWidth / 8u;
    g.blocks = alg_params.NumBlocks;
    g.pagesPerBlock = alg_params.PagesPerBlock;
    g.dataBytes = alg_params.DataWordsPerPage * bytesPerWord;
    g.spareBytes = alg_params.SpareWordsPerPage * bytesPerWord;
    return g;
}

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

// The board without a device model: sockets answer nothing and hold nothing.
class BareSockets final : public SocketDevices {
public:
    void setUp(Board& board, const Job& job) override {
        uint8_t rev = 0;
        uint16_t v = fpgaVersion(job.fpga, &rev);
        board.fpga.setVersion(v, rev);
    }
    bool hasContents() const override { return false; }
    bool blockWritten(unsigned, uint32_t) const override { return false; }
    void readPage(unsigned, uint32_t, uint32_t, uint8_t* out) const override {
        std::memset(out, 0xFF, moduleGeometry().pageBytes());
    }
};

}  // namespace

std::unique_ptr<SocketDevices> makeSocketDevices() { return std::make_unique<BareSockets>(); }

}  // namespace sim::job
