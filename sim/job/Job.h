// A whole programming job as the host firmware runs it: the image, the user's options,
// the sockets with their devices and faults, the controller kind and the operations.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim::job {

enum class Op { Erase, BlankCheck, Program, Verify, Read };
const char* opName(Op op);
// The host's operation code while the operation runs (first word of OperationGet).
uint32_t hostOperationCode(Op op);

// A device fault injected on one socket.
struct Fault {
    enum class Kind { ProgramFail, EraseFail, BitFlip, WrongId };
    Kind kind = Kind::ProgramFail;
    uint32_t block = 0;
    uint32_t page = 0;      // program failure and bit flip
    uint32_t word = 0;      // bit flip: word of the page (data then spare)
    uint16_t bits = 1;      // bit flip: the bits that flip on read
    std::vector<uint16_t> id;  // wrong ID: the ID words the device answers
};
const char* faultKindName(Fault::Kind k);

// What sits in one socket. Sockets are numbered 1-4 as the operator sees them; socket k
// is the controller's DUT 4 - k.
struct SocketSetup {
    bool present = true;                 // false: empty socket
    std::vector<uint32_t> badBlocks;     // factory bad blocks (marked in the spare area)
    std::vector<Fault> faults;
};

enum class FpgaKind { Standard, SpeedUp, HyperLift };
const char* fpgaKindName(FpgaKind k);

struct Job {
    std::string name = "job";
    std::string imagePath;               // empty: the image was given in memory
    std::vector<uint8_t> image;
    std::map<std::string, uint32_t> options;
    uint8_t activeSockets = 0x0F;        // bit k - 1 = socket k takes part
    std::array<SocketSetup, 4> sockets;  // index k - 1 = socket k
    FpgaKind fpga = FpgaKind::Standard;
    std::vector<Op> operations;
    uint32_t windowBlocks = 64;          // blocks the host buffers per program/verify/read call

    bool socketActive(unsigned k) const { return k >= 1 && k <= 4 && (activeSockets >> (k - 1)) & 1; }
};

inline unsigned dutOfSocket(unsigned k) { return 4 - k; }
inline unsigned socketOfDut(unsigned dut) { return 4 - dut; }

}  // namespace sim::job
