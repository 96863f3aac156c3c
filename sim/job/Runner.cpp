#include "sim/job/Runner.h"

#include <algorithm>
#include <ostream>

#include "include/FlashAlg64.h"
#include "nand/StdNand.h"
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

FlashAlg64* asFlash64(VxAlgorithm* alg) {
    return static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
}

}  // namespace

Runner::Runner(Job job, std::unique_ptr<SocketDevices> devices)
    : job_(std::move(job)), geometry_(moduleGeometry()), devices_(std::move(devices)) {}

Runner::~Runner() {
    board_.reset();
    kernel::reset();
}

JobReport Runner::run(const ProgressFn& progress) {
    JobReport rep;
    kernel::reset();
    board_.reset();
    board_ = std::make_unique<Board>();
    devices_->setUp(*board_, job_);

    // The host's side: options, image, sockets.
    SimHost host;
    // The host's pin and power calls reach the board until the host goes.
    struct Attached {
        Board& b;
        ~Attached() { b.detach(); }
    } attached{*board_};
    board_->attach(host);
    for (const auto& [name, value] : job_.options) host.setOption(name, value);
    const uint64_t blockBytes = geometry_.blockBytes();
    const uint32_t imageBlocks = static_cast<uint32_t>((job_.image.size() + blockBytes - 1) / blockBytes);
    {
        // The host buffers whole blocks; the tail of the last one reads erased.
        std::vector<uint8_t> padded(job_.image);
        padded.resize(static_cast<std::size_t>(imageBlocks * blockBytes), 0xFF);
        host.setImage(std::move(padded));
        host.setInfoString(FlashProgAPI::INFO_IMAGE_SIZE, std::to_string(job_.image.size()));
    }
    // The host flags for programming only the blocks its image holds.
    for (uint32_t b = imageBlocks; b < geometry_.blocks; ++b)
        host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, false);
    uint16_t dutMask = 0;
    for (unsigned k = 1; k <= 4; ++k) {
        host.setSocketActive(k, job_.socketActive(k));
        if (job_.socketActive(k)) dutMask = static_cast<uint16_t>(dutMask | 1u << dutOfSocket(k));
    }
    uint32_t reg6 = addr::regIndex(6);
    bus::write16(reg6, static_cast<uint16_t>((bus::read16(reg6) & 0x0FFF) | dutMask << 12));

    std::string step = "load";
    auto noteFailures = [&](std::size_t from) {
        const auto& f = host.failures();
        for (std::size_t i = from; i < f.size(); ++i)
            for (unsigned dut = 0; dut < 4; ++dut)
                if (f[i].dutMask >> dut & 1)
                    rep.failures.push_back({step, f[i].op, socketOfDut(dut), f[i].addr, f[i].expected});
    };

    ModuleHolder mod;
    mod.m = loadModule();
    mod.loaded = true;
    step = "handshake";
    VxAlgorithm* alg = handshake(mod.m, &host);
    rep.handshake = alg != nullptr && alg->AlgoTypeGet() == AlgorithmTypes::ALGO_TYPE_FLASH64;

    bool poweredUp = false;
    auto call = [&](const std::string& name, const std::function<int()>& fn) -> bool {
        step = name;
        std::size_t before = host.failures().size();
        int r = 0;
        bool ok = true;
        try {
            r = fn();
        } catch (const HostError& e) {
            if (!rep.error) rep.error = JobError{name, e.code(), e.file(), e.line(), e.message()};
            ok = false;
        }
        noteFailures(before);
        if (ok) rep.steps.push_back({name, r});
        return ok && r == 0;
    };

    // One windowed operation: the host buffers `windowBlocks` blocks at a time.
    const bool hlStream = job_.fpga == FpgaKind::HyperLift;
    auto windowed = [&](Op op) -> int {
        FlashAlg64* fa = asFlash64(alg);
        if (hlStream && op != Op::Read) {
            // The host opens its stream at the image start for each pass over the image.
            uint64_t state = 1, pos = 0, arg = 0;
            host.MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, state, pos, arg);
        }
        uint32_t per = std::max<uint32_t>(1, job_.windowBlocks);
        if (op == Op::Read) rep.readBack.clear();
        for (uint32_t first = 0; first < imageBlocks; first += per) {
            uint32_t n = std::min(per, imageBlocks - first);
            int r = 0;
            if (op == Op::Read) {
                ImagePageInfo w = host.readWindow(first, n, static_cast<uint32_t>(blockBytes));
                r = fa->Read(w);
                auto& rb = host.readBack();
                rep.readBack.insert(rep.readBack.end(), rb.begin(), rb.end());
            } else {
                // On the HL FPGA the host hands the image over from its mass-storage stream.
                ImagePageInfo w = host.window(first, n, static_cast<uint32_t>(blockBytes), hlStream ? 4u : 1u);
                r = op == Op::Program ? fa->Program(w) : fa->Verify(w);
            }
            if (progress) progress(opName(op), first + n, imageBlocks);
            if (r != 0) return r;
        }
        if (op == Op::Read) {
            rep.readBack.resize(std::min(rep.readBack.size(), job_.image.size()));
            rep.readDone = true;
        }
        return 0;
    };

    if (rep.handshake) {
        FlashAlg* fl = static_cast<FlashAlg*>(alg);
        bool go = call("Initialize", [&] { return alg->Initialize(); });
        if (go) {
            go = call("PowerUp", [&] { return alg->PowerUp(); });
            poweredUp = true;
        }
        for (Op op : job_.operations) {
            if (!go) break;
            host.setOperation(hostOperationCode(op));
            switch (op) {
            case Op::Erase: go = call("Erase", [&] { return fl->Erase(); }); break;
            case Op::BlankCheck: go = call("BlankCheck", [&] { return fl->BlankCheck(); }); break;
            default: go = call(opName(op), [&] { return windowed(op); }); break;
            }
        }
        if (poweredUp) call("PowerDown", [&] { return alg->PowerDown(); });

        // The scheme's bad-block lists, as power-up left them.
        StdNand* nand = static_cast<StdNand*>(asFlash64(alg));
        if (BadBlockMgr* bbm = nand->Scheme()) {
            for (unsigned k = 1; k <= 4; ++k) {
                unsigned dut = dutOfSocket(k);
                auto& s = rep.sockets[k - 1];
                s.badBlocksKnown = true;
                s.badBlocksFound = bbm->NumBBFound(static_cast<int>(dut));
                const BadBlockMgr::BadBlkTable* list = bbm->BBList(static_cast<int>(dut));
                for (uint32_t i = 0; list && i < bbm->NumBBListed(static_cast<int>(dut)); ++i)
                    s.badBlocks.push_back(list[i].m_BlockNum);
            }
        }
        step = "destruct";
        rep.destroyed = destruct(mod.m);
    }

    rep.eventLog = host.eventLog();
    rep.debugOutput = kernel::debugOutput();
    rep.liveBuffersAfter = host.liveBuffers();
    rep.optionsAsked.assign(host.optionsAsked().begin(), host.optionsAsked().end());
    for (unsigned k = 1; k <= 4; ++k) {
        auto& s = rep.sockets[k - 1];
        s.socket = k;
        s.active = job_.socketActive(k);
        bool named = std::any_of(rep.failures.begin(), rep.failures.end(),
                                 [&](const SocketFailed& f) { return f.socket == k; });
        s.passed = s.active && rep.handshake && !rep.error && !named;
    }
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
