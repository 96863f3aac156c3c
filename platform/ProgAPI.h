// The host firmware's programming interface, as the module calls it. The host hands
// a pointer to one object by signal 3; it is both the general and the flash interface.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

// The host's window onto its image buffer for one program, verify or read call.
struct ImagePageInfo {
    uint8_t* beg_data_p = nullptr;   // first byte of the buffered data
    uint8_t* end_data_p = nullptr;   // address of the last valid byte
    uint32_t beg_addr = 0;           // image byte address that beg_data_p holds (low 32 bits)
    uint32_t beg_addr_hi = 0;        // its high word
    uint64_t beg_addr64 = ~0ull;     // 64-bit image address; all ones: use beg_addr_hi:beg_addr
    uint32_t first_blk = 0;          // first logical block of the call
    uint32_t num_blks = 0;           // number of logical blocks
    uint8_t host_flags[3] = {0, 0, 0};
    uint16_t host_word = 0;
    uint32_t src_mode = 0;           // the host's transfer mode; 4: from the mass-storage stream
};

// What the host's error call throws; it unwinds through the module back to the host.
class HostError : public std::exception {
public:
    HostError(uint32_t code, uint16_t line, std::string file, std::string message)
        : code_(code), line_(line), file_(std::move(file)), message_(std::move(message)) {
        what_ = "error " + std::to_string(code_) + " at " + file_ + ":" + std::to_string(line_);
        if (!message_.empty()) what_ += ": " + message_;
    }
    uint32_t code() const { return code_; }
    uint16_t line() const { return line_; }
    const std::string& file() const { return file_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }
private:
    uint32_t code_;
    uint16_t line_;
    std::string file_, message_, what_;
};

class ProgAPI {
public:
    virtual void Supply1Set(uint32_t level, uint32_t wait) = 0;
    virtual void Supply2Set(uint32_t level, uint32_t wait) = 0;
    virtual void Supply3Set(uint32_t level, uint32_t wait) = 0;
    virtual void PinSet(uint32_t pin, uint32_t level, uint32_t a, uint32_t b) = 0;
    virtual int SysEvtChk() = 0;                       // nonzero: stop pending
    virtual void PinModeSet(uint32_t pin, uint32_t mode, uint32_t idle) = 0;
    virtual void LongDelay(uint32_t us) = 0;
    virtual void ShortDelay(uint32_t us) = 0;
    virtual uint32_t HostValue1Get() = 0;
    virtual uint32_t GangSktBaseAddrGet() = 0;         // gang data port
    virtual uint32_t GangCmpAddrGet() = 0;             // compare port
    virtual uint32_t GangCmpMaskAddrGet() = 0;         // compare-mask port
protected:
    ~ProgAPI() = default;
};

class FlashProgAPI : public ProgAPI {
public:
    enum { BLOCK_ATTR_ERASE = 0, BLOCK_ATTR_PROGRAM = 1 };
    enum { INFO_IMAGE_SIZE = 18, INFO_19 = 19 };
    enum { CONFIG_IMAGE_LOW_BYTE_FIRST = 8 };
    enum { SKT_STATE_ACTIVE = 1, SKT_STATE_LEFT_OUT = 4 };
    enum { JOB_PROGRAM = 1 };
    enum { MS_CMD_QUERY = 1, MS_CMD_POSITION = 2, MS_CMD_SEEK = 3, MS_CMD_ADVANCE = 4 };

    virtual void PinSetup(uint32_t mode) = 0;
    virtual void PinDefaultSet(uint32_t mode) = 0;
    // Null when the host has no such text.
    virtual const char* InfoStringGet(uint32_t id) = 0;
    virtual uint32_t ConfigFlagGet(uint32_t id) = 0;
    virtual uint32_t SingleSktBaseAddrGet() = 0;
    // Answers 0 when the operation must end with its failure code.
    virtual int SocketFailReport(uint32_t op, uint8_t dutMask, uint32_t addr, uint32_t expected) = 0;
    virtual int BlockAttrGet(uint32_t kind, uint32_t block) = 0;
    virtual void BlockAttrSet(uint32_t kind, uint32_t block, uint32_t value) = 0;
    virtual void* BufAlloc(uint32_t bytes) = 0;        // null when the host has no memory
    virtual void BufFree(void* p) = 0;
    // Nonzero when the numeric option exists; the value is written only then.
    virtual int SFValueGet(const char* name, uint32_t* value) = 0;
    virtual void Post2EvtLog(const char* line) = 0;
    virtual int PinCheck(uint32_t pin) = 0;
    // Does not return: throws HostError.
    virtual void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* msg) = 0;
    virtual void DutStateSet(uint32_t state, uint32_t socket) = 0;
    virtual const uint32_t* OperationGet() = 0;        // word 0: operation code
    virtual int SocketActiveGet(uint32_t socket) = 0;  // socket 1-4; 1: takes part
    virtual uint32_t WorkSpaceGet(uint8_t*& buf) = 0;  // size in bytes
    // Copies up to `length` image bytes from `address` into *buffer (or points *buffer at
    // them when it is null); answers the bytes given.
    virtual uint32_t ImageBufGet(uint32_t address, uint8_t** buffer, uint32_t length) = 0;
    virtual uint32_t RegisterPtrGet(uint32_t index) = 0;
    virtual void ReadPhaseSet(uint32_t phase) = 0;
    virtual void BBScanPhaseSet(uint32_t phase) = 0;
    virtual void PowerStateSet(uint32_t on) = 0;
    virtual void BlockAttrCommit() = 0;
    virtual uint32_t JobTypeGet() = 0;
    // 0: refused.
    virtual int MassStorageCmd(uint32_t cmd, uint64_t& state, uint64_t& position, uint64_t& argument) = 0;
protected:
    ~FlashProgAPI() = default;
};
