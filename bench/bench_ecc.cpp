// Throughput of the spare-area Hamming routines, each beside the byte-wise form of the same
// code in the same run, and of the table check codes, in bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bbm/HammingEcc.h"
#include "bbm/codes/Bch.h"
#include "bbm/codes/Ecc4Byte.h"
#include "bbm/codes/NfcHamming.h"
#include "bbm/codes/ReedSolomon10.h"
#include "bbm/codes/ReedSolomon9.h"

namespace {

std::vector<uint8_t> sectors(std::size_t n) {
    std::vector<uint8_t> d(512 * n);
    std::mt19937 rng(7);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
}

// The same code taken a byte per step, as the routines were first written: the reference
// the word-wise routines are measured against in the same run.
void byteWiseReference(const uint8_t* d, uint32_t indexXor, bool invert, uint8_t* out) {
    static constexpr uint8_t kNibbleParity[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};
    uint32_t total = 0, acc = 0;
    uint8_t x = 0;
    for (uint32_t i = 0; i < 512; ++i) {
        const uint32_t p = kNibbleParity[d[i] & 0xF] ^ kNibbleParity[d[i] >> 4];
        total ^= p;
        if (p) acc ^= i ^ indexXor;
        x = static_cast<uint8_t>(x ^ d[i]);
    }
    uint32_t lp = 0;
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t odd = (acc >> k) & 1u;
        lp |= (total ^ odd) << (2 * k) | odd << (2 * k + 1);
    }
    auto bit = [x](int n) { return static_cast<uint32_t>((x >> n) & 1u); };
    const uint32_t cp = (bit(0) ^ bit(2) ^ bit(4) ^ bit(6)) | (bit(1) ^ bit(3) ^ bit(5) ^ bit(7)) << 1 |
                        (bit(0) ^ bit(1) ^ bit(4) ^ bit(5)) << 2 | (bit(2) ^ bit(3) ^ bit(6) ^ bit(7)) << 3 |
                        (bit(0) ^ bit(1) ^ bit(2) ^ bit(3)) << 4 | (bit(4) ^ bit(5) ^ bit(6) ^ bit(7)) << 5;
    const uint8_t flip = invert ? 0xFF : 0x00;
    out[0] = static_cast<uint8_t>(lp ^ flip);
    out[1] = static_cast<uint8_t>((lp >> 8) ^ flip);
    out[2] = static_cast<uint8_t>((cp << 2 | lp >> 16) ^ flip);
}

// 64 sectors a round through `code`; a round whose codes differ from the reference's is an
// error, not a figure.
template <class Code>
void runHamming(benchmark::State& state, uint32_t indexXor, Code code) {
    auto d = sectors(64);
    for (std::size_t s = 0; s < 64; ++s) {
        uint8_t want[3], got[3];
        byteWiseReference(d.data() + 512 * s, indexXor, false, want);
        code(d.data() + 512 * s, got);
        if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
            state.SkipWithError("code differs from the byte-wise reference");
            return;
        }
    }
    uint8_t out[3];
    for (auto _ : state) {
        for (std::size_t s = 0; s < 64; ++s) {
            code(d.data() + 512 * s, out);
            benchmark::DoNotOptimize(out[0]);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512 * 64);
}

void copyCode(uint8_t* out) {
    out[0] = ecc_gen[0];
    out[1] = ecc_gen[1];
    out[2] = ecc_gen[2];
}

void BM_EccGen3(benchmark::State& state) {
    runHamming(state, 0, [](uint8_t* s, uint8_t* out) {
        EccGen3(s, false);
        copyCode(out);
    });
}
BENCHMARK(BM_EccGen3);

void BM_EccGen3_ByteWiseReference(benchmark::State& state) {
    runHamming(state, 0, [](uint8_t* s, uint8_t* out) { byteWiseReference(s, 0, false, out); });
}
BENCHMARK(BM_EccGen3_ByteWiseReference);

void BM_MakeEcc512(benchmark::State& state) {
    runHamming(state, 3, [](uint8_t* s, uint8_t* out) {
        make_ecc_512(s);
        copyCode(out);
    });
}
BENCHMARK(BM_MakeEcc512);

void BM_MakeEcc512_ByteWiseReference(benchmark::State& state) {
    runHamming(state, 3, [](uint8_t* s, uint8_t* out) { byteWiseReference(s, 3, false, out); });
}
BENCHMARK(BM_MakeEcc512_ByteWiseReference);

void BM_EccCorrect3(benchmark::State& state) {
    auto d = sectors(1);
    EccGen3(d.data(), false);
    uint8_t code[3] = {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
    for (auto _ : state) {
        d[100] ^= 0x10;  // one flipped bit, corrected again each round
        EccGen3(d.data(), false);
        uint8_t calc[3] = {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
        benchmark::DoNotOptimize(EccCorrect3(d.data(), code, calc));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_EccCorrect3);

// One check code over 64 sectors of `sectorBytes`, counting the bytes it covers.
template <class Code>
void runSectors(benchmark::State& state, std::size_t sectorBytes, std::size_t coveredBytes, Code code) {
    auto d = sectors(64 * sectorBytes / 512 + 1);
    uint8_t check[16];
    for (auto _ : state) {
        for (std::size_t s = 0; s < 64; ++s) {
            code(d.data() + sectorBytes * s, check);
            benchmark::DoNotOptimize(check[0]);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(coveredBytes) * 64);
}

void BM_ReedSolomon9(benchmark::State& state) {
    runSectors(state, bbm::codes::kRs9SectorBytes, bbm::codes::kRs9CoveredBytes,
               [](const uint8_t* s, uint8_t* c) { bbm::codes::calc_sector_ecc(s, c); });
}
BENCHMARK(BM_ReedSolomon9);

void BM_ReedSolomon10(benchmark::State& state) {
    const bbm::codes::ReedSolomon10 code;
    runSectors(state, 528, 512, [&code](const uint8_t* s, uint8_t* c) { code.Encode(s, c); });
}
BENCHMARK(BM_ReedSolomon10);

void BM_Bch8Table(benchmark::State& state) {
    bbm::codes::codeparams code;
    bbm::codes::decparams dec;
    bbm::codes::initialize_BCH(&code, &dec);
    runSectors(state, 512, 512, [&code](const uint8_t* s, uint8_t* c) { bbm::codes::bch_compute_checks(&code, s, c); });
}
BENCHMARK(BM_Bch8Table);

void BM_Bch4(benchmark::State& state) {
    runSectors(state, 512, 512, [](const uint8_t* s, uint8_t* c) { bbm::codes::BCH_4bits_m13(s, c, 512, 8); });
}
BENCHMARK(BM_Bch4);

void BM_NfcHamming512(benchmark::State& state) {
    runSectors(state, 512, 512,
               [](const uint8_t* s, uint8_t* c) { bbm::codes::store_ecc_512byte(c, bbm::codes::make_ecc_512byte(s)); });
}
BENCHMARK(BM_NfcHamming512);

void BM_Ecc4Byte(benchmark::State& state) {
    runSectors(state, 512, 512, [](const uint8_t* s, uint8_t* c) { bbm::codes::ComputeECC_V1(s, c, 0); });
}
BENCHMARK(BM_Ecc4Byte);

}  // namespace

BENCHMARK_MAIN();
