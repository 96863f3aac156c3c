// Runs a whole job as the host firmware does: load the module, signal 3, Initialize,
// PowerUp, the operations with the image windowed block range by block range, PowerDown,
// signal 4; collects what a user of the programmer sees.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/job/Job.h"
#include "sim/job/Sockets.h"

namespace sim {
class Board;
class SimHost;
}

namespace sim::job {

// One host call of the job and what it answered (0 done, 1 stopped, else a failure code).
struct StepResult {
    std::string step;   // "Initialize", "PowerUp", "Erase", ..., "PowerDown"
    int result = 0;
    uint32_t checks = 0;  // stop checks (SysEvtChk) the module made during it
};

// An error the module raised through the host.
struct JobError {
    std::string step;
    uint32_t code = 0;
    std::string file;
    uint16_t line = 0;
    std::string message;
};

// A socket failure report as the host got it.
struct FailureReport {
    std::string step;    // the job's step during which it was reported
    uint32_t op = 0;     // the device operation code reported
    uint8_t dutMask = 0; // bit i = DUT i = socket 4 - i
    uint32_t addr = 0;   // block << 12 | page; blank check adds the column
    uint32_t expected = 0;
    std::vector<unsigned> sockets;  // the sockets named, ascending
    // Blank check: the page and column of the word found not erased, from the device (the
    // address holds only their sum).
    std::optional<uint32_t> page, column;
    bool names(unsigned socket) const;
};

// A failure the host itself finds in the job, beside the module's answers.
struct HostFailure {
    std::string step;
    std::string text;
};

struct SocketSummary {
    unsigned socket = 0;
    bool active = false;
    bool passed = false;
    bool badBlocksKnown = false;          // false while no scheme was built
    std::vector<uint32_t> badBlocks;      // as the scheme listed them at power-up
    uint32_t badBlocksFound = 0;
    // With on-chip ECC devices in the job: the blocks holding a page programmed with it on.
    std::vector<uint32_t> onChipEccBlocks;
};

// Image blocks holding data that the scheme's program count leaves out.
struct ImagePastProgram {
    uint32_t firstBlock = 0;
    uint32_t blocks = 0;          // how many such blocks
    uint32_t programBlocks = 0;   // the scheme's program count
};

struct JobReport {
    std::string device;                    // the device definition the module was built for
    bool handshake = false;
    bool destroyed = false;
    std::vector<StepResult> steps;
    std::optional<JobError> error;
    std::vector<FailureReport> failures;
    std::vector<HostFailure> hostFailures;
    std::optional<ImagePastProgram> imagePastProgram;
    std::vector<std::string> eventLog;
    std::string debugOutput;
    std::array<SocketSummary, 4> sockets;  // index k - 1 = socket k
    bool onChipEcc = false;                // on-chip ECC devices in the job
    unsigned readSocket = 0;               // the socket Read was served from; 0: none
    std::vector<uint8_t> readBack;         // what Read delivered, the image's length (none with a sink)
    uint64_t readBackBytes = 0;            // bytes Read delivered, with a sink too
    bool readDone = false;                 // a whole read from a socket that did not fail
    int liveBuffersAfter = 0;
    std::vector<std::string> optionsAsked;  // every option name the module asked the host for

    // Every active socket passed: no error, no failure of the host's, every operation of
    // the job ran and answered 0, and no report named the socket.
    bool passed() const;
};

// Progress of a windowed operation: blocks done of total.
using ProgressFn = std::function<void(const std::string& step, uint32_t done, uint32_t total)>;

// Where Read's data goes as each window comes, in place of the report's readBack, so that
// a full device's read-back is never held whole beside the image.
class ReadBackSink {
public:
    virtual ~ReadBackSink() = default;
    // A read begins: what an earlier read of the job delivered is void.
    virtual void restart() = 0;
    // The next `n` bytes Read delivered; the image's length in all.
    virtual void take(const uint8_t* data, std::size_t n) = 0;
};

class Runner {
public:
    // The job's device must be one the door lists (std::invalid_argument otherwise).
    explicit Runner(Job job, std::unique_ptr<SocketDevices> devices = makeSocketDevices());
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs the job once; Read's data goes to `sink` when one is given.
    JobReport run(const ProgressFn& progress = {}, ReadBackSink* sink = nullptr);

    const Job& job() const { return job_; }
    const Geometry& geometry() const { return geometry_; }
    const SocketDevices& devices() const { return *devices_; }
    // Blocks a dump of socket k holds: up to the last block holding anything, marks included.
    uint32_t dumpBlocks(unsigned socket) const;
    // Socket k's device contents, each page data then spare, blocks [0, dumpBlocks(k)).
    void writeDump(unsigned socket, std::ostream& out) const;
    // Block `block` of socket k as the dump holds it, into `out` (blockBytes of the geometry).
    void dumpBlock(unsigned socket, uint32_t block, uint8_t* out) const;

private:
    Job job_;
    const DeviceDefinition* device_;   // the device the module is built for in this job
    Geometry geometry_;
    std::unique_ptr<SocketDevices> devices_;
    std::unique_ptr<Board> board_;
};

}  // namespace sim::job
