// "PAN No Map Config style": the image lies in the boot area at the start of the device (512
// blocks for 2048-byte pages of 64, 1024 for 512-byte pages of 32, 256 for 4096-byte pages
// of 64), whose top R blocks (32, 32, 16) are a reserve. Image block l lies in block l,
// unless l is bad: then the k-th bad block of the data part lies in the (k + 1)-th good
// block counted down from the top of the boot area. Data and spare as the image gives them;
// nothing else is written. Blocks from the reserve up are not programmed. A socket with more
// bad blocks inside the boot area than "# of Allowable Bad Blocks in Boot Area" (R when not
// given, at most R) is failed.
#include <string>

#include "bbm/SchemeRegistration.h"
#include "bbm/simple/PanBootArea.h"

class BBMgrPAN_No_Map_Config : public PanBootArea {
public:
    BBMgrPAN_No_Map_Config(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                           uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                           uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                           uint32_t devMaxAvailSize, uint32_t bbMarkOffset)
        : PanBootArea(numBlocks, numImageBlocks, pagesPerBlock, blkBadMax, dataWords, spareWords, api, busWidth,
                      dieDevStart, dieImageStart, dieDevEnd, dieImageEnd, devMaxAvailSize, bbMarkOffset),
          m_BootAllowedBad(m_BootReserveBlocks) {}
    BB_SCHEME_CONSTRUCT(BBMgrPAN_No_Map_Config, 0)

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_BootAllowedBad = OptionOr(kAllowedOption, m_BootAllowedBad);
        // More than the reserve holds would run the replacement below the data part.
        if (m_BootAllowedBad > m_BootReserveBlocks) {
            BB_RAISE(hosterror::kSetting, strprintf("Unexpected setting for %s", kAllowedOption).c_str());
            return;
        }
        DeclareBootArea();
    }
    bool BadBlocksReadNotify() override {
        return CheckAndMap(true, m_BootAllowedBad, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)");
    }
    BB_SCHEME_DTOR(BBMgrPAN_No_Map_Config)

private:
    static constexpr const char* kAllowedOption = "# of Allowable Bad Blocks in Boot Area";
    uint32_t m_BootAllowedBad;
};

BB_SCHEME_REGISTER(BBMgrPAN_No_Map_Config, "PAN No Map Config style", 0xA9, "BBMgr_PAN_No_Map_Config.cpp")
