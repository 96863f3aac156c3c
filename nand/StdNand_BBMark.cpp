// Bad-block marking and filling before the first program pass. Every write goes to one
// socket alone, so the sockets on which a block is good are never touched.
#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "platform/ose.h"

namespace {

// A host buffer that goes back to the host on every exit.
class HostBuffer {
public:
    // A failed BufAlloc leaves p_ null and skips the fill, so test the object before calling
    // get(). The FlashProgAPI object has to outlive the buffer, because the destructor calls back
    // into it.
    HostBuffer(FlashProgAPI* api, uint32_t bytes, uchar fill) : api_(api), p_(static_cast<uchar*>(api->BufAlloc(bytes))) {
        if (p_)
            for (uint32_t i = 0; i < bytes; ++i) p_[i] = fill;
    }
    ~HostBuffer() {
        if (p_) api_->BufFree(p_);
    }
    // Copying is ruled out because two owners of one pointer would hand it to BufFree twice.
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    uchar* get() const { return p_; }

private:
    FlashProgAPI* api_;
    uchar* p_;
};

// Spare bytes 5, 21, 37 and 53 of a page of 2,048 data bytes carry the 0x58 scheme's mark.
constexpr uint32_t kLargePageDataBytes = 2048;
constexpr uint32_t kLargePageSpareBytes = 64;
// Offsets count from the start of the page, not of the spare area: 2048 + 5 = 2053 and 2048 + 53 =
// 2101. They fit only a page of exactly 2,048 data bytes, which MarkBadBlock() checks first.
constexpr uint32_t kMarkOffsets[4] = {2053, 2069, 2085, 2101};

}  // namespace

// Walks socket, listed block, die and page in that order, and programs m_BlankPage_p into the
// first pages of each listed block. A page count of zero or less programs nothing, yet
// m_bNewBBMarksWritten is still set.
int StdNand::WriteNewBadBlocks() {
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice()) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling ResetDie");

    // The scheme's page count never reaches into the next block.
    uint32_t pages = m_NewBBPages > 0 ? static_cast<uint32_t>(m_NewBBPages) : 0;
    // With 64 pages per block, a count of 300 becomes 64 and a count of 2 stays 2.
    if (pages > m_PagesPerBlock) pages = m_PagesPerBlock;
    const uint32_t progTimeout = m_DevParms->ProgTimeout;
    const uint16_t active = ::ActiveDUTMaskGet();

    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !m_NewBBLists[i]) continue;
        for (int n = 0; n < m_NewBBCounts[i]; ++n) {
            const uint32_t block = m_NewBBLists[i][n];
            if (block >= m_DevBlocks) continue;  // no such block on this socket
            // Bit i of the copy's byte stands for socket i. A byte of 0x05 skips the block on
            // sockets 0 and 2 and still marks it on 1 and 3. Without a copy, no listed block is
            // skipped here.
            if (m_PrimaryCopy_p && (m_PrimaryCopy_p[block] & (1u << i))) continue;
            dbgprintf("DUT%d-%d, ", i, static_cast<int>(block));
            uint32_t dieBlocks[4], dies[4];
            BlockNumTranslate(block, nullptr, dieBlocks, dies);
            for (uint32_t die = 0; die < BBScanDies(); ++die) {
                if (!CheckDieExist(die, dies) || !SwitchToDie(die, dies)) continue;
                for (uint32_t page = 0; page < pages; ++page) {
                    // Chip enable is high whenever the set of enabled sockets changes, both here
                    // and when the sockets are restored below.
                    CEHigh();
                    bool saved[4] = {false, false, false, false};
                    DisableAllDutsExcept(i, saved);
                    CELow();
                    if (BlkAddSet(0x80, false, block, dieBlocks, page, progTimeout, false) == 0) {
                        // A gang program reaches socket i alone here, because the other sockets
                        // were disabled just above. If the address set-up fails, the program is
                        // left out but the sockets are still restored.
                        PageProgramGang(m_BlankPage_p, m_WordsPerPage);
                        SendCommand(0x10);
                        Spin(10);
                        BusyWait(static_cast<int>(progTimeout), AlgorithmTypes::PROGRAM,
                                 static_cast<int>(DeviceAddrCompute(block, page)), true);
                    }
                    CEHigh();
                    EnableDutsExcept(i, saved);
                    CELow();
                }
            }
        }
    }
    m_bNewBBMarksWritten = true;
    if (ResetDevice()) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling ResetDie");
    return 0;
}

int StdNand::FillBadBlock() {
    HostBuffer zeros(m_FlashApi, m_BytesPerPage, 0x00);
    if (!zeros) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory for FillBadBlock\n");
    const uchar* table = m_PrimaryBadBlockInfo_p;
    if (!table) return 0;
    for (uint32_t die = 0; die < BBScanDies(); ++die) {
        SwitchToDie(die, nullptr);
        uint32_t first, last;
        if (!BBScanDieRange(die, first, last)) continue;
        // BBScanDieRange() cuts last to at most m_DevBlocks - 1, so b can pass last without
        // wrapping and table[b] stays inside the table.
        for (uint32_t b = first; b <= last; ++b) {
            // The low four bits name the sockets on which the block is bad; a byte of 0x30
            // therefore counts as good here.
            uchar bad = table[b] & 0x0F;
            if (bad) FillBadBlockPages(b, bad, zeros.get());
        }
    }
    return 0;
}

void StdNand::FillBadBlockPages(uint32_t block, uchar dutMask, uchar* zeros) {
    uint32_t dieBlocks[4];
    BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
    if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
        CELow();  // the program pass leaves it low; a caller of its own may not have
        BlkAddSet(0x60, false, block, dieBlocks, 0, m_read_timeout, true);
        SendCommand(0xD0);
        Spin(10);
        // The erase takes its own time; the program set-up that follows must not wait for it.
        BusyWait(static_cast<int>(m_DevParms->EraseTimeout), AlgorithmTypes::ERASE,
                 static_cast<int>(DeviceAddrCompute(block, 0)), true);
    }
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int k = 0; k < 4; ++k) {
        // A socket must be both bad for this block and active: dutMask 0x06 with active 0x03
        // leaves socket 1 alone.
        if (!(dutMask & (1u << k)) || !(active & (1u << k))) continue;
        // Pages 0 and 1 are filled, or page 0 alone when a block has a single page.
        for (uint32_t page = 0; page < 2 && page < m_PagesPerBlock; ++page) {
            PageProgramDut(k, block, dieBlocks, page, zeros, m_WordsPerPage);
            CEHigh();
            CELow();
        }
    }
}

int StdNand::MarkBadBlock() {
    const uint32_t dataBytes = m_DataWordsPerPage * m_DataWidth / 8;
    const uint32_t spareBytes = m_SpareWordsPerPage * m_DataWidth / 8;
    // The mark offsets are absolute, so the data area must match exactly, while the spare area may
    // be larger. An 8-bit device with 2,048 data words and a 16-bit one with 1,024 both give 2,048
    // bytes.
    if (dataBytes != kLargePageDataBytes || spareBytes < kLargePageSpareBytes)
        ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, "MarkBadBlock() can only run with large page device!");
    HostBuffer page(m_FlashApi, m_BytesPerPage, 0xFF);
    if (!page) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory for MarkBadBlock\n");
    // Programming can only clear bits, so the 0xFF bytes around the four marks leave the cells as
    // they are.
    for (uint32_t off : kMarkOffsets) page.get()[off] = 0x00;

    const uchar* table = m_PrimaryBadBlockInfo_p;
    if (table) {
        for (uint32_t die = 0; die < BBScanDies(); ++die) {
            SwitchToDie(die, nullptr);
            uint32_t first, last;
            if (!BBScanDieRange(die, first, last)) continue;
            for (uint32_t b = first; b <= last; ++b) {
                uchar bad = table[b] & 0x0F;
                if (bad) MarkBadBlockPages(b, bad, page.get());
            }
        }
    }
    // Unlike the other passes, a failed reset is returned as 1 instead of raised. The reset also
    // runs when there is no table and nothing was marked.
    int r = ResetDevice();
    CELow();
    return r ? 1 : 0;
}

void StdNand::MarkBadBlockPages(uint32_t block, uchar dutMask, uchar* page) {
    uint32_t dieBlocks[4];
    BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int k = 0; k < 4; ++k) {
        if (!(dutMask & (1u << k)) || !(active & (1u << k))) continue;
        // Each page of the block gets the marks, where FillBadBlockPages() stops after two, and no
        // erase comes first.
        for (uint32_t p = 0; p < m_PagesPerBlock; ++p) PageProgramDut(k, block, dieBlocks, p, page, m_WordsPerPage);
        CELow();
    }
}

int StdNand::SetBadBlockMarks() {
    HostBuffer page(m_FlashApi, m_BytesPerPage, 0x01);
    if (!page) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory for SetBadBlockMarks\n");
    uchar* table = m_PrimaryBadBlockInfo_p;
    LM_ASSERT(table != nullptr);
    // The order matters: the manager hears of the new devices before the scan, gets each bad block
    // after it, and gives its verdict last. Erase() is reached only when each of these steps has
    // passed.
    m_bb_mgr_p->NewDevicesNotify();
    // A failed scan leaves the table incomplete: nothing is erased on its word.
    if (BadBlockMemUpdate(table))
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling BadBlockMemUpdate");
    // Blocks with a zero byte are good on all sockets and are not reported. The whole table is
    // reported before PostBadBlockInfo() is called.
    for (uint32_t b = 0; b < m_DevBlocks; ++b)
        if (table[b] && m_bb_mgr_p->ReportBadBlock(table[b], b))
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling ReportBadBlock");
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__,
                    "unexpected number or position of bad blocks see eventlog");
    Erase();
    CELow();
    if (ResetDevice()) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling ResetDie");
    return 0;
}
