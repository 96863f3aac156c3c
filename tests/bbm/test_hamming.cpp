/*
 * Checks the 3-byte Hamming code of a 512-byte sector: the two generators, EccGen3() and
 * make_ecc_512(), against known values and a slow reference, and EccCorrect3() against flipped
 * bits. Both generators leave their result in the shared ecc_gen, so a code needed later must be
 * copied before the next call. For a correction the stored code is passed along with the ecc_gen
 * just made from the data as read. The random sectors come from fixed seeds, so a failing round
 * can be repeated.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/HammingEcc.h"

namespace {

using Code = std::vector<uint8_t>;
// Returns a copy, which stays valid when a later generator call overwrites the three bytes.
Code gen() { return Code(ecc_gen, ecc_gen + 3); }

TEST(Hamming, KnownSectors) {
    struct Case {
        const char* what;
        uint8_t fill, first;
        // A uniform sector gives 0 because each parity covers an even number of equal bits. A
        // single bit at byte 0 sets the lower half of each parity pair, hence 0x55 throughout. The
        // wordwise code sees that byte at position 3, which moves two of these bits to the upper
        // half and turns the first byte into 0x5A.
        Code plain, inverted, wordwise;
    } cases[] = {
        {"erased", 0xFF, 0xFF, {0, 0, 0}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
        {"zero", 0x00, 0x00, {0, 0, 0}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
        {"first byte 0x01", 0x00, 0x01, {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0x5A, 0x55, 0x55}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> s(512, c.fill);
        s[0] = c.first;
        EccGen3(s.data(), false);
        EXPECT_EQ(gen(), c.plain);
        EccGen3(s.data(), true);
        EXPECT_EQ(gen(), c.inverted);
        make_ecc_512(s.data());
        EXPECT_EQ(gen(), c.wordwise);
    }
}

TEST(Hamming, WordwiseCodeIsTheCodeOfTheLaneSwappedSector) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> s(512), swapped(512);
        for (auto& b : s) b = static_cast<uint8_t>(rng());
        // i ^ 3 reverses the four bytes inside each 32-bit word: 0, 1, 2, 3 become 3, 2, 1, 0.
        for (int i = 0; i < 512; ++i) swapped[i ^ 3] = s[i];
        make_ecc_512(s.data());
        Code wordwise = gen();
        EccGen3(swapped.data(), false);
        EXPECT_EQ(wordwise, gen());
        // Only LP0..LP3 can differ from the plain code, traded pairwise.
        EccGen3(s.data(), false);
        Code plain = gen();
        EXPECT_EQ(wordwise[1], plain[1]);
        EXPECT_EQ(wordwise[2], plain[2]);
        auto lp = [](uint8_t b, int k) { return (b >> k) & 1; };
        // The swap flips index bits 0 and 1 and no others, so just the two parity pairs belonging
        // to those bits trade their halves.
        EXPECT_EQ(lp(wordwise[0], 0), lp(plain[0], 1));
        EXPECT_EQ(lp(wordwise[0], 1), lp(plain[0], 0));
        EXPECT_EQ(lp(wordwise[0], 2), lp(plain[0], 3));
        EXPECT_EQ(lp(wordwise[0], 3), lp(plain[0], 2));
    }
}

TEST(Hamming, EverySingleBitErrorIsCorrected) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> sector(512);
        for (auto& b : sector) b = static_cast<uint8_t>(rng());
        // Alternates both forms of the code. The stored and the fresh code must use the same form,
        // or they would differ in all 24 bits.
        const bool invert = round % 2;
        EccGen3(sector.data(), invert);
        const Code stored = gen();
        for (int trial = 0; trial < 64; ++trial) {
            // Counts bits through the sector, 0 to 4095: bit 4095 is bit 7 of byte 511.
            const uint32_t bit = rng() % (512 * 8);
            std::vector<uint8_t> bad = sector;
            bad[bit / 8] = static_cast<uint8_t>(bad[bit / 8] ^ (1u << (bit % 8)));
            // The fresh code has to be made from the damaged data, because its difference from the
            // stored code is what locates the bit.
            EccGen3(bad.data(), invert);
            // The results are 1 for a corrected data bit, 2 for an error in the code itself, -1
            // for an error that cannot be corrected and 0 for no difference.
            ASSERT_EQ(EccCorrect3(bad.data(), stored.data(), ecc_gen), 1) << "bit " << bit;
            ASSERT_EQ(bad, sector) << "bit " << bit;
        }
        // A flip in the stored code leaves the data alone.
        for (int k = 0; k < 24; ++k) {
            Code code = stored;
            code[k / 8] = static_cast<uint8_t>(code[k / 8] ^ (1u << (k % 8)));
            std::vector<uint8_t> copy = sector;
            EccGen3(copy.data(), invert);
            EXPECT_EQ(EccCorrect3(copy.data(), code.data(), ecc_gen), 2);
            EXPECT_EQ(copy, sector);
        }
        // Two data bits are detected, never "corrected".
        std::vector<uint8_t> two = sector;
        // The two flips lie in different bytes and at different bit positions.
        two[10] ^= 0x01;
        two[300] ^= 0x80;
        EccGen3(two.data(), invert);
        std::vector<uint8_t> before = two;
        EXPECT_EQ(EccCorrect3(two.data(), stored.data(), ecc_gen), -1);
        EXPECT_EQ(two, before);
        // Needed because ecc_gen still holds the code of the sector with two errors.
        EccGen3(sector.data(), invert);
        EXPECT_EQ(EccCorrect3(sector.data(), stored.data(), ecc_gen), 0);
    }
}

// The code as it is defined, bit by bit, byte n of the sector taken from position n ^ `lanes`.
Code byDefinition(const std::vector<uint8_t>& d, uint32_t lanes) {
    // b & (b - 1) clears the lowest set bit, so p toggles once per set bit: 0x0B takes three
    // rounds and gives 1.
    auto parity = [](uint32_t b) {
        uint32_t p = 0;
        for (; b; b &= b - 1) p ^= 1;
        return p;
    };
    // lp collects 18 parities over byte positions, x the XOR of all bytes, from which the parities
    // over bit positions follow.
    uint32_t lp = 0, x = 0;
    for (uint32_t n = 0; n < 512; ++n) {
        const uint32_t b = d[n ^ lanes];
        x ^= b;
        // For each of the nine index bits the byte's parity goes to bit 2k if that index bit is 0
        // and to 2k + 1 if it is 1. Byte 5, binary 101, goes to bits 1, 2 and 5, then to 6, 8 and
        // so on up to 16.
        for (uint32_t k = 0; k < 9; ++k) lp ^= parity(b) << (2 * k + ((n >> k) & 1));
    }
    auto bit = [x](int n) { return (x >> n) & 1u; };
    // Three pairs of parities, splitting the bit positions by single bits, by twos and by fours.
    const uint32_t cp = (bit(0) ^ bit(2) ^ bit(4) ^ bit(6)) | (bit(1) ^ bit(3) ^ bit(5) ^ bit(7)) << 1 |
                        (bit(0) ^ bit(1) ^ bit(4) ^ bit(5)) << 2 | (bit(2) ^ bit(3) ^ bit(6) ^ bit(7)) << 3 |
                        (bit(0) ^ bit(1) ^ bit(2) ^ bit(3)) << 4 | (bit(4) ^ bit(5) ^ bit(6) ^ bit(7)) << 5;
    // The third byte holds the six column parities in bits 2 to 7 and the last two of the 18 line
    // parities in bits 0 and 1.
    return Code{static_cast<uint8_t>(lp), static_cast<uint8_t>(lp >> 8), static_cast<uint8_t>(cp << 2 | lp >> 16)};
}

TEST(Hamming, EqualsTheCodesDefinitionOnEverySector) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        // Every fourth round is sparse, with about one byte in 61 filled.
        std::vector<uint8_t> s(512);
        // Random sectors, and sparse ones that leave single words or lanes standing out.
        for (auto& b : s) b = static_cast<uint8_t>(round % 4 == 3 ? (rng() % 61 == 0 ? rng() : 0) : rng());
        const Code plain = byDefinition(s, 0);
        EccGen3(s.data(), false);
        ASSERT_EQ(gen(), plain) << "round " << round;
        EccGen3(s.data(), true);
        ASSERT_EQ(gen(), (Code{static_cast<uint8_t>(~plain[0]), static_cast<uint8_t>(~plain[1]),
                               static_cast<uint8_t>(~plain[2])}))
            << "round " << round;
        make_ecc_512(s.data());
        // Lane value 3 stands for the byte order inside a word that the wordwise code uses.
        ASSERT_EQ(gen(), byDefinition(s, 3)) << "round " << round;
    }
}

// The first call leaves 0x55 in all three bytes. A generator that only XORed into ecc_gen without
// clearing it would still show them after the second call.
TEST(Hamming, EachCallOverwritesTheResult) {
    std::vector<uint8_t> s(512, 0);
    s[0] = 1;
    EccGen3(s.data(), false);
    s[0] = 0;
    EccGen3(s.data(), false);
    EXPECT_EQ(gen(), (Code{0, 0, 0}));
}

}  // namespace
