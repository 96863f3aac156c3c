// "EMP File System for SDKR2A": on each socket image block l lies in the l-th good block
// from block 0 on, data and spare as the image gives them; the last M blocks stay in
// reserve. The target's file system keeps its MBBS block in block 0 and its IFBS block in
// block 1, so both must be good on every device. A block is bad when its mark (low byte
// 0x00; the byte on 8-bit devices) shows at all of spare positions 0, 1 and 5.
#include <string>

#include "bbm/HostBuffer.h"
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"
#include "bbm/SpecialMark.h"

class BBMgr_EMP_SDKR2A : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_EMP_SDKR2A, 0)

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_pMarkDescriptor) return;
        uint16_t* codes = specialmark::AllocDescriptor(m_pMarkDescriptor, m_pFlashAPI, 9);
        if (m_BytesPerWord != 1 && m_BytesPerWord != 2) {
            BB_RAISE(hosterror::kSetting, "device\tdata width specified niether 16\tnor\t8!?");
            return;
        }
        codes[0] = codes[1] = codes[5] = specialmark::kLowByteAnd;
        codes[6] = specialmark::kEnd;
    }

    // The common checks first; when they leave the job going, a bad block 0 or 1 fails its socket.
    bool BadBlocksReadNotify() override {
        bool endOperation = BadBlockMgr::BadBlocksReadNotify();
        if (endOperation) return true;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            for (uint32_t i = 0; m_pBBTable[s] && i < m_NumBBListed[s]; ++i) {
                const uint32_t b = m_pBBTable[s][i].m_BlockNum;
                if (b > 1) continue;
                const std::string text =
                    strprintf(b == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n", s + 1);
                if (FailSocket(s, text.c_str(), 6, 0, 0)) endOperation = true;
            }
        }
        return endOperation;
    }

    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_pMarkDescriptor.get(); }
    ~BBMgr_EMP_SDKR2A() override { dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n"); }

private:
    bbm::HostBuffer<uint16_t> m_pMarkDescriptor;
};

BB_SCHEME_REGISTER(BBMgr_EMP_SDKR2A, "EMP File System for SDKR2A", 0x92, "BBMgr_EMP_SDKR2A.cpp")
