#include "bbm/codes/Bch.h"

namespace bbm::codes {

namespace {

constexpr std::array<Bch8LutEntry, 256> BuildLut() {
    std::array<Bch8LutEntry, 256> lut{};
    for (unsigned v = 0; v < 256; ++v) {
        BchRemainder r = Bch8Remainder();
        const uint8_t byte = static_cast<uint8_t>(v);
        r.PushMsbFirst(&byte, 1);
        r.StoreMsbFirst(lut[v].data());
    }
    return lut;
}

}  // namespace

constexpr std::array<Bch8LutEntry, 256> _encode_LUT_data = BuildLut();

void initialize_BCH(codeparams* code, decparams* dec) {
    constexpr uint32_t kDataBits = 4096;
    if (code) {
        code->m = 13;
        code->t = 8;
        code->dataBits = kDataBits;
        code->checkBits = kBch8Degree;
        code->codeBits = kDataBits + kBch8Degree;
        code->checkBytes = kBch8CheckBytes;
        code->genpoly = _bgenpoly_data;
        code->lut = _encode_LUT_data.data();
    }
    if (dec) {
        dec->m = 13;
        dec->t = 8;
        dec->dataBits = kDataBits;
        dec->codeBits = kDataBits + kBch8Degree;
        dec->fieldPolynomial = kBch8FieldPolynomial;
    }
}

void bch_compute_checks(const codeparams* code, const uint8_t* data, uint8_t* check) {
    for (unsigned i = 0; i < kBch8CheckBytes; ++i) check[i] = 0;
    for (uint32_t i = 0; i < code->dataBits / 8; ++i) {
        const Bch8LutEntry& e = code->lut[check[0] ^ data[i]];
        for (unsigned j = 0; j + 1 < kBch8CheckBytes; ++j) check[j] = static_cast<uint8_t>(check[j + 1] ^ e[j]);
        check[kBch8CheckBytes - 1] = e[kBch8CheckBytes - 1];
    }
}

void Ecc_13B_BCH(const uint8_t* data, uint8_t* check, int length) {
    BchRemainder r = Bch8Remainder();
    const uint32_t main = static_cast<uint32_t>(length) - 3;
    for (uint32_t i = 0; i + 1 < main; i += 2) {
        r.PushLsbFirst(data + i + 1, 1);
        r.PushLsbFirst(data + i, 1);
    }
    for (uint32_t i = 3; i-- > 0;) r.PushLsbFirst(data + main + i, 1);
    r.StoreLsbFirst(check);
}

void BCH_4bits_m13(const uint8_t* data, uint8_t* check, int length, int checkLength) {
    BchRemainder r(kBch4Degree, kBch4Generator);
    if (length > 0) r.PushMsbFirst(data, static_cast<uint32_t>(length));
    uint8_t stored[8] = {};
    r.StoreMsbFirst(stored);
    for (int i = 0; i < checkLength; ++i) check[i] = i < 8 ? stored[i] : 0;
}

}  // namespace bbm::codes
