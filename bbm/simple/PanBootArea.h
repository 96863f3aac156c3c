// The PAN boot-area layouts: the image lies in a boot area at the start of the device whose
// size follows from the page geometry; its top blocks are a reserve from which each bad
// block of the data part below it is replaced, the k-th bad block by the (k + 1)-th good
// block counted down from the top. Nothing but the image is written.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/HeapArray.h"

class PanBootArea : public BadBlockMgr {
public:
    // Looks the geometry up; an unknown one, or a device smaller than its boot area, raises
    // 40 "Device with these parameters is not found in table". Then the four maps.
    PanBootArea(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth, uint32_t dieDevStart,
                uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd, uint32_t devMaxAvailSize,
                uint32_t bbMarkOffset);

    // The common Initialize; blocks from D up are declared not to be programmed.
    void Initialize() override;
    // The socket's map: good data blocks stay, bad ones lie in the reserve.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

protected:
    // D: the data part of the boot area.
    uint32_t DataBlocks() const { return m_BootAreaBlocks - m_BootReserveBlocks; }
    void DeclareBootArea();
    // The common checks; then per socket, its count of bad blocks (all listed ones, or those
    // inside the boot area) above `allowed` posts `format` (operator's socket number, count)
    // and fails it, and that socket gets no map (no block anywhere); the others are mapped.
    bool CheckAndMap(bool bootAreaOnly, uint32_t allowed, const char* format);

    uint32_t m_BootAreaBlocks = 0;     // A
    uint32_t m_BootReserveBlocks = 0;  // R

private:
    void Map(int s);
    bbm::HeapArray<uint32_t> m_pBootMap[MAX_SOCKET_NUM];
};
