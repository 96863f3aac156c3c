// "Magellan Navigation large blocks": on each socket image block l lies in the l-th good
// block of the device, counted from block 0 over the blocks listed bad at power-up; every
// page holds the image's page unchanged. A block is bad when spare byte 5 of its mark page
// shows the mark (the core's own mark position is not used), so the scheme serves 8-bit
// devices only. The device's last M blocks stay in reserve.
#include "bbm/HostBuffer.h"
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"
#include "bbm/SpecialMark.h"
#include "platform/ose.h"

class BBMgr_Magellan_Nav_Skip : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_Magellan_Nav_Skip, 0)

    void Initialize() override {
        if (!m_pMarkDescriptor && !specialmark::AllocDescriptor(m_pMarkDescriptor, m_pFlashAPI, kMarkEntries))
            return;
        if (m_BytesPerWord != 1) {
            BB_RAISE(hosterror::kSetting, "device data width specified niether 16 nor 8!?");
            return;
        }
        m_pMarkDescriptor[kMarkByte] = specialmark::kLowByteAnd;
        BadBlockMgr::Initialize();
    }
    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_pMarkDescriptor.get(); }
    ~BBMgr_Magellan_Nav_Skip() override {
        m_pMarkDescriptor.reset();
        dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n");
    }

private:
    static constexpr uint32_t kMarkEntries = 64;
    static constexpr uint32_t kMarkByte = 5;
    bbm::HostBuffer<uint16_t> m_pMarkDescriptor;
};

BB_SCHEME_REGISTER(BBMgr_Magellan_Nav_Skip, "Magellan Navigation large blocks", 0x96, "BBMgr_Magellan_Nav_Skip.cpp")
