// A whole programming job as the host firmware runs it: the device, the image, the user's
// options, the sockets with their devices, marks and faults, the host's answers, the
// controller kind and the operations.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/job/MappedFile.h"

namespace sim::job {

enum class Op { Erase, BlankCheck, Program, Verify, Read };
const char* opName(Op op);
// The host's operation code while the operation runs (first word of OperationGet).
uint32_t hostOperationCode(Op op);

// The host calls of a job by the names the report gives them ("Initialize", "PowerUp",
// "Erase", "BlankCheck", "Program", "Verify", "Read", "PowerDown"), and the names a job file
// gives them ("power_up", "erase", "blank_check", ...); empty when there is no such step.
const std::vector<std::pair<const char*, const char*>>& stepKeys();  // {file key, step name}
std::string stepOfKey(const std::string& key);

// A mark at any place of a page: word `col` counted from the page's start, data then spare
// (bytes on an 8-bit bus), reads `value` (ANDed with what is programmed there).
struct Mark {
    uint32_t block = 0;
    uint32_t page = 0;
    uint32_t col = 0;
    uint16_t value = 0;
};

// A device fault injected on one socket.
struct Fault {
    enum class Kind { ProgramFail, EraseFail, BitFlip, WrongId, NewMark };
    Kind kind = Kind::ProgramFail;
    uint32_t block = 0;
    uint32_t page = 0;      // program failure, bit flip, new mark
    uint32_t word = 0;      // bit flip and new mark: word of the page (data then spare)
    uint16_t bits = 1;      // bit flip: the bits that flip on read
    uint16_t value = 0;     // new mark: what the word reads
    std::string after = "PowerUp";  // new mark: the step after which it shows
    std::vector<uint16_t> id;  // wrong ID: the ID bytes the device answers
};
const char* faultKindName(Fault::Kind k);

// The host's answer to a socket failure report: go on without the failed sockets while
// another one is left ("continue", the default), or end the operation with its failure
// ("end").
enum class Answer { Unset, Continue, End };
struct FailAnswers {
    Answer all = Answer::Unset;
    std::map<std::string, Answer> byStep;  // by step name
    // The answer for a report during `step`; Unset when this level says nothing.
    Answer at(const std::string& step) const;
};

// What sits in one socket. Sockets are numbered 1-4 as the operator sees them; socket k
// is the controller's DUT 4 - k.
struct SocketSetup {
    bool present = true;                 // false: empty socket
    std::vector<uint32_t> badBlocks;     // factory bad blocks (marked in the spare area)
    std::vector<Mark> marks;             // marks at any place
    std::vector<Fault> faults;
    std::string contentsPath;
    std::vector<uint8_t> contents;       // the device before the job: pages data then spare
    FailAnswers onFail;                  // over the job's own answers
};

enum class FpgaKind { Standard, SpeedUp, HyperLift };
const char* fpgaKindName(FpgaKind k);

struct Job {
    std::string name = "job";
    std::string device;                  // a device definition's name; empty: the configured one
    std::string imagePath;               // empty: the image was given in memory
    std::vector<uint8_t> image;          // empty: a job without an image, or with a mapped one
    std::shared_ptr<const MappedFile> imageFile;  // a large image file, mapped in place of `image`
    std::map<std::string, uint32_t> options;
    uint8_t activeSockets = 0x0F;        // bit k - 1 = socket k takes part
    std::array<SocketSetup, 4> sockets;  // index k - 1 = socket k
    FpgaKind fpga = FpgaKind::Standard;
    std::optional<uint8_t> fpgaRevision; // none: the kind's own
    bool onChipEcc = false;              // the devices take the set-features sequence
    std::vector<Op> operations;
    uint32_t windowBlocks = 64;          // blocks the host buffers per program/verify/read call

    // --- the host's answers ---
    unsigned readSocket = 0;             // 0: the first live active socket at the read
    FailAnswers onFail;
    // A stop request once this many checks (SysEvtChk) have answered "go on": counted over
    // the job, or within `stopStep` when that names a step.
    std::optional<uint32_t> stopAfterChecks;
    std::string stopStep;
    uint32_t jobType = 1;                // JobTypeGet; 1: a program job
    // Logical blocks the host flags for programming: these (none given: the image's blocks,
    // every block without an image), less `skipBlocks`.
    std::optional<std::vector<uint32_t>> programBlocks;
    std::vector<uint32_t> skipBlocks;
    std::optional<uint32_t> workSpace;   // bytes; none: one block of the device

    bool socketActive(unsigned k) const { return k >= 1 && k <= 4 && (activeSockets >> (k - 1)) & 1; }
    // The image's bytes, wherever they are held.
    const uint8_t* imageData() const { return imageFile ? imageFile->data() : image.data(); }
    std::size_t imageSize() const { return imageFile ? imageFile->size() : image.size(); }
};

inline unsigned dutOfSocket(unsigned k) { return 4 - k; }
inline unsigned socketOfDut(unsigned dut) { return 4 - dut; }

}  // namespace sim::job
