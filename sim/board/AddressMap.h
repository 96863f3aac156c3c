// Bus addresses of the simulated programmer. The host hands the controller's out
// through RegisterPtrGet and its port calls; the rest are fixed on the board.
#pragma once
#include <cstdint>

namespace sim::addr {
// FPGA controller block B: register index i at B + kRegIndexBase + 4 i.
constexpr uint32_t kFpgaBase = 0xFA800000u;
constexpr uint32_t kFpgaSize = 0x00040000u;
constexpr uint32_t kRegIndexBase = 0x0400u;
constexpr uint32_t kNumRegIndices = 32;
constexpr uint32_t regIndex(uint32_t i) { return kFpgaBase + kRegIndexBase + 4u * i; }
// Ports handed out by the host's port calls.
constexpr uint32_t kGangData = kFpgaBase + 0x0300u;
constexpr uint32_t kGangCmp = kFpgaBase + 0x0304u;
constexpr uint32_t kGangCmpMask = kFpgaBase + 0x0308u;
constexpr uint32_t kSingleSkt = kFpgaBase + 0x030Cu;
// The page-RAM window of the accelerated FPGA.
constexpr uint32_t kHlPageRam = 0xFA824000u;

// MPC850 internal memory map.
constexpr uint32_t kImmr = 0xFA200000u;
constexpr uint32_t kImmrSize = 0x4000u;
// Where chip select 3 (or 0 on the later board) maps the FPGA.
constexpr uint32_t kBoardFpgaWindow = 0xFA400000u;
}  // namespace sim::addr
