// The SG table schemes' shared steps.
#include "bbm/SgTableScheme.h"

void SgTableScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                ImagePageInfo& info) {
    if (!m_Table.IsTableBlock(block)) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    bool perSocket = false;
    m_Table.PageData(block, page, WindowPage(block, page, info), perSocket, data);
    mode = perSocket ? DATA_MODE_PER_DUT : DATA_MODE_COMMON;
}

void SgTableScheme::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_Table.Reset();
}

void SgTableScheme::PlaceTables(int s, uint32_t* map) {
    uint32_t* bad = nullptr;
    const uint32_t count = GetBadBlockTable(static_cast<uint32_t>(s), &bad);
    map[m_Table.MainBlock()] = m_Table.Placement(0, bad, count);
    map[m_Table.MirrorBlock()] = m_Table.Placement(1, bad, count);
    m_Table.Build(s, bad, count);
}
