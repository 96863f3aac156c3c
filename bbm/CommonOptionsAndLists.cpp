// What every scheme shares: the common options, the per-socket bad-block lists, the
// common limits and the per-socket reports.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "platform/ose.h"

namespace {

// Keeps the bad-block lists that the skip translation works from, and reports and judges them at
// power-up. Initialize reads the options and allocates the lists; for each set of devices
// NewDevicesNotify empties them, ReportBadBlock fills them, PostBadBlockInfo logs them and
// CommonChecks fails the sockets that break a limit. The log has to come before the checks,
// because they cut an overfull list back to M. Lines for the event log are split at this many
// characters.
constexpr int kMaxLogLine = 85;

const char* spareAreaName(uint32_t v) {
    switch (v) {
    case 0: return "unused";
    case 1: return "enabled";
    case 2: return "ecc";
    case 3: return "ecc linux";
    case 4: return "update ecc field";
    case 5: return "ecc imx31";
    default: return "unkonw option";
    }
}

// A module-heap text buffer released on every exit.
struct HeapText {
    // A failed allocation leaves p null, so the user must test p before appending.
    explicit HeapText(std::size_t n) : p(static_cast<char*>(ose::heap_alloc(n))), size(n) {
        if (p) p[0] = '\0';
    }
    ~HeapText() { ose::heap_free(p); }
    // A copy would free the same buffer a second time.
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
    char* p;
    std::size_t size;
};

// Appends in place; the text is never its own format argument.
template <typename... Args>
void appendf(HeapText& t, const char* fmt, Args... args) {
    std::size_t len = std::strlen(t.p);
    // A full buffer drops the text silently; a nearly full one gets as much as fits, still
    // terminated.
    if (len + 1 >= t.size) return;
    std::snprintf(t.p + len, t.size - len, fmt, args...);
}

}  // namespace

// These strings are the keys the host looks options up by. A changed spelling would read as an
// unknown option, which Initialize takes as 0 for the good-block area.
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

// Needs a host, unlike OptionOr, since it calls m_pFlashAPI without testing it.
void BadBlockMgr::Initialize() {
    // Separate answers: a size the host does not know must not take the start's value.
    uint32_t start = 0;
    uint32_t size = 0;
    if (!m_pFlashAPI->SFValueGet(m_spec_func_needed_good_blk_start, &start)) start = 0;
    if (!m_pFlashAPI->SFValueGet(m_spec_func_needed_good_blk_size, &size)) size = 0;
    m_NeededGoodBlkStart = start;
    m_NeededGoodBlkSize = size;
    // start + size > N without the 32-bit wrap.
    if (start > m_NumBlocks || size > m_NumBlocks - start) {
        // With 1024 blocks and a start of 1000, a size of 24 just fits and 25 raises.
        BB_RAISE(hosterror::kSetting, "NeededGoodBlock area exceeds device size.");
        return;
    }

    // Set whatever the spare area option says; that option, read below, only produces log text
    // here.
    m_ProgSpare = 1;

    uint32_t spare = 0;
    if (m_pFlashAPI->SFValueGet(m_spec_func_spare_area_type, &spare)) {
        std::string line = std::string("Spare Area settings = ") + spareAreaName(spare);
        m_pFlashAPI->Post2EvtLog(line.c_str());
        dbgprintf("Please note spare area will normally programmed even set as DISABLED unless BBM has other "
                  "handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // A second Initialize sizes the lists afresh rather than leaking the first ones.
    for (auto& t : m_pBBTable) {
        ose::heap_free(t);
        // Cleared at once, so that a failed allocation further down leaves no freed pointer for
        // the destructor to release again.
        t = nullptr;
    }
    ose::heap_free(m_pBBTableOut);
    m_pBBTableOut = nullptr;
    // One entry more than M, so that a socket with too many bad blocks can be told from one with
    // exactly M.
    const std::size_t entries = static_cast<std::size_t>(m_BlkBadMax) + 1;
    for (auto& t : m_pBBTable) {
        t = static_cast<BadBlkTable*>(ose::heap_alloc(entries * sizeof(BadBlkTable)));
        if (!t) { BB_RAISE(hosterror::kSetting, "No enough memory for the bad block lists"); return; }
        std::memset(t, 0, entries * sizeof(BadBlkTable));
    }
    m_pBBTableOut = static_cast<uint32_t*>(ose::heap_alloc(entries * sizeof(uint32_t)));
    if (!m_pBBTableOut) { BB_RAISE(hosterror::kSetting, "No enough memory for the bad block lists"); return; }
    std::memset(m_pBBTableOut, 0, entries * sizeof(uint32_t));
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_NumBBListed[s] = m_NumBBFound[s] = 0;

    m_PostCount = 0;
    // Set only after the lists exist, because the reporting methods test this flag before they
    // touch them.
    m_Initialized = 1;

    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    LM_Phapi::m_BBMgr_p = this;
}

int BadBlockMgr::ReportBadBlock(uint16_t dutMask, uint32_t block) {
    if (!m_Initialized) { BB_RAISE(hosterror::kAssert, "not intialized"); return 0; }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(dutMask & (1u << s))) continue;
        // With M = 2 the list takes three blocks, at indexes 0 to 2. After five reports three are
        // listed and five found; CommonChecks sees 3 > 2, and the log shows both numbers.
        if (m_NumBBListed[s] <= m_BlkBadMax) {
            m_pBBTable[s][m_NumBBListed[s]].m_BlockNum = block;
            ++m_NumBBListed[s];
        }
        ++m_NumBBFound[s];
    }
    return 0;
}

// Empties the lists but keeps their memory, so the blocks of the previous devices do not shift
// translations on the new ones.
void BadBlockMgr::NewDevicesNotify() {
    if (!m_Initialized) { BB_RAISE(hosterror::kAssert, "not intialized"); return; }
    const std::size_t entries = static_cast<std::size_t>(m_BlkBadMax) + 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_pBBTable[s], 0, entries * sizeof(BadBlkTable));
        m_NumBBListed[s] = 0;
        m_NumBBFound[s] = 0;
    }
}

bool BadBlockMgr::BadBlocksReadNotify() { return CommonChecks(true); }

// Gives each socket at most one message, for the first rule it breaks, and goes on to the other
// sockets even after the host has asked to end the operation.
bool BadBlockMgr::CommonChecks(bool block0) {
    bool endOperation = false;
    const uint64_t areaStart = m_NeededGoodBlkStart;
    // A size of 0 makes the range empty, so no block falls into it.
    const uint64_t areaEnd = areaStart + m_NeededGoodBlkSize;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // DUT 0 is socket 4 and DUT 3 is socket 1.
        const int k = static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1));
        std::string text;
        if (m_NumBBListed[s] > m_BlkBadMax) {
            // The count is at most M + 1 here, so with M = 20 the text asks for 22 blocks however
            // many were found.
            text = strprintf("To many bad blocks on Skt%d, need:%d blocks", k, static_cast<int>(m_NumBBListed[s] + 1));
            // From here on, translations skip only the first M listed blocks of this socket.
            m_NumBBListed[s] = m_BlkBadMax;
        } else if (m_pBBTable[s]) {
            for (uint32_t i = 0; i < m_NumBBListed[s] && text.empty(); ++i) {
                const uint32_t b = m_pBBTable[s][i].m_BlockNum;
                // Tested ahead of the area, so with block0 false a bad block 0 passes even when
                // the required good area starts there.
                if (b == 0) {
                    if (block0) text = strprintf("Block 0 is bad on Skt%d", k);
                } else if (b >= areaStart && b < areaEnd) {
                    text = strprintf("Bad block in Required good block area on Skt%d", k);
                }
            }
        }
        if (text.empty()) continue;
        if (FailSocket(s, text.c_str())) endOperation = true;
    }
    return endOperation;
}

void BadBlockMgr::PostBadBlockInfo() {
    ++m_PostCount;
    uint32_t most = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_NumBBListed[s] > most) most = m_NumBBListed[s];
    // One buffer serves all four sockets, so it is sized for the longest list: 60 bytes for the
    // heading and 8 per block, 84 for three blocks.
    HeapText msg(8u * most + 60u);
    if (!msg.p) { BB_RAISE(hosterror::kSetting, "No enough memory for the bad block report"); return; }
    const std::size_t buf_len = msg.size;

    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    // Read only after the host services have been initialized above.
    const uint16_t active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        msg.p[0] = '\0';
        appendf(msg, "Skt%d bad blocks= ", static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)));
        // An inactive socket is marked as disabled instead of showing a count; any blocks listed
        // for it still follow.
        if (!(active & (1u << s))) {
            appendf(msg, "%s", "<disabled> ");
        } else {
            appendf(msg, "<%2d>", static_cast<int>(m_NumBBFound[s]));
            if (m_NumBBFound[s] > m_NumBBListed[s])
                appendf(msg, " found(only %2d listed)", static_cast<int>(m_NumBBListed[s]));
        }
        for (uint32_t i = 0; m_pBBTable[s] && i < m_NumBBListed[s]; ++i) {
            // Checked before each number, because appendf would otherwise cut the list short
            // without a sign.
            if (!(std::strlen(msg.p) + 6 < buf_len)) {
                BB_RAISE(hosterror::kAssert, "assert failed: strlen(msg)+6 < buf_len");
                return;
            }
            appendf(msg, " %d,", static_cast<int>(m_pBBTable[s][i].m_BlockNum));
        }
        const std::size_t len = std::strlen(msg.p);
        if (len <= static_cast<std::size_t>(kMaxLogLine)) m_pFlashAPI->Post2EvtLog(msg.p);
        else MgrLogMsg(msg.p, static_cast<int>(len));
    }
}

// Splits a long list after commas so that no block number is torn across two lines. A length of 0
// or less posts the whole text as one line.
void BadBlockMgr::MgrLogMsg(char* text, int length) {
    if (!text) return;
    const std::size_t own = std::strlen(text);
    const std::size_t n = length <= 0 ? own : (static_cast<std::size_t>(length) < own ? length : own);
    if (length <= 0 || own == 0 || n <= static_cast<std::size_t>(kMaxLogLine)) {
        m_pFlashAPI->Post2EvtLog(text);
        return;
    }
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t left = n - pos;
        std::size_t take;
        if (left <= static_cast<std::size_t>(kMaxLogLine)) {
            take = left;
        } else {
            // The last comma among the next 85 characters, from the 85th back to the second.
            take = 1;
            for (std::size_t i = kMaxLogLine - 1; i >= 1; --i) {
                // The comma stays at the end of its line: found at index 80, it gives a line of 81
                // characters, and the next line starts right after it.
                if (text[pos + i] == ',') { take = i + 1; break; }
            }
        }
        std::string line(text + pos, take);
        m_pFlashAPI->Post2EvtLog(line.c_str());
        pos += take;
    }
}

// line and source come from the caller, so the error points at the scheme that needed the option
// and not at this helper.
bool BadBlockMgr::SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* source) {
    if (m_pFlashAPI->SFValueGet(name, value)) return true;
    std::string msg = strprintf("Missing parameter: %s", name ? name : "");
    BBThrow(hosterror::kSetting, line, source, msg.c_str());
    return false;
}

// The checks form one chain and the first that fails supplies the message. limit is in bytes, like
// the image size the host gives as decimal text.
void BadBlockMgr::UserDataSizeCheck(uint32_t limit) {
    // Compared in 64 bits: an image of 4 GiB or more must not wrap into a small size.
    const char* info = m_pFlashAPI->InfoStringGet(FlashProgAPI::INFO_IMAGE_SIZE);
    const unsigned long long image = info ? std::strtoull(info, nullptr, 10) : 0ull;
    const char* what = nullptr;
    unsigned long long provided = 0, max = 0;
    if (m_DevMaxAvailSize == 0) {
        // Without a device maximum only this test applies and the die ranges are not looked at. An
        // image of 1200 bytes against a limit of 1000 raises with "(1200 bytes provided, 1000
        // bytes max)".
        if (image > limit) {
            what = "User data image size exceeds maximum available size";
            provided = image;
            max = limit;
        }
    } else if (image > m_DevMaxAvailSize) {
        what = "Whole user data image size exceeds whole maximum available size on the devic";
        provided = image;
        max = m_DevMaxAvailSize;
    } else if (m_DieImageEnd - m_DieImageStart > m_DieDevEnd - m_DieDevStart) {
        what = "User data image size for the Die exceeds maximum available size on the Die";
        provided = m_DieImageEnd - m_DieImageStart;
        max = m_DieDevEnd - m_DieDevStart;
    } else if (m_DieDevEnd - m_DieDevStart > limit) {
        what = "User data image size exceeds maximum available size on the Die for the requirement of the "
               "BadBlockScheme";
        provided = m_DieDevEnd - m_DieDevStart;
        max = limit;
    }
    if (!what) return;
    std::string msg = strprintf("%s (%llu bytes provided, %llu bytes max)", what, provided, max);
    BB_RAISE(hosterror::kImageTooLarge, msg.c_str());
}

// Hands out the scheme's own buffer, shared by all sockets: the next call overwrites it, and the
// caller must not free it. socket is the DUT index from 0, not the operator's socket number.
uint32_t BadBlockMgr::GetBadBlockTable(uint32_t socket, uint32_t** blocks) {
    if (blocks == nullptr) { BB_RAISE(hosterror::kAssert, "assert failed: pBBTable != NULL"); return 0; }
    if (socket >= static_cast<uint32_t>(MAX_SOCKET_NUM)) {
        BB_RAISE(hosterror::kAssert, "assert failed: nDUT < MAX_SOCKET_NUM");
        return 0;
    }
    if (!m_Initialized) { BB_RAISE(hosterror::kAssert, "not intialized"); return 0; }
    // Clears what an earlier, longer list left behind. Since 0 is also a block number, the
    // returned count decides which entries are valid.
    std::memset(m_pBBTableOut, 0, (static_cast<std::size_t>(m_BlkBadMax) + 1) * sizeof(uint32_t));
    for (uint32_t i = 0; i < m_NumBBListed[socket]; ++i) m_pBBTableOut[i] = m_pBBTable[socket][i].m_BlockNum;
    *blocks = m_pBBTableOut;
    return m_NumBBListed[socket];
}
