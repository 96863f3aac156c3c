// Throughput of the spare-area Hamming routines, in bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bbm/HammingEcc.h"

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

}  // namespace

BENCHMARK_MAIN();
