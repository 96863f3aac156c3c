// "Skip with Required Good Blocks": on each socket of a large-page device image block l
// lies in the l-th good block from block 0 on, data and spare as the image gives them; the
// last M blocks stay in reserve. The blocks of "Required good block area: Start block" and
// "Required good block area: Number of blocks" must be good: a device with a bad one there
// is failed.
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipRequiredGood.h"
#include "platform/ose.h"

class BBMgr_Skip_RGB : public bbm::SkipRequiredGood {
public:
    using SkipRequiredGood::SkipRequiredGood;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_RGB, 0)

    void Initialize() override {
        InitializeLayout();
        uint32_t start = 0, size = 0;
        if (!m_pFlashAPI->SFValueGet(m_spec_func_needed_good_blk_start, &start)) {
            BB_RAISE(hosterror::kSetting, "Missed Special Feature 'Required good block area: Start block'");
            return;
        }
        if (!m_pFlashAPI->SFValueGet(m_spec_func_needed_good_blk_size, &size)) {
            BB_RAISE(hosterror::kSetting, "Missed Special Feature 'Required good block area: Number of blocks'");
            return;
        }
        SetRange("BBMgr_Skip_RGB", start, size);
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", static_cast<int>(start),
                  static_cast<int>(size));
    }
    BB_SCHEME_DTOR(BBMgr_Skip_RGB)
};

BB_SCHEME_REGISTER(BBMgr_Skip_RGB, "Skip with Required Good Blocks", 0x5E, "BBMgr_Skip_RGB.cpp")
