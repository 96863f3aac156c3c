// nandprog run of a full-device job, whole (job file, image load, runner, report), against
// the same job's core loop alone: the host calls and nothing else. The difference is the
// runner's own overhead. NAND_BENCH_BLOCKS sets the image's blocks (default: the device).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "include/FlashAlg64.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/job/Loader.h"
#include "sim/job/Runner.h"
#include "sim/ose/Kernel.h"
#include "tools/nandprog/Nandprog.h"

namespace {

uint32_t benchBlocks() {
    const char* e = std::getenv("NAND_BENCH_BLOCKS");
    uint32_t n = e ? static_cast<uint32_t>(std::strtoul(e, nullptr, 10)) : 0;
    uint32_t dev = sim::job::moduleGeometry().blocks;
    return n == 0 || n > dev ? dev : n;
}

const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> img = nandprog::generatedImage(benchBlocks());
    return img;
}

std::string jobFile() {
    static const std::string path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "nandprog_bench").string();
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image().data()), static_cast<std::streamsize>(image().size()));
        std::ofstream(dir + "/job.toml") << "image = \"image.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\n"
                                            "[options]\n\"Bad block handling type\" = 0\n";
        return dir + "/job.toml";
    }();
    return path;
}

void BM_NandprogRun(benchmark::State& state) {
    std::string job = jobFile();
    for (auto _ : state) {
        std::ostringstream out, err;
        const char* argv[] = {"nandprog", "run", job.c_str()};
        int rc = nandprog::nandprogMain(3, argv, out, err);
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image().size()));
}

#ifdef NANDPROG_PATH
// The built command in a process of its own, its output thrown away.
void BM_NandprogProcess(benchmark::State& state) {
    std::string job = jobFile();
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>(NANDPROG_PATH), const_cast<char*>("run"), job.data(), nullptr};
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, NANDPROG_PATH, &io, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("nandprog run failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&io);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image().size()));
}
#endif

void BM_CoreLoop(benchmark::State& state) {
    const auto g = sim::job::moduleGeometry();
    const uint32_t blocks = benchBlocks();
    for (auto _ : state) {
        sim::kernel::reset();
        sim::Board board;
        sim::SimHost host;
        host.setOption("Bad block handling type", 0);
        host.setImage(image());
        board.attach(host);  // as the runner does: the host's pin calls reach the board
        auto m = sim::job::loadModule();
        VxAlgorithm* alg = sim::job::handshake(m, &host);
        auto* fa = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
        alg->Initialize();
        alg->PowerUp();
        static_cast<FlashAlg*>(alg)->Erase();
        for (uint32_t op = 0; op < 2; ++op)
            for (uint32_t first = 0; first < blocks; first += 64) {
                ImagePageInfo w = host.window(first, std::min(64u, blocks - first), static_cast<uint32_t>(g.blockBytes()));
                benchmark::DoNotOptimize(op == 0 ? fa->Program(w) : fa->Verify(w));
            }
        alg->PowerDown();
        sim::job::destruct(m);
        sim::job::unload(m);
        board.detach();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image().size()));
}

}  // namespace

BENCHMARK(BM_CoreLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NandprogRun)->Unit(benchmark::kMillisecond);
#ifdef NANDPROG_PATH
BENCHMARK(BM_NandprogProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK_MAIN();
