// Host services: the host's interface pointer, the controller register cache, the
// controller board generation, errors, the aligned buffer pool and the socket failure records.
#pragma once
#include <cstddef>
#include <cstdint>
#include "include/AlgorithmTypes.h"
#include "include/ResultCodes.h"
#include "platform/ProgAPI.h"

class BadBlockMgr;
class VxAlgorithm;

constexpr int MAX_SOCKET_NUM = 4;

// The aligned pool. On the 32-bit target it holds 14,336 bytes handed out in 4-byte steps;
// a 64-bit build's objects are larger and its pointers wider, so there the pool grows and
// the step is a pointer's size (checked by a test on every build).
constexpr std::size_t kAlignedPoolSize = sizeof(void*) == 4 ? 14336 : 32768;
constexpr std::size_t kAlignedPoolStep = sizeof(void*) == 4 ? 4 : 8;
// The classes placed in the pool (algorithm, controller, schemes) have sizes that are
// multiples of this: from the pool's start each object then stays aligned for 64-bit
// members, whatever the step.
constexpr std::size_t kPooledObjectAlign = 8;
constexpr int kAlignedPoolMaxBuffers = 14;
constexpr int kMaxInitCallbacks = 10;

enum OSC_FREQ_E : uint32_t {};

class LM_Phapi {
public:
    enum BOARD_GEN_E { BOARD_UNKNOWN = 0, BOARD_KVI = 1, BOARD_KVII = 2 };

    LM_Phapi();

    static FlashProgAPI* m_flashapi_p;
    static bool m_initialized;
    static BadBlockMgr* m_BBMgr_p;
    static VxAlgorithm* m_VxAlg_p;

    void Initialize();
    void LMRegisterAPI(FlashProgAPI* p);
    uint16_t ActiveDUTMaskGet();
    uint16_t ActiveSocketMaskGet();
    bool ActiveReadDUTGet(uint16_t* dut);
    bool ActiveReadSocketGet(uint16_t* skt);
    void SetGangSktMode(uint16_t mask);
    void SetSingleSktMode(uint16_t n);
    void SetFPGAAccessWS(int ws);
    uint16_t FPGAVerGet();
    void SetNandLegacyMode(bool on);
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int s);
    void SetGNGWSBit(bool on);
    void OSC_Control_A31(bool on, OSC_FREQ_E f);
    void ScopePinSet(bool on);
    uint32_t SingleSktBaseAddrGet() const { return m_SingleSktBase; }
    uint32_t GangSktBaseAddrGet() const { return m_GangSktBase; }
    uint32_t ClockMS();
    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint64_t addr);
    void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, uint64_t& addr);
    void SocketFailStatusClear();
    void InitCallbackSet(void (*cb)());
    int BoardGeneration() const { return m_BoardGen; }
    bool DebugInEventLog() const { return m_DebugInEvtLog; }

    static void* AlignedBufGet(uint32_t size);
    static void AlignedBufFree(void* p);
    static int AlignedBufLive();
    static void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* msg);

private:
    friend struct ToolDoorAccess;
    // Forgets the registered host and the start-up state, as a fresh module load.
    static void ResetModuleState();

    struct SocketFail {
        AlgorithmTypes::DEV_OP_E op;
        uint64_t addr;
    };
    int m_InitialWS = 8;
    int m_BoardGen = BOARD_UNKNOWN;
    uint32_t m_Reg6 = 0, m_Reg5 = 0, m_Reg8 = 0, m_Reg21 = 0, m_Reg26 = 0, m_Reg12 = 0;
    uint32_t m_ScopeReg = 0;
    uint32_t m_SingleSktBase = 0, m_GangSktBase = 0, m_GangCmp = 0, m_GangCmpMask = 0;
    bool m_DebugInEvtLog = false;
    SocketFail m_Fail[MAX_SOCKET_NUM] = {};
    uint32_t m_LastClock = 0;
    uint32_t m_ClockWraps = 0;
    uint32_t fpgaOptionReg() const;
};

extern LM_Phapi theLM_Phapi;

// Raises through the host; needs a registered host.
void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* msg);
uint16_t ActiveDUTMaskGet();
uint16_t ActiveSocketMaskGet();
void ScopePinSet(bool on);
uint32_t SingleSktBaseAddrGet();
uint32_t GangSktBaseAddrGet();
int SysEvtChk();
void Post2EvtLog(const char* text);
void fc_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void AddMallocInfo(void* addr, uint32_t size, const char* src);
void RemoveMallocInfo(void* addr);
void DumpMallocInfo();

// printf into a std::string, for messages raised with values.
#include <string>
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Internal checks: code 32 "assert failed: <condition>".
#define LM_ASSERT(cond) \
    do { if (!(cond)) ExcErrorMsg(hosterror::kAssert, __LINE__, __FILE__, "assert failed: " #cond); } while (0)
