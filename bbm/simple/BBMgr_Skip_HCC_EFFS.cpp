// "Skip HCC EFFS": on each socket image block l lies in the l-th good block of the device, as
// "Skip Bad Blocks" lays it out; the last page of block 0 holds, in place of the image's
// page, the socket's bad-block list for the target's flash file system (values low byte
// first):
//   bytes 0-3 42 23 1A BB; 4-7 the CRC of bytes 8-2047; 8-9 the count L; from 10 the L
//   listed bad blocks, 16 bits each, ascending; then 0xFF up to byte 2047;
//   bytes 2048-2051 0xFF; 2052-2055 the check word of bytes 0-2047; 2056-2059 53 74 98 78;
//   the rest of the page 0xFF.
// Pages of at least 2060 bytes, at most 1019 listed bad blocks.
#include <cstring>
#include <string>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostBuffer.h"
#include "bbm/codes/Checksums.h"
#include "platform/byteorder.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_HCC_EFFS, 0)

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgr_Skip_HCC_EFFS)

    static void CalculateECC_SpareArea(uint8_t* result, const uint8_t* data, uint32_t length) {
        be::putLe32(result, bbm::codes::HccCheckWord(data, length));
    }
    static void CalculateECC_Page63_CRC32(uint8_t* result, const uint8_t* data, uint32_t length) {
        be::putLe32(result, bbm::codes::HccCrc32(data, length));
    }

private:
    static constexpr uint32_t kListBytes = 2048;    // signature, CRC, count and list
    static constexpr uint32_t kCheckWordAt = 2052;
    static constexpr uint32_t kSignature2At = 2056;
    static constexpr uint32_t kPageBytesNeeded = 2060;
    static constexpr uint32_t kMaxEntries = (kListBytes - 10) / 2;  // 1019

    void BuildListPage(int s);

    uint32_t m_ListPageBytes = 0;
    bbm::HostBuffer<uint8_t> m_pListPage[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgr_Skip_HCC_EFFS, "Skip HCC EFFS", 0xA6, "BBMgr_Skip_HCC_EFFS.cpp")

void BBMgr_Skip_HCC_EFFS::Initialize() {
    m_ListPageBytes = (m_DataWordsPerPage + m_SpareWordsPerPage) * m_BytesPerWord;
    if (m_ListPageBytes < kPageBytesNeeded) {
        const std::string text = strprintf("Skip HCC EFFS needs pages of at least %u bytes", kPageBytesNeeded);
        BB_RAISE(hosterror::kUnsupported, text.c_str());
        return;
    }
    if (m_BlkBadMax > kMaxEntries) {
        const std::string text = strprintf("Skip HCC EFFS lists at most %u bad blocks", kMaxEntries);
        BB_RAISE(hosterror::kUnsupported, text.c_str());
        return;
    }
    BadBlockMgr::Initialize();
    for (auto& page : m_pListPage)
        if (!page) page.allocate(m_pFlashAPI, m_ListPageBytes, "list page");
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
    const bool answer = BadBlockMgr::BadBlocksReadNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) BuildListPage(s);
    return answer;
}

void BBMgr_Skip_HCC_EFFS::BuildListPage(int s) {
    static constexpr uint8_t kSignature1[4] = {0x42, 0x23, 0x1A, 0xBB};
    static constexpr uint8_t kSignature2[4] = {0x53, 0x74, 0x98, 0x78};
    uint8_t* page = m_pListPage[s].get();
    std::memset(page, 0xFF, m_ListPageBytes);
    std::memcpy(page, kSignature1, sizeof kSignature1);
    std::memcpy(page + kSignature2At, kSignature2, sizeof kSignature2);
    const uint32_t count = m_NumBBListed[s] <= kMaxEntries ? m_NumBBListed[s] : kMaxEntries;
    be::putLe16(page + 8, static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i)
        be::putLe16(page + 10 + 2 * i, static_cast<uint16_t>(m_pBBTable[s][i].m_BlockNum));
    CalculateECC_Page63_CRC32(page + 4, page + 8, kListBytes - 8);
    CalculateECC_SpareArea(page + kCheckWordAt, page, kListBytes);
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& info) {
    if (block != 0 || page != m_PagesPerBlock - 1) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pListPage[s].get();
}
