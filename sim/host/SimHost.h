// The host firmware's programming interface, simulated: options, event log, errors,
// counted buffers, sockets, block attributes, image windows and the mass-storage stream.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"

namespace sim {

struct SocketFailure {
    uint32_t op;
    uint8_t dutMask;
    uint32_t addr;
    uint32_t expected;
};

class SimHost final : public FlashProgAPI {
public:
    SimHost();
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // --- set-up by the job or the test ---
    void setOption(const std::string& name, uint32_t value) { options_[name] = value; }
    void clearOption(const std::string& name) { options_.erase(name); }
    bool hasOption(const std::string& name) const { return options_.count(name) != 0; }
    const std::set<std::string>& optionsAsked() const { return asked_; }
    void setInfoString(uint32_t id, const std::string& s) { info_[id] = s; }
    void setConfigFlag(uint32_t id, uint32_t v) { config_[id] = v; }
    void setJobType(uint32_t t) { jobType_ = t; }
    void setOperation(uint32_t code) { operation_[0] = code; }
    // Active sockets 1-4 as the host sees them (SocketActiveGet).
    void setSocketActive(uint32_t socket, bool on) {
        if (socket >= 1 && socket <= 4) socketActive_[socket - 1] = on;
    }
    // The sockets taking part, as a DUT mask (bit i = DUT i = socket 4 - i): the host's socket
    // states and the controller's active-DUT register, as the host sets them for a job.
    void setActiveDuts(uint8_t dutMask);
    // Stop request: SysEvtChk answers nonzero from its n-th call on (1 = the next call); 0 never.
    void stopAfterChecks(uint32_t n) { stopAt_ = n ? sysEvtCalls_ + n : 0; }
    uint32_t sysEvtChecks() const { return sysEvtCalls_; }
    // Socket failure answers: by default the host goes on without the failed sockets while
    // another one is active and answers 0 when none is left. A scripted answer decides alone;
    // it may leave the sockets out as the default does (leaveOut).
    void setFailAnswer(std::function<int(const SocketFailure&)> f) { failAnswer_ = std::move(f); }
    // The default's bookkeeping: the reported sockets are failed for the rest of the job and
    // taken off the controller's strobes. Answers whether a socket is left: counted from the
    // host's own socket states, never from the controller's register, where the module may
    // have left a socket out for a moment.
    int leaveOut(const SocketFailure& f);
    // DUT mask of the sockets taking part and not failed (bit i = DUT i = socket 4 - i).
    uint8_t liveDuts() const;
    uint8_t failedDuts() const { return failedDuts_; }
    // Buffer failure injection: the n-th BufAlloc call from now answers null.
    void failBufAllocAt(uint32_t n) { bufFailAt_ = bufAllocCalls_ + n; }
    void setWorkSpace(uint32_t bytes) { workSpace_.assign(bytes, 0); }
    // The board's view of the host's pin drives and power state.
    void setPinObserver(std::function<void(uint32_t pin, uint32_t level)> f) { pinObserver_ = std::move(f); }
    void setPowerObserver(std::function<void(uint32_t on)> f) { powerObserver_ = std::move(f); }
    void setPinUsable(uint32_t pin, bool ok) { if (ok) usablePins_.insert(pin); else usablePins_.erase(pin); }
    // The image the job programs; ImageBufGet, the windows and the stream read it.
    void setImage(std::vector<uint8_t> image);
    // The image set by setImage (empty while a shared one is held).
    const std::vector<uint8_t>& image() const { return image_; }
    // The owner's image bytes, not copied: they must stay until the host is done with them.
    // The host holds `heldBytes` (at least `size`: whole blocks, say), past `size` erased
    // bytes (0xFF), and reports that as the image it holds.
    void shareImage(const uint8_t* bytes, std::size_t size, uint64_t heldBytes);
    // Host flags per logical block (BlockAttrGet); all set unless cleared.
    void setBlockAttr(uint32_t kind, uint32_t block, bool on);

    // A window over the image of blocks [first, first + count), blockBytes each; cut at the
    // image end, or past it as erased bytes (0xFF) up to the program extent.
    ImagePageInfo window(uint32_t first, uint32_t count, uint32_t blockBytes, uint32_t srcMode = 1);
    // Bytes from the image start the program and verify windows (and ImageBufGet's copies)
    // may reach: the host holds erased bytes past the image up to there. The image size it
    // reports does not change.
    void setProgramExtent(uint64_t bytes) { programExtent_ = bytes; }
    // A read window: a zeroed host buffer that Read fills; readBack() gives it.
    ImagePageInfo readWindow(uint32_t first, uint32_t count, uint32_t blockBytes);
    std::vector<uint8_t>& readBack() { return readBuf_; }

    // --- what the module did ---
    const std::vector<std::string>& eventLog() const { return eventLog_; }
    void clearEventLog() { eventLog_.clear(); }
    const std::vector<SocketFailure>& failures() const { return failures_; }
    void clearFailures() { failures_.clear(); }
    // Calls whose order matters (supplies, phases, pins, socket states, commits, streams).
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    int liveBuffers() const { return static_cast<int>(buffers_.size()); }
    // Buffers that were still live when their host was destroyed, over all hosts so far.
    static long buffersLeftLive();
    uint32_t bufAllocCalls() const { return bufAllocCalls_; }
    uint32_t blockAttrCommits() const { return commits_; }
    const std::map<std::pair<uint32_t, uint32_t>, bool>& blockAttrs() const { return attrs_; }

    // --- mass-storage stream ---
    // A stream position is the image byte address the stream delivers next to the
    // accelerated pass: the first byte of the stream engine's current page-RAM half.
    // MS_CMD_QUERY answers state, position and the image size; MS_CMD_POSITION the
    // position; MS_CMD_SEEK and MS_CMD_ADVANCE move it, and the engine (the listener)
    // then holds the 8192 bytes from there and loads on after them.
    uint64_t streamPosition() const { return streamPos_; }
    void setStreamListener(std::function<void(uint64_t)> f) { streamListener_ = std::move(f); }
    // The stream engine's read of the next bytes at the stream position; answers bytes given.
    uint32_t streamRead(uint64_t pos, uint8_t* out, uint32_t n) const;
    void setMassStorageRefuse(uint32_t cmd, bool refuse) { if (refuse) msRefuse_.insert(cmd); else msRefuse_.erase(cmd); }
    void setMassStorageState(uint64_t s) { msState_ = s; }

    // --- FlashProgAPI ---
    void Supply1Set(uint32_t level, uint32_t wait) override;
    void Supply2Set(uint32_t level, uint32_t wait) override;
    void Supply3Set(uint32_t level, uint32_t wait) override;
    void PinSet(uint32_t pin, uint32_t level, uint32_t a, uint32_t b) override;
    int SysEvtChk() override;
    void PinModeSet(uint32_t pin, uint32_t mode, uint32_t idle) override;
    void LongDelay(uint32_t us) override;
    void ShortDelay(uint32_t us) override;
    uint32_t HostValue1Get() override { return 0x4B564931u; }
    uint32_t GangSktBaseAddrGet() override;
    uint32_t GangCmpAddrGet() override;
    uint32_t GangCmpMaskAddrGet() override;
    void PinSetup(uint32_t mode) override;
    void PinDefaultSet(uint32_t mode) override;
    const char* InfoStringGet(uint32_t id) override;
    uint32_t ConfigFlagGet(uint32_t id) override;
    uint32_t SingleSktBaseAddrGet() override;
    int SocketFailReport(uint32_t op, uint8_t dutMask, uint32_t addr, uint32_t expected) override;
    int BlockAttrGet(uint32_t kind, uint32_t block) override;
    void BlockAttrSet(uint32_t kind, uint32_t block, uint32_t value) override;
    void* BufAlloc(uint32_t bytes) override;
    void BufFree(void* p) override;
    int SFValueGet(const char* name, uint32_t* value) override;
    void Post2EvtLog(const char* line) override;
    int PinCheck(uint32_t pin) override;
    void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* msg) override;
    void DutStateSet(uint32_t state, uint32_t socket) override;
    const uint32_t* OperationGet() override { return operation_; }
    int SocketActiveGet(uint32_t socket) override;
    uint32_t WorkSpaceGet(uint8_t*& buf) override;
    uint32_t ImageBufGet(uint32_t address, uint8_t** buffer, uint32_t length) override;
    uint32_t RegisterPtrGet(uint32_t index) override;
    void ReadPhaseSet(uint32_t phase) override;
    void BBScanPhaseSet(uint32_t phase) override;
    void PowerStateSet(uint32_t on) override;
    void BlockAttrCommit() override;
    uint32_t JobTypeGet() override { return jobType_; }
    int MassStorageCmd(uint32_t cmd, uint64_t& state, uint64_t& position, uint64_t& argument) override;

private:
    void call(const std::string& s) { calls_.push_back(s); }
    void copyImage(uint64_t from, uint8_t* out, std::size_t n) const;

    std::map<std::string, uint32_t> options_;
    std::set<std::string> asked_;
    std::map<uint32_t, std::string> info_;
    std::map<uint32_t, uint32_t> config_;
    uint32_t jobType_ = JOB_PROGRAM;
    uint32_t operation_[4] = {3, 0, 0, 0};
    bool socketActive_[4] = {true, true, true, true};
    uint8_t failedDuts_ = 0;  // sockets the host left out after a failure report
    uint32_t sysEvtCalls_ = 0;
    uint32_t stopAt_ = 0;
    std::function<int(const SocketFailure&)> failAnswer_;
    std::function<void(uint32_t, uint32_t)> pinObserver_;
    std::function<void(uint32_t)> powerObserver_;
    uint32_t bufAllocCalls_ = 0;
    uint32_t bufFailAt_ = 0;
    std::map<void*, uint32_t> buffers_;
    std::vector<uint8_t> workSpace_;
    std::set<uint32_t> usablePins_;
    std::vector<uint8_t> image_;
    // The image as the host reads it: bytes (image_'s or the owner's), and what it holds.
    const uint8_t* imageBytes_ = nullptr;
    std::size_t imageSize_ = 0;
    uint64_t imageHeld_ = 0;
    std::vector<uint8_t> imageCopy_;  // an image range handed out past its bytes
    std::vector<uint8_t> readBuf_;
    uint64_t programExtent_ = 0;
    std::vector<uint8_t> windowBuf_;  // a window reaching past the image
    std::map<std::pair<uint32_t, uint32_t>, bool> attrs_;
    uint32_t commits_ = 0;
    std::vector<std::string> eventLog_;
    std::vector<SocketFailure> failures_;
    std::vector<std::string> calls_;
    uint64_t streamPos_ = 0;
    uint64_t msState_ = 1;
    std::set<uint32_t> msRefuse_;
    std::function<void(uint64_t)> streamListener_;
};

}  // namespace sim
