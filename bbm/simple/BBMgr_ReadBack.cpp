// "BBM_ReadBack": for master-load and read jobs. A window of device blocks is read into the
// image, either at the same image blocks or moved down to image block 0 ("BBM RB: Move
// Read Blocks"), from "BBM RB: Read Chip Blocks From" for "BBM RB: Total Read Blocks"
// blocks. A block listed bad on any socket is left out on all of them unless "BBM RB: Read
// Bad Blocks" is set; pages outside the window are left out too. Program and verify see the
// same window. Bad blocks are found by the core's own mark, or by the mark "BBM RB: BB Mark
// Style" gives at spare position "BBM RB: BB Mark Location". Nothing is checked, no socket
// is failed.
#include <string>

#include "bbm/HostBuffer.h"
#include "bbm/SchemeRegistration.h"
#include "bbm/SpecialMark.h"
#include "platform/ose.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_ReadBack, 0)

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override { return m_MoveReadBlocks ? m_ReadBlockCount : DeviceImageBlocks(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override { return false; }
    bool HasSpecialBBmark() override { return !m_DefaultMarkStyle; }
    uint16_t* GetSpecialBBmark() override { return m_pMarkDescriptor.get(); }
    BB_SCHEME_DTOR(BBMgr_ReadBack)

private:
    uint32_t DeviceImageBlocks() const { return m_NumImageBlocks < m_NumBlocks ? m_NumImageBlocks : m_NumBlocks; }
    // The device block that logical (= image) block `block` reads.
    uint32_t DeviceBlock(uint32_t block) const { return m_MoveReadBlocks ? block + m_ReadStartBlock : block; }
    void ReadWindow();
    void ReadMarkStyle();
    void PostSettings();
    void Post(const char* line) { m_pFlashAPI->Post2EvtLog(line); }

    bool m_ReadBadBlocks = false;
    bool m_MoveReadBlocks = false;
    uint32_t m_ReadStartBlock = 0;
    uint32_t m_ReadBlockCount = 0;
    bool m_DefaultMarkStyle = true;
    bbm::HostBuffer<uint16_t> m_pMarkDescriptor;
};

BB_SCHEME_REGISTER(BBMgr_ReadBack, "BBM_ReadBack", 0x8C, "BBMgr_ReadBack.cpp")

namespace {
const char* const kReadBad = "BBM RB: Read Bad Blocks";
const char* const kMove = "BBM RB: Move Read Blocks";
const char* const kFrom = "BBM RB: Read Chip Blocks From";
const char* const kTotal = "BBM RB: Total Read Blocks";
const char* const kStyle = "BBM RB: BB Mark Style";
const char* const kLocation = "BBM RB: BB Mark Location";
}  // namespace

void BBMgr_ReadBack::Initialize() {
    Post("BBMgr_ReadBack::Initialize()\n");
    Post("\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    Post("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    Post("If you machine get dead while read or verify, Please ask Quorvant Algo Engineer\n");
    Post("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
    Post("\nAnd, it's prefered to close the 'partial download' feature\n");
    Post("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n");
    BadBlockMgr::Initialize();
    m_ReadBadBlocks = false;
    m_MoveReadBlocks = false;
    m_ReadStartBlock = 0;
    m_ReadBlockCount = DeviceImageBlocks();
    m_DefaultMarkStyle = true;
    m_pMarkDescriptor.reset();
    ReadWindow();
    ReadMarkStyle();
    PostSettings();
}

// Values past the device or the image are brought back into range rather than refused.
void BBMgr_ReadBack::ReadWindow() {
    uint32_t v = 0;
    if (m_pFlashAPI->SFValueGet(kReadBad, &v)) m_ReadBadBlocks = v != 0;
    if (m_pFlashAPI->SFValueGet(kMove, &v)) m_MoveReadBlocks = v != 0;
    const uint32_t fits = DeviceImageBlocks();
    if (m_pFlashAPI->SFValueGet(kFrom, &v)) m_ReadStartBlock = v < (m_MoveReadBlocks ? m_NumBlocks : fits) ? v : 0;
    const uint64_t start = m_ReadStartBlock;
    if (m_pFlashAPI->SFValueGet(kTotal, &v)) {
        // In 64 bits: a huge total must not wrap past the start into a small sum.
        if (m_MoveReadBlocks) {
            const bool takes = v != 0 && v <= m_NumImageBlocks && v + start <= m_NumBlocks;
            m_ReadBlockCount = takes ? v : m_NumBlocks - m_ReadStartBlock;
            if (m_ReadBlockCount > m_NumImageBlocks) m_ReadBlockCount = m_NumImageBlocks;
        } else {
            const bool takes = v != 0 && v + start <= fits;
            m_ReadBlockCount = takes ? v : fits - m_ReadStartBlock;
        }
    } else if (m_MoveReadBlocks && m_ReadBlockCount > m_NumBlocks - m_ReadStartBlock) {
        // Moved blocks from the start on end at the device's last block.
        m_ReadBlockCount = m_NumBlocks - m_ReadStartBlock;
    }
}

void BBMgr_ReadBack::ReadMarkStyle() {
    uint32_t style = 0;
    if (!m_pFlashAPI->SFValueGet(kStyle, &style)) return;
    m_DefaultMarkStyle = style == 0;
    if (m_DefaultMarkStyle) return;
    uint32_t at = 0;
    if (!m_pFlashAPI->SFValueGet(kLocation, &at)) {
        BB_RAISE(hosterror::kSetting, "'BBM RB: BB Mark Location' missed");
        return;
    }
    if (at >= m_SpareWordsPerPage) {
        BB_RAISE(hosterror::kSetting, "'BBM RB: BB Mark Location' has bad value");
        return;
    }
    // One entry per spare position, the end code from the one after the mark on.
    uint16_t* codes = specialmark::AllocDescriptor(m_pMarkDescriptor, m_pFlashAPI, m_SpareWordsPerPage + 10);
    codes[at] = static_cast<uint16_t>(style);
    for (uint32_t i = at + 1; i <= m_SpareWordsPerPage; ++i) codes[i] = specialmark::kEnd;
    Post(strprintf("BB mark located at #%dth of spare area, style is 0x%X\n", static_cast<int>(at), style).c_str());
}

void BBMgr_ReadBack::PostSettings() {
    const int first = static_cast<int>(m_ReadStartBlock);
    const int last = static_cast<int>(m_ReadStartBlock + m_ReadBlockCount - 1);
    Post("\nAccording the default settings and/or the special feature settings, \n");
    Post("This BBM will work as below information: \n");
    if (m_ReadBadBlocks) {
        Post("As enabled to read the bad block, Please pay attention to the below settings:\n");
        Post("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        Post("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    Post(strprintf("Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
                   "meaningless\n",
                   first, last)
             .c_str());
    if (m_MoveReadBlocks)
        Post(strprintf("#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                       first, last, static_cast<int>(m_ReadBlockCount - 1))
                 .c_str());
    else
        Post(strprintf("#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                       first, last)
                 .c_str());
    Post("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
         "range!\n");
}

void BBMgr_ReadBack::BlockNumTranslate(uint32_t block, uint32_t* physical) {
    const uint32_t device = DeviceBlock(block);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = device;
    if (m_ReadBadBlocks) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!IsListedBad(s, device)) continue;
        physical[s] = 0;
        dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", s, static_cast<int>(device));
    }
}

void BBMgr_ReadBack::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info) {
    data = nullptr;
    uint8_t* page_p = WindowPage(block, page, info);
    if (!page_p) { BB_RAISE(hosterror::kOutOfRange, nullptr); return; }
    if (m_MoveReadBlocks ? block >= m_ReadBlockCount
                         : block < m_ReadStartBlock || block >= m_ReadStartBlock + m_ReadBlockCount) {
        if (page == 0)
            dbgprintf("PageDataGetRead Block #%d over range %s\n", static_cast<int>(block),
                      m_MoveReadBlocks ? "B" : "A");
        return;
    }
    const uint32_t device = DeviceBlock(block);
    for (int s = 0; !m_ReadBadBlocks && s < MAX_SOCKET_NUM; ++s) {
        if (!IsListedBad(s, device)) continue;
        if (page == 0) dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", s, static_cast<int>(device));
        return;
    }
    data = page_p;
}

void BBMgr_ReadBack::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                 ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    uint8_t* p = nullptr;
    PageDataGetRead(block, page, p, info);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
}
