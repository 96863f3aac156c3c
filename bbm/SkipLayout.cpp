// The skip layout and the device checks of the schemes that use it.
#include "bbm/SkipLayout.h"

namespace bbm {

uint32_t SkipLayout::NumBlocksProgGet() {
    const uint32_t room = m_NumBlocks - m_BlkBadMax;
    return m_NumImageBlocks < room ? m_NumImageBlocks : room;
}

void SkipLayout::RequireLargePage() {
    if (m_SpareWordsPerPage != 64) BB_RAISE(hosterror::kSetting, "Only Large page devices supportted by this BBM now");
}

void SkipLayout::RequireByteOrWordBus() {
    if (m_BusWidth != 8 && m_BusWidth != 16)
        BB_RAISE(hosterror::kSetting, "device data width specified niether 16 nor 8!?");
}

}  // namespace bbm
