#include "lm/LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bus.h"
#include "platform/mpc850.h"
#include "platform/ose.h"

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
bool LM_Phapi::m_initialized = false;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
VxAlgorithm* LM_Phapi::m_VxAlg_p = nullptr;

namespace {

constexpr uint32_t kBoardFpgaBase = 0xFA400000u;

alignas(kPooledObjectAlign) unsigned char PsHeapBuff[kAlignedPoolSize];
unsigned char* pPsElements[kAlignedPoolMaxBuffers];
int pPSCurPtrNum = 0;
unsigned char* pPsNextFree = nullptr;

void (*InitializeCallBacks[kMaxInitCallbacks])() = {};
int nNumInitCB = 0;

struct MallocRecord {
    void* addr;
    uint32_t size;
    char src[101];
};
std::vector<MallocRecord>& mallocInfo() {
    static std::vector<MallocRecord> table;
    return table;
}

unsigned char* alignUp(unsigned char* p) {
    auto v = reinterpret_cast<std::uintptr_t>(p);
    v = (v + kAlignedPoolStep - 1) & ~(std::uintptr_t)(kAlignedPoolStep - 1);
    return reinterpret_cast<unsigned char*>(v);
}

}  // namespace

LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi() {
    mallocInfo().clear();
}

void LM_Phapi::ResetModuleState() {
    m_flashapi_p = nullptr;
    m_initialized = false;
    m_BBMgr_p = nullptr;
    m_VxAlg_p = nullptr;
    pPSCurPtrNum = 0;
    pPsNextFree = nullptr;
    nNumInitCB = 0;
    for (auto& cb : InitializeCallBacks) cb = nullptr;
    theLM_Phapi = LM_Phapi();
}

void LM_Phapi::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    if (!api) return;
    m_Reg6 = api->RegisterPtrGet(6);
    m_Reg5 = api->RegisterPtrGet(5);
    m_Reg26 = api->RegisterPtrGet(26);
    m_Reg12 = api->RegisterPtrGet(12);
    m_ScopeReg = (m_Reg6 & 0xFFFF0000u) | 0xCu;
    m_SingleSktBase = api->SingleSktBaseAddrGet();
    m_GangSktBase = api->GangSktBaseAddrGet();
    m_GangCmp = api->GangCmpAddrGet();
    m_GangCmpMask = api->GangCmpMaskAddrGet();
    m_Reg8 = api->RegisterPtrGet(8);
    m_Reg21 = api->RegisterPtrGet(21);

    uint32_t immrBase = mpc850::immr() & 0xFFFF0000u;
    if ((bus::read32(immrBase + mpc850::brOffset(3)) & 0xFFF00000u) == kBoardFpgaBase) {
        m_BoardGen = BOARD_KVI;
        m_InitialWS = (bus::read32(immrBase + mpc850::orOffset(3)) >> 4) & 0xF;
    } else if ((bus::read32(immrBase + mpc850::brOffset(0)) & 0xFFF00000u) == kBoardFpgaBase) {
        m_BoardGen = BOARD_KVII;
        m_InitialWS = (bus::read32(immrBase + mpc850::orOffset(0)) >> 4) & 0xF;
    } else {
        m_BoardGen = BOARD_UNKNOWN;
        api->ExceptionThrow(hosterror::kBoardUnknown, __LINE__, __FILE__, "unable to determine Controller Board type");
    }

    uint32_t v = 0;
    if (api->SFValueGet("Debug Messages in Eventlog", &v)) m_DebugInEvtLog = v != 0;

    SocketFailStatusClear();
    m_initialized = true;

    for (int i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
        if (InitializeCallBacks[i]) InitializeCallBacks[i]();
    }
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* p) {
    if (!p) return;
    m_flashapi_p = p;
    if (!m_initialized) Initialize();
}

uint16_t LM_Phapi::ActiveDUTMaskGet() { return static_cast<uint16_t>(bus::read16(m_Reg6) >> 12); }

uint16_t LM_Phapi::ActiveSocketMaskGet() {
    uint16_t dut = ActiveDUTMaskGet();
    uint16_t skt = 0;
    for (int i = 0; i < 4; ++i)
        if (dut & (1u << i)) skt |= static_cast<uint16_t>(1u << (3 - i));
    return skt;
}

bool LM_Phapi::ActiveReadDUTGet(uint16_t* dut) {
    *dut = static_cast<uint16_t>(((bus::read16(m_Reg6) >> 8) & 3) + 1);
    return (bus::read16(m_Reg5) & 0x200) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(uint16_t* skt) {
    uint16_t dut = 0;
    bool single = ActiveReadDUTGet(&dut);
    *skt = static_cast<uint16_t>(5 - dut);
    return single;
}

void LM_Phapi::SetGangSktMode(uint16_t mask) {
    if (mask > 15) ExceptionThrow(hosterror::kArgument, __LINE__, __FILE__, nullptr);
    bus::clr16(m_Reg5, 0x200);
    uint16_t r = bus::read16(m_Reg6);
    bus::write16(m_Reg6, static_cast<uint16_t>((r & 0x0FFF) | (mask << 12)));
}

void LM_Phapi::SetSingleSktMode(uint16_t n) {
    if (n > 4) ExceptionThrow(hosterror::kArgument, __LINE__, __FILE__, nullptr);
    bus::set16(m_Reg5, 0x200);
    uint16_t r = static_cast<uint16_t>(bus::read16(m_Reg6) & ~0xF300u);
    if (n >= 1) r = static_cast<uint16_t>(r | ((n - 1) << 8) | (1u << (12 + n - 1)));
    bus::write16(m_Reg6, r);
}

uint32_t LM_Phapi::fpgaOptionReg() const {
    uint32_t immrBase = mpc850::immr() & 0xFFFF0000u;
    return immrBase + mpc850::orOffset(m_BoardGen == BOARD_KVI ? 3 : 0);
}

void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (m_BoardGen == BOARD_UNKNOWN) {
        ExceptionThrow(hosterror::kBoardUnknown, __LINE__, __FILE__, "unknown Controller Board type");
        return;
    }
    if (ws == -1) {
        ws = m_InitialWS;
        if (ws < 0 || ws > 15) { ExceptionThrow(hosterror::kArgument, __LINE__, __FILE__, nullptr); return; }
    } else if (ws < 0 || ws > 15) {
        ExceptionThrow(hosterror::kArgument, __LINE__, __FILE__, nullptr);
        return;
    }
    uint32_t orReg = fpgaOptionReg();
    uint32_t v = bus::read32(orReg);
    v = (v & ~0xF0u) | (static_cast<uint32_t>(ws) << 4);
    bus::write32(orReg, v);
    if (m_BoardGen == BOARD_KVI && (bus::read32(orReg) & 0x8000u)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        bus::clr32(orReg, 0x8000u);
    }
}

uint16_t LM_Phapi::FPGAVerGet() { return static_cast<uint16_t>(bus::read32(m_Reg12) & 0xFFFF); }

void LM_Phapi::SetNandLegacyMode(bool on) { on ? bus::set16(m_Reg26, 0x10) : bus::clr16(m_Reg26, 0x10); }

void LM_Phapi::EnableHWByteSwap(bool on) { on ? bus::set16(m_Reg6, 0x800) : bus::clr16(m_Reg6, 0x800); }

void LM_Phapi::EnableAddressShift(bool on) {
    bool swap = (bus::read16(m_Reg6) & 0x800) != 0;
    bool set = swap ? on : !on;
    set ? bus::set16(m_Reg26, 0x2) : bus::clr16(m_Reg26, 0x2);
}

void LM_Phapi::Set32BitAddressShift(int s) {
    bus::clr16(m_Reg26, 0x402);
    if (s == 1) bus::set16(m_Reg26, 0x400);
    else if (s == 0) bus::set16(m_Reg26, 0x2);
}

void LM_Phapi::SetGNGWSBit(bool on) { on ? bus::set16(m_Reg5, 0x80) : bus::clr16(m_Reg5, 0x80); }

void LM_Phapi::OSC_Control_A31(bool on, OSC_FREQ_E f) {
    if (on) {
        bus::clr32(m_Reg8, 0x80000000u);
        uint32_t v = bus::read32(m_Reg21);
        bus::write32(m_Reg21, (v & ~0x00FF0000u) | ((static_cast<uint32_t>(f) & 0xFF) << 16));
        bus::set16(m_Reg5, 0x1000);
    } else {
        bus::clr16(m_Reg5, 0x1000);
        bus::set32(m_Reg8, 0x80000000u);
    }
}

void LM_Phapi::ScopePinSet(bool on) { on ? bus::set16(m_ScopeReg, 0x80) : bus::clr16(m_ScopeReg, 0x80); }

uint32_t LM_Phapi::ClockMS() {
    uint32_t now = ose::clock();
    if (now < m_LastClock) ++m_ClockWraps;
    m_LastClock = now;
    return now / 1000u + m_ClockWraps * 4294967u;
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint64_t addr) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (mask & (1u << i)) m_Fail[i] = {op, addr};
}

void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, uint64_t& addr) {
    if (dut < 0) { ExcErrorMsg(hosterror::kAssert, __LINE__, __FILE__, "assert failed: nDUT>=0"); return; }
    if (dut > 3) { ExcErrorMsg(hosterror::kAssert, __LINE__, __FILE__, "assert failed: nDUT<MAX_SOCKET_NUM"); return; }
    op = m_Fail[dut].op;
    addr = m_Fail[dut].addr;
}

void LM_Phapi::SocketFailStatusClear() {
    for (auto& f : m_Fail) f = {AlgorithmTypes::OP_NONE, 0};
}

void LM_Phapi::InitCallbackSet(void (*cb)()) {
    if (nNumInitCB >= kMaxInitCallbacks) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = cb;
}

void* LM_Phapi::AlignedBufGet(uint32_t size) {
    if (pPSCurPtrNum == 0) pPsNextFree = alignUp(PsHeapBuff);
    if (pPSCurPtrNum >= kAlignedPoolMaxBuffers) {
        ExceptionThrow(hosterror::kPoolExhausted, __LINE__, __FILE__, "too many elements allocated");
        return nullptr;  // no host yet: nothing was raised
    }
    if (size == 0) size = 1;
    unsigned char* start = pPsNextFree;
    std::size_t offset = static_cast<std::size_t>(start - PsHeapBuff);
    // Compared before adding: a size near 4 GiB must not wrap the 32-bit sum back into the pool.
    std::size_t used = 0;
    bool fits = size <= kAlignedPoolSize - offset;
    if (fits) {
        used = (offset + size + kAlignedPoolStep - 1) & ~(kAlignedPoolStep - 1);
        fits = used <= kAlignedPoolSize;
    }
    if (!fits) {
        std::string msg = strprintf("unable to alloc %d bytes", static_cast<int>(size));
        ExceptionThrow(hosterror::kPoolExhausted, __LINE__, __FILE__, msg.c_str());
        return nullptr;  // no host yet: nothing was raised
    }
    pPsNextFree = PsHeapBuff + used;
    pPsElements[pPSCurPtrNum++] = start;
    return start;
}

void LM_Phapi::AlignedBufFree(void*) {
    // Strictly last-in first-out: the most recent buffer goes, whatever is given.
    if (pPSCurPtrNum == 0) return;
    --pPSCurPtrNum;
    pPsNextFree = pPsElements[pPSCurPtrNum];
}

int LM_Phapi::AlignedBufLive() { return pPSCurPtrNum; }

void LM_Phapi::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* msg) {
    if (m_flashapi_p) {
        m_flashapi_p->ExceptionThrow(code, line, file, msg);
        return;
    }
    if (msg) dbgprintf("Error at %s line %d: %s\n", file, line, msg);
    else dbgprintf("Error at %s line %d\n", file, line);
}

void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* msg) {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    // Without a host there is nobody to raise to: print, as the wrapper does.
    LM_Phapi::ExceptionThrow(code, line, file, msg);
}

static void ensureInit() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
}

uint16_t ActiveDUTMaskGet() { ensureInit(); return theLM_Phapi.ActiveDUTMaskGet(); }
uint16_t ActiveSocketMaskGet() { ensureInit(); return theLM_Phapi.ActiveSocketMaskGet(); }
void ScopePinSet(bool on) { ensureInit(); theLM_Phapi.ScopePinSet(on); }
uint32_t SingleSktBaseAddrGet() { ensureInit(); return theLM_Phapi.SingleSktBaseAddrGet(); }
uint32_t GangSktBaseAddrGet() { ensureInit(); return theLM_Phapi.GangSktBaseAddrGet(); }

int SysEvtChk() {
    ensureInit();
    return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

static void postPiece(const char* s, std::size_t n) {
    constexpr std::size_t kMaxLine = 85;
    while (n > 0) {
        std::size_t k = n > kMaxLine ? kMaxLine : n;
        std::string part(s, k);
        if (LM_Phapi::m_flashapi_p) LM_Phapi::m_flashapi_p->Post2EvtLog(part.c_str());
        s += k;
        n -= k;
    }
}

void Post2EvtLog(const char* text) {
    ensureInit();
    if (!text) return;
    std::string copy(text);
    const char* p = copy.c_str();
    for (;;) {
        const char* cut = std::strchr(p, '\n');
        if (!cut) cut = std::strchr(p, '\r');
        if (!cut) {
            postPiece(p, std::strlen(p));
            return;
        }
        postPiece(p, static_cast<std::size_t>(cut - p));
        while (*cut == '\r' || *cut == '\n') ++cut;
        p = cut;
    }
}

void fc_printf(const char* fmt, ...) {
    static char buf[1000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);  // bounded: a long text is cut, never overrun
    va_end(ap);
    if (LM_Phapi::m_initialized && theLM_Phapi.DebugInEventLog()) Post2EvtLog(buf);
    else dbgprintf("%s", buf);
}

std::string strprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(&s[0], s.size() + 1, fmt, ap2);
    va_end(ap2);
    return s;
}

void AddMallocInfo(void* addr, uint32_t size, const char* src) {
    MallocRecord r{addr, size, {}};
    if (src) std::snprintf(r.src, sizeof r.src, "%s", src);
    mallocInfo().push_back(r);
}

void RemoveMallocInfo(void* addr) {
    auto& t = mallocInfo();
    for (auto it = t.begin(); it != t.end(); ++it)
        if (it->addr == addr) { t.erase(it); return; }
    dbgprintf("DynPtrArray::Remove: element not in list\n");
}

void DumpMallocInfo() {
    dbgprintf("DumpMallocInfo:\n");
    for (auto& r : mallocInfo())
        dbgprintf("MALLOC: p=0x%X, %s line %d\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(r.addr)),
                  r.src, static_cast<int>(r.size));
}
