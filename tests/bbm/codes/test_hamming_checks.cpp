// The Hamming-style checks name a single flipped bit: stored and recomputed check differ in
// exactly one member of every pair of complementary parities, and the odd members spell the
// byte and bit index.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CodeTestData.h"
#include "TextbookDecoders.h"
#include "bbm/codes/Ecc4Byte.h"
#include "bbm/codes/NfcHamming.h"
#include "platform/byteorder.h"

namespace {

using codes_test::Bytes;
using textbook::ParityPair;
using namespace bbm::codes;

uint32_t bitOf(uint32_t v, unsigned i) { return v >> i & 1u; }

// NFC layouts: the positions of LP(j) and CP(j) in the check word.
struct NfcLayout {
    uint32_t (*check)(const uint8_t*);
    uint32_t bytes;
    unsigned linePairs;
    unsigned lpAt(unsigned j) const { return j >= 2 ? j - 2 : (linePairs == 9 ? 22 : 8) + j; }
    unsigned cpAt(unsigned j) const { return (linePairs == 9 ? 16 : 2) + j; }

    bool locate(uint32_t diff, uint32_t* byte, uint32_t* bit) const {
        std::vector<ParityPair> columns, lines;
        for (unsigned k = 0; k < 3; ++k) columns.push_back({bitOf(diff, cpAt(2 * k)), bitOf(diff, cpAt(2 * k + 1))});
        for (unsigned k = 0; k < linePairs; ++k)
            lines.push_back({bitOf(diff, lpAt(2 * k)), bitOf(diff, lpAt(2 * k + 1))});
        return textbook::locateSingleFlip(columns, lines, byte, bit);
    }
};

const NfcLayout kNfc512{make_ecc_512byte, 512, 9};
const NfcLayout kNfc3{make_ecc_3byte, 3, 2};

TEST(NfcHamming, EverySingleFlippedBitIsNamed) {
    std::mt19937 rng(51);
    for (const NfcLayout* code : {&kNfc512, &kNfc3}) {
        const Bytes data = codes_test::randomBytes(rng, code->bytes);
        const uint32_t stored = code->check(data.data());
        for (uint32_t bit = 0; bit < 8 * code->bytes; ++bit) {
            Bytes bad = data;
            codes_test::flipBit(bad, bit);
            uint32_t byteIndex = 0, bitIndex = 0;
            ASSERT_TRUE(code->locate(stored ^ code->check(bad.data()), &byteIndex, &bitIndex)) << bit;
            ASSERT_EQ(byteIndex * 8 + bitIndex, bit);
        }
    }
}

TEST(NfcHamming, AFlippedCheckBitNamesNoDataBit) {
    std::mt19937 rng(53);
    const Bytes data = codes_test::randomBytes(rng, 512);
    Bytes stored(3);
    store_ecc_512byte(stored.data(), make_ecc_512byte(data.data()));
    for (uint32_t bit = 0; bit < 24; ++bit) {
        Bytes bad = stored;
        codes_test::flipBit(bad, bit);
        const uint32_t read = bad[0] | bad[1] << 8 | static_cast<uint32_t>(bad[2]) << 16;
        uint32_t byteIndex, bitIndex;
        EXPECT_FALSE(kNfc512.locate(read ^ make_ecc_512byte(data.data()), &byteIndex, &bitIndex)) << bit;
    }
}

TEST(NfcHamming, ParityCodeSplitsAByte) {
    for (uint32_t c = 0; c < 256; ++c) {
        uint8_t out[9];
        parity_code(static_cast<uint8_t>(c), out);
        uint32_t back = 0, parity = 0;
        for (unsigned i = 0; i < 8; ++i) {
            back |= static_cast<uint32_t>(out[i]) << i;
            parity ^= out[i];
        }
        ASSERT_EQ(back, c);
        ASSERT_EQ(out[8], parity);
    }
}

// The four-byte check: stored NOT O then NOT E, high byte first; bits 0..2 of E and O are
// the even and odd halves of the bit index, bits 3..11 those of the byte index.
TEST(Ecc4Byte, EverySingleFlippedBitIsNamed) {
    std::mt19937 rng(59);
    const Bytes data = codes_test::randomBytes(rng, 512 + 16);
    const int offset = 16;
    uint8_t stored[4];
    ComputeECC_V1(data.data(), stored, offset);
    for (uint32_t bit = 0; bit < 8 * 512; ++bit) {
        Bytes bad = data;
        codes_test::flipBit(bad, 8 * offset + bit);
        uint8_t again[4];
        ComputeECC_V1(bad.data(), again, offset);
        const uint32_t diffO = be::get16(stored) ^ be::get16(again);
        const uint32_t diffE = be::get16(stored + 2) ^ be::get16(again + 2);
        ASSERT_EQ((diffO | diffE) >> 12, 0u);
        std::vector<ParityPair> columns, lines;
        for (unsigned k = 0; k < 3; ++k) columns.push_back({bitOf(diffE, k), bitOf(diffO, k)});
        for (unsigned k = 0; k < 9; ++k) lines.push_back({bitOf(diffE, k + 3), bitOf(diffO, k + 3)});
        uint32_t byteIndex = 0, bitIndex = 0;
        ASSERT_TRUE(textbook::locateSingleFlip(columns, lines, &byteIndex, &bitIndex)) << bit;
        ASSERT_EQ(byteIndex * 8 + bitIndex, bit);
    }
}

TEST(Ecc4Byte, PowerOfTwo) {
    EXPECT_EQ(Power2(0), 1u);
    EXPECT_EQ(Power2(13), 0x2000u);
    EXPECT_EQ(Power2(31), 0x80000000u);
    EXPECT_EQ(Power2(32), 0u);
    EXPECT_EQ(Power2(-1), 0u);
}

}  // namespace
