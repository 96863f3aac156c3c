/*
 * Describes one 16-bit NAND device in tables of sizes, pins, sector bounds and algorithm
 * parameters, and creates the algorithm object for the load. ConfiguredDevice ties the tables
 * together in one record, built on its first call. The pin table is computed at compile time but
 * copied into _pins during static initialisation, so the pins must not be read before that has
 * run. AlgoCreate passes a failed creation on as null.
 */
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"

#include "nand/StdNand.h"

DEVPARMS _parms = {
    1,           // not read
    311,         // AdapterCode
    0x64, 0,     // not read
    0xAD,        // MakerID
    0xBA,        // DeviceID
    16, 0,       // DataWidth
    0x08400000,  // DeviceSize in words: 2048 x 64 x 1056
    2048,        // NumSectors
    96,          // NumPins
    180, 800, 175,
    0,           // not read
    3000,        // EraseTimeout
    500,         // ProgTimeout
    3,           // not read
    0,           // BBMarkPos
    1,           // ReadOptions
    0,           // CmdOptions
    0,           // AlgOptions
    {},
};

namespace {
constexpr DEVPIN kUnused = {31, 0};
struct PinTable {
    DEVPIN pins[96];
    constexpr PinTable() : pins() {
        for (auto& p : pins) p = kUnused;
        // Socket pins count from 1, so set(13, 8, 1) fills pins[12] with {8, 1}. Positions not set
        // below keep kUnused.
        auto set = [this](int socketPin, uint32_t fn, uint32_t kind) { pins[socketPin - 1] = {fn, kind}; };
        set(4, 3, 11); set(5, 1, 10);
        set(12, 189, 1); set(13, 8, 1);
        set(20, 188, 1); set(21, 10, 1);
        set(28, 187, 1); set(29, 15, 1);
        set(36, 12, 1);
        const uint32_t g60[] = {32, 34, 36, 38}, g68[] = {96, 98, 100, 102};
        const uint32_t g76[] = {33, 35, 37, 39}, g84[] = {97, 99, 101, 103};
        for (int i = 0; i < 4; ++i) {
            set(60 + i, g60[i], 4); set(68 + i, g68[i], 4);
            set(76 + i, g76[i], 4); set(84 + i, g84[i], 4);
        }
        set(92, 3, 11); set(93, 1, 10); set(94, 1, 10); set(95, 3, 11);
    }
};
constexpr PinTable kPins;
}  // namespace

DEVPINS _pins[96] = {};
static const bool pinsCopied = [] {
    for (int i = 0; i < 96; ++i) _pins[i] = kPins.pins[i];
    return true;
}();

// Word bounds of the first and the last block: a block is 64 x 1056 = 0x10800 words, and 0x8400000
// - 0x10800 = 0x83EF800.
DEVSECTORS _sects = {0, 0x107FF, 0x83EF800, 0x83FFFFF};

StdNandParamsPins alg_params = {
    2048,     // NumBlocks
    2048,     // NumImageBlocks
    64,       // PagesPerBlock
    40,       // BlkBadMax
    1024,     // DataWordsPerPage
    32,       // SpareWordsPerPage
    3,        // AleStyle
    300,      // ReadTimeout
    500,      // ResetTimeout
    10,       // PinWE
    187,      // PinOE
    188,      // PinALE
    189,      // PinCLE
    8,        // PinCE
    0,        // PinSE
    nullptr,  // BBParamName
    0,        // BlockAttrOffset
    0, 0, {0, 0},
};

const DeviceDefinition& ConfiguredDevice() {
    (void)pinsCopied;
    static const DeviceDefinition d{
        "HYN_H9DA2GH1GHAMBR_FBGA137", &_parms, _pins, &_sects, nullptr, &alg_params, nullptr, nullptr, false};
    return d;
}

VxAlgorithm* AlgoCreate() {
    StdNand* alg = StdNand::CreateFrom(DeviceOfThisLoad());
    return alg ? alg->VxPart() : nullptr;
}
