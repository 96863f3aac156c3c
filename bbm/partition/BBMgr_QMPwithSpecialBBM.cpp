// "QMP with Special BB Mark": the layout of "Qualcomm Multiple Partition style" (up to 16
// partitions "QMP Partition n Start" .. "End" by device block, each holding "Length" image
// blocks over its own good blocks from its Start; blocks outside the partitions' data not
// programmed). The factory marks it reads lie in the main area: "BBM bytes in Main Area"
// bytes from byte (8-bit) or word (16-bit) "BBM location in Main Area", in "BBM location
// Pages" pages from "BBM location Page within Block" on; a block is bad on a socket when any
// of those bytes is not 0xFF there. The image is written over the pages as they are, so a
// good block's mark positions hold whatever the image gives.
#include "bbm/HeapArray.h"
#include "bbm/partition/BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    template <class... Args>
    explicit BBMgr_QMP_spBBM(Args... args) : BBMgr_QualcommMPF(args...) {
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_QMP_spBBM, 0)

    void Initialize() override {
        dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
        if (!m_BBTable) m_BBTable.allocate(m_pFlashAPI, m_NumBlocks, "m_BBTable", kTableNoMemory);
        ReadMarkPlace();
        m_pFlashAPI->Post2EvtLog("If use the BBM specified BBM detection, then:\n");
        m_pFlashAPI->Post2EvtLog(strprintf("BB location in Main Area: #%d(byte or word, depends on device, 0 based), "
                                           "takes #%d bytes\n",
                                           static_cast<int>(m_BBMMainOffset), static_cast<int>(m_BBMMainBytes))
                                     .c_str());
        m_pFlashAPI->Post2EvtLog(strprintf("In page #%d to #%d, (0 based) of each block\n",
                                           static_cast<int>(m_BBMPageStart),
                                           static_cast<int>(m_BBMPageStart + m_BBMPageCount - 1))
                                     .c_str());
        m_pFlashAPI->Post2EvtLog("----------------------------------------------\n");
    }

    int BB_QueryStyle() override { return 1; }
    int BB_InitialHandleBBMark() override {
        for (uint32_t b = 0; m_BBTable && b < m_NumBlocks; ++b) m_BBTable[b] = 0;
        return 1;
    }
    int BB_MarkGetNumPages(int) override { return static_cast<int>(m_BBMPageCount); }

    // Page i of the mark pages: everything left out of the compare but the mark.
    int BB_MarkQueryPage(int i, int, int& page, uint16_t* expected, uint16_t* mask) override {
        page = static_cast<int>(m_BBMPageStart) + i;
        // The whole page the core compares, spare included, so nothing left over is judged.
        for (uint32_t w = 0; w < m_WordsPerPage; ++w) expected[w] = mask[w] = 0xFFFF;
        if (m_BytesPerWord == 1) {
            for (uint32_t j = 0; j < m_BBMMainBytes; ++j) mask[m_BBMMainOffset + j] = 0xFF00;
        } else if (m_BytesPerWord == 2) {
            for (uint32_t j = 0; j < m_BBMMainBytes; j += 2)
                mask[m_BBMMainOffset + j / 2] = j + 1 < m_BBMMainBytes ? 0x0000 : 0xFF00;
        } else {
            BB_RAISE(hosterror::kSetting, "DEVICE WIDTH not supported!\n");
        }
        return 1;
    }

    // The sockets on which any mark byte differs, kept for the block; the high byte 0 lets
    // the core read every mark page.
    uint16_t BB_MarkAnalyzePageResult(int, int block, uint16_t* result) override {
        uint16_t differ = 0;
        if (m_BytesPerWord == 1) {
            for (uint32_t j = 0; j < m_BBMMainBytes; ++j) differ = static_cast<uint16_t>(differ | result[m_BBMMainOffset + j]);
        } else if (m_BytesPerWord == 2) {
            for (uint32_t j = 0; j < m_BBMMainBytes; j += 2)
                differ = static_cast<uint16_t>(differ | result[m_BBMMainOffset + j / 2]);
        } else {
            BB_RAISE(hosterror::kSetting, "DEVICE WIDTH not supported!\n");
        }
        differ &= 0x0F;
        if (m_BBTable && block >= 0 && static_cast<uint32_t>(block) < m_NumBlocks)
            m_BBTable[static_cast<uint32_t>(block)] = static_cast<uint8_t>(m_BBTable[static_cast<uint32_t>(block)] | differ);
        return differ;
    }

    bool BB_GetBadBlockInfo(uint8_t* table) override {
        for (uint32_t b = 0; m_BBTable && b < m_NumBlocks; ++b) table[b] = m_BBTable[b];
        return true;
    }

    ~BBMgr_QMP_spBBM() override { dbgprintf("BBMgr_QMP_spBBM Destruct()\n"); }

private:
    static constexpr const char* kTableNoMemory = "Not Enough Available Memory., NULL == m_BBTable\n";

    // Each option taken only when it fits the page and block; otherwise its default, silently.
    // A mark of no page or no byte is no place either: it would find every block good.
    void ReadMarkPlace() {
        const uint32_t dataWords = m_DataWordsPerPage;
        uint32_t v = 0;
        m_BBMPageStart = 0;
        if (m_pFlashAPI->SFValueGet("BBM location Page within Block", &v) && v < m_PagesPerBlock) m_BBMPageStart = v;
        const uint32_t pagesLeft = m_PagesPerBlock - m_BBMPageStart;
        // The default count never reaches past the block into the next one.
        m_BBMPageCount = kDefaultPages < pagesLeft ? kDefaultPages : pagesLeft;
        if (m_pFlashAPI->SFValueGet("BBM location Pages", &v) && v != 0 && v <= pagesLeft) m_BBMPageCount = v;
        m_BBMMainOffset = 0;
        if (m_pFlashAPI->SFValueGet("BBM location in Main Area", &v) && v < dataWords) m_BBMMainOffset = v;
        m_BBMMainBytes = m_BytesPerWord;
        if (m_pFlashAPI->SFValueGet("BBM bytes in Main Area", &v) && v != 0 &&
            static_cast<uint64_t>(v) <= static_cast<uint64_t>(dataWords - m_BBMMainOffset) * m_BytesPerWord)
            m_BBMMainBytes = v;
    }

    static constexpr uint32_t kDefaultPages = 2;

    bbm::HeapArray<uint8_t> m_BBTable;  // per block: bit s set = the mark is not erased on DUT s
    uint32_t m_BBMPageStart = 0;
    uint32_t m_BBMPageCount = kDefaultPages;
    uint32_t m_BBMMainOffset = 0;
    uint32_t m_BBMMainBytes = 0;
};

BB_SCHEME_REGISTER(BBMgr_QMP_spBBM, "QMP with Special BB Mark", 0xDB, "BBMgr_QMPwithSpecialBBM.cpp")
