// "Skip with Specail Bad Block Mark": on each socket image block l lies in the l-th good
// block from block 0 on, data and spare as the image gives them; the last M blocks stay in
// reserve. A block is bad when its mark shows at every one of spare positions 0, 5 and the
// one "Bad Block Marker Offset" names (bytes on 8-bit devices: the byte is 0x00; words on
// 16-bit devices, as "Bad Block Mark Masks" says: 0 the whole word, 1 its low byte, 2 its
// high byte, any other value no position at all).
#include "bbm/HostBuffer.h"
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"
#include "bbm/SpecialMark.h"

namespace {
constexpr uint32_t kEntries = 32;  // the last one ends the list
const char* const kOffsetOption = "Bad Block Marker Offset";
const char* const kMasksOption = "Bad Block Mark Masks";
}  // namespace

class BBMgr_Skip_BBMark : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_BBMark, 0)

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (!m_pMarkDescriptor) specialmark::AllocDescriptor(m_pMarkDescriptor, m_pFlashAPI, kEntries);
        uint32_t offset = 0;
        SFValueGetPrivate(kOffsetOption, &offset, __LINE__, __FILE__);
        // Position 31 holds the end code; none past it exists.
        if (offset >= kEntries - 1) {
            BB_RAISE(hosterror::kSetting, strprintf("Unexpected setting for %s", kOffsetOption).c_str());
            return;
        }
        const uint32_t masks = OptionOr(kMasksOption, 0);
        RequireByteOrWordBus();
        const uint16_t code = m_BusWidth == 8 ? specialmark::kLowByteAnd
                              : masks == 0    ? specialmark::kWordAnd
                              : masks == 1    ? specialmark::kLowByteAnd
                              : masks == 2    ? specialmark::kHighByteAnd
                                              : specialmark::kNotExamined;
        uint16_t* codes = m_pMarkDescriptor.get();
        specialmark::Clear(codes, kEntries - 1);
        codes[0] = codes[5] = codes[offset] = code;
    }

    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_pMarkDescriptor.get(); }
    BB_SCHEME_DTOR(BBMgr_Skip_BBMark)

private:
    bbm::HostBuffer<uint16_t> m_pMarkDescriptor;
};

BB_SCHEME_REGISTER(BBMgr_Skip_BBMark, "Skip with Specail Bad Block Mark", 0x3C, "BBMgr_Skip_BBMark.cpp")
