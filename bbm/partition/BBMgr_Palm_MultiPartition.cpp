// "Palm MultiPartition" (0x5D): three partitions by device block. Boot code from block 0,
// tokens from "PMP: Tokens Parition Physical Block starts" (TS), the OS image from "PMP: OS
// Image Parition Physical Block starts" (OS) to the device end; the boot-code partition
// ends in a reserve of "PMP: BootCode Parition MaxBB" blocks (BCM, blocks TS - BCM .. TS - 1),
// the tokens partition in one of "PMP: Tokens Parition MaxBB" (TMB, OS - TMB .. OS - 1). On
// each socket image block l of a partition lies on block l pushed past the partition's own
// bad blocks from its first block on: bad blocks of an earlier partition move nothing in a
// later one. The reserves are never programmed; reading them reads the highest block that
// is good on every socket.
#include <string>

#include "bbm/SchemeRegistration.h"
#include "bbm/partition/PartitionOptions.h"

namespace {
const char* const kBootCodeMaxBB = "PMP: BootCode Parition MaxBB";
const char* const kTokensMaxBB = "PMP: Tokens Parition MaxBB";
const char* const kTokensStart = "PMP: Tokens Parition Physical Block starts";
const char* const kOSImageStart = "PMP: OS Image Parition Physical Block starts";
}  // namespace

class BBMgr_PalmMP : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_PalmMP(Args... args) : BadBlockMgr(args...) {
        dbgprintf("BBMgr_PalmMP: contruct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_PalmMP, 0)

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgr_PalmMP)

private:
    void ReadMandatory(const char* name, const char* missing, uint32_t* value);
    bool InReserve(uint32_t logical) const {
        return (logical >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB && logical < m_dwTokensPhyStartBlock) ||
               (logical >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB && logical < m_dwOSImagePhyStartBlock);
    }
    uint32_t PartitionStart(uint32_t logical) const {
        if (logical < m_dwTokensPhyStartBlock) return 0;
        return logical < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock : m_dwOSImagePhyStartBlock;
    }
    uint32_t BadIn(int s, uint32_t from, uint32_t to) const { return to - from - GoodBlocksIn(s, from, to); }

    uint32_t m_dwBootCodeMaxBB = 0;
    uint32_t m_dwTokensMaxBB = 0;
    uint32_t m_dwTokensPhyStartBlock = 0;
    uint32_t m_dwOSImagePhyStartBlock = 0;
    // The sockets failed at power-up: where their data would run past the device (an OS
    // image that cannot fit) they get no block rather than error 40 for every socket.
    uint8_t m_FailedDuts = 0;
};

BB_SCHEME_REGISTER(BBMgr_PalmMP, "Palm MultiPartition", 0x5D, "BBMgr_Palm_MultiPartition.cpp")

void BBMgr_PalmMP::ReadMandatory(const char* name, const char* missing, uint32_t* value) {
    if (!m_pFlashAPI->SFValueGet(name, value)) BB_RAISE(hosterror::kSetting, missing);
}

void BBMgr_PalmMP::Initialize() {
    BadBlockMgr::Initialize();
    ReadMandatory(kBootCodeMaxBB, "Missed Special Feature 'PMP: BootCode Parition MaxBB'", &m_dwBootCodeMaxBB);
    ReadMandatory(kTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'", &m_dwTokensMaxBB);
    ReadMandatory(kTokensStart, "Missed PMP: Tokens Parition Physical Block starts'", &m_dwTokensPhyStartBlock);
    ReadMandatory(kOSImageStart, "Missed PMP: OS Image Parition Physical Block starts'", &m_dwOSImagePhyStartBlock);
    const uint32_t bcm = m_dwBootCodeMaxBB, tmb = m_dwTokensMaxBB;
    const uint32_t ts = m_dwTokensPhyStartBlock, os = m_dwOSImagePhyStartBlock;
    // The scheme's own two checks keep their texts wherever they refuse; what they let
    // through must still lie on the device in this order, each partition of one block at least.
    if (bcm > ts) BB_RAISE(hosterror::kSetting, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    if (tmb >= os - ts)
        BB_RAISE(hosterror::kSetting, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    if (ts >= m_NumBlocks) bbm::partition::RefuseOption(m_pFlashAPI, kTokensStart);
    if (os >= m_NumBlocks || os <= ts) bbm::partition::RefuseOption(m_pFlashAPI, kOSImageStart);
    for (uint32_t b = ts - bcm; b < ts; ++b) m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
    for (uint32_t b = os - tmb; b < os; ++b) m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
    m_pFlashAPI->BlockAttrCommit();
    dbgprintf("BBMgr_PalmMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(bcm), static_cast<int>(tmb),
              static_cast<int>(ts), static_cast<int>(os));
}

uint32_t BBMgr_PalmMP::NumBlocksProgGet() {
    const uint64_t laid = uint64_t{m_NumBlocks} - m_BlkBadMax + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return laid < m_NumImageBlocks ? static_cast<uint32_t>(laid) : m_NumImageBlocks;
}

void BBMgr_PalmMP::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    if (!InReserve(logical)) {
        SkipTranslateAll(logical, physical, PartitionStart(logical), m_FailedDuts);
        return;
    }
    // The spare block: the highest block good on every socket.
    uint32_t spare = m_NumBlocks - 1;
    auto badOnAny = [this](uint32_t b) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (IsListedBad(s, b)) return true;
        return false;
    };
    while (spare > 0 && badOnAny(spare)) --spare;
    if (NumBlocksProgGet() > spare) {
        BB_RAISE(hosterror::kSetting, "Too many BadBlocks ERROR: Please use another chip to load!");
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = spare;
}

bool BBMgr_PalmMP::BadBlocksReadNotify() {
    m_FailedDuts = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const uint32_t ts = m_dwTokensPhyStartBlock, os = m_dwOSImagePhyStartBlock;
    const uint32_t laid = NumBlocksProgGet();
    // The OS image's last block lies inside the device while its bad blocks leave this many.
    const uint32_t osReserve = m_NumBlocks > laid ? m_NumBlocks - laid : 0;
    bool endPowerUp = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int shown = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        const uint32_t bootBad = BadIn(s, 0, ts), tokensBad = BadIn(s, ts, os), osBad = BadIn(s, os, m_NumBlocks);
        std::string text;
        if (bootBad > m_dwBootCodeMaxBB)
            text = strprintf("There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                             static_cast<int>(bootBad), shown);
        else if (tokensBad > m_dwTokensMaxBB)
            text = strprintf("There are too many bad blocks#%d in tokens partition on DUT%d \n",
                             static_cast<int>(tokensBad), shown);
        else if (osBad > osReserve)
            text = strprintf("There are too many bad blocks#%d in OS image partition on DUT%d \n",
                             static_cast<int>(osBad), shown);
        if (text.empty()) continue;
        m_FailedDuts = static_cast<uint8_t>(m_FailedDuts | (1u << s));
        if (FailSocket(s, text.c_str())) endPowerUp = true;
    }
    return endPowerUp;
}
