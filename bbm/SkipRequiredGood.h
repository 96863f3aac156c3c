// The skip layout on large-page devices with a range of blocks that must be good: a bad
// block inside it is not listed but fails its socket when power-up reports it.
#pragma once
#include "bbm/SkipLayout.h"

namespace bbm {

class SkipRequiredGood : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;

    // A block in the range fails each socket it is bad on (address block x 4096 + 2048) and
    // joins no list; any other block is listed as the base lists it. 1 when the host answered
    // 0 to a failure.
    int ReportBadBlock(uint16_t dutMask, uint32_t block) override;

protected:
    // The base's Initialize and the device checks; the range is the scheme's to set.
    void InitializeLayout();
    // `owner` names the class in the refusal's debug line.
    void SetRange(const char* owner, uint32_t start, uint32_t size);

private:
    const char* m_Owner = "";
    uint32_t m_RangeStart = 0;
    uint32_t m_RangeSize = 0;
};

}  // namespace bbm
