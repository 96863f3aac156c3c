// The device's one-time-programmable area: its sectors travel in the image like any other sector.
#include "nand/StdNand.h"

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand_HostBuf.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "platform/ose.h"

namespace {

int failureCode(AlgorithmTypes::DEV_OP_E op) {
    switch (op) {
    case AlgorithmTypes::PROGRAM: return opresult::kProgramFailed;
    case AlgorithmTypes::VERIFY: return opresult::kVerifyFailed;
    case AlgorithmTypes::READ: return opresult::kReadFailed;
    default: return opresult::kBlankCheckFailed;
    }
}

constexpr uchar kOtpReadConfirm = 1u << 0;
constexpr uchar kOtpProgConfirm = 1u << 1;

}  // namespace

void StdNand::CheckOTPInfo() {
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    if (otp.NumEntryCmds > sizeof(otp.EntryCmds))
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__,
                    strprintf("Unexpected setting for %s", "NumEntryCmds").c_str());
    if (otp.NumSectors && !otp.Sectors)
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, strprintf("Unexpected setting for %s", "Sectors").c_str());
}

uchar* StdNand::OTPSectorData(ImagePageInfo& info, uint32_t otpSector, uint32_t* elements) {
    const uint32_t bytesPerWord = m_DataWidth == 8 ? 1 : 2;
    uint32_t first = 0, words = 0, windowFirst = 0, windowWords = 0;
    ImageSectorWords(m_pOTPInfo->Sectors[otpSector].ImageSector, &first, &words);
    ImageSectorWords(info.first_blk, &windowFirst, &windowWords);
    uint64_t offset = (uint64_t{first} - windowFirst) * bytesPerWord;
    uint64_t bytes = uint64_t{words} * bytesPerWord;
    // The window ends at its last valid byte: a sector past it is not the host's to give.
    if (!info.beg_data_p || !info.end_data_p || first < windowFirst ||
        offset + bytes - 1 > static_cast<uint64_t>(info.end_data_p - info.beg_data_p))
        ExcErrorMsg(hosterror::kOutOfRange, __LINE__, __FILE__,
                    strprintf("OTP sector #%u lies outside the image window", static_cast<unsigned>(otpSector)).c_str());
    *elements = words;
    return info.beg_data_p + offset;
}

int StdNand::OTPSectorAccess(AlgorithmTypes::DEV_OP_E op, uint32_t otpSector, uchar* data, uint32_t elements) {
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    const NAND_OTP_Sector& sec = otp.Sectors[otpSector];
    const int fail = failureCode(op);
    const bool byteWide = m_DataWidth == 8;
    NANDHardwareAPI& api = *m_nandapi_p;

    // OTP addresses are the device's own: no scheme translation, only the dies.
    uint32_t dieBlocks[4], dies[4];
    BlockNumTranslate(sec.Block, nullptr, dieBlocks, dies);
    for (uint32_t d = 0; d < m_NumDies; ++d) {
        if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
        CELow();
        if (ResetDie()) return fail;
        if (op == AlgorithmTypes::READ && otpSector == 0) m_ProgApi->LongDelay(50000);
        CELow();
        for (uint32_t c = 0; c < otp.NumEntryCmds; ++c) SendCommand(otp.EntryCmds[c]);

        uint16_t cycles[5][4];
        const int n = BuildAddrBytes(dieBlocks, sec.Page, sec.Column, false, cycles);
        SendCommand(op == AlgorithmTypes::PROGRAM ? 0x80 : 0x00);
        if (m_DevParms->ReadOptions & devflags::kReadCeToggle) {
            CEHigh();
            CELow();
        }
        for (int k = 0; k < n; ++k) AddrCycle(cycles[k]);

        if (op == AlgorithmTypes::PROGRAM) {
            if (byteWide)
                api.DataWriteBuff8(data, elements);
            else
                api.DataWriteBuff16(data, elements);
            if (otp.Flags & kOtpProgConfirm) SendCommand(otp.ProgConfirmCmd);
        } else if (otp.Flags & kOtpReadConfirm) {
            SendCommand(otp.ReadConfirmCmd);
        }
        CELow();
        m_ProgApi->ShortDelay(5);

        const uint32_t addr = sec.Column + DeviceAddrCompute(dieBlocks[0], sec.Page);
        if (op == AlgorithmTypes::READ) {
            const uint32_t port = m_FlashApi->SingleSktBaseAddrGet();
            for (uint32_t k = 0; k < elements; ++k) {
                uint16_t v = bus::read16(port);
                if (byteWide)
                    data[k] = static_cast<uchar>(v);
                else
                    be::setWord(data, k, v);
            }
        } else if (op == AlgorithmTypes::VERIFY || op == AlgorithmTypes::BLANK_CHECK) {
            const bool blank = op == AlgorithmTypes::BLANK_CHECK;
            bus::write16(m_GangCmpMask, DataCompareMask());
            if (blank) bus::write16(m_GangCmp, 0xFFFF);
            for (uint32_t k = 0; k < elements; ++k) {
                uint16_t expected = 0xFFFF;
                if (!blank) {
                    expected = byteWide ? data[k] : be::word(data, k);
                    bus::write16(m_GangCmp, expected);
                }
                uint16_t flags = bus::read16(m_nandapi_p->GangData());
                if (flags && MisCompare(op, static_cast<uchar>(flags & 0xFF), addr + k, expected) == 0) return fail;
            }
        }
    }
    return 0;
}

int StdNand::OTPWindowPass(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op) {
    try {
        return OTPWindowSectors(info, op);
    } catch (...) {
        // Out of the OTP area before the host's error ends the operation: what follows reads the array.
        ResetDevice();
        throw;
    }
}

int StdNand::OTPWindowSectors(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op) {
    CheckOTPInfo();
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    const uint64_t first = info.first_blk, end = first + info.num_blks;
    for (uint32_t s = 0; s < otp.NumSectors; ++s) {
        const uint32_t image = otp.Sectors[s].ImageSector;
        if (image < first || image >= end) continue;
        if (m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, image) == 0) continue;
        if (op == AlgorithmTypes::PROGRAM)
            dbgprintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(s));
        else if (op == AlgorithmTypes::VERIFY)
            dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(s));
        else
            dbgprintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(s));
        uint32_t elements = 0;
        uchar* data = OTPSectorData(info, s, &elements);
        if (int r = OTPSectorAccess(op, s, data, elements)) return r;
    }
    return 0;
}

int StdNand::ProgramOTP(ImagePageInfo& info) { return OTPWindowPass(info, AlgorithmTypes::PROGRAM); }
int StdNand::VerifyOTP(ImagePageInfo& info) { return OTPWindowPass(info, AlgorithmTypes::VERIFY); }
int StdNand::ReadOTP(ImagePageInfo& info) { return OTPWindowPass(info, AlgorithmTypes::READ); }

int StdNand::BlankCheckOTP() {
    try {
        return BlankCheckOTPSectors();
    } catch (...) {
        ResetDevice();
        throw;
    }
}

int StdNand::BlankCheckOTPSectors() {
    CheckOTPInfo();
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    dbgprintf("StdNand::BlankCheckOTP()\n");
    for (uint32_t s = 0; s < otp.NumSectors; ++s) {
        const uint32_t image = otp.Sectors[s].ImageSector;
        if (!m_bForceOTPBlankCheck && m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, image) == 0) continue;
        uint32_t first = 0, words = 0;
        ImageSectorWords(image, &first, &words);
        if (int r = OTPSectorAccess(AlgorithmTypes::BLANK_CHECK, s, nullptr, words)) return r;
    }
    dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return 0;
}
