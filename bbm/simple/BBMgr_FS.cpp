// "File System style": the last M blocks of each socket are a reserve. Image block l lies
// in device block l, unless l is bad on that socket: then it lies in the next good reserve
// block, handed out in ascending order (bad reserve blocks are listed and replaced too).
// Data and spare as the image gives them, but page 0 of block 0 (which must be good): its
// first 8 bytes are the image's, then for each listed bad block in ascending order the
// block and its replacement, 16 bits each (high byte first on a 16-bit device whose image
// words are not held low byte first, else low byte first), then FF to the end of the page,
// spare included. Read gives what the device holds, the remap table included.
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostBuffer.h"
#include "bbm/SchemeRegistration.h"
#include "platform/byteorder.h"

class BBMgrFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgrFS, 0)

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    // Read is the base lookup: the remap table is not put back to the image's bytes.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info) override {
        BadBlockMgr::PageDataGetRead(block, page, data, info);
    }
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgrFS)

private:
    static constexpr uint32_t kImageBytesKept = 8;
    // The replacements and each socket's remap table; true when the host answered 0 to a
    // socket failed here.
    bool BMPBufferGenerate();

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_PageBytes = 0;
    bbm::HostBuffer<uint8_t> m_pMapPage[MAX_SOCKET_NUM];
    bbm::HostBuffer<uint8_t> m_pPage0[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgrFS, "File System style", 0xB, "BBMgr_FS.cpp")

void BBMgrFS::Initialize() {
    m_pFlashAPI->Post2EvtLog("No image page get.\n");
    m_usRBABlkAmount = m_BlkBadMax;
    BadBlockMgr::Initialize();
    m_PageBytes = m_BytesPerPage;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pMapPage[s]) {
            m_pMapPage[s].allocate(m_pFlashAPI, m_PageBytes, "FS map");
            std::memset(m_pMapPage[s].get(), 0xFF, m_PageBytes);
        }
        if (!m_pPage0[s]) m_pPage0[s].allocate(m_pFlashAPI, m_PageBytes, "FS map page 0");
    }
    // Block 0 carries the table: it is the required-good area, whatever the options say.
    m_NeededGoodBlkStart = 0;
    m_NeededGoodBlkSize = 1;
    for (auto& n : m_NumBBListed) n = 0;

    m_usRBAStartNo = m_NumBlocks - m_BlkBadMax;
    m_pFlashAPI->Post2EvtLog(
        strprintf("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                  static_cast<int>(m_usRBABlkAmount)).c_str());
    m_pFlashAPI->Post2EvtLog(strprintf("m_usUBAStartNo=%d", 0).c_str());

    if (m_NumImageBlocks > m_NumBlocks) { BB_RAISE(hosterror::kSetting, "Image blks exceed device blks"); return; }
    if (m_NumBlocks == 0) { BB_RAISE(hosterror::kSetting, "UBA area exceeds device size."); return; }
    if (m_usRBAStartNo + m_usRBABlkAmount > m_NumBlocks) {
        BB_RAISE(hosterror::kSetting, "RBA area exceeds device size.");
        return;
    }
    if (m_usRBAStartNo == 0) { BB_RAISE(hosterror::kSetting, "UBA start block is in RBA area."); return; }
    // The table of M entries must fit page 0 after the image's bytes.
    if (kImageBytesKept + 4ull * m_BlkBadMax > m_PageBytes) {
        BB_RAISE(hosterror::kUnsupported,
                 strprintf("FS map of %d entries exceeds the page of %d bytes", static_cast<int>(m_BlkBadMax),
                           static_cast<int>(m_PageBytes)).c_str());
        return;
    }

    // In 64 bits: a large device must not wrap into a small limit.
    const unsigned long long maxUser =
        static_cast<unsigned long long>(m_PageBytes) * (m_NumBlocks - m_BlkBadMax) * m_PagesPerBlock;
    m_pFlashAPI->Post2EvtLog(strprintf("Max user data size = %llu bytes", maxUser).c_str());
    UserDataSizeCheck(maxUser > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(maxUser));
}

uint32_t BBMgrFS::NumBlocksProgGet() {
    const uint32_t room = m_NumBlocks - m_BlkBadMax;
    return m_NumImageBlocks < room ? m_NumImageBlocks : room;
}

void BBMgrFS::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        physical[s] = logical < m_usRBAStartNo ? logical : logical + m_usRBABlkAmount;
        for (uint32_t i = 0; i < m_NumBBListed[s]; ++i)
            if (m_pBBTable[s][i].m_BlockNum == logical) {
                physical[s] = m_pBBTable[s][i].m_ReplBlock;
                break;
            }
    }
}

void BBMgrFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (block != 0 || page != 0) return;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_pPage0[s].get();
        std::memcpy(p, image, kImageBytesKept);
        std::memcpy(p + kImageBytesKept, m_pMapPage[s].get() + kImageBytesKept, m_PageBytes - kImageBytesKept);
        data[s] = p;
    }
}

bool BBMgrFS::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate() {
    bool endOperation = false;
    const bool highFirst = m_BusWidth == 16 && m_pFlashAPI->ConfigFlagGet(8) == 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        BadBlkTable* list = m_pBBTable[s];
        const uint32_t n = m_NumBBListed[s];
        if (n > m_usRBABlkAmount) {
            const std::string text =
                strprintf("Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n",
                          static_cast<int>(n), s + 1);
            if (FailSocket(s, text.c_str())) endOperation = true;
            continue;
        }
        for (uint32_t j = 0; j < n; ++j)
            if (list[j].m_BlockNum == 0) {
                const std::string text = strprintf("Block 0 for map table is bad on DUT%d.", s + 1);
                if (FailSocket(s, text.c_str(), 6, 0, 0)) endOperation = true;
                break;
            }
        // The reserve's good blocks in ascending order: the candidate moves past every
        // listed block it meets.
        uint32_t k = 0;
        for (uint32_t j = 0; j < n; ++j) {
            for (uint32_t i = 0; i < n; ++i)
                if (list[i].m_BlockNum == m_usRBAStartNo + j + k) ++k;
            list[j].m_ReplBlock = m_usRBAStartNo + j + k;
        }
        uint8_t* map = m_pMapPage[s].get();
        std::memset(map + kImageBytesKept, 0xFF, m_PageBytes - kImageBytesKept);
        for (uint32_t j = 0; j < n; ++j) {
            uint8_t* e = map + kImageBytesKept + 4 * j;
            const uint16_t bad = static_cast<uint16_t>(list[j].m_BlockNum);
            const uint16_t repl = static_cast<uint16_t>(list[j].m_ReplBlock);
            if (highFirst) {
                be::put16(e, bad);
                be::put16(e + 2, repl);
            } else {
                be::putLe16(e, bad);
                be::putLe16(e + 2, repl);
            }
        }
    }
    return endOperation;
}
