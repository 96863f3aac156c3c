// The layout shared by the EFS schemes.
#include "bbm/partition/QualcommEfsLayout.h"

#include "bbm/partition/PartitionOptions.h"
#include "lm/LM_Phapi.h"

using namespace bbm::partition;

// Places a code partition at the bottom of the device and a file system at a fixed device block,
// with padding between them to absorb bad blocks. Setup reads and checks the three layout values,
// and a refused value returns before the maps are allocated. At power-up the common checks and the
// scheme's own CheckSockets must both pass before MapBlocks walks each socket's bad-block list.
void QualcommEfsLayout::Initialize() {
    BadBlockMgr::Initialize();
    if (!m_pFlashAPI->SFValueGet("EFS: Device Start block", &m_DeviceFSStart)) m_DeviceFSStart = 1023;
    if (!m_pFlashAPI->SFValueGet("EFS: Image Start block", &m_ImageFSStart)) m_ImageFSStart = 1023;
    if (!m_pFlashAPI->SFValueGet("EFS: Boot/Code Partition Size", &m_CodePartitionSize)) m_CodePartitionSize = 900;
    if (m_ImageFSStart > m_DeviceFSStart) {
        BB_RAISE(hosterror::kSetting, "Device FS start is less than the Image FS start.");
        return;
    }
    // The file system's device block must exist, and the code must fit below it: a larger
    // code partition would share blocks with the file system.
    if (m_DeviceFSStart >= m_NumBlocks) {
        RefuseOption(m_pFlashAPI, "EFS: Device Start block");
        return;
    }
    if (m_CodePartitionSize > m_DeviceFSStart) {
        RefuseOption(m_pFlashAPI, "EFS: Boot/Code Partition Size");
        return;
    }
    // The padding is counted in device blocks, while the loop below covers image blocks. With code
    // size 900, image start 950 and device start 1023, the padding is 123 but only blocks 900 to
    // 949 are declared.
    m_FSPadding = m_DeviceFSStart - m_CodePartitionSize;
    m_BlockMap.allocate(m_pFlashAPI, m_NumBlocks);
    for (uint32_t b = m_CodePartitionSize; b < m_ImageFSStart; ++b)
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
}

bool QualcommEfsLayout::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (CheckSockets()) return true;
    return MapBlocks();
}

uint32_t QualcommEfsLayout::BadBlocksUpToDeviceFSStart(int s) const {
    uint32_t n = 0;
    for (uint32_t k = 0; m_pBBTable[s] && k < m_NumBBListed[s]; ++k)
        if (m_pBBTable[s][k].m_BlockNum <= m_DeviceFSStart) ++n;
    return n;
}

std::string QualcommEfsLayout::PaddingShortLine(int s, int displayed) const {
    // Bad blocks equal in number to the padding still fit: with a padding of 123, the line appears
    // from the 124th on.
    if (BadBlocksUpToDeviceFSStart(s) <= m_FSPadding) return {};
    return strprintf("There are too many bad blocks before the FS start on the device need:%d blocks of padding on "
                     "DUT%d \n",
                     static_cast<int>(m_FSPadding), displayed);
}

bool QualcommEfsLayout::MapBlocks() {
    bool endPowerUp = false;
    const uint32_t last = NumBlocksProgGet();
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_BlockMap.clear(s);
        const BadBlkTable* list = m_pBBTable[s];
        const uint32_t listed = list ? m_NumBBListed[s] : 0;
        uint32_t p = 0, k = 0;
        uint32_t l = 0;
        for (; l < m_CodePartitionSize; ++l, ++p) {
            // A loop rather than a single test, so that adjacent bad blocks are all passed. It
            // relies on an ascending list. With block 2 bad, image blocks 0 to 3 go to device
            // blocks 0, 1, 3 and 4.
            while (k < listed && list[k].m_BlockNum == p) {
                ++p;
                ++k;
            }
            m_BlockMap.set(s, l, p < m_NumBlocks ? p : kNoBlock);
        }
        MapGap(s, p, k);
        if (l < m_ImageFSStart) l = m_ImageFSStart;
        // The file system restarts at its fixed block wherever the code walk ended; list entries
        // below it are then skipped. If block 1023 is the start and is bad, the first file system
        // block goes to 1024.
        p = m_DeviceFSStart;
        for (; l < last; ++l, ++p) {
            while (k < listed && list[k].m_BlockNum < p) ++k;
            while (k < listed && list[k].m_BlockNum == p) {
                ++p;
                ++k;
            }
            if (p >= m_NumBlocks) {
                // The rest of the file system has no block on this socket.
                if (active & (1u << s)) {
                    const std::string line = strprintf("Not enough blocks in partition %d on DUT%d \n", 1,
                                                       static_cast<int>(SocketNumChange(s + 1)));
                    // A host answer that ends the power-up is only remembered here, so the
                    // remaining sockets are still mapped and reported.
                    if (FailSocket(s, line.c_str())) endPowerUp = true;
                }
                break;
            }
            m_BlockMap.set(s, l, p);
        }
    }
    return endPowerUp;
}
