// "Skip PalmOne": on each socket image block l lies in the l-th good block of the device;
// page 15 of block 0 holds, in place of the image's page, the socket's bad-block list for the
// target's boot code:
//   bytes 0-3 CE FA AD BA; 4-7 the count n (u32, low byte first); then n entries, each a
//   listed bad block cut to 16 bits as a u32, low byte first; then AF DE FE CA; the rest of
//   the main area 0xFF;
//   spare: the CRC-32 of the main area, low byte first, at bytes 1-4 on pages of 2048 main
//   bytes (byte 0 stays 0xFF), at bytes 0-3 on other pages; the rest 0xFF.
// 8-bit devices only. A socket with more than two bad blocks among blocks 0-3 is failed.
#include <cstring>
#include <string>

#include "bbm/HostBuffer.h"
#include "bbm/SchemeRegistration.h"
#include "bbm/SkipLayout.h"
#include "bbm/codes/Checksums.h"
#include "platform/byteorder.h"

class BBMgr_Skip_PalmOne : public bbm::SkipLayout {
public:
    using SkipLayout::SkipLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_PalmOne, 0)

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgr_Skip_PalmOne)

    uint32_t calc_crc(const uint8_t* buf, uint32_t length) const { return bbm::codes::PalmOneCrc32(buf, length); }

private:
    static constexpr uint32_t kListPage = 15;
    static constexpr uint32_t kEarlyBlocks = 4;    // blocks 0-3 hold the boot code
    static constexpr uint32_t kEarlyBadAllowed = 2;
    static constexpr uint32_t kFrameBytes = 12;    // both magic words and the count

    // Fills the entry lists from the bad-block lists and fails the sockets with too many
    // early bad blocks; true when the host answered 0 for one of them.
    bool MapBlocks();
    void BuildListPage(int s);

    uint32_t m_Magic1 = 0;
    uint32_t m_Magic2 = 0;
    bbm::HostBuffer<uint32_t> m_pBadList[MAX_SOCKET_NUM];
    bbm::HostBuffer<uint8_t> m_pTablePage[MAX_SOCKET_NUM];
    uint32_t m_NumEntries[MAX_SOCKET_NUM] = {0, 0, 0, 0};
};

BB_SCHEME_REGISTER(BBMgr_Skip_PalmOne, "Skip PalmOne", 0x27, "BBMgr_Skip_PalmOne.cpp")

void BBMgr_Skip_PalmOne::Initialize() {
    // The list page is laid out in bytes: on a 16-bit device it would be half a page.
    if (m_BusWidth != 8) {
        BB_RAISE(hosterror::kUnsupported, "Only 8 bit devices supported by this BBM");
        return;
    }
    if (m_PagesPerBlock <= kListPage) {
        BB_RAISE(hosterror::kUnsupported, "Skip PalmOne needs at least 16 pages per block");
        return;
    }
    const uint32_t fitting = (m_DataBytesPerPage - kFrameBytes) / 4;
    if (m_DataBytesPerPage < kFrameBytes || m_BlkBadMax > fitting) {
        const std::string text = strprintf("Skip PalmOne lists at most %u bad blocks on a page",
                                           m_DataBytesPerPage < kFrameBytes ? 0u : fitting);
        BB_RAISE(hosterror::kUnsupported, text.c_str());
        return;
    }
    // Where the CRC goes: after the erased spare byte 0 on 2048-byte pages, else first.
    const uint32_t crcAt = m_DataWordsPerPage == 2048 ? 1 : 0;
    if (m_SpareBytesPerPage < crcAt + 4) {
        const std::string text = strprintf("Skip PalmOne needs at least %u spare bytes", crcAt + 4);
        BB_RAISE(hosterror::kUnsupported, text.c_str());
        return;
    }
    m_Magic1 = 0xCEFAADBAu;
    m_Magic2 = 0xAFDEFECAu;
    const uint32_t entries = m_BlkBadMax + 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_NumEntries[s] = 0;
        if (!m_pBadList[s]) m_pBadList[s].allocate(m_pFlashAPI, entries, "bad block list");
        if (!m_pTablePage[s]) m_pTablePage[s].allocate(m_pFlashAPI, m_BytesPerPage, "list page");
        std::memset(m_pTablePage[s].get(), 0xFF, m_BytesPerPage);
        std::memset(m_pBadList[s].get(), 0xFF, entries * sizeof(uint32_t));
    }
    // Selects where the list page's CRC goes.
    m_BBMarkOffset = crcAt ? 0 : 5;
    BadBlockMgr::Initialize();
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify() {
    const bool answer = BadBlockMgr::BadBlocksReadNotify();
    const bool endOperation = MapBlocks();
    return answer || endOperation;
}

bool BBMgr_Skip_PalmOne::MapBlocks() {
    bool endOperation = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t early = 0;
        const uint32_t listed = m_NumBBListed[s] <= m_BlkBadMax ? m_NumBBListed[s] : m_BlkBadMax;
        for (uint32_t i = 0; i < listed; ++i) {
            const uint32_t b = m_pBBTable[s][i].m_BlockNum;
            m_pBadList[s][i] = b & 0xFFFFu;
            if (b >= kEarlyBlocks || ++early <= kEarlyBadAllowed) continue;
            const std::string text = strprintf("Too many early bad blocks on Skt%d", s);
            if (FailSocket(s, text.c_str())) endOperation = true;
        }
        m_NumEntries[s] = listed;
    }
    return endOperation;
}

void BBMgr_Skip_PalmOne::BuildListPage(int s) {
    uint8_t* page = m_pTablePage[s].get();
    std::memset(page, 0xFF, m_BytesPerPage);
    be::put32(page, m_Magic1);
    be::putLe32(page + 4, m_NumEntries[s]);
    uint8_t* at = page + 8;
    for (uint32_t j = 0; j < m_NumEntries[s]; ++j, at += 4) be::putLe32(at, m_pBadList[s][j]);
    be::put32(at, m_Magic2);
    const uint32_t crcAt = m_DataBytesPerPage + (m_BBMarkOffset == 0 ? 1 : 0);
    be::putLe32(page + crcAt, calc_crc(page, m_DataBytesPerPage));
}

void BBMgr_Skip_PalmOne::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                     ImagePageInfo& info) {
    if (block != 0 || page != kListPage) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildListPage(s);
        data[s] = m_pTablePage[s].get();
    }
}
