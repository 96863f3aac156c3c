#include "bbm/codes/ReedSolomon9.h"

#include "bbm/codes/BitFields.h"

namespace bbm::codes {

namespace {

constexpr uint32_t kOrder = 511;  // nonzero elements of GF(2^9)

// Antilog: entry i = alpha^i, entry 511 = 1. Log: entry alpha^i = i, log 1 = 511 so that no
// nonzero element has log 0; log 0 = 0 marks the zero element.
struct Gf9Tables {
    uint16_t antilog[512];
    uint16_t log[512];
    uint16_t generatorLog[kRs9CheckSymbols + 1];
};

constexpr Gf9Tables BuildTables() {
    Gf9Tables t{};
    uint32_t x = 1;
    for (uint32_t i = 0; i < kOrder; ++i) {
        t.antilog[i] = static_cast<uint16_t>(x);
        t.log[x] = static_cast<uint16_t>(i);
        x <<= 1;
        if (x & 0x200u) x ^= kRs9FieldPolynomial;
    }
    t.antilog[kOrder] = 1;
    t.log[1] = kOrder;
    t.log[0] = 0;
    for (uint32_t j = 0; j <= kRs9CheckSymbols; ++j) t.generatorLog[j] = t.log[kRs9Generator[j]];
    return t;
}

constexpr Gf9Tables kGf9 = BuildTables();

inline uint32_t TimesGenerator(uint32_t logF, uint32_t j) {
    return kGf9.antilog[(logF + kGf9.generatorLog[j]) % kOrder];
}

}  // namespace

void rs9_check_symbols(const uint8_t* covered, uint32_t check[kRs9CheckSymbols]) {
    uint32_t r[kRs9CheckSymbols] = {};
    uint32_t acc = 0;
    unsigned accBits = 0;
    uint32_t next = 0;
    for (uint32_t k = 0; k < kRs9MessageSymbols; ++k) {
        // The last symbol takes what is left of byte 518 (three bits).
        while (accBits < 9 && next < kRs9CoveredBytes) {
            acc |= static_cast<uint32_t>(covered[next++] ^ 0xFFu) << accBits;
            accBits += 8;
        }
        const uint32_t m = acc & 0x1FFu;
        acc >>= 9;
        accBits = accBits > 9 ? accBits - 9 : 0;

        const uint32_t f = m ^ r[kRs9CheckSymbols - 1];
        for (uint32_t j = kRs9CheckSymbols - 1; j > 0; --j) r[j] = r[j - 1];
        r[0] = 0;
        if (f == 0) continue;
        const uint32_t logF = kGf9.log[f];
        for (uint32_t j = 0; j < kRs9CheckSymbols; ++j) r[j] ^= TimesGenerator(logF, j);
    }
    for (uint32_t j = 0; j < kRs9CheckSymbols; ++j) check[j] = r[j];
}

bool calc_spare(int flag, int t, const uint32_t* check, uint8_t* dest) {
    if (t != static_cast<int>(kRs9CheckSymbols / 2)) return false;
    uint8_t packed[kRs9CheckBytes];
    detail::LsbBitWriter out(packed);
    for (uint32_t j = kRs9CheckSymbols; j-- > 0;) out.Put(check[j], 9);
    uint8_t* at = flag ? dest : dest + kRs9CheckOffset;
    for (uint32_t b = 0; b < kRs9CheckBytes; ++b) at[b] = static_cast<uint8_t>(packed[b] ^ 0xFFu);
    return true;
}

void calc_ecc(const uint8_t* data, uint8_t* spare) { calc_sector_ecc(data, spare + 7); }

void calc_sector_ecc(const uint8_t* sector, uint8_t* check) {
    uint32_t symbols[kRs9CheckSymbols];
    rs9_check_symbols(sector, symbols);
    calc_spare(1, kRs9CheckSymbols / 2, symbols, check);
}

}  // namespace bbm::codes
