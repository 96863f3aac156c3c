// The special bad-block-mark descriptor: a scheme that answers HasSpecialBBmark true hands
// the core one (GetSpecialBBmark), and the core reads with it which spare positions of a
// mark page hold a block's mark at power-up and which ones an image page must leave erased.
//
// Entry i stands for spare position i of a page (a byte on 8-bit devices, a 16-bit word on
// 16-bit devices); the list ends at an entry kEnd. A position examined compares its value
// with the mark under the code's mask; an odd code combines the position's per-socket
// verdict into the block's by AND (all such positions must show the mark), an even code by
// OR (any one does).
//
//   specialmark::Descriptor<64> m_mark;                 // a member: it lives with the scheme
//   m_mark.set(0, specialmark::kWordOr).set(5, specialmark::kLowByteOr).endAt(6);
//   uint16_t* GetSpecialBBmark() override { return m_mark.codes(); }
#pragma once
#include <cstddef>
#include <cstdint>

namespace specialmark {

enum Code : uint16_t {
    kNotExamined = 0,
    kWordAnd = 1,       // compare mask 0x0000: the whole position
    kWordOr = 2,
    kLowByteAnd = 3,    // compare mask 0xFF00: the low byte
    kLowByteOr = 4,
    kHighByteAnd = 5,   // compare mask 0x00FF: the high byte
    kHighByteOr = 6,
    kEnd = 15,
};

constexpr bool Examined(uint16_t code) { return code >= kWordAnd && code <= kHighByteOr; }
constexpr bool CombinesByAnd(uint16_t code) { return Examined(code) && (code & 1) != 0; }

// The compare mask of an examined position (bits set are left out of the compare).
constexpr uint16_t CompareMask(uint16_t code) {
    return code <= kWordOr ? 0x0000 : code <= kLowByteOr ? 0xFF00 : 0x00FF;
}

// The code of the given compare mask that combines as `code` does; `code` itself when the
// mask is none of the three, or the position is not examined.
constexpr uint16_t WithMask(uint16_t code, uint16_t mask) {
    if (!Examined(code)) return code;
    const uint16_t pair = mask == 0x0000 ? kWordAnd : mask == 0xFF00 ? kLowByteAnd : mask == 0x00FF ? kHighByteAnd : 0;
    if (pair == 0) return code;
    return static_cast<uint16_t>(CombinesByAnd(code) ? pair : pair + 1);
}

// Fills `codes` (`positions` + 1 entries): no position examined, the end after the last.
inline void Clear(uint16_t* codes, std::size_t positions) {
    for (std::size_t i = 0; i < positions; ++i) codes[i] = kNotExamined;
    codes[positions] = kEnd;
}

// A descriptor of up to `Positions` spare positions, owned by the scheme that answers it.
template <std::size_t Positions>
class Descriptor {
public:
    Descriptor() { Clear(codes_, Positions); }
    // Position `pos` examined with `code`; a position past the descriptor is not kept.
    Descriptor& set(std::size_t pos, uint16_t code) {
        if (pos < Positions) codes_[pos] = code;
        return *this;
    }
    // The list ends after `count` positions (at most Positions).
    Descriptor& endAt(std::size_t count) {
        codes_[count < Positions ? count : Positions] = kEnd;
        return *this;
    }
    uint16_t* codes() { return codes_; }
    const uint16_t* codes() const { return codes_; }

private:
    uint16_t codes_[Positions + 1];
};

}  // namespace specialmark

#include "bbm/HostBuffer.h"

namespace specialmark {

// A descriptor of `entries` codes in a host buffer the scheme keeps (and gives back when it
// goes): no position examined, the last entry the end code. A buffer the host cannot give
// raises 553 (with `failText` when given), so a scheme never answers a null descriptor.
inline uint16_t* AllocDescriptor(bbm::HostBuffer<uint16_t>& buf, FlashProgAPI* api, uint32_t entries,
                                 const char* failText = nullptr) {
    uint16_t* codes = buf.allocate(api, entries, "special bad block mark descriptor", failText);
    if (codes && entries) Clear(codes, entries - 1);
    return codes;
}

}  // namespace specialmark
