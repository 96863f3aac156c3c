// "Skip bad blocks MLC3": on each socket image block l lies in the l-th good block of the
// device, counted from block 0 over the blocks listed bad at power-up, every page the
// image's page unchanged, but a page whose bytes (data and spare) are all 0xFF is not
// programmed: on an MLC device it stays erased rather than being programmed with 0xFF. A
// separate verify compares such a page with the image's 0xFF bytes, which it matches.
#include <cstring>

#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"
#include "platform/ose.h"

class BBMgr_Skip_MLC3 : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC3, 0)

    // While the host programs, an all-0xFF page is handed over as none on every socket.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_COMMON;
        if (m_pErasedPage) LeaveErasedPageOutWhileProgramming(block, page, data, m_pErasedPage);
    }
    ~BBMgr_Skip_MLC3() override {
        ose::heap_free(m_pErasedPage);
        m_pErasedPage = nullptr;
        dbgprintf("BBMgr_Skip_MLC3: dtor\n");
    }

private:
    // An erased page of the device, data and spare, from the module heap.
    uint8_t* NewErasedPage() {
        auto* page = static_cast<uint8_t*>(ose::heap_alloc(m_BytesPerPage));
        if (!page) {
            BB_RAISE(hosterror::kSetting, "Allocation of erased page Failed.");
            return nullptr;
        }
        std::memset(page, 0xFF, m_BytesPerPage);
        return page;
    }
    uint8_t* m_pErasedPage = NewErasedPage();  // taken at construction
};

BB_SCHEME_REGISTER(BBMgr_Skip_MLC3, "Skip bad blocks MLC3", 0x8B, "BBMgr_Skip_MLC3.cpp")
