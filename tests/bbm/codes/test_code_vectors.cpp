// Every check code's known sectors, as the bytes a target reads on the device.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CodeTestData.h"
#include "bbm/codes/Bch.h"
#include "bbm/codes/Checksums.h"
#include "bbm/codes/Crc16.h"
#include "bbm/codes/Ecc4Byte.h"
#include "bbm/codes/NfcHamming.h"
#include "bbm/codes/ReedSolomon10.h"
#include "bbm/codes/ReedSolomon9.h"
#include "platform/byteorder.h"

namespace {

using codes_test::Bytes;
using namespace bbm::codes;

enum class Code { Rs9, Rs10, Nfc512, Nfc3, Ecc4, Bch8, Bch13B, Bch4, Crc16, PalmCrc, HccCrc, HccWord, Ecc1 };

struct Patch {
    uint32_t at;
    Bytes bytes;
};

struct Vector {
    const char* name;
    Code code;
    uint32_t length;
    uint8_t fill;
    std::vector<Patch> patches;
    Bytes stored;
};

Bytes input(const Vector& v) {
    Bytes b(v.length, v.fill);
    for (const Patch& p : v.patches)
        for (size_t i = 0; i < p.bytes.size(); ++i) b[p.at + i] = p.bytes[i];
    return b;
}

Bytes stored(Code code, const Bytes& in) {
    Bytes out;
    switch (code) {
        case Code::Rs9: {
            Bytes spare(16, 0xEE);
            calc_ecc(in.data(), spare.data());
            return Bytes(spare.begin() + 7, spare.end());
        }
        case Code::Rs10:
            out.resize(ReedSolomon10::kCheckBytes);
            ReedSolomon10().Encode(in.data(), out.data());
            return out;
        case Code::Nfc512:
            out.resize(3);
            store_ecc_512byte(out.data(), make_ecc_512byte(in.data()));
            return out;
        case Code::Nfc3:
            out.resize(2);
            store_ecc_3byte(out.data(), make_ecc_3byte(in.data()));
            return out;
        case Code::Ecc4:
            out.resize(4);
            ComputeECC_V1(in.data(), out.data(), 0);
            return out;
        case Code::Bch8: {
            codeparams code8;
            decparams dec8;
            initialize_BCH(&code8, &dec8);
            out.resize(kBch8CheckBytes);
            bch_compute_checks(&code8, in.data(), out.data());
            return out;
        }
        case Code::Bch13B:
            out.resize(kBch8CheckBytes);
            Ecc_13B_BCH(in.data(), out.data(), static_cast<int>(in.size()));
            return out;
        case Code::Bch4:
            out.resize(8);
            BCH_4bits_m13(in.data(), out.data(), static_cast<int>(in.size()), 8);
            return out;
        case Code::Crc16:
            out.resize(2);
            be::putLe16(out.data(), Crc16(in.data(), static_cast<uint32_t>(in.size())));
            return out;
        case Code::PalmCrc:
            out.resize(4);
            be::putLe32(out.data(), PalmOneCrc32(in.data(), static_cast<uint32_t>(in.size())));
            return out;
        case Code::HccCrc:
            out.resize(4);
            be::putLe32(out.data(), HccCrc32(in.data(), static_cast<uint32_t>(in.size())));
            return out;
        case Code::HccWord:
            out.resize(4);
            be::putLe32(out.data(), HccCheckWord(in.data(), static_cast<uint32_t>(in.size())));
            return out;
        case Code::Ecc1: {
            std::vector<uint16_t> words(in.size() / kEcc1ChunkBytes);
            NAND_m_Ecc1Calculate(in.data(), words.data(), static_cast<uint32_t>(in.size()));
            out.resize(2 * words.size());
            for (size_t m = 0; m < words.size(); ++m) be::putLe16(out.data() + 2 * m, words[m]);
            return out;
        }
    }
    return out;
}

const Bytes kAbc = {'a', 'b', 'c'};

// A value as the list and table pages store it, low byte first.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

const Vector kVectors[] = {
    // Reed-Solomon GF(2^9): check bytes 519..527 of a 528-byte sector.
    {"Rs9Erased", Code::Rs9, 528, 0xFF, {}, Bytes(9, 0xFF)},
    {"Rs9Zero", Code::Rs9, 519, 0x00, {}, {0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}},
    {"Rs9Abc", Code::Rs9, 519, 0xFF, {{0, kAbc}}, {0xCF, 0x69, 0xB3, 0xA3, 0x4B, 0x2E, 0x9A, 0x76, 0xB3}},
    {"Rs9MainHeader", Code::Rs9, 519, 0xFF, {{512, {0x42, 0x62, 0x74, 0x30, 0x01}}},
     {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
    {"Rs9MirrorHeader", Code::Rs9, 519, 0xFF, {{512, {0x31, 0x74, 0x62, 0x42, 0x01}}},
     {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
    // Reed-Solomon GF(2^10): ten check bytes of 512 data bytes.
    {"Rs10Zero", Code::Rs10, 512, 0x00, {}, Bytes(10, 0x00)},
    {"Rs10AllGood", Code::Rs10, 512, 0xFF, {}, {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}},
    {"Rs10Abc", Code::Rs10, 512, 0xFF, {{0, kAbc}}, {0x29, 0x45, 0x12, 0x7F, 0xED, 0x79, 0xC7, 0xEA, 0x43, 0xF4}},
    // A table sector with bad blocks 1, 6 and 2046.
    {"Rs10TableSector", Code::Rs10, 512, 0xFF, {{0, {0xF3, 0xCF}}, {511, {0xCF}}},
     {0x59, 0xF9, 0x65, 0x70, 0x56, 0x12, 0x48, 0xB9, 0x41, 0x87}},
    // i.MX NFC Hamming: 24-bit check of 512 bytes, 10-bit check of 3 bytes.
    {"Nfc512Erased", Code::Nfc512, 512, 0xFF, {}, {0xFF, 0xFF, 0xFF}},
    {"Nfc512Zero", Code::Nfc512, 512, 0x00, {}, {0xFF, 0xFF, 0xFF}},
    {"Nfc512FirstFE", Code::Nfc512, 512, 0xFF, {{0, {0xFE}}}, {0xAA, 0xAA, 0xAA}},
    {"Nfc512First01", Code::Nfc512, 512, 0x00, {{0, {0x01}}}, {0xAA, 0xAA, 0xAA}},
    {"Nfc512Abc", Code::Nfc512, 512, 0xFF, {{0, kAbc}}, {0xFF, 0xFF, 0x30}},
    {"Nfc3Erased", Code::Nfc3, 3, 0xFF, {}, {0xFF, 0x03}},
    {"Nfc3Bbt", Code::Nfc3, 3, 0xFF, {{0, {'B', 'b', 't'}}}, {0xAA, 0x01}},
    {"Nfc3Abc", Code::Nfc3, 3, 0xFF, {{0, kAbc}}, {0xC3, 0x00}},
    // Four-byte Hamming check.
    {"Ecc4Erased", Code::Ecc4, 512, 0xFF, {}, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"Ecc4Zero", Code::Ecc4, 512, 0x00, {}, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"Ecc4FirstFE", Code::Ecc4, 512, 0xFF, {{0, {0xFE}}}, {0xFF, 0xFF, 0xF0, 0x00}},
    {"Ecc4Abc", Code::Ecc4, 512, 0xFF, {{0, kAbc}}, {0xFF, 0xF4, 0xFF, 0xF4}},
    {"Ecc4Block0Bad", Code::Ecc4, 512, 0xFF, {{0, {0xFC}}}, {0xFF, 0xFE, 0xFF, 0xFE}},
    // BCH-8 over GF(2^13), table form.
    {"Bch8Zero", Code::Bch8, 512, 0x00, {}, Bytes(13, 0x00)},
    {"Bch8Erased", Code::Bch8, 512, 0xFF, {},
     {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}},
    {"Bch8Abc", Code::Bch8, 512, 0xFF, {{0, kAbc}},
     {0x79, 0x99, 0xF1, 0x1D, 0x3C, 0xCA, 0xF3, 0x34, 0xBE, 0xB6, 0xAA, 0xCC, 0x2A}},
    {"Bch8EmptyListSector", Code::Bch8, 512, 0xFF, {{0, {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7}}},
     {0x90, 0x1C, 0x3A, 0x0D, 0x2D, 0x49, 0x15, 0x0F, 0x80, 0x6D, 0x90, 0x32, 0x8C}},
    // BCH-8 of the patched table sectors: main bytes in swapped pairs, three spare bytes reversed.
    {"Bch13BZero", Code::Bch13B, 515, 0x00, {}, Bytes(13, 0x00)},
    {"Bch13BErased", Code::Bch13B, 515, 0xFF, {},
     {0xC5, 0x27, 0xB4, 0xB1, 0xFF, 0xF9, 0xD5, 0xAA, 0x7B, 0xF6, 0xF9, 0x83, 0x43}},
    {"Bch13BAbc", Code::Bch13B, 515, 0xFF, {{0, kAbc}},
     {0x07, 0x67, 0x6B, 0xE9, 0x76, 0x02, 0x34, 0x42, 0x07, 0x63, 0x95, 0x83, 0x96}},
    // BCH-4 over GF(2^13).
    {"Bch4Zero", Code::Bch4, 512, 0x00, {}, Bytes(8, 0x00)},
    {"Bch4Erased", Code::Bch4, 512, 0xFF, {}, {0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00}},
    {"Bch4Abc", Code::Bch4, 512, 0xFF, {{0, kAbc}}, {0x50, 0x28, 0xF8, 0x60, 0x27, 0xC0, 0xE0, 0x00}},
    // CRC-16 of list pages, stored low byte first.
    {"Crc16EmptyList", Code::Crc16, 6, 0x00, {{0, {0xBA, 0xDD, 0xB1, 0x0C}}}, {0x34, 0xF7}},
    {"Crc16TwoBlocks", Code::Crc16, 10, 0x00, {{0, {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x01, 0x23, 0x04, 0x56}}},
     {0x00, 0xA0}},
    // List-page CRC-32 of "Skip PalmOne".
    {"PalmCrc123456789", Code::PalmCrc, 9, 0x00, {{0, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}}},
     le32(0x74527081)},
    // File-system CRC and check word of "Skip HCC EFFS".
    {"HccCrcAbc", Code::HccCrc, 3, 0x00, {{0, kAbc}}, le32(0x03794644)},
    {"HccCrcNoBytes", Code::HccCrc, 0, 0x00, {}, le32(1)},
    {"HccWordBit0", Code::HccWord, 4, 0x00, {{0, {0x01}}}, le32(0x0000FFFF)},
    {"HccWordBit8", Code::HccWord, 4, 0x00, {{1, {0x01}}}, le32(0x0008FFF7)},
    // Chunk words of the SG table, one per 256 bytes.
    {"Ecc1First01", Code::Ecc1, 256, 0x00, {{0, {0x01}}}, le16(0xB000)},
    {"Ecc1Abc", Code::Ecc1, 256, 0x00, {{0, kAbc}}, le16(0xB00B)},
    {"Ecc1Zero", Code::Ecc1, 256, 0x00, {}, le16(0)},
    {"Ecc1Erased", Code::Ecc1, 256, 0xFF, {}, le16(0)},
    {"Ecc1TwoChunks", Code::Ecc1, 512, 0x00, {{0, {0x01}}, {256, kAbc}}, {0x00, 0xB0, 0x0B, 0xB0}},
};

void PrintTo(const Vector& v, std::ostream* os) { *os << v.name; }

class CodeVector : public ::testing::TestWithParam<Vector> {};

TEST_P(CodeVector, StoresTheKnownBytes) { EXPECT_EQ(stored(GetParam().code, input(GetParam())), GetParam().stored); }

INSTANTIATE_TEST_SUITE_P(Known, CodeVector, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
