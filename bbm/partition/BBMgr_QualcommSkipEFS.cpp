// "Qualcomm MSM EFS Skip": on each socket image blocks 0 .. "EFS: Boot/Code Partition Size"
// - 1 lie in the first good blocks from device block 0, the padding image blocks up to "EFS:
// Image Start block" (not programmed) in the good blocks after them while those stay below
// "EFS: Device Start block"; the file system, image blocks from "EFS: Image Start block" on,
// lies in the good blocks from device block "EFS: Device Start block" on, a bad one there
// passed over like any other. A socket whose bad blocks up to the file system's start
// outgrow the padding is failed. Data and spare as the image gives them.
#include "bbm/partition/QualcommEfsLayout.h"
#include "lm/LM_Phapi.h"

class BBMgr_QualcommSkipEFS : public QualcommEfsLayout {
public:
    using QualcommEfsLayout::QualcommEfsLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommSkipEFS, 0)
    BB_SCHEME_DTOR(BBMgr_QualcommSkipEFS)

protected:
    bool CheckSockets() override {
        return FailSocketsWith([this](int s, int displayed) { return PaddingShortLine(s, displayed); });
    }

    // The padding continues the code's walk; a padding block the walk finds at or past the
    // file system's start has no block, and its erase flag is cleared.
    void MapGap(int s, uint32_t p, uint32_t k) override {
        const BadBlkTable* list = m_pBBTable[s];
        const uint32_t listed = list ? m_NumBBListed[s] : 0;
        for (uint32_t l = m_CodePartitionSize; l < m_ImageFSStart; ++l, ++p) {
            while (k < listed && list[k].m_BlockNum == p) {
                ++p;
                if (p < m_DeviceFSStart) ++k;
            }
            if (p >= m_DeviceFSStart) {
                m_BlockMap.set(s, l, bbm::partition::kNoBlock);
                m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_ERASE, l, 0);
            } else {
                m_BlockMap.set(s, l, p);
            }
        }
    }
};

BB_SCHEME_REGISTER(BBMgr_QualcommSkipEFS, "Qualcomm MSM EFS Skip", 0x2B, "BBMgr_QualcommSkipEFS.cpp")
