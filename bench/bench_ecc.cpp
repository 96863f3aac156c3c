// Throughput of the spare-area Hamming routines and the table check codes, in bytes per second.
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

void BM_EccGen3(benchmark::State& state) {
    auto d = sectors(64);
    for (auto _ : state) {
        for (std::size_t s = 0; s < 64; ++s) {
            EccGen3(d.data() + 512 * s, false);
            benchmark::DoNotOptimize(ecc_gen[0]);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512 * 64);
}
BENCHMARK(BM_EccGen3);

void BM_MakeEcc512(benchmark::State& state) {
    auto d = sectors(64);
    for (auto _ : state) {
        for (std::size_t s = 0; s < 64; ++s) {
            make_ecc_512(d.data() + 512 * s);
            benchmark::DoNotOptimize(ecc_gen[0]);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512 * 64);
}
BENCHMARK(BM_MakeEcc512);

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
