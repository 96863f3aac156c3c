#include "sim/board/Board.h"

#include "sim/host/SimHost.h"

namespace sim {

Board::Board(const NandGeometry& g) { setGeometry(g); }

Board::~Board() { detach(); }

void Board::setGeometry(const NandGeometry& g) {
    for (int i = 0; i < 4; ++i) {
        nand_[i] = std::make_unique<NandDevice>(g);
        fpga.attachSocket(i, nand_[i].get());
    }
}

void Board::attach(SimHost& host) {
    detach();
    host_ = &host;
    host.setPinObserver([this](uint32_t pin, uint32_t level) { fpga.hostPinSet(pin, level); });
    host.setPowerObserver([this](uint32_t on) { on ? powerOn() : powerOff(); });
}

void Board::detach() {
    if (!host_) return;
    host_->setPinObserver(nullptr);
    host_->setPowerObserver(nullptr);
    host_ = nullptr;
}

void Board::powerOn() {
    for (auto& d : nand_) d->powerOn();
}

void Board::powerOff() {
    for (auto& d : nand_) d->powerOff();
}

}  // namespace sim
