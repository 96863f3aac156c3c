// Bad-block detection at power-up: every block's marks on all sockets into the per-block
// table, in the style the scheme asks for; and the image check that no page of the
// program pass writes a mark into a mark page.
#include <string>

#include "bbm/SpecialMark.h"
#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "platform/ose.h"

namespace {

constexpr uint32_t kReadOptMarkPageCeToggle = 1u << 17;
constexpr uint32_t kReadOptRepeat30 = 1u << 4;
constexpr uint32_t kCmdOptResetBeforeMarkRead = 1u << 6;

// A host buffer that goes back to the host on every exit.
class HostBuffer {
public:
    // The contents are not set here, unlike a buffer with a fill value, so BBFill00() has to write
    // its zeros itself.
    HostBuffer(FlashProgAPI* api, uint32_t bytes) : api_(api), p_(api->BufAlloc(bytes)) {}
    ~HostBuffer() {
        if (p_) api_->BufFree(p_);
    }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    uchar* bytes() const { return static_cast<uchar*>(p_); }
    uint16_t* words() const { return static_cast<uint16_t*>(p_); }

private:
    FlashProgAPI* api_;
    void* p_;
};

// The end steps of a scan: compare mask back to the default mark mask, scan phase closed.
// Runs on every exit, raised errors included.
class ScanPhase {
public:
    ScanPhase(FlashProgAPI* api, uint32_t cmpMaskPort, uint16_t defaultMask)
        : api_(api), port_(cmpMaskPort), mask_(defaultMask) {
        // Phase 0 is set for as long as the object lives. The destructor sets phase 1 after
        // putting the default mask back on the port.
        api_->BBScanPhaseSet(0);
    }
    ~ScanPhase() {
        try {
            bus::write16(port_, mask_);
            api_->BBScanPhaseSet(1);
        } catch (...) {
            // Nothing may leave a destructor; the error already on its way wins.
        }
    }
    ScanPhase(const ScanPhase&) = delete;
    ScanPhase& operator=(const ScanPhase&) = delete;

private:
    FlashProgAPI* api_;
    uint32_t port_;
    uint16_t mask_;
};

// "1, " for DUT 3 ... "4, " for DUT 0: the host's socket numbers, highest DUT first.
std::string socketList(uint32_t duts) {
    // Mask 0x05 holds DUT 2 and DUT 0 and gives "2, 4, ". The trailing comma and blank stay in the
    // log line.
    std::string s;
    for (int d = 3; d >= 0; --d)
        if (duts & (1u << d)) s += strprintf("%d, ", 4 - d);
    return s;
}

}  // namespace

// --- the scan ---------------------------------------------------------------------------

namespace {
// What a reading tells the scan.
enum ReadingResult { READING_OK = 0, READING_FAILED = 1, READING_END = 2 };
}  // namespace

// Returns 0 when the table can be used and 1 when it cannot. The scheme's own style is tried first
// if m_BBDetection asks for it; otherwise, or as a fallback, ReadFactoryMarks() fills the table
// block by block.
int StdNand::BadBlockMemUpdate(uchar* table) {
    LM_ASSERT(table != nullptr);
    FlashProgAPI* api = m_FlashApi;
    // Read once for the whole scan; ReadFactoryMarks() uses it to choose which byte of a 16-bit
    // word the mark mask covers.
    m_bBBScanSwapWords = api->ConfigFlagGet(FlashProgAPI::CONFIG_IMAGE_LOW_BYTE_FIRST) != 0;
    // Created before the first return, so a failed reset also ends the phase and restores the
    // mask.
    ScanPhase phase(api, m_GangCmpMask, m_DefaultMarkMask);
    // BBSafetyIdCheck() uses this count to decide whether it may skip a check, so a count left by
    // an earlier scan must not carry over.
    m_BBFoundPages = 0;

    Spin(5000);
    if (ResetDevice()) return 1;
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    bool tableFound = false;
    // Zero goes straight to the factory marks. With 1, a scheme that yields no information ends
    // the scan as an error; with other values the scan falls back to the factory marks.
    if (m_BBDetection != 0) {
        CELow();
        if (m_BBMarkStyle == BBMARK_TABLE) ReadBBTablePages();
        else if (m_BBMarkStyle == BBMARK_PAGECHECK) ReadBBMarkPages();

        if (m_BBMarkStyle == BBMARK_TABLE || m_BBMarkStyle == BBMARK_PAGECHECK) {
            // Taken after the page reading, because the set of active sockets can have shrunk by
            // then.
            uchar active = static_cast<uchar>(::ActiveDUTMaskGet() & 0xFF);
            if (active == 0) {
                dbgprintf("No active sockets left!\n");
                return 1;
            }
            // A nonzero answer means the manager has supplied the table from the pages it
            // analysed, so the factory marks are not read.
            if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
                dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
                tableFound = true;
            } else if (m_BBDetection == 1) {
                m_FlashApi->Post2EvtLog("BB mark style As error met\n");
                MisCompare(AlgorithmTypes::BB_SCAN, active, 0, 0);
                return 1;
            } else {
                m_FlashApi->Post2EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
                // The reset ends whatever read the scheme's reading left open before the factory
                // marks are read with other commands.
                if (ResetDevice()) return 1;
            }
        }
    }

    int result = 0;
    if (!tableFound) {
        int r = ReadFactoryMarks(table);
        // The two failures differ: READING_END leaves at once, while READING_FAILED still goes
        // through the closing reset. Both return 1 to the caller.
        if (r == READING_END) return 1;
        if (r != READING_OK) result = 1;
    }
    if (ResetDevice()) result = 1;
    return result;
}

// Without die information the device is scanned as one die, number 0, whose range is the whole
// device.
uint32_t StdNand::BBScanDies() const { return m_pDieInfo ? m_NumDies : 1; }

bool StdNand::BBScanDieRange(uint32_t die, uint32_t& first, uint32_t& last) const {
    // Leaving early for a device of no blocks keeps m_DevBlocks - 1 from wrapping to the largest
    // 32-bit value.
    if (m_DevBlocks == 0) return false;
    first = 0;
    last = m_DevBlocks - 1;
    if (m_pDieInfo) {
        first = m_pDieInfo[die].FirstBlock;
        last = m_pDieInfo[die].LastBlock;
    }
    // The table has one byte per device block: a die table reaching past it is cut there.
    if (last >= m_DevBlocks) last = m_DevBlocks - 1;
    // With 4,096 blocks, a die table entry of 4,000 to 5,000 is cut to 4,000 to 4,095. An entry
    // that starts at 4,096 ends up with first above last, and the callers skip that die.
    return first <= last;
}

// One read cycle on all sockets. The low four bits of the answer are flags, one per socket, set
// where the data differed from the compare port; the values themselves are then read from
// m_pSocketReadBack.
uint16_t StdNand::BBGangRead() { return bus::read16(m_GangData[0]); }

void StdNand::BBReadIdSequence() {
    SendCommand(0x90);
    const uint16_t zero[4] = {0, 0, 0, 0};
    AddrCycle(zero);
}

// True lets the scan go on, false ends it. After a mismatch the answer comes from MisCompare(), so
// a failing socket does not by itself stop the scan.
bool StdNand::BBSafetyIdCheck(uint32_t block, bool markPageReading) {
    if (m_bSafetyIDCheckClosed) return true;
    const DEVPARMS* dp = m_DevParms;
    bool twice = (dp->AlgOptions & devflags::kAlgReadIdTwice) != 0;
    // Marks found since the last check excuse one check. If block 7 was marked, the call for block
    // 8 clears the count and returns at once; if block 8 is unmarked, block 9 is checked again.
    if (twice && m_BBFoundPages > 0) {
        m_BBFoundPages = 0;
        return true;
    }
    if (markPageReading && (dp->ReadOptions & kReadOptMarkPageCeToggle)) {
        CEHigh();
        CELow();
    }
    // The first of the two sequences is sent without reading its result; only the second one is
    // compared.
    if (twice) {
        BBReadIdSequence();
        bus::write16(m_GangCmp, dp->MakerID);
    }
    BBReadIdSequence();
    bus::write16(m_GangCmp, dp->MakerID);
    // ReadBBMarkPages() leaves the mask of its last compared word on the port, so the mask has to
    // be set again before the ID is compared.
    bus::write16(m_GangCmpMask, m_DefaultMarkMask);
    uchar failing = static_cast<uchar>(BBGangRead() & 0x0F);
    if (!failing) {
        // The next read cycle of the same ID sequence delivers the device ID, so no new command is
        // sent. It is compared only if the maker ID matched on all sockets, and a nonzero
        // m_ExpectedDeviceID takes the place of the parameter's value.
        bus::write16(m_GangCmp, static_cast<uint16_t>(m_ExpectedDeviceID ? m_ExpectedDeviceID : dp->DeviceID));
        failing = static_cast<uchar>(BBGangRead() & 0x0F);
    }
    if (!failing) return true;

    std::string line = strprintf("StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                                 static_cast<int>(block));
    line += socketList(failing);
    m_FlashApi->Post2EvtLog(line.c_str());
    // The compare port still holds the value that failed, maker or device ID, so reading it back
    // gives MisCompare() the right expected value.
    return MisCompare(AlgorithmTypes::ID_CHECK, failing, 0, bus::read16(m_GangCmp)) != 0;
}

// On 0 the device is ready to deliver the page from its first word, and the caller fetches it with
// gang reads. On 1 nothing may be read; tableReading changes only the debug text.
int StdNand::BBPageReadSequence(uint32_t block, uint32_t* dieBlocks, uint32_t page, bool tableReading) {
    if (m_DevParms->ReadOptions & devflags::kReadTwoByteCmd) {
        if (BlkAddSet(0x00, false, block, dieBlocks, page, m_read_timeout, false)) {
            dbgprintf(tableReading ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                                     "checkpageindex, m_read_timeout) != 0\n"
                                   : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                                     "m_read_timeout) != 0\n");
            return 1;
        }
        SendCommand(0x30);
        if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ,
                     static_cast<int>(DeviceAddrCompute(block, page)), true)) {
            dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
            return 1;
        }
        // A wait can leave the device answering with its status; 0x00 without an address switches
        // it back to the page data already loaded.
        SendCommand(0x00);
        Spin(10);
        return 0;
    }
    if (BlkAddSet(0x00, true, block, dieBlocks, page, m_read_timeout, false)) {
        dbgprintf(tableReading ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, "
                                 "m_read_timeout) != 0\n"
                               : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, "
                                 "m_read_timeout) != 0\n");
        return 1;
    }
    return 0;
}

// Reads the pages the manager names and hands it one buffer per socket for each. Nothing is
// returned: a reading that stops early shows only in what BB_GetBadBlockInfo() answers afterwards.
void StdNand::ReadBBTablePages() {
    FlashProgAPI* api = m_FlashApi;
    // Each word takes two bytes in the buffers, also on an 8-bit device, because the socket ports
    // are read as 16-bit values.
    const uint32_t bytes = m_WordsPerPage * 2;
    HostBuffer b0(api, bytes), b1(api, bytes), b2(api, bytes), b3(api, bytes);
    if (!b0 || !b1 || !b2 || !b3) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory allocated\n");
    uint16_t* pages[4] = {b0.words(), b1.words(), b2.words(), b3.words()};

    // The product is formed in 64 bits so that it cannot wrap. It caps the loop if the manager
    // names more pages than the device has; a count of zero or less reads none.
    const uint64_t devicePages = uint64_t{m_PagesPerBlock} * m_DevBlocks;
    const int numPages = m_bb_mgr_p->BB_TableGetNumPages();
    for (int i = 0; i >= 0 && uint64_t(i) < devicePages && i < numPages; ++i) {
        int block = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(i, block, page);
        // A page outside the device is never read: it would address another block.
        if (block < 0 || static_cast<uint32_t>(block) >= m_DevBlocks || page < 0 ||
            static_cast<uint32_t>(page) >= m_PagesPerBlock) {
            dbgprintf("BBMARK_TABLE page %d outside the device: blk %d, page %d\n", i, block, page);
            break;
        }
        uint32_t dieBlocks[4], dies[4];
        BlockNumTranslate(static_cast<uint32_t>(block), nullptr, dieBlocks, dies);
        SwitchToDie(dies[0], nullptr);
        if (!BBSafetyIdCheck(static_cast<uint32_t>(block), false)) break;
        // Selected again after the ID sequence, so that the page read does not depend on the state
        // that sequence left.
        SwitchToDie(dies[0], nullptr);
        if (BBPageReadSequence(static_cast<uint32_t>(block), dieBlocks, static_cast<uint32_t>(page), true)) break;
        for (uint32_t w = 0; w < m_WordsPerPage; ++w) {
            m_nandapi_p->SetDataPins(0xFFFF, true);
            // The result is dropped: the cycle is needed only so that each socket's word can be
            // picked up from its own port next.
            BBGangRead();
            for (int d = 0; d < 4; ++d) pages[d][w] = bus::read16(m_pSocketReadBack[d]);
        }
        // Zero from the manager means it needs no more pages.
        if (m_bb_mgr_p->BB_TableAnalyzeResult(i, pages) == 0) break;
    }
}

// The manager supplies the expected value and mask for each word of a mark page; the hardware
// compares all sockets at once, and the manager judges the flags. The table is not written here
// but fetched later through BB_GetBadBlockInfo().
void StdNand::ReadBBMarkPages() {
    FlashProgAPI* api = m_FlashApi;
    const uint32_t bytes = m_WordsPerPage * 2;
    HostBuffer values(api, bytes);
    if (!values) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "NO enough memory for pcompdata\n");
    HostBuffer masks(api, bytes);
    if (!masks) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "NO enough memory for pcompmask\n");
    HostBuffer results(api, bytes);
    if (!results) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "NO enough memory for pcompresult\n");

    for (uint32_t die = 0; die < BBScanDies(); ++die) {
        SwitchToDie(die, nullptr);
        uint32_t first, last;
        if (!BBScanDieRange(die, first, last)) continue;
        for (uint32_t b = first; b <= last; ++b) {
            // A failed check ends the scan of all dies, not just of this block.
            if (!BBSafetyIdCheck(b, true)) return;
            uint32_t dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            const int n = m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b));
            for (int j = 0; j >= 0 && static_cast<uint32_t>(j) < m_PagesPerBlock && j < n; ++j) {
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(b), page, values.words(), masks.words());
                if (page < 0 || static_cast<uint32_t>(page) >= m_PagesPerBlock) {
                    dbgprintf("BBMARK_PAGECHECK page %d of blk %d outside the block\n", page, static_cast<int>(b));
                    break;
                }
                // A failed page read gives up the rest of this block's mark pages and goes on with
                // the next block.
                if (BBPageReadSequence(b, dieBlocks, static_cast<uint32_t>(page), false)) break;
                for (uint32_t w = 0; w < m_WordsPerPage; ++w) {
                    // Mask and value have to be on the ports before the gang read, since that
                    // cycle does the comparing.
                    bus::write16(m_GangCmpMask, masks.words()[w]);
                    bus::write16(m_GangCmp, values.words()[w]);
                    m_nandapi_p->SetDataPins(0xFFFF, true);
                    results.words()[w] = BBGangRead();
                }
                uint16_t r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(b), results.words());
                if (r & 0xFF) ++m_BBFoundPages;
                // The low byte tells whether marks were found, the high byte names sockets that
                // end the scan. An answer of 0x0203 counts one found page and, if socket 1 is
                // active, leaves all remaining blocks unread.
                if ((r >> 8) & ::ActiveDUTMaskGet()) return;
            }
        }
    }
}

// Fills one table byte per block from the factory marks. A timeout while reading a mark is
// remembered as READING_FAILED and the scan goes on, whereas a failed ID check or a failed reset
// before a mark read stops it with READING_END.
int StdNand::ReadFactoryMarks(uchar* table) {
    const DEVPARMS* dp = m_DevParms;
    const bool twoByte = (dp->ReadOptions & devflags::kReadTwoByteCmd) != 0;
    const bool special = m_bb_mgr_p->HasSpecialBBmark();
    const bool smallPage16 = SmallPage16();
    int result = READING_OK;

    CELow();
    for (uint32_t die = 0; die < BBScanDies(); ++die) {
        SwitchToDie(die, nullptr);
        uint32_t first, last;
        if (BBScanDieRange(die, first, last)) {
            for (uint32_t b = first; b <= last; ++b) {
                if (!BBSafetyIdCheck(b, false)) return READING_END;
                uint32_t dieBlocks[4];
                BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
                // Collects the sockets over all mark pages, so one marked page is enough: 0x01
                // from the first page and 0x04 from the second store 0x05.
                uint32_t bits = 0;
                const int n = GetBBMarkPages(static_cast<int>(b));
                for (int j = 0; j < n; ++j) {
                    uint32_t page = static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(b), j));
                    // A descriptor names the mark's positions from the spare area's start.
                    uint32_t column = special || smallPage16 ? 0 : m_BadBlkmarkOffset;
                    // The two-byte read addresses the whole page, so with 2,048 data words a mark
                    // at offset 5 is at column 2,053. The older read selects the spare area by its
                    // command 0x50 and keeps the offset as it is.
                    if (twoByte) column += m_DataWordsPerPage;
                    // Used only to tell BusyWait() where the read took place; the address cycles
                    // sent to the device are built in BBSendMarkReadAddress().
                    uint32_t addr = DeviceAddrCompute(dieBlocks[0], page) + column;

                    if (dp->CmdOptions & kCmdOptResetBeforeMarkRead) {
                        CEHigh();
                        CELow();
                        SendCommand(0xFF);
                        if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true))
                            return READING_END;
                    }
                    BBSendMarkReadAddress(dieBlocks, page, column, twoByte);
                    if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ, static_cast<int>(addr),
                                 true)) {
                        // The remaining mark pages of the block are skipped, but whatever was
                        // found before the timeout is still stored in the table.
                        result = READING_FAILED;
                        break;
                    }
                    Spin(10);
                    if (twoByte) {
                        // As in BBPageReadSequence(), the device must go back from status to data
                        // before the mark can be read. Some parameter sets ask for a further 0x30.
                        SendCommand(0x00);
                        if (dp->ReadOptions & kReadOptRepeat30) SendCommand(0x30);
                    } else {
                        SendCommand(0x50);
                    }

                    // The default mask is written before the port is read, so the value kept and
                    // later restored is the default one, whatever an earlier step left there.
                    bus::write16(m_GangCmpMask, m_DefaultMarkMask);
                    uint16_t kept = bus::read16(m_GangCmpMask);
                    uint16_t mask = m_BBMarkCompMask;
                    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = m_bBBScanSwapWords ? 0xFF00 : 0x00FF;
                    bus::write16(m_GangCmpMask, mask);
                    // An erased mark reads as all ones, so any compared bit that is 0 flags the
                    // socket as bad.
                    bus::write16(m_GangCmp, 0xFFFF);
                    m_nandapi_p->SetDataPins(0xFFFF, true);

                    // The manager's own descriptor goes first, then the default one for 16-bit
                    // small pages. Without either, one read cycle at the mark's column decides.
                    uint16_t c;
                    if (special) c = SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark());
                    else if (smallPage16) c = SpecialBBmarkCompare(default_BBmark_16bitsmallpage);
                    else c = BBGangRead();
                    c &= 0x0F;
                    bus::write16(m_GangCmpMask, kept);

                    if (c) {
                        ++m_BBFoundPages;
                        for (int k = 0; k < 4; ++k) {
                            if (!(c & (1u << k))) continue;
                            // The port still holds the last word read, which is used for the log
                            // alone. A value of zero is not logged, though its socket is still
                            // marked bad.
                            uint16_t v = bus::read16(m_pSocketReadBack[k]);
                            if (m_DataWidth == 8) v &= 0xFF;
                            if (v)
                                dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", v,
                                          static_cast<int>(b), static_cast<int>(page), k + 1);
                        }
                    }
                    bits |= c;
                }
                // Only sockets whose marks were found are programmed; the same block on the other
                // sockets is left alone.
                if (m_bFill00InitialBB && bits) BBFill00(b, dieBlocks, bits);
                table[b] = static_cast<uchar>(bits);
            }
        }
        SetDutsState(0xFF);
    }
    return result;
}

void StdNand::BBSendMarkReadAddress(const uint32_t* dieBlocks, uint32_t page, uint32_t column, bool twoByte) {
    // One row per address cycle, one column per socket, with room for six cycles.
    uint16_t bytes[6][4];
    const int cycles = BuildAddrBytes(dieBlocks, page, column, false, bytes);
    if (cycles <= 0) return;  // an address style the controller does not know: nothing is sent
    if (twoByte) {
        SendCommand(0x00);
        if (m_DevParms->ReadOptions & devflags::kReadCeToggle) {
            CEHigh();
            CELow();
        }
        // The cycles stand between the two commands: the device starts loading the page at 0x30.
        // The older form below has no closing command and starts after its last address cycle.
        for (int c = 0; c < cycles; ++c) AddrCycle(bytes[c]);
        SendCommand(0x30);
    } else {
        SendCommand(0x50);
        for (int c = 0; c < cycles; ++c) AddrCycle(bytes[c]);
    }
}

// Overwrites the mark pages with zeros on the given sockets. The pages come from the same two
// calls as in ReadFactoryMarks(), so exactly the pages the scan reads are filled.
void StdNand::BBFill00(uint32_t block, uint32_t* dieBlocks, uint32_t duts) {
    HostBuffer zeros(m_FlashApi, m_BytesPerPage);
    if (!zeros) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory for Fill00 to Initial BB\n");
    for (uint32_t i = 0; i < m_BytesPerPage; ++i) zeros.bytes()[i] = 0x00;
    const int n = GetBBMarkPages(static_cast<int>(block));
    for (int k = 0; k < 4; ++k) {
        if (!(duts & (1u << k))) continue;
        for (int j = 0; j < n; ++j)
            PageProgramDut(k, block, dieBlocks,
                           static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(block), j)), zeros.bytes(),
                           m_WordsPerPage);
    }
}

// --- special mark descriptors -----------------------------------------------------------

uint16_t StdNand::SpecialBBmarkCompare(uint16_t* descriptor) {
    // Saved because each examined position sets its own mask; every way out goes through finish(),
    // which puts this one back.
    const uint16_t kept = bus::read16(m_GangCmpMask);
    FlashProgAPI* api = m_FlashApi;

    bool flagMode = false;
    uint32_t flagType = 0;
    // A nonzero flag type reverses the test: a socket is bad where its mark equals the configured
    // flag, not where it differs from 0xFFFF.
    if (api->SFValueGet("Bad Block Flag Type", &flagType) && flagType != 0) {
        uint32_t flag = 0;
        if (!api->SFValueGet("Special BB flag", &flag))
            ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, "Cannot find Special BB mark");
        bus::write16(m_GangCmp, static_cast<uint16_t>(flag));
        flagMode = true;
    }

    // Restores the compare ports; the early exit of the first position restores the mask only.
    auto finish = [&](uint16_t answer, bool maskOnly) -> uint16_t {
        bus::write16(m_GangCmpMask, kept);
        // The mask-only exit leaves the compare value standing. ReadFactoryMarks() sets 0xFFFF
        // again before each mark, so the next comparison does not depend on it.
        if (!maskOnly) bus::write16(m_GangCmp, 0xFFFF);
        return answer;
    };
    // Each call uses up one read cycle and so moves the device on by one position.
    auto positionValue = [&](uint16_t code) -> uint16_t {
        bus::write16(m_GangCmpMask, specialmark::CompareMask(code));
        uint16_t v = static_cast<uint16_t>(BBGangRead() & 0x0F);
        // The hardware flags differences, so a match has to be turned round: a reading of 0x0E,
        // where only socket 0 matched, becomes 0x01.
        if (flagMode) v = static_cast<uint16_t>(~v & 0x0F);
        return v;
    };
    if (!descriptor) return finish(0, false);

    // A descriptor is ended by code 15; one without is never walked past the spare area.
    const uint32_t limit = (m_SpareWordsPerPage > 32 ? m_SpareWordsPerPage : 32) + 1;
    uint32_t i = 0;
    uint16_t result = 0;
    uint16_t firstCode = 0;
    // Looks for the first examined position, whose flags start the result. The second loop goes on
    // behind it and combines the rest.
    for (; i < limit; ++i) {
        uint16_t code = descriptor[i];
        if (code == specialmark::kEnd) return finish(0, true);
        if (specialmark::Examined(code)) {
            result = positionValue(code);
            firstCode = code;
            ++i;
            break;
        }
        // Positions that are not examined are read all the same, to keep the device's column in
        // step with i.
        BBGangRead();
    }
    if (!firstCode) return finish(0, true);
    // If no socket fails at a leading AND position, the page is good and later positions are not
    // consulted.
    if (specialmark::CombinesByAnd(firstCode) && result == 0) return finish(0, true);

    uint16_t taking = 0x0F;
    // Turning the flags round makes a socket that reported no difference look marked, so only
    // active sockets may count. In the normal mode all four bits are let through.
    if (flagMode) {
        taking = 0;
        for (uint32_t k = 0; k < 4; ++k)
            if (api->SocketActiveGet(BadBlockMgr::SocketNumChange(k + 1)) == 1) taking |= static_cast<uint16_t>(1u << k);
    }
    for (; i < limit; ++i) {
        uint16_t code = descriptor[i];
        if (specialmark::Examined(code)) {
            uint16_t v = positionValue(code);
            // An AND position keeps only sockets marked at both places, an OR position adds
            // sockets. From 0x05, a value of 0x06 gives 0x04 by AND and 0x07 by OR.
            if (specialmark::CombinesByAnd(code)) result &= v;
            else result |= v;
        } else {
            BBGangRead();
        }
        if (flagMode) result &= taking;
        // Once an AND has cleared all sockets the block page counts as good, even if OR positions
        // follow.
        if (specialmark::CombinesByAnd(code) && result == 0) return finish(0, false);
        if (code == specialmark::kEnd) return finish(result, false);
    }
    return finish(result, false);
}

// --- the image check of the program pass ------------------------------------------------

uint16_t StdNand::CheckImageBadBlkmark(uint32_t words, uchar** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                                       uint32_t page, ushort* marks) {
    // There is nothing to check once the program pass is completed or when the image page ends
    // within the data area. No failure is returned as a value: a bad image is logged and raised
    // through ExcErrorMsg().
    if (m_bProgPassCompleted || words <= m_DataWordsPerPage || !data) return 0;
    const uint32_t spare = m_DataWordsPerPage * m_DataWidth / 8;
    const uint32_t pageBytes = words * m_DataWidth / 8;
    const bool wide = m_DataWidth != 8;
    // Common data is one buffer shared by the sockets; otherwise there is one per socket, and
    // sockets without a buffer are skipped.
    const int nbuf = mode == BadBlockMgr::DATA_MODE_COMMON ? 1 : 4;

    // Positions the page does not carry stay erased on the device.
    auto byteAt = [&](const uchar* buf, uint32_t off) -> uint8_t { return off < pageBytes ? buf[off] : 0xFF; };

    for (int s = 0; s < nbuf; ++s) {
        const uchar* buf = data[s];
        if (!buf) continue;
        if (marks) {
            // The first position that decides ends the walk, so the order of the codes in the
            // descriptor matters.
            int state = 0;  // 0 undecided, 1 passes, -1 fails
            bool evenSeen = false;
            const uint32_t limit = (m_SpareWordsPerPage > 32 ? m_SpareWordsPerPage : 32) + 1;
            uint32_t i = 0;
            for (; i < limit && marks[i] != specialmark::kEnd; ++i) {
                uint16_t code = marks[i];
                uint8_t hi, lo;
                if (wide) {
                    // In the image the high byte comes first: position 2 of a 16-bit page is at
                    // spare + 4 for the high and spare + 5 for the low byte.
                    hi = byteAt(buf, spare + 2 * i);
                    lo = byteAt(buf, spare + 2 * i + 1);
                } else {
                    // An 8-bit device has no high byte, so it counts as erased and the word codes
                    // depend on the low byte alone.
                    hi = 0xFF;
                    lo = byteAt(buf, spare + i);
                }
                // An AND position left erased clears the page; an OR position marked fails it.
                bool erased = hi == 0xFF && lo == 0xFF;
                switch (code) {
                case specialmark::kWordAnd: if (erased) state = 1; break;
                case specialmark::kHighByteAnd: if (hi == 0xFF) state = 1; break;
                case specialmark::kLowByteAnd: if (lo == 0xFF) state = 1; break;
                case specialmark::kWordOr: if (!erased) state = -1; break;
                case specialmark::kHighByteOr: if (hi != 0xFF) state = -1; break;
                case specialmark::kLowByteOr: if (lo != 0xFF) state = -1; break;
                default: break;
                }
                if (specialmark::Examined(code) && !specialmark::CombinesByAnd(code)) evenSeen = true;
                if (state != 0) break;
            }
            // Undecided pages pass only if an OR position was examined and found erased. A
            // descriptor of AND positions alone, all of them marked in the image, is undecided too
            // but fails, since the scan would take such a page for a bad block.
            if (state == 1 || (state == 0 && evenSeen)) continue;
            std::string text =
                mode == BadBlockMgr::DATA_MODE_COMMON
                    ? strprintf("Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                                static_cast<int>(block), static_cast<int>(page), static_cast<int>(i))
                    : strprintf("Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                                static_cast<int>(block), static_cast<int>(page), s, static_cast<int>(i));
            m_FlashApi->Post2EvtLog(text.c_str());
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, text.c_str());
        } else {
            bool ok;
            uint32_t adjusted = 0;
            if (!wide) {
                adjusted = m_BadBlkmarkOffset;
                ok = byteAt(buf, spare + m_BadBlkmarkOffset) == 0xFF;
            } else if (m_bUse8BitBadBlockMarking) {
                // The offset counts words, and the image's byte order picks the byte: offset 5
                // gives byte 10, or 11 if the low-byte-first flag is set.
                adjusted = 2 * m_BadBlkmarkOffset +
                           (m_FlashApi->ConfigFlagGet(FlashProgAPI::CONFIG_IMAGE_LOW_BYTE_FIRST) ? 1 : 0);
                ok = byteAt(buf, spare + adjusted) == 0xFF;
            } else {
                uint32_t off = spare + 2 * m_BadBlkmarkOffset;
                uint16_t w = static_cast<uint16_t>(byteAt(buf, off) << 8 | byteAt(buf, off + 1));
                // Bits set in m_BBMarkCompMask are left out, and all others must be 1. With a mask
                // of 0xFF00, the word 0x12FF passes and 0xFFFE fails.
                uint16_t compared = static_cast<uint16_t>(~m_BBMarkCompMask);
                ok = (w & compared) == compared;
            }
            if (ok) continue;
            std::string first = strprintf("Datafile has invalid bad block mark: blk=%d, page=%d\n",
                                          static_cast<int>(block), static_cast<int>(page));
            // Both lines go to the event log, but only the second, with the width and offsets, is
            // carried by the raised error.
            m_FlashApi->Post2EvtLog(first.c_str());
            std::string second = strprintf(
                "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, m_BadBlkmarkOffset = %d\n",
                m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                static_cast<int>(m_BadBlkmarkOffset));
            m_FlashApi->Post2EvtLog(second.c_str());
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, second.c_str());
        }
    }
    return 0;
}
