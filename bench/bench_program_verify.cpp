// Program and verify of the whole configured device (four sockets, "Skip Bad Blocks") on
// the standard path (standard FPGA), the state-machine path (accelerated FPGA) and the
// accelerated pass streaming from the host's mass storage (HL FPGA), side by
// side with a plain copy and compare of the same bytes. Reported per case: pages per second
// (logical pages, each written to and compared on four sockets), the ratio of the plain
// copy's rate to the path's, and the process's peak memory against its limit (1.3 x the
// bytes programmed on the four sockets, plus 64 MiB). NAND_BENCH_BLOCKS limits the image.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/FlashAlg64.h"
#include "include/ToolDoor.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/job/Loader.h"
#include "sim/ose/Kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWindowBlocks = 64;
constexpr uint32_t kSkipScheme = 1;
// Factory bad blocks of each DUT: the translation skips them.
const std::vector<uint32_t> kBadBlocks[4] = {{7, 300}, {8, 9, 1500}, {}, {2000}};

const tooldoor::DeviceGeometry& device() {
    static const tooldoor::DeviceGeometry g = tooldoor::GeometryOf(tooldoor::ConfiguredDevice());
    return g;
}
uint32_t pageBytes() { return device().pageBytes(); }
uint32_t blockBytes() { return static_cast<uint32_t>(device().blockBytes()); }

uint32_t imageBlocks() {
    const char* e = std::getenv("NAND_BENCH_BLOCKS");
    uint32_t n = e ? static_cast<uint32_t>(std::strtoul(e, nullptr, 10)) : 0;
    return n == 0 || n > device().blocks ? device().blocks : n;
}

// Logical blocks "Skip Bad Blocks" programs: the device less the blocks kept for bad ones.
uint32_t programmedBlocks() {
    uint32_t room = device().blocks - device().maxBadBlocks;
    return imageBlocks() < room ? imageBlocks() : room;
}

uint64_t programmedPages() { return static_cast<uint64_t>(programmedBlocks()) * device().pagesPerBlock; }

// A pattern image; the bad-block-mark word of every spare area stays erased.
std::vector<uint8_t> makeImage() {
    const uint32_t words = pageBytes() / 2;
    const uint64_t pages = static_cast<uint64_t>(imageBlocks()) * device().pagesPerBlock;
    std::vector<uint8_t> img(static_cast<std::size_t>(pages * pageBytes()));
    for (uint64_t pg = 0; pg < pages; ++pg) {
        uint8_t* p = img.data() + pg * pageBytes();
        for (uint32_t k = 0; k < words; ++k) be::setWord(p, k, static_cast<uint16_t>(pg * 131 + k * 7 + (k << 9)));
        be::setWord(p, device().dataBytes / 2, 0xFFFF);
    }
    return img;
}

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

double limitMiB() {
    const double programmed = 4.0 * static_cast<double>(programmedPages()) * pageBytes();
    return 1.3 * programmed / (1024.0 * 1024.0) + 64.0;
}

// Seconds per pass of the plain copy and compare, for the ratios.
double g_plainSeconds = 0;

void report(benchmark::State& state, double seconds) {
    const double pages = static_cast<double>(programmedPages());
    state.counters["pages_per_s"] = pages / seconds;
    if (g_plainSeconds > 0) state.counters["x_plain"] = seconds / g_plainSeconds;
    state.counters["peak_MiB"] = peakMiB();
    state.counters["limit_MiB"] = limitMiB();
}

// Each logical page copied to four socket buffers and compared with them.
void BM_PlainCopyAndCompare(benchmark::State& state) {
    const std::vector<uint8_t> img = makeImage();
    const uint32_t pb = pageBytes();
    std::vector<uint8_t> sockets[4];
    for (auto& s : sockets) s.resize(blockBytes());
    for (auto _ : state) {
        auto t0 = Clock::now();
        int diffs = 0;
        for (uint32_t b = 0; b < programmedBlocks(); ++b) {
            const uint8_t* src = img.data() + static_cast<std::size_t>(b) * blockBytes();
            for (uint32_t p = 0; p < device().pagesPerBlock; ++p)
                for (auto& s : sockets) std::memcpy(s.data() + p * pb, src + p * pb, pb);
            for (uint32_t p = 0; p < device().pagesPerBlock; ++p)
                for (auto& s : sockets) diffs += std::memcmp(s.data() + p * pb, src + p * pb, pb) != 0;
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(diffs);
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        g_plainSeconds = s;
    }
    report(state, g_plainSeconds);
}

// One program and one verify pass of the whole window range on the simulated programmer.
// srcMode 4: the windows come from the host's mass-storage stream (the HL FPGA's pass).
void runPath(benchmark::State& state, uint16_t fpgaVersion, uint8_t revision, uint32_t srcMode = 1) {
    for (auto _ : state) {
        double seconds = 0;
        int results = 0;
        {
            sim::kernel::reset();
            sim::Board board;
            sim::SimHost host;
            board.attach(host);
            board.setFpgaVersion(fpgaVersion, revision);
            for (int d = 0; d < 4; ++d)
                for (uint32_t b : kBadBlocks[d]) board.nand(d).setFactoryBad(b, 0, 0);
            const uint32_t reg6 = sim::addr::regIndex(6);
            bus::write16(reg6, static_cast<uint16_t>((bus::read16(reg6) & 0x0FFF) | 0xF000));
            host.setOption("Bad block handling type", kSkipScheme);
            host.setImage(makeImage());
            auto m = sim::job::loadModule();
            VxAlgorithm* alg = sim::job::handshake(m, &host);
            auto* fa = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
            results |= alg->Initialize();
            results |= alg->PowerUp();
            if (srcMode == 4) {
                // The host opens its stream at the image start.
                uint64_t st = 1, pos = 0, arg = 0;
                host.MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, st, pos, arg);
            }
            const uint32_t blocks = imageBlocks();
            auto t0 = Clock::now();
            for (int op = 0; op < 2; ++op) {
                host.setOperation(op == 0 ? 3 : 5);
                for (uint32_t first = 0; first < blocks; first += kWindowBlocks) {
                    ImagePageInfo w = host.window(first, std::min(kWindowBlocks, blocks - first), blockBytes(), srcMode);
                    results |= op == 0 ? fa->Program(w) : fa->Verify(w);
                }
            }
            seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            results |= alg->PowerDown();
            if (!host.failures().empty()) results |= 0x100;
            sim::job::destruct(m);
            sim::job::unload(m);
            board.detach();
        }
        sim::kernel::reset();
        state.SetIterationTime(seconds);
        if (results) state.SkipWithError("a device operation failed");
        report(state, seconds);
    }
}

void BM_StandardPath(benchmark::State& state) { runPath(state, 0x0008, 0); }
void BM_StateMachinePath(benchmark::State& state) { runPath(state, 0xF110, 3); }
void BM_HyperLiftPath(benchmark::State& state) { runPath(state, 0xF112, 2, 4); }

}  // namespace

BENCHMARK(BM_PlainCopyAndCompare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StandardPath)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StateMachinePath)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_HyperLiftPath)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_MAIN();
