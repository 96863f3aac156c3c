// Program and verify of the whole configured device (four sockets, "Skip Bad Blocks") on
// the standard path (standard FPGA), the state-machine path (accelerated FPGA) and the
// accelerated pass streaming from the host's mass storage (HL FPGA), side by side in one
// run with a plain copy and compare of the same bytes. The baseline copies every logical
// page into four fresh buffers of the whole programmed size, as the device models hold
// the pages, and compares them back; the same into four buffers of one block each, which
// stay in the cache, is shown beside it. Each path's run is checked: every logical page
// programmed on every socket, read again by the verify pass, the verify clean.
// NAND_BENCH_BLOCKS limits the image; NAND_BENCH_RUNS sets the runs of each case.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Summary.h"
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

const char* const kFullSize = "plain copy and compare, full size";
const char* const kCached = "plain copy and compare, one block";
const char* const kStandard = "standard path";
const char* const kStateMachine = "state-machine path (speed-up FPGA)";
const char* const kHyperLift = "accelerated path (Hyper-Lift FPGA)";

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
std::size_t programmedBytes() { return static_cast<std::size_t>(programmedPages()) * pageBytes(); }

// A pattern image; the bad-block-mark word of every spare area stays erased.
const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> img = [] {
        const uint32_t words = pageBytes() / 2;
        const uint64_t pages = static_cast<uint64_t>(imageBlocks()) * device().pagesPerBlock;
        std::vector<uint8_t> v(static_cast<std::size_t>(pages * pageBytes()));
        for (uint64_t pg = 0; pg < pages; ++pg) {
            uint8_t* p = v.data() + pg * pageBytes();
            for (uint32_t k = 0; k < words; ++k) be::setWord(p, k, static_cast<uint16_t>(pg * 131 + k * 7 + (k << 9)));
            be::setWord(p, device().dataBytes / 2, 0xFFFF);
        }
        return v;
    }();
    return img;
}

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A fresh buffer, its pages mapped in at once as the device models take theirs.
struct Fresh {
    explicit Fresh(std::size_t n) : bytes(n) {
        void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        p = static_cast<uint8_t*>(m);
    }
    ~Fresh() { ::munmap(p, bytes); }
    Fresh(const Fresh&) = delete;
    uint8_t* get() const { return p; }
    uint8_t* p;
    std::size_t bytes;
};

// Each logical page copied into four socket buffers and compared with them: `full`, the
// buffers hold the whole programmed size, fresh for each run, and the compare pass follows
// the copy pass; else they hold one block, and each block's compare follows its copy.
void copyAndCompare(benchmark::State& state, bool full, const char* name) {
    const std::vector<uint8_t>& img = image();
    const uint32_t pb = pageBytes(), ppb = device().pagesPerBlock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::size_t each = full ? programmedBytes() : blockBytes();
        Fresh sockets[4] = {Fresh(each), Fresh(each), Fresh(each), Fresh(each)};
        auto copyBlock = [&](uint32_t b) {
            const std::size_t at = static_cast<std::size_t>(b) * blockBytes();
            for (auto& s : sockets)
                for (uint32_t p = 0; p < ppb; ++p) std::memcpy(s.get() + (full ? at : 0) + p * pb, img.data() + at + p * pb, pb);
        };
        auto compareBlock = [&](uint32_t b) {
            const std::size_t at = static_cast<std::size_t>(b) * blockBytes();
            uint32_t diffs = 0;
            for (auto& s : sockets)
                for (uint32_t p = 0; p < ppb; ++p)
                    diffs += std::memcmp(s.get() + (full ? at : 0) + p * pb, img.data() + at + p * pb, pb) != 0;
            return diffs;
        };
        uint32_t diffs = 0;
        if (full) {
            for (uint32_t b = 0; b < programmedBlocks(); ++b) copyBlock(b);
            benchmark::ClobberMemory();
            for (uint32_t b = 0; b < programmedBlocks(); ++b) diffs += compareBlock(b);
        } else {
            for (uint32_t b = 0; b < programmedBlocks(); ++b) {
                copyBlock(b);
                benchmark::ClobberMemory();
                diffs += compareBlock(b);
            }
        }
        benchmark::DoNotOptimize(diffs);
        const double s = seconds(t0);
        state.SetIterationTime(s);
        bench::Summary::get().record(name, s);
        if (diffs) bench::Summary::get().fail(state, std::string(name) + ": " + std::to_string(diffs) + " pages differ");
    }
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(programmedPages()), benchmark::Counter::kIsRate);
}

void BM_PlainCopyFullSize(benchmark::State& state) { copyAndCompare(state, true, kFullSize); }
void BM_PlainCopyOneBlock(benchmark::State& state) { copyAndCompare(state, false, kCached); }

// What the run left on the devices: every logical page programmed on every socket, each
// read again by the verify pass, and one page of each block as the image holds it.
std::string checkDevices(sim::Board& board, VxAlgorithm* alg, const std::vector<std::vector<uint32_t>>& loadsBefore) {
    const uint32_t ppb = device().pagesPerBlock, words = pageBytes() / 2;
    const std::vector<uint8_t>& img = image();
    for (int d = 0; d < 4; ++d) {
        const sim::NandDevice& nand = board.nand(d);
        if (nand.programmedPages() != programmedPages())
            return "DUT " + std::to_string(d) + ": " + std::to_string(nand.programmedPages()) + " pages programmed, not " +
                   std::to_string(programmedPages());
    }
    for (uint32_t b = 0; b < programmedBlocks(); ++b) {
        uint32_t physical[4] = {};
        if (!tooldoor::SchemeTranslate(alg, b, physical)) return "no scheme to translate block " + std::to_string(b);
        for (int d = 0; d < 4; ++d) {
            const sim::NandDevice& nand = board.nand(d);
            for (uint32_t p = 0; p < ppb; ++p) {
                if (!nand.isProgrammed(physical[d], p))
                    return "DUT " + std::to_string(d) + ": block " + std::to_string(b) + " page " + std::to_string(p) +
                           " not programmed";
                if (nand.pageLoads(physical[d], p) <= loadsBefore[d][static_cast<std::size_t>(b) * ppb + p])
                    return "DUT " + std::to_string(d) + ": block " + std::to_string(b) + " page " + std::to_string(p) +
                           " not read by the verify pass";
            }
            const uint32_t p = b % ppb;
            const uint8_t* want = img.data() + (static_cast<std::size_t>(b) * ppb + p) * pageBytes();
            for (uint32_t k = 0; k < words; ++k)
                if (nand.word(physical[d], p, k) != be::word(want, k))
                    return "DUT " + std::to_string(d) + ": block " + std::to_string(b) + " page " + std::to_string(p) +
                           " differs from the image at word " + std::to_string(k);
        }
    }
    return {};
}

// One program and one verify pass of the whole window range on the simulated programmer,
// timed together. srcMode 4: the windows come from the host's mass-storage stream (the HL
// FPGA's pass).
void runPath(benchmark::State& state, const char* name, uint16_t fpgaVersion, uint8_t revision, uint32_t srcMode = 1) {
    for (auto _ : state) {
        double s = 0;
        int results = 0;
        std::string problem;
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
            host.shareImage(image().data(), image().size(), image().size());
            auto m = sim::job::loadModule();
            VxAlgorithm* alg = sim::job::handshake(m, &host);
            auto* fa = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
            results |= alg->Initialize();
            results |= alg->PowerUp();
            const uint32_t blocks = imageBlocks();
            std::vector<std::vector<uint32_t>> loads(4);
            for (int op = 0; op < 2; ++op) {
                if (srcMode == 4) {
                    // The host opens its stream at the image start for each pass.
                    uint64_t st = 1, pos = 0, arg = 0;
                    host.MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, st, pos, arg);
                }
                host.setOperation(op == 0 ? 3 : 4);
                const auto t0 = Clock::now();
                for (uint32_t first = 0; first < blocks; first += kWindowBlocks) {
                    ImagePageInfo w = host.window(first, std::min(kWindowBlocks, blocks - first), blockBytes(), srcMode);
                    results |= op == 0 ? fa->Program(w) : fa->Verify(w);
                }
                s += seconds(t0);
                if (op == 1) break;
                // Each page's loads before the verify pass, to see it read every page.
                for (int d = 0; d < 4; ++d) {
                    loads[d].resize(programmedPages());
                    for (uint32_t b = 0; b < programmedBlocks(); ++b) {
                        uint32_t physical[4] = {};
                        tooldoor::SchemeTranslate(alg, b, physical);
                        for (uint32_t p = 0; p < device().pagesPerBlock; ++p)
                            loads[d][static_cast<std::size_t>(b) * device().pagesPerBlock + p] =
                                board.nand(d).pageLoads(physical[d], p);
                    }
                }
            }
            if (results) problem = "a device operation failed";
            else if (!host.failures().empty()) problem = "a socket failure was reported";
            else problem = checkDevices(board, alg, loads);
            results |= alg->PowerDown();
            if (problem.empty() && results) problem = "power-down failed";
            sim::job::destruct(m);
            sim::job::unload(m);
            board.detach();
        }
        sim::kernel::reset();
        state.SetIterationTime(s);
        bench::Summary::get().record(name, s);
        if (!problem.empty()) bench::Summary::get().fail(state, std::string(name) + ": " + problem);
    }
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(programmedPages()), benchmark::Counter::kIsRate);
}

void BM_StandardPath(benchmark::State& state) { runPath(state, kStandard, 0x0008, 0); }
void BM_StateMachinePath(benchmark::State& state) { runPath(state, kStateMachine, 0xF110, 3); }
void BM_HyperLiftPath(benchmark::State& state) { runPath(state, kHyperLift, 0xF112, 2, 4); }

}  // namespace

int main(int argc, char** argv) {
    if (!bench::initialize(argc, argv)) return 1;
    for (auto* b : {benchmark::RegisterBenchmark("PlainCopyFullSize", BM_PlainCopyFullSize),
                    benchmark::RegisterBenchmark("PlainCopyOneBlock", BM_PlainCopyOneBlock),
                    benchmark::RegisterBenchmark("StandardPath", BM_StandardPath),
                    benchmark::RegisterBenchmark("StateMachinePath", BM_StateMachinePath),
                    benchmark::RegisterBenchmark("HyperLiftPath", BM_HyperLiftPath)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(bench::runs());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::Summary& s = bench::Summary::get();
    char title[160];
    std::snprintf(title, sizeof title,
                  "program + verify, %u logical blocks x %u pages on 4 sockets (%.0f MiB programmed); ratio: min / "
                  "min of the full-size copy",
                  programmedBlocks(), device().pagesPerBlock, bench::mib(4.0 * static_cast<double>(programmedBytes())));
    s.timeTable(title, {{kFullSize, kFullSize, 0, "baseline"},
                        {kCached, kFullSize, 0, "shown"},
                        {kStandard, kFullSize, 25, ""},
                        {kStateMachine, kFullSize, 10, ""},
                        {kHyperLift, kFullSize, 4, ""}});
    std::printf("  each path's run checked: all %llu pages programmed on each of the 4 sockets, each read again "
                "by the verify pass, one page of each block as the image holds it\n",
                static_cast<unsigned long long>(programmedPages()));
    return s.finish();
}
