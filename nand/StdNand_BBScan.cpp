// Bad-block detection at power-up: the factory marks of every block on all sockets.
#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "platform/bus.h"
#include "platform/ose.h"

namespace {
constexpr uchar kCmdReadMain = 0x00;
constexpr uchar kCmdRead2 = 0x30;
constexpr uchar kCmdReadSpare = 0x50;
}  // namespace

int StdNand::BadBlockMemUpdate(uchar* table) {
    uint32_t swap = m_FlashApi->ConfigFlagGet(FlashProgAPI::CONFIG_IMAGE_LOW_BYTE_FIRST);
    m_FlashApi->BBScanPhaseSet(0);
    // Every exit gives the compare mask back and closes the scan phase.
    struct End {
        StdNand* self;
        ~End() {
            bus::write16(self->m_GangCmpMask, self->m_DefaultMarkMask);
            self->m_FlashApi->BBScanPhaseSet(1);
        }
    } end{this};
    Spin(5000);
    if (ResetDevice() != 0) return 1;
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    int result = 0;
    bool twoByte = (m_DevParms->ReadOptions & devflags::kReadTwoByteCmd) != 0;
    CELow();
    for (uint32_t die = 0; die < m_NumDies; ++die) {
        SwitchToDie(die, nullptr);
        for (uint32_t b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock && b < m_DevBlocks; ++b) {
            uint32_t dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            uint32_t bits = 0;
            int n = GetBBMarkPages(static_cast<int>(b));
            for (int j = 0; j < n; ++j) {
                uint32_t page = static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(b), j));
                uint32_t column = m_BadBlkmarkOffset + (twoByte ? m_DataWordsPerPage : 0);
                uint32_t addr = DeviceAddrCompute(dieBlocks[0], page) + column;
                if (m_DevParms->CmdOptions & 0x40u) {
                    CEHigh();
                    CELow();
                    SendCommand(0xFF);
                    if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
                }
                uint16_t bytes[6][4];
                int cycles = BuildAddrBytes(dieBlocks, page, column, false, bytes);
                if (cycles > 0) {
                    if (twoByte) {
                        SendCommand(kCmdReadMain);
                        if (m_DevParms->ReadOptions & devflags::kReadCeToggle) {
                            CEHigh();
                            CELow();
                        }
                        for (int c = 0; c < cycles; ++c) AddrCycle(bytes[c]);
                        SendCommand(kCmdRead2);
                    } else {
                        SendCommand(kCmdReadSpare);
                        for (int c = 0; c < cycles; ++c) AddrCycle(bytes[c]);
                    }
                }
                if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ, static_cast<int>(addr), true)) {
                    result = 1;
                    break;
                }
                Spin(10);
                if (twoByte) {
                    SendCommand(kCmdReadMain);
                    if (m_DevParms->ReadOptions & 0x10u) SendCommand(kCmdRead2);
                } else {
                    SendCommand(kCmdReadSpare);
                }
                bus::write16(m_GangCmpMask, m_DefaultMarkMask);
                uint16_t kept = bus::read16(m_GangCmpMask);
                uint16_t mask = m_BBMarkCompMask;
                if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = swap ? 0xFF00 : 0x00FF;
                bus::write16(m_GangCmpMask, mask);
                bus::write16(m_GangCmp, 0xFFFF);
                m_nandapi_p->SetDataPins(0xFFFF, true);
                uint16_t c = static_cast<uint16_t>(bus::read16(m_nandapi_p->GangData()) & 0xF);
                bus::write16(m_GangCmpMask, kept);
                for (int k = 0; k < 4 && c; ++k) {
                    if (!(c & (1u << k))) continue;
                    uint16_t seen = bus::read16(m_pSocketReadBack[k]);
                    if (m_DataWidth == 8) seen &= 0xFF;
                    if (seen)
                        dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n",
                                  static_cast<unsigned>(seen), static_cast<int>(b), static_cast<int>(page), k + 1);
                }
                bits |= c;
            }
            table[b] = static_cast<uchar>(bits);
        }
        SetDutsState(0xFF);
    }
    if (ResetDevice() != 0) result = 1;
    return result;
}

uint16_t StdNand::SpecialBBmarkCompare(uint16_t*) { return 0; }

uint16_t StdNand::CheckImageBadBlkmark(uint32_t, uchar**, BadBlockMgr::DATA_MODE_E, uint32_t, uint32_t, ushort*) {
    return 0;
}
