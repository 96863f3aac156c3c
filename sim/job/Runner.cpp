#include "sim/job/Runner.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "include/AlgorithmTypes.h"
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
    case Fault::Kind::NewMark: return "new_mark";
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

const std::vector<std::pair<const char*, const char*>>& stepKeys() {
    static const std::vector<std::pair<const char*, const char*>> keys = {
        {"power_up", "PowerUp"}, {"erase", "Erase"},   {"blank_check", "BlankCheck"}, {"program", "Program"},
        {"verify", "Verify"},    {"read", "Read"},     {"power_down", "PowerDown"}};
    return keys;
}

std::string stepOfKey(const std::string& key) {
    for (const auto& [k, step] : stepKeys())
        if (key == k) return step;
    return {};
}

Answer FailAnswers::at(const std::string& step) const {
    auto it = byStep.find(step);
    return it != byStep.end() && it->second != Answer::Unset ? it->second : all;
}

bool FailureReport::names(unsigned socket) const {
    return std::find(sockets.begin(), sockets.end(), socket) != sockets.end();
}

bool JobReport::passed() const {
    if (!handshake || error || !hostFailures.empty()) return false;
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

uint8_t dutBit(unsigned socket) { return static_cast<uint8_t>(1u << dutOfSocket(socket)); }

// Socket register (index 6): active DUTs in bits 12-15, the read DUT in bits 8-9; the
// single-socket mode bit is bit 9 of register 5.
constexpr uint16_t kActiveDuts = 0xF000;
constexpr uint16_t kReadDut = 0x0300;
constexpr uint16_t kSingleSocketMode = 1u << 9;

// One run of a job: the host's side and the module's road through it, step by step.
class JobRun {
public:
    JobRun(const Job& job, const Geometry& geometry, Board& board, SocketDevices& devices, const ProgressFn& progress,
           ReadBackSink* sink, JobReport& rep)
        : job_(job), geometry_(geometry), devices_(devices), progress_(progress), sink_(sink), rep_(rep),
          onBoard_(board, host_) {}

    // Options, the image windowed by whole blocks, the block flags, the sockets and the
    // host's answers.
    void setUpHost() {
        for (const auto& [name, value] : job_.options) host_.setOption(name, value);
        const uint64_t blockBytes = geometry_.blockBytes();
        imageBlocks_ = static_cast<uint32_t>((job_.imageSize() + blockBytes - 1) / blockBytes);
        // The host buffers whole blocks; the tail of the last one reads erased. It reads the
        // job's own image: a full device's image is held once.
        host_.shareImage(job_.imageData(), job_.imageSize(), imageBlocks_ * blockBytes);
        host_.setInfoString(FlashProgAPI::INFO_IMAGE_SIZE, std::to_string(job_.imageSize()));
        flagBlocks();
        uint8_t dutMask = 0;
        for (unsigned k = 1; k <= 4; ++k)
            if (job_.socketActive(k)) dutMask = static_cast<uint8_t>(dutMask | dutBit(k));
        host_.setActiveDuts(dutMask);
        host_.setWorkSpace(job_.workSpace.value_or(static_cast<uint32_t>(blockBytes)));
        host_.setJobType(job_.jobType);
        host_.setFailAnswer([this](const SocketFailure& f) { return answer(f); });
        if (job_.stopAfterChecks && job_.stopStep.empty()) host_.stopAfterChecks(*job_.stopAfterChecks + 1);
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
        bool imageChecked = false;
        std::size_t ran = 0;
        for (Op op : job_.operations) {
            if (!go) break;
            if ((op == Op::Program || op == Op::Verify) && !imageChecked) {
                imageChecked = true;
                if (!imageFits(op)) break;
            }
            host_.setOperation(hostOperationCode(op));
            switch (op) {
            case Op::Erase: go = call("Erase", [&] { return fl->Erase(); }); break;
            case Op::BlankCheck: go = call("BlankCheck", [&] { return fl->BlankCheck(); }); break;
            case Op::Read: go = read(); break;
            default: go = call(opName(op), [&] { return windowed(op); }); break;
            }
            if (go) ++ran;
        }
        complete_ = go && ran == job_.operations.size();
        if (poweredUp && !call("PowerDown", [&] { return alg_->PowerDown(); })) complete_ = false;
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
    // each socket's verdict: passed when every operation of the job completed on it.
    void report() {
        rep_.eventLog = host_.eventLog();
        rep_.debugOutput = kernel::debugOutput();
        rep_.liveBuffersAfter = host_.liveBuffers();
        rep_.optionsAsked.assign(host_.optionsAsked().begin(), host_.optionsAsked().end());
        const bool whole = rep_.handshake && complete_ && !rep_.error && rep_.hostFailures.empty();
        rep_.onChipEcc = job_.onChipEcc;
        for (unsigned k = 1; k <= 4; ++k) {
            auto& s = rep_.sockets[k - 1];
            s.socket = k;
            s.active = job_.socketActive(k);
            const bool named = std::any_of(rep_.failures.begin(), rep_.failures.end(),
                                           [&](const FailureReport& f) { return f.names(k); });
            s.passed = s.active && whole && !named;
            if (job_.onChipEcc && devices_.hasContents())
                for (uint32_t b = 0; b < geometry_.blocks; ++b)
                    if (devices_.blockProgrammedWithEcc(dutOfSocket(k), b)) s.onChipEccBlocks.push_back(b);
        }
    }

private:
    // One host call: its answer, or the error it raised; a stop request armed for it, the
    // checks it made and the marks that show after it.
    bool call(const std::string& name, const std::function<int()>& fn) {
        step_ = name;
        if (job_.stopAfterChecks && job_.stopStep == name) host_.stopAfterChecks(*job_.stopAfterChecks + 1);
        const uint32_t checksBefore = host_.sysEvtChecks();
        int r = 0;
        bool ok = true;
        try {
            r = fn();
        } catch (const HostError& e) {
            if (!rep_.error) rep_.error = JobError{name, e.code(), e.file(), e.line(), e.message()};
            ok = false;
        }
        if (ok) rep_.steps.push_back({name, r, host_.sysEvtChecks() - checksBefore});
        showMarksAfter(name);
        return ok && r == 0;
    }

    // The host's flags for programming: the job's blocks, the image's, or every block of a
    // job without an image; less the blocks to skip.
    void flagBlocks() {
        std::vector<bool> flagged(geometry_.blocks, job_.imageSize() == 0 && !job_.programBlocks);
        if (job_.programBlocks) {
            for (uint32_t b : *job_.programBlocks)
                if (b < flagged.size()) flagged[b] = true;
        } else {
            for (uint32_t b = 0; b < imageBlocks_ && b < flagged.size(); ++b) flagged[b] = true;
        }
        for (uint32_t b : job_.skipBlocks)
            if (b < flagged.size()) flagged[b] = false;
        for (uint32_t b = 0; b < geometry_.blocks; ++b)
            host_.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, flagged[b]);
    }

    // The host's answer to a failure report: the reported sockets are failed for the rest of
    // the job; the operation ends when the job's answer for one of them is "end", or when no
    // socket is left.
    int answer(const SocketFailure& f) {
        const int left = host_.leaveOut(f);
        FailureReport r{step_, f.op, f.dutMask, f.addr, f.expected, {}, {}, {}};
        bool end = false;
        for (unsigned k = 1; k <= 4; ++k) {
            if (!(f.dutMask & dutBit(k))) continue;
            r.sockets.push_back(k);
            Answer a = job_.sockets[k - 1].onFail.at(step_);
            if (a == Answer::Unset) a = job_.onFail.at(step_);
            end = end || a == Answer::End;
        }
        if (f.op == AlgorithmTypes::BLANK_CHECK) findBlankCheckColumn(r);
        rep_.failures.push_back(std::move(r));
        return end ? 0 : left;
    }

    // A blank-check report gives the page and column as their sum; the device shows which:
    // the first page of the block (the check's order) whose word at the rest is not erased.
    void findBlankCheckColumn(FailureReport& r) {
        if (r.sockets.empty()) return;
        uint32_t physical[4] = {0, 0, 0, 0};
        if (!tooldoor::SchemeTranslate(alg_, r.addr >> 12, physical)) return;
        const unsigned dut = dutOfSocket(r.sockets.front());
        const uint32_t block = physical[dut];
        if (block >= geometry_.blocks) return;
        const uint32_t sum = r.addr & 0xFFF;
        const uint32_t pageWords = geometry_.pageBytes() / (geometry_.busWidth / 8u);
        const uint16_t erased = geometry_.busWidth == 8 ? 0xFF : 0xFFFF;
        for (uint32_t p = 0; p < geometry_.pagesPerBlock && p <= sum; ++p) {
            const uint32_t col = sum - p;
            if (col < pageWords && devices_.word(dut, block, p, col) != erased) {
                r.page = p;
                r.column = col;
                return;
            }
        }
    }

    // The marks that come during the job, after the step they follow.
    void showMarksAfter(const std::string& step) {
        for (unsigned k = 1; k <= 4; ++k)
            for (const Fault& f : job_.sockets[k - 1].faults)
                if (f.kind == Fault::Kind::NewMark && f.after == step)
                    devices_.addMark(dutOfSocket(k), Mark{f.block, f.page, f.word, f.value});
    }

    // Image blocks holding data past the scheme's program count would never be programmed:
    // the host refuses such a job before its first program or verify pass.
    bool imageFits(Op op) {
        uint32_t program = 0, read = 0;
        if (!tooldoor::SchemeBlockCounts(alg_, program, read)) return true;
        const uint64_t blockBytes = geometry_.blockBytes();
        ImagePastProgram past;
        past.programBlocks = program;
        for (uint64_t b = program; b < imageBlocks_; ++b) {
            const uint8_t* from = job_.imageData() + b * blockBytes;
            const uint8_t* to = job_.imageData() + std::min<uint64_t>((b + 1) * blockBytes, job_.imageSize());
            if (std::all_of(from, to, [](uint8_t v) { return v == 0xFF; })) continue;
            if (!past.blocks) past.firstBlock = static_cast<uint32_t>(b);
            ++past.blocks;
        }
        if (!past.blocks) return true;
        rep_.imagePastProgram = past;
        rep_.hostFailures.push_back(
            {opName(op), "the image holds data in " + std::to_string(past.blocks) +
                             (past.blocks == 1 ? " block" : " blocks") + " past the " +
                             std::to_string(program) + " the scheme programs, the first at block " +
                             std::to_string(past.firstBlock) + ": nothing programmed or verified"});
        return false;
    }

    // The host reads from one socket: the job's, or the first live active one. A read from a
    // socket that failed is never the job's read-back.
    bool read() {
        const uint8_t live = host_.liveDuts();
        unsigned k = job_.readSocket;
        if (k == 0)
            for (unsigned s = 1; s <= 4 && k == 0; ++s)
                if (live & dutBit(s)) k = s;
        if (k == 0 || !(live & dutBit(k))) {
            rep_.hostFailures.push_back({"Read", k ? "socket " + std::to_string(k) + " has failed: nothing read"
                                                   : std::string("no live socket to read from: nothing read")});
            return false;
        }
        rep_.readSocket = k;
        const std::size_t before = rep_.failures.size();
        // Single-socket mode, as the module's own SetSingleSktMode sets it.
        const uint16_t dut = static_cast<uint16_t>(dutOfSocket(k));
        const uint32_t reg5 = addr::regIndex(5), reg6 = addr::regIndex(6);
        bus::write16(reg5, static_cast<uint16_t>(bus::read16(reg5) | kSingleSocketMode));
        bus::write16(reg6, static_cast<uint16_t>((bus::read16(reg6) & ~(kActiveDuts | kReadDut)) | dut << 8 |
                                                 1u << (12 + dut)));
        const bool ok = call("Read", [&] { return windowed(Op::Read); });
        // Back to all live sockets.
        bus::write16(reg5, static_cast<uint16_t>(bus::read16(reg5) & ~kSingleSocketMode));
        bus::write16(reg6, static_cast<uint16_t>((bus::read16(reg6) & ~(kActiveDuts | kReadDut)) |
                                                 host_.liveDuts() << 12));
        const bool failed =
            std::any_of(rep_.failures.begin() + static_cast<std::ptrdiff_t>(before), rep_.failures.end(),
                        [&](const FailureReport& f) { return f.names(k); });
        if (failed) {
            rep_.readDone = false;
            rep_.readBack.clear();
            rep_.readBackBytes = 0;
            rep_.hostFailures.push_back(
                {"Read", "socket " + std::to_string(k) + " failed during the read: its data is not the read-back"});
        }
        return ok && !failed;
    }

    // Program and verify windows reach the highest block the host flags for programming,
    // past the image as erased bytes; read windows cover the image.
    uint32_t programExtent() {
        uint32_t extent = imageBlocks_;
        for (uint32_t b = geometry_.blocks; b > extent; --b)
            if (host_.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b - 1)) return b;
        return extent;
    }

    // One windowed operation: the host buffers `windowBlocks` blocks at a time.
    int windowed(Op op) {
        FlashAlg64* fa = asFlash64(alg_);
        const bool hlStream = job_.fpga == FpgaKind::HyperLift;
        const uint32_t blockBytes = static_cast<uint32_t>(geometry_.blockBytes());
        uint32_t total = imageBlocks_;
        if (op != Op::Read) {
            total = programExtent();
            host_.setProgramExtent(uint64_t{total} * blockBytes);
        }
        if (hlStream && op != Op::Read) {
            // The host opens its stream at the image start for each pass over the image.
            uint64_t state = 1, pos = 0, arg = 0;
            host_.MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, state, pos, arg);
        }
        const uint32_t per = std::max<uint32_t>(1, job_.windowBlocks);
        if (op == Op::Read) {
            rep_.readBack.clear();
            rep_.readBackBytes = 0;
            if (sink_) sink_->restart();
        }
        for (uint32_t first = 0; first < total; first += per) {
            const uint32_t n = std::min(per, total - first);
            int r = 0;
            if (op == Op::Read) {
                ImagePageInfo w = host_.readWindow(first, n, blockBytes);
                r = fa->Read(w);
                // The read-back is the image's length: the last block's tail is left out.
                const auto& rb = host_.readBack();
                const uint64_t left = job_.imageSize() > rep_.readBackBytes ? job_.imageSize() - rep_.readBackBytes : 0;
                const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(rb.size(), left));
                if (sink_) sink_->take(rb.data(), take);
                else rep_.readBack.insert(rep_.readBack.end(), rb.begin(), rb.begin() + static_cast<std::ptrdiff_t>(take));
                rep_.readBackBytes += take;
            } else {
                // On the HL FPGA the host hands the image over from its mass-storage stream.
                ImagePageInfo w = host_.window(first, n, blockBytes, hlStream ? 4u : 1u);
                r = op == Op::Program ? fa->Program(w) : fa->Verify(w);
            }
            if (progress_) progress_(opName(op), first + n, total);
            if (r != 0) return r;
        }
        if (op == Op::Read) rep_.readDone = true;
        return 0;
    }

    const Job& job_;
    const Geometry& geometry_;
    SocketDevices& devices_;
    const ProgressFn& progress_;
    ReadBackSink* sink_;
    JobReport& rep_;
    SimHost host_;
    HostOnBoard onBoard_;
    ModuleHolder mod_;
    VxAlgorithm* alg_ = nullptr;
    uint32_t imageBlocks_ = 0;
    bool complete_ = false;
    std::string step_ = "load";
};

const DeviceDefinition* deviceOrThrow(const std::string& name) {
    const DeviceDefinition* d = deviceOfJob(name);
    if (!d) throw std::invalid_argument("no device definition named \"" + name + "\"");
    return d;
}

}  // namespace

Runner::Runner(Job job, std::unique_ptr<SocketDevices> devices)
    : job_(std::move(job)),
      device_(deviceOrThrow(job_.device)),
      geometry_(tooldoor::GeometryOf(*device_)),
      devices_(std::move(devices)) {}

Runner::~Runner() {
    board_.reset();
    kernel::reset();
}

JobReport Runner::run(const ProgressFn& progress, ReadBackSink* sink) {
    JobReport rep;
    rep.device = device_->name;
    kernel::reset();
    board_.reset();
    board_ = std::make_unique<Board>();
    devices_->setUp(*board_, job_, geometry_);
    JobRun run(job_, geometry_, *board_, *devices_, progress, sink, rep);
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

void Runner::dumpBlock(unsigned socket, uint32_t block, uint8_t* out) const {
    const std::size_t pageBytes = geometry_.pageBytes();
    const unsigned dut = dutOfSocket(socket);
    // A block that holds nothing is erased bytes, without reading its pages.
    if (!devices_->hasContents() || !devices_->blockWritten(dut, block)) {
        std::memset(out, 0xFF, pageBytes * geometry_.pagesPerBlock);
        return;
    }
    for (uint32_t p = 0; p < geometry_.pagesPerBlock; ++p) devices_->readPage(dut, block, p, out + p * pageBytes);
}

void Runner::writeDump(unsigned socket, std::ostream& out) const {
    const uint32_t blocks = dumpBlocks(socket);
    std::vector<uint8_t> block(static_cast<std::size_t>(geometry_.blockBytes()));
    for (uint32_t b = 0; b < blocks; ++b) {
        dumpBlock(socket, b, block.data());
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
}

}  // namespace sim::job
