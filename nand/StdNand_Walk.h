// The logical-block walk shared by the program and verify passes.
#pragma once
#include "nand/StdNand.h"

// For each logical block in [first, end) that the host flags for programming (asked with
// `attrOffset` added): a stop request answers 1; else the block is translated, `prepare` (b)
// sets it up, and `perDie` (b, die blocks) runs on each existing, selected die. A die that
// answers true ends the walk with `failCode`.
template <class Prepare, class PerDie>
int StdNand::WalkBlocks(uint32_t first, uint32_t end, uint32_t attrOffset, int failCode, Prepare prepare,
                        PerDie perDie) {
    uint32_t phys[4], dieBlocks[4], dies[4];
    for (uint32_t b = first; b < end; ++b) {
        if (m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b + attrOffset) == 0) continue;
        if (m_ProgApi->SysEvtChk()) return opresult::kStopped;
        BlockNumTranslate(b, phys, dieBlocks, dies);
        prepare(b);
        for (uint32_t d = 0; d < m_NumDies; ++d)
            if (CheckDieExist(d, dies) && SwitchToDie(d, dies) && perDie(b, dieBlocks)) return failCode;
    }
    return 0;
}
