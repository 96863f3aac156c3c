// The special bad-block-mark descriptors of the partition schemes (codes of bbm/SpecialMark.h,
// one entry per spare position: a byte on 8-bit devices, a word on 16-bit devices), held in a
// host buffer the scheme keeps.
//
// The QMP rule: entry 0 examined; entry 5 too on pages of 512 main bytes; with "Special BB
// Mark Valid" nonzero also the entry at "Bad Block Marker Offset"; on 16-bit devices "Bad
// Block Mark Masks" 1 or 2 narrows those positions to the low or the high byte.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "bbm/HostBuffer.h"
#include "bbm/partition/PartitionMaps.h"
#include "platform/ProgAPI.h"

namespace bbm::partition {

struct MarkOptions {
    uint32_t valid = 0;   // "Special BB Mark Valid"
    uint32_t offset = 0;  // "Bad Block Marker Offset"
    uint32_t masks = 0;   // "Bad Block Mark Masks"
};
// The three options, each optional (absent reads 0).
MarkOptions ReadMarkOptions(FlashProgAPI* api);

struct MarkGeometry {
    uint32_t bytesPerWord;
    uint32_t dataWords;
    uint32_t spareWords;
};

constexpr const char* kWidthText = "device data width specified niether 16 nor 8!?";

// The code of a mark position by bus width: 3 (low byte, AND) on 8-bit devices, 1 (word,
// AND) on 16-bit devices; other widths raise 553 `widthText`.
uint16_t MarkCode(FlashProgAPI* api, uint32_t bytesPerWord, const char* widthText = kWidthText);

// Where a family's QMP rule differs.
struct QmpMarkRule {
    // 8-bit pages of 512 main bytes: entry 0 examined beside entry 5 (false: entry 5 alone).
    bool firstWithFifthOn8Bit = true;
    const char* widthText = kWidthText;
    // The text of a descriptor the host cannot give (null: "Allocation of special bad block
    // mark descriptor Failed.").
    const char* failText = kNoMemory;
};

// The QMP rule in a descriptor of `entries` codes, the last one the end code. The offset
// must lie below the end entry and inside the page's spare positions (else 553 "Unexpected
// setting for Bad Block Marker Offset"); a descriptor too short for entry 5 raises 552. A
// buffer the host cannot give raises 553 with the rule's `failText`.
uint16_t* BuildQmpMarkDescriptor(HostBuffer<uint16_t>& buf, FlashProgAPI* api, uint32_t entries,
                                 const MarkGeometry& g, const MarkOptions& o, const QmpMarkRule& rule = {});

// `codes` (`entries` of them): `code` at each of `positions` (ascending), the end code right
// after the last one, every other entry 0.
void FillMarks(uint16_t* codes, uint32_t entries, uint16_t code, std::initializer_list<uint32_t> positions);

// The marks of targets with an i.MX NAND flash controller, in a descriptor of kNfcMarkEntries
// codes: spare bytes 0 and 53 on 8-bit devices, spare words 0 and 5 on 16-bit devices, both
// to be marked; the end code after the last. Other widths raise as MarkCode does.
constexpr uint32_t kNfcMarkEntries = 64;
void FillNfcMarks(uint16_t* codes, FlashProgAPI* api, uint32_t bytesPerWord);

// A descriptor of `entries` codes with marks at the positions of the device's width.
uint16_t* BuildFixedMarkDescriptor(HostBuffer<uint16_t>& buf, FlashProgAPI* api, uint32_t entries,
                                   uint32_t bytesPerWord, std::initializer_list<uint32_t> positions8,
                                   std::initializer_list<uint32_t> positions16);

}  // namespace bbm::partition
