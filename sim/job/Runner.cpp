#include "sim/job/Runner.h"

#include <algorithm>
#include <ostream>

#include "include/FlashAlg64.h"
#include "include/ToolDoor.h"
#include "platform/bus.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/job/Loader.h"
#include "sim/ose/Kernel.h"

namespace sim::job {

const char* opName(Op op) {
    switch (op) {
    case Op::Erase: return "Erase";
    case Op::BlankCheck: return "BlankCheck";
    case Op::Program: return "Program";
    case Op::Verify: return "Verify";
    case Op::Read: return "Read";
    }
    return "?";
}

uint32_t hostOperationCode(Op op) {
    switch (op) {
    case Op::Erase: return 1;
    case Op::BlankCheck: return 2;
    case Op::Program: return 3;
    case Op::Verify: return 4;
    case Op::Read: return 5;
    }
    return 0;
}

const char* faultKindName(Fault::Kind k) {
    switch (k) {
    case Fault::Kind::ProgramFail: return "program_fail";
    case Fault::Kind::EraseFail: return "erase_fail";
    case Fault::Kind::BitFlip: return "bit_flip";
    case Fault::Kind::WrongId: return "wrong_id";
    }
    return "?";
}

const char* fpgaKindName(FpgaKind k) {
    switch (k) {
    case FpgaKind::Standard: return "standard";
    case FpgaKind::SpeedUp: return "speed-up";
    case FpgaKind::HyperLift: return "hyper-lift";
    }
    return "?";
}

bool JobReport::passed() const {
    if (!handshake || error) return false;
    for (const auto& s : steps)
        if (s.result != 0) return false;
    bool any = false;
    for (const auto& s : sockets) {
        if (!s.active) continue;
        any = true;
        if (!s.passed) return false;
    }
    return any;
}

namespace {

// Holds the loaded module; ends its processes on every way out.
struct ModuleHolder {
    LoadedModule m;
    bool loaded = false;
    ~ModuleHolder() {
        if (loaded) unload(m);
    }
};

// The host's pin and power calls reach the board until the host goes.
struct HostOnBoard {
    HostOnBoard(Board& b, SimHost& h) : board(b) { board.attach(h); }
    ~HostOnBoard() { board.detach(); }
    Board& board;
};

FlashAlg64* asFlash64(VxAlgorithm* alg) {
    return static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
}

// One run of a job: the host's side and the module's road through it, step by step.
class JobRun {
public:
    JobRun(const Job& job, const Geometry& geometry, Board& board, const ProgressFn& progress, JobReport& rep)
        : job_(job), geometry_(geometry), progress_(progress), rep_(rep), onBoard_(board, host_) {}

    // Options, the image windowed by whole blocks, the block flags and the sockets.
    void setUpHost() {
        for (const auto& [name, value] : job_.options) host_.setOption(name, value);
        const uint64_t blockBytes = geometry_.blockBytes();
        imageBlocks_ = static_cast<uint32_t>((job_.image.size() + blockBytes - 1) / blockBytes);
        // The host buffers whole blocks; the tail of the last one reads erased.
        std::vector<uint8_t> padded(job_.image);
        padded.resize(static_cast<std::size_t>(imageBlocks_ * blockBytes), 0xFF);
        host_.setImage(std::move(padded));
        host_.setInfoString(FlashProgAPI::INFO_IMAGE_SIZE, std::to_string(job_.image.size()));
        // The host flags for programming only the blocks its image holds.
        for (uint32_t b = imageBlocks_; b < geometry_.blocks; ++b)
            host_.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, false);
        uint16_t dutMask = 0;
        for (unsigned k = 1; k <= 4; ++k) {
            host_.setSocketActive(k, job_.socketActive(k));
            if (job_.socketActive(k)) dutMask = static_cast<uint16_t>(dutMask | 1u << dutOfSocket(k));
        }
        const uint32_t reg6 = addr::regIndex(6);
        bus::write16(reg6, static_cast<uint16_t>((bus::read16(reg6) & 0x0FFF) | dutMask << 12));
    }

    // The loader's and the host's start: a fresh load, then signal 3.
    void loadAndHandshake(const DeviceDefinition* device) {
        step_ = "load";
        mod_.m = loadModule(device);
        mod_.loaded = true;
        step_ = "handshake";
        alg_ = handshake(mod_.m, &host_);
        rep_.handshake = alg_ != nullptr && alg_->AlgoTypeGet() == AlgorithmTypes::ALGO_TYPE_FLASH64;
    }

    // Initialize, PowerUp, the job's operations while each answers 0, and PowerDown after
    // every PowerUp called.
    void runOperations() {
        FlashAlg* fl = static_cast<FlashAlg*>(alg_);
        bool go = call("Initialize", [&] { return alg_->Initialize(); });
        bool poweredUp = false;
        if (go) {
            go = call("PowerUp", [&] { return alg_->PowerUp(); });
            poweredUp = true;
        }
        for (Op op : job_.operations) {
            if (!go) break;
            host_.setOperation(hostOperationCode(op));
            switch (op) {
            case Op::Erase: go = call("Erase", [&] { return fl->Erase(); }); break;
            case Op::BlankCheck: go = call("BlankCheck", [&] { return fl->BlankCheck(); }); break;
            default: go = call(opName(op), [&] { return windowed(op); }); break;
            }
        }
        if (poweredUp) call("PowerDown", [&] { return alg_->PowerDown(); });
    }

    // The bad-block lists of the scheme, as power-up left them.
    void collectSchemeLists() {
        for (unsigned k = 1; k <= 4; ++k) {
            tooldoor::BadBlockList lists;
            if (!tooldoor::SchemeBadBlocks(alg_, dutOfSocket(k), lists)) continue;
            auto& s = rep_.sockets[k - 1];
            s.badBlocksKnown = true;
            s.badBlocksFound = lists.found;
            s.badBlocks = std::move(lists.listed);
        }
    }

    // Signal 4.
    void destruct() {
        step_ = "destruct";
        rep_.destroyed = sim::job::destruct(mod_.m);
    }

    bool handshakeDone() const { return rep_.handshake; }

    // What the host saw: its log, the debug output, its buffers, the options asked and
    // each socket's verdict.
    void report() {
        rep_.eventLog = host_.eventLog();
        rep_.debugOutput = kernel::debugOutput();
        rep_.liveBuffersAfter = host_.liveBuffers();
        rep_.optionsAsked.assign(host_.optionsAsked().begin(), host_.optionsAsked().end());
        for (unsigned k = 1; k <= 4; ++k) {
            auto& s = rep_.sockets[k - 1];
            s.socket = k;
            s.active = job_.socketActive(k);
            const bool named = std::any_of(rep_.failures.begin(), rep_.failures.end(),
                                           [&](const SocketFailed& f) { return f.socket == k; });
            s.passed = s.active && rep_.handshake && !rep_.error && !named;
        }
    }

private:
    // One host call: its answer, or the error it raised, and the sockets it failed.
    bool call(const std::string& name, const std::function<int()>& fn) {
        step_ = name;
        const std::size_t before = host_.failures().size();
        int r = 0;
        bool ok = true;
        try {
            r = fn();
        } catch (const HostError& e) {
            if (!rep_.error) rep_.error = JobError{name, e.code(), e.file(), e.line(), e.message()};
            ok = false;
        }
        noteFailures(before);
        if (ok) rep_.steps.push_back({name, r});
        return ok && r == 0;
    }

    void noteFailures(std::size_t from) {
        const auto& f = host_.failures();
        for (std::size_t i = from; i < f.size(); ++i)
            for (unsigned dut = 0; dut < 4; ++dut)
                if (f[i].dutMask >> dut & 1)
                    rep_.failures.push_back({step_, f[i].op, socketOfDut(dut), f[i].addr, f[i].expected});
    }

    // One windowed operation: the host buffers `windowBlocks` blocks at a time.
    int windowed(Op op) {
        FlashAlg64* fa = asFlash64(alg_);
        const bool hlStream = job_.fpga == FpgaKind::HyperLift;
        const uint32_t blockBytes = static_cast<uint32_t>(geometry_.blockBytes());
        if (hlStream && op != Op::Read) {
            // The host opens its stream at the image start for each pass over the image.
            uint64_t state = 1, pos = 0, arg = 0;
            host_.MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, state, pos, arg);
        }
        const uint32_t per = std::max<uint32_t>(1, job_.windowBlocks);
        if (op == Op::Read) rep_.readBack.clear();
        for (uint32_t first = 0; first < imageBlocks_; first += per) {
            const uint32_t n = std::min(per, imageBlocks_ - first);
            int r = 0;
            if (op == Op::Read) {
                ImagePageInfo w = host_.readWindow(first, n, blockBytes);
                r = fa->Read(w);
                auto& rb = host_.readBack();
                rep_.readBack.insert(rep_.readBack.end(), rb.begin(), rb.end());
            } else {
                // On the HL FPGA the host hands the image over from its mass-storage stream.
                ImagePageInfo w = host_.window(first, n, blockBytes, hlStream ? 4u : 1u);
                r = op == Op::Program ? fa->Program(w) : fa->Verify(w);
            }
            if (progress_) progress_(opName(op), first + n, imageBlocks_);
            if (r != 0) return r;
        }
        if (op == Op::Read) {
            rep_.readBack.resize(std::min(rep_.readBack.size(), job_.image.size()));
            rep_.readDone = true;
        }
        return 0;
    }

    const Job& job_;
    const Geometry& geometry_;
    const ProgressFn& progress_;
    JobReport& rep_;
    SimHost host_;
    HostOnBoard onBoard_;
    ModuleHolder mod_;
    VxAlgorithm* alg_ = nullptr;
    uint32_t imageBlocks_ = 0;
    std::string step_ = "load";
};

}  // namespace

Runner::Runner(Job job, std::unique_ptr<SocketDevices> devices)
    : job_(std::move(job)),
      device_(&tooldoor::ConfiguredDevice()),
      geometry_(tooldoor::GeometryOf(*device_)),
      devices_(std::move(devices)) {}

Runner::~Runner() {
    board_.reset();
    kernel::reset();
}

JobReport Runner::run(const ProgressFn& progress) {
    JobReport rep;
    kernel::reset();
    board_.reset();
    board_ = std::make_unique<Board>();
    devices_->setUp(*board_, job_, geometry_);
    JobRun run(job_, geometry_, *board_, progress, rep);
    run.setUpHost();
    run.loadAndHandshake(device_);
    if (run.handshakeDone()) {
        run.runOperations();
        run.collectSchemeLists();
        run.destruct();
    }
    run.report();
    return rep;
}

uint32_t Runner::dumpBlocks(unsigned socket) const {
    if (!devices_->hasContents() || socket < 1 || socket > 4) return 0;
    unsigned dut = dutOfSocket(socket);
    for (uint32_t b = geometry_.blocks; b > 0; --b)
        if (devices_->blockWritten(dut, b - 1)) return b;
    return 0;
}

void Runner::writeDump(unsigned socket, std::ostream& out) const {
    uint32_t blocks = dumpBlocks(socket);
    std::vector<uint8_t> page(geometry_.pageBytes());
    unsigned dut = dutOfSocket(socket);
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p = 0; p < geometry_.pagesPerBlock; ++p) {
            devices_->readPage(dut, b, p, page.data());
            out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
        }
}

}  // namespace sim::job
