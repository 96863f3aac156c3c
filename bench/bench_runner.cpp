// A full-device `nandprog run` job (erase, program, verify, read; scheme "None", four
// sockets), whole, against the same job's core loop alone: the host calls and nothing else.
// The difference is the runner's own work (the job file, the image, the host's set-up,
// the report, the read-back compare). The built command is also run as a process of its
// own, and its peak memory set against the bytes it programmed. NAND_BENCH_BLOCKS sets the image's blocks (default: the
// device); NAND_BENCH_RUNS the runs of each case.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/Summary.h"
#include "include/FlashAlg64.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/job/Loader.h"
#include "sim/job/Runner.h"
#include "sim/ose/Kernel.h"
#include "platform/bus.h"
#include "tools/nandprog/Nandprog.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kCore = "core loop (host calls only)";
const char* const kRun = "nandprog run, in process";
const char* const kProcess = "nandprog run, a process of its own";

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

// Bytes the job programs: scheme "None" programs every image block on all four sockets.
double programmedBytes() { return 4.0 * static_cast<double>(image().size()); }

// The job's folder, private to this run and removed at its end.
class JobDir {
public:
    static JobDir& get() {
        static JobDir d;
        return d;
    }
    ~JobDir() { remove(); }
    void remove() {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    const std::string& job() const { return job_; }

private:
    JobDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nandprog_bench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::ofstream(dir_ + "/image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image().data()), static_cast<std::streamsize>(image().size()));
        std::ofstream(dir_ + "/job.toml") << "image = \"image.bin\"\n"
                                             "operations = [\"erase\", \"program\", \"verify\", \"read\"]\n"
                                             "[options]\n\"Bad block handling type\" = 0\n";
        job_ = dir_ + "/job.toml";
    }
    std::string dir_, job_;
};

// Runs the built command from a process forked before this one grew: a child started from
// a large process takes that process's peak memory as its own start, so the command's own
// peak is seen only from a small parent.
class Spawner {
public:
    Spawner() {
        if (pipe(request_) != 0 || pipe(answer_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(request_[1]);
            close(answer_[0]);
            serve();
            _exit(0);
        }
        close(request_[0]);
        close(answer_[1]);
    }
    ~Spawner() {
        if (pid_ <= 0) return;
        close(request_[1]);
        close(answer_[0]);
        waitpid(pid_, nullptr, 0);
    }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    // `nandprog run JOB`, its output thrown away: false when it could not be run or did not
    // pass; its peak resident memory in bytes.
    bool run(const std::string& job, double& peakBytes) {
        if (pid_ <= 0) return false;
        const uint32_t n = static_cast<uint32_t>(job.size());
        if (!put(request_[1], &n, sizeof n) || !put(request_[1], job.data(), n)) return false;
        long answer[2] = {0, 0};
        if (!get(answer_[0], answer, sizeof answer)) return false;
        peakBytes = static_cast<double>(answer[1]) * 1024.0;
        return answer[0] == 1;
    }

private:
    static bool put(int fd, const void* p, std::size_t n) {
        return write(fd, p, n) == static_cast<ssize_t>(n);
    }
    static bool get(int fd, void* p, std::size_t n) {
        auto* b = static_cast<char*>(p);
        for (std::size_t got = 0; got < n;) {
            const ssize_t r = read(fd, b + got, n - got);
            if (r <= 0) return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }
    void serve() {
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
        for (;;) {
            uint32_t n = 0;
            if (!get(request_[0], &n, sizeof n) || n > 4096) break;
            std::string job(n, '\0');
            if (!get(request_[0], job.data(), n)) break;
            char* argv[] = {const_cast<char*>(NANDPROG_PATH), const_cast<char*>("run"), job.data(), nullptr};
            pid_t pid = 0;
            int status = -1;
            rusage u{};
            const bool ran = posix_spawn(&pid, NANDPROG_PATH, &io, nullptr, argv, environ) == 0 &&
                             wait4(pid, &status, 0, &u) == pid;
            const long answer[2] = {ran && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1L : 0L, u.ru_maxrss};
            if (!put(answer_[1], answer, sizeof answer)) break;
        }
        posix_spawn_file_actions_destroy(&io);
    }

    int request_[2] = {-1, -1}, answer_[2] = {-1, -1};
    pid_t pid_ = -1;
};

Spawner* g_spawner = nullptr;

template <typename F>
void timed(benchmark::State& state, const char* name, F body) {
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!body()) bench::Summary::get().fail(state, std::string(name) + ": the job failed");
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        bench::Summary::get().record(name, s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image().size()));
}

// The job's host calls alone, as the runner makes them: the image windowed by 64 blocks,
// Read from socket 1 in single-socket mode.
bool coreLoop() {
    const auto g = sim::job::moduleGeometry();
    const uint32_t blocks = benchBlocks(), blockBytes = static_cast<uint32_t>(g.blockBytes());
    sim::kernel::reset();
    sim::Board board;
    sim::SimHost host;
    host.setOption("Bad block handling type", 0);
    host.shareImage(image().data(), image().size(), image().size());
    board.attach(host);
    auto m = sim::job::loadModule();
    VxAlgorithm* alg = sim::job::handshake(m, &host);
    auto* fa = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
    int r = alg->Initialize();
    r |= alg->PowerUp();
    host.setOperation(1);
    r |= static_cast<FlashAlg*>(alg)->Erase();
    for (uint32_t op = 0; op < 3; ++op) {
        host.setOperation(op + 3);
        if (op == 2) {
            const uint32_t reg5 = sim::addr::regIndex(5), reg6 = sim::addr::regIndex(6);
            bus::write16(reg5, static_cast<uint16_t>(bus::read16(reg5) | 1u << 9));
            bus::write16(reg6, static_cast<uint16_t>((bus::read16(reg6) & 0x0CFF) | 3u << 8 | 1u << 15));
        }
        for (uint32_t first = 0; first < blocks; first += 64) {
            const uint32_t n = std::min(64u, blocks - first);
            ImagePageInfo w = op == 2 ? host.readWindow(first, n, blockBytes) : host.window(first, n, blockBytes);
            r |= op == 0 ? fa->Program(w) : op == 1 ? fa->Verify(w) : fa->Read(w);
        }
    }
    r |= alg->PowerDown();
    const bool ok = r == 0 && host.failures().empty() && sim::job::destruct(m);
    sim::job::unload(m);
    board.detach();
    return ok;
}

void BM_CoreLoop(benchmark::State& state) { timed(state, kCore, coreLoop); }

void BM_NandprogRun(benchmark::State& state) {
    const std::string job = JobDir::get().job();
    timed(state, kRun, [&] {
        std::ostringstream out, err;
        const char* argv[] = {"nandprog", "run", job.c_str()};
        return nandprog::nandprogMain(3, argv, out, err) == nandprog::kPassed &&
               out.str().find("equals the image") != std::string::npos;
    });
}

double g_childPeakBytes = 0;

// The built command in a process of its own; its peak memory kept.
void BM_NandprogProcess(benchmark::State& state) {
    const std::string job = JobDir::get().job();
    timed(state, kProcess, [&] {
        double peak = 0;
        const bool ok = g_spawner->run(job, peak);
        g_childPeakBytes = std::max(g_childPeakBytes, peak);
        return ok;
    });
    state.counters["peak_MiB"] = bench::mib(g_childPeakBytes);
}

}  // namespace

int main(int argc, char** argv) {
    Spawner spawner;  // first, while this process is small
    g_spawner = &spawner;
    if (!bench::initialize(argc, argv)) return 1;
    if (JobDir::get().job().empty()) {
        std::fprintf(stderr, "bench_runner: cannot make the job's folder\n");
        return 1;
    }
    for (auto* b : {benchmark::RegisterBenchmark("CoreLoop", BM_CoreLoop),
                    benchmark::RegisterBenchmark("NandprogRun", BM_NandprogRun),
                    benchmark::RegisterBenchmark("NandprogProcess", BM_NandprogProcess)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(bench::runs());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JobDir::get().remove();

    bench::Summary& s = bench::Summary::get();
    char title[160];
    std::snprintf(title, sizeof title, "a full-device job: erase, program, verify, read of %u blocks on 4 sockets",
                  benchBlocks());
    s.timeTable(title, {{kCore, kCore, 0, "baseline"}, {kRun, kCore, 0, "shown"}, {kProcess, kCore, 0, "shown"}});
    std::printf("\nthe runner's own work: (nandprog run - core loop) / nandprog run, min of the runs\n");
    const double run = s.minOf(kRun), core = s.minOf(kCore);
    s.limitLine("by time", run > 0 ? 100.0 * (run - core) / run : 100, 10, "%", "of the job");
    std::printf("\npeak memory of the whole job (nandprog run as a process)\n");
    const double limit = 1.3 * programmedBytes() + 64.0 * 1024 * 1024;
    std::printf("  %-52s %10.1f MiB\n", "bytes programmed (4 sockets)", bench::mib(programmedBytes()));
    char text[64];
    std::snprintf(text, sizeof text, "1.3 x %.1f MiB + 64 MiB", bench::mib(programmedBytes()));
    s.limitLine("peak resident memory", bench::mib(g_childPeakBytes), bench::mib(limit), "MiB", text);
    return s.finish();
}
