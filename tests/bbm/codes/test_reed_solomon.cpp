// The two Reed-Solomon codes are real codes: their generators are the root products of
// their fields, encoded sectors are codewords, and a textbook decoder that knows only the
// field, the roots and the stored layout corrects four symbol errors anywhere in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "CodeTestData.h"
#include "TextbookDecoders.h"
#include "bbm/codes/ReedSolomon10.h"
#include "bbm/codes/ReedSolomon9.h"

namespace {

using codes_test::Bytes;
using textbook::Poly;
using namespace bbm::codes;

// Where a codeword symbol lies in a stored sector: its bits, as (byte, bit) pairs.
using SymbolBits = std::vector<std::pair<uint32_t, uint32_t>>;

// A stored code as the target's decoder reads it: the codeword (coefficient of x^i at index
// i) and, per symbol, the stored bits that carry it.
struct StoredLayout {
    virtual ~StoredLayout() = default;
    virtual const textbook::Field& field() const = 0;
    virtual uint32_t length() const = 0;  // symbols
    virtual Bytes encode(const Bytes& message) const = 0;  // the whole stored sector
    virtual uint32_t messageBytes() const = 0;
    virtual Poly codeword(const Bytes& sector) const = 0;
    virtual SymbolBits bitsOf(uint32_t degree) const = 0;
};

// 528-byte sector: bytes 0..518 inverted, 9-bit symbols least significant bit first (the
// last symbol three bits), m_0 of degree 469; check bytes 519..527 inverted, R7 first.
struct Rs9Layout : StoredLayout {
    textbook::Field f{9, 0x211};
    const textbook::Field& field() const override { return f; }
    uint32_t length() const override { return kRs9MessageSymbols + kRs9CheckSymbols; }
    uint32_t messageBytes() const override { return kRs9CoveredBytes; }
    Bytes encode(const Bytes& message) const override {
        Bytes s = message;
        s.resize(kRs9SectorBytes, 0xFF);
        calc_sector_ecc(s.data(), s.data() + kRs9CheckOffset);
        return s;
    }
    SymbolBits bitsOf(uint32_t degree) const override {
        SymbolBits bits;
        if (degree >= kRs9CheckSymbols) {
            const uint32_t k = length() - 1 - degree;
            for (uint32_t j = 0; j < 9 && 9 * k + j < 8 * kRs9CoveredBytes; ++j)
                bits.push_back({(9 * k + j) / 8, (9 * k + j) % 8});
        } else {
            const uint32_t s = kRs9CheckSymbols - 1 - degree;
            for (uint32_t j = 0; j < 9; ++j) bits.push_back({kRs9CheckOffset + (9 * s + j) / 8, (9 * s + j) % 8});
        }
        return bits;
    }
    Poly codeword(const Bytes& sector) const override {
        Poly c(length(), 0);
        for (uint32_t d = 0; d < length(); ++d) {
            const SymbolBits bits = bitsOf(d);
            for (uint32_t j = 0; j < bits.size(); ++j)
                c[d] |= ((sector[bits[j].first] ^ 0xFFu) >> bits[j].second & 1u) << j;
        }
        return c;
    }
};

// 512 data bytes (one symbol each, byte 0 of degree 519) followed by the ten check bytes,
// P0 in bits 0..9 of the packed 80 bits.
struct Rs10Layout : StoredLayout {
    textbook::Field f{10, 0x409};
    ReedSolomon10 code;
    const textbook::Field& field() const override { return f; }
    uint32_t length() const override { return ReedSolomon10::kCodeLength; }
    uint32_t messageBytes() const override { return ReedSolomon10::kDataSymbols; }
    Bytes encode(const Bytes& message) const override {
        Bytes s = message;
        s.resize(ReedSolomon10::kDataSymbols + ReedSolomon10::kCheckBytes);
        code.Encode(s.data(), s.data() + ReedSolomon10::kDataSymbols);
        return s;
    }
    SymbolBits bitsOf(uint32_t degree) const override {
        SymbolBits bits;
        if (degree >= ReedSolomon10::kCheckSymbols) {
            for (uint32_t j = 0; j < 8; ++j) bits.push_back({length() - 1 - degree, j});
        } else {
            for (uint32_t j = 0; j < 10; ++j)
                bits.push_back({ReedSolomon10::kDataSymbols + (10 * degree + j) / 8, (10 * degree + j) % 8});
        }
        return bits;
    }
    Poly codeword(const Bytes& sector) const override {
        Poly c(length(), 0);
        for (uint32_t d = 0; d < length(); ++d) {
            const SymbolBits bits = bitsOf(d);
            for (uint32_t j = 0; j < bits.size(); ++j) c[d] |= (sector[bits[j].first] >> bits[j].second & 1u) << j;
        }
        return c;
    }
};

TEST(ReedSolomon9, GeneratorIsTheProductOfItsEightRoots) {
    const textbook::Field f(9, kRs9FieldPolynomial);
    EXPECT_EQ(textbook::rootProduct(f, 1, 8), Poly(std::begin(kRs9Generator), std::end(kRs9Generator)));
}

TEST(ReedSolomon10, GeneratorIsTheProductOfItsEightRoots) {
    const textbook::Field f(10, 0x409);
    const ReedSolomon10 code;
    const Poly built(code.Generator(), code.Generator() + ReedSolomon10::kCheckSymbols + 1);
    EXPECT_EQ(textbook::rootProduct(f, 1, 8), built);
    EXPECT_EQ(built, (Poly{0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001}));
}

class StoredReedSolomon : public ::testing::TestWithParam<const char*> {
protected:
    static const StoredLayout& layout(const std::string& which) {
        static const Rs9Layout rs9;
        static const Rs10Layout rs10;
        if (which == "Rs9") return rs9;
        return rs10;
    }
    const StoredLayout& code() const { return layout(GetParam()); }
};

TEST_P(StoredReedSolomon, RandomSectorsAreCodewords) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        const Bytes sector = code().encode(codes_test::randomBytes(rng, code().messageBytes()));
        EXPECT_TRUE(textbook::allZero(textbook::syndromes(code().field(), code().codeword(sector), 8)));
    }
}

TEST_P(StoredReedSolomon, TextbookDecoderCorrectsFourSymbolErrorsAnywhere) {
    std::mt19937 rng(23);
    for (int round = 0; round < 24; ++round) {
        const Bytes sector = code().encode(codes_test::randomBytes(rng, code().messageBytes()));
        const Poly sent = code().codeword(sector);
        const uint32_t errors = 1 + round % 4;
        std::set<uint32_t> degrees;
        // Every round puts one error among the check symbols, the others anywhere.
        degrees.insert(rng() % 8);
        while (degrees.size() < errors) degrees.insert(rng() % code().length());
        Bytes bad = sector;
        for (uint32_t d : degrees) {
            const SymbolBits bits = code().bitsOf(d);
            const uint32_t pattern = 1 + rng() % ((1u << bits.size()) - 1);
            for (uint32_t j = 0; j < bits.size(); ++j)
                if (pattern >> j & 1u) codes_test::flipBit(bad, 8 * bits[j].first + bits[j].second);
        }
        Poly received = code().codeword(bad);
        ASSERT_EQ(textbook::decodeReedSolomon(code().field(), received, 4), static_cast<int>(errors)) << round;
        EXPECT_EQ(received, sent) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, StoredReedSolomon, ::testing::Values("Rs9", "Rs10"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ReedSolomon9, StoredCheckBytesNeverEnterTheCode) {
    std::mt19937 rng(5);
    Bytes sector = codes_test::randomBytes(rng, kRs9SectorBytes);
    uint8_t first[kRs9CheckBytes], again[kRs9CheckBytes];
    calc_sector_ecc(sector.data(), first);
    for (uint32_t i = kRs9CheckOffset; i < kRs9SectorBytes; ++i) sector[i] = static_cast<uint8_t>(~sector[i]);
    calc_sector_ecc(sector.data(), again);
    EXPECT_TRUE(std::equal(first, first + kRs9CheckBytes, again));
    // Only bits 5..7 of byte 518 are in the last symbol, and each of them counts.
    for (uint32_t bit = 5; bit < 8; ++bit) {
        Bytes changed = sector;
        changed[518] = static_cast<uint8_t>(changed[518] ^ 1u << bit);
        calc_sector_ecc(changed.data(), again);
        EXPECT_FALSE(std::equal(first, first + kRs9CheckBytes, again)) << bit;
    }
}

TEST(ReedSolomon9, TheThreeEntriesStoreTheSameBytes) {
    std::mt19937 rng(9);
    const Bytes data = codes_test::randomBytes(rng, kRs9SectorBytes);
    uint8_t fromSector[kRs9CheckBytes];
    calc_sector_ecc(data.data(), fromSector);

    Bytes spare(16, 0xA5);
    calc_ecc(data.data(), spare.data());
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 7), Bytes(7, 0xA5));  // spare[0..6] left alone
    EXPECT_EQ(Bytes(spare.begin() + 7, spare.end()), Bytes(fromSector, fromSector + kRs9CheckBytes));

    uint32_t symbols[kRs9CheckSymbols];
    rs9_check_symbols(data.data(), symbols);
    Bytes sector = data;
    ASSERT_TRUE(calc_spare(0, 4, symbols, sector.data()));
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + kRs9CheckOffset),
              Bytes(data.begin(), data.begin() + kRs9CheckOffset));
    EXPECT_EQ(Bytes(sector.begin() + kRs9CheckOffset, sector.end()), Bytes(fromSector, fromSector + kRs9CheckBytes));

    // A code of another strength is not this one: nothing is written.
    Bytes untouched = data;
    EXPECT_FALSE(calc_spare(0, 2, symbols, untouched.data()));
    EXPECT_EQ(untouched, data);
}

TEST(ReedSolomon10, AnErasedSectorFailsTheCheck) {
    const ReedSolomon10 code;
    const Bytes erased(ReedSolomon10::kDataSymbols + ReedSolomon10::kCheckBytes, 0xFF);
    EXPECT_FALSE(code.CheckSector(erased.data(), erased.data() + ReedSolomon10::kDataSymbols));

    std::mt19937 rng(3);
    Bytes sector = codes_test::randomBytes(rng, ReedSolomon10::kDataSymbols);
    sector.resize(ReedSolomon10::kDataSymbols + ReedSolomon10::kCheckBytes);
    code.Encode(sector.data(), sector.data() + ReedSolomon10::kDataSymbols);
    EXPECT_TRUE(code.CheckSector(sector.data(), sector.data() + ReedSolomon10::kDataSymbols));
    codes_test::flipBit(sector, 8 * 520 + 3);  // one bit of the stored check
    EXPECT_FALSE(code.CheckSector(sector.data(), sector.data() + ReedSolomon10::kDataSymbols));
}

TEST(BinaryGaloisField, OrderIsTheDegreeOfTheValue) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {0x409, 10}, {0x40000000, 30},
                                                   {0x80000000, 31}, {0xFFFFFFFF, 31}};
    for (const auto& c : cases) EXPECT_EQ(BinaryGaloisField::Order(c.first), c.second) << std::hex << c.first;
}

// Every offered degree, 11 to 16 too, has tables of its own size: alpha runs through every
// nonzero element once, and the tables agree with the carry-less product.
TEST(BinaryGaloisField, EveryDegreeBuildsItsWholeField) {
    std::mt19937 rng(17);
    for (int m = BinaryGaloisField::kMinDegree; m <= BinaryGaloisField::kMaxDegree; ++m) {
        SCOPED_TRACE(m);
        const BinaryGaloisField gf(m);
        const uint32_t size = 1u << m, order = size - 1;
        ASSERT_EQ(gf.Size(), size);
        EXPECT_EQ(BinaryGaloisField::Order(gf.Polynomial()), static_cast<uint32_t>(m));
        std::vector<bool> seen(size, false);
        for (uint32_t i = 0; i < order; ++i) {
            const uint32_t v = gf.Antilog(i);
            ASSERT_TRUE(v != 0 && v < size && !seen[v]) << "alpha^" << i;
            seen[v] = true;
            ASSERT_EQ(gf.Log(v), i == 0 ? order : i);
        }
        EXPECT_EQ(gf.Antilog(order), 1u);
        EXPECT_EQ(gf.Element(size - 1), size - 1);
        EXPECT_EQ(gf.AlphaFromIndex(static_cast<int>(order)), 1u);
        EXPECT_EQ(gf.AlphaFromIndex(-1), gf.Antilog(order - 1));
        for (int k = 0; k < 200; ++k) {
            const uint32_t a = 1 + rng() % order, b = 1 + rng() % order;
            ASSERT_EQ(gf.Multiply(a, b), gf.Antilog((gf.Log(a) + gf.Log(b)) % order)) << a << " * " << b;
        }
        const BinaryGaloisField copy(gf);
        EXPECT_EQ(copy.Polynomial(), gf.Polynomial());
        EXPECT_EQ(copy.Antilog(order - 1), gf.Antilog(order - 1));
        EXPECT_EQ(copy.Log(size - 1), gf.Log(size - 1));
    }
}

TEST(BinaryGaloisField, RefusesDegreesItHasNoPolynomialFor) {
    EXPECT_THROW(BinaryGaloisField(1), std::invalid_argument);
    EXPECT_THROW(BinaryGaloisField(17), std::invalid_argument);
    EXPECT_EQ(BinaryGaloisField(10).Polynomial(), 0x409u);
}

TEST(BinaryGaloisField, AnUnreducedOperandStillGivesTheFieldProduct) {
    const BinaryGaloisField gf(16);
    // 0x80000000 is x^31; multiplied by x it is x^32, i.e. (x^16)^2 reduced twice.
    const uint32_t x16 = gf.Multiply(0x100, 0x100);
    EXPECT_EQ(gf.Multiply(2, 0x80000000u), gf.Multiply(x16, x16));
}

}  // namespace
