// The code-plus-file-system layout of the EFS schemes: image blocks 0 .. "EFS: Boot/Code
// Partition Size" - 1 (the code partition) over each socket's good blocks from device block
// 0; the image blocks up to "EFS: Image Start block" not programmed (the padding that takes
// the code partition's bad blocks); image blocks from there over the good blocks from device
// block "EFS: Device Start block" on, so the target finds its file system at a fixed device
// block. Not a scheme of its own: "Qualcomm MSM6100 EFS style" and its kin check each
// socket's bad blocks their own way (CheckSockets) and may walk the padding (MapGap).
#pragma once
#include <cstdint>
#include <string>

#include "bbm/partition/BBMgr_Qualcomm.h"
#include "bbm/partition/PartitionMaps.h"

class QualcommEfsLayout : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    // The common options, the three layout options and their checks, the maps, and the
    // padding blocks declared not to be programmed (no commit).
    void Initialize() override;
    // One lookup per socket; 0xFFFFFFFF for the padding and past the walks.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override { m_BlockMap.translate(logical, physical); }
    // The common checks, the scheme's own, then the maps; true ends the power-up.
    bool BadBlocksReadNotify() override;
    ~QualcommEfsLayout() override = default;

protected:
    // Per socket; true when the host answered 0 to a socket failed here.
    virtual bool CheckSockets() = 0;
    // The padding blocks of socket s (code size up to the image FS start), the code walk
    // standing at device block p and list position k; default: no block.
    virtual void MapGap(int, uint32_t, uint32_t) {}
    // Every socket's map; true when the host answered 0 to a socket whose file system ran
    // past the device's last block.
    bool MapBlocks();

    // Listed bad blocks of socket s at or below the device FS start block.
    uint32_t BadBlocksUpToDeviceFSStart(int s) const;
    // Each socket for which lineOf(s, displayed socket) gives a line: posted, socket failed.
    // True when the host answered 0 for one of them.
    template <class LineOf>
    bool FailSocketsWith(LineOf lineOf) {
        bool endPowerUp = false;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            const std::string line = lineOf(s, static_cast<int>(SocketNumChange(s + 1)));
            if (!line.empty() && FailSocket(s, line.c_str())) endPowerUp = true;
        }
        return endPowerUp;
    }
    // The padding check: more bad blocks up to the file system's start than the padding.
    std::string PaddingShortLine(int s, int displayed) const;
    uint32_t m_ImageFSStart = 1023;
    uint32_t m_DeviceFSStart = 1023;
    uint32_t m_FSPadding = 0;
    uint32_t m_CodePartitionSize = 900;
    bbm::partition::PartitionMaps m_BlockMap;
};
