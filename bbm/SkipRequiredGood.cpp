#include "bbm/SkipRequiredGood.h"

#include "platform/ose.h"

namespace bbm {

void SkipRequiredGood::InitializeLayout() {
    BadBlockMgr::Initialize();
    RequireLargePage();
    RequireByteOrWordBus();
}

void SkipRequiredGood::SetRange(const char* owner, uint32_t start, uint32_t size) {
    m_Owner = owner;
    m_RangeStart = start;
    m_RangeSize = size;
}

int SkipRequiredGood::ReportBadBlock(uint16_t dutMask, uint32_t block) {
    if (!m_Initialized) { BB_RAISE(hosterror::kAssert, "not intialized"); return 0; }
    // start <= block < start + size, without the 32-bit wrap.
    const bool required = block >= m_RangeStart && block - m_RangeStart < m_RangeSize;
    if (!required) return BadBlockMgr::ReportBadBlock(dutMask, block);
    int answer = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(dutMask & (1u << s))) continue;
        dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", m_Owner,
                  static_cast<int>(block), static_cast<int>(m_RangeStart),
                  static_cast<int>(m_RangeStart + m_RangeSize - 1));
        if (FailSocket(s, nullptr, 6, block * 4096 + 2048, 0)) answer = 1;
    }
    return answer;
}

}  // namespace bbm
