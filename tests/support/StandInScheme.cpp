/*
 * Implements a bad-block scheme whose overrides take their answers from one process-wide set of
 * knobs and note what they are handed in one process-wide record. A test resets both, sets knobs,
 * lets the core drive the scheme and then reads the record. Because that state is static, it can
 * be set before an instance exists and read after it has gone. The last part keeps a small pool of
 * slots through which a test registers further query functions for as long as an object lives.
 */
#include "support/StandInScheme.h"

#include <algorithm>

#include "include/ToolDoor.h"

using testsupport::StandIn;
BB_SCHEME_REGISTER(StandIn, "Stand-in scheme", testsupport::StandIn::kId, "StandInScheme.cpp")

namespace testsupport {

namespace {

// "name(a, b, c)", as the record keeps the calls.
std::string call(const char* name, std::initializer_list<long> args) {
    std::string list;
    for (long a : args) list += (list.empty() ? "" : ", ") + std::to_string(a);
    return std::string(name) + "(" + list + ")";
}

}  // namespace

// Built on first use, so it does not depend on the order of static initialisation. The reference
// stays good for the whole process.
StandIn::Knobs& StandIn::knobs() {
    static Knobs k;
    return k;
}

StandIn::Record& StandIn::record() {
    static Record r;
    return r;
}

// Assigns into the same two objects, so references taken earlier stay valid and see the defaults.
// Pointers or iterators into their containers do not survive.
void StandIn::reset() {
    knobs() = Knobs{};
    record() = Record{};
}

void StandIn::Initialize() {
    BadBlockMgr::Initialize();
    // Only the returned size is recorded; the pointer is dropped.
    uint8_t* ws = nullptr;
    record().workSpaceBytes = m_pFlashAPI->WorkSpaceGet(ws);
}

// Works in two stages: the map gives each socket its block or the identity, then the callback sees
// that result and may overwrite it. With physical[{3, 2}] = kNoBlock, logical block 2 gives socket
// 3 0xFFFFFFFF and the other sockets 2.
void StandIn::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        auto it = knobs().physical.find({s, logical});
        physical[s] = it == knobs().physical.end() ? logical : it->second;
    }
    if (knobs().translate) knobs().translate(logical, physical);
}

uint32_t StandIn::NumBlocksProgGet() {
    // Zero is a real override here; only a negative knob falls through to the smaller of image and
    // device.
    if (knobs().progBlocks >= 0) return static_cast<uint32_t>(knobs().progBlocks);
    return std::min(m_NumImageBlocks, m_NumBlocks);
}

uint32_t StandIn::NumBlocksReadGet() {
    if (knobs().readBlocks >= 0) return static_cast<uint32_t>(knobs().readBlocks);
    return std::min(m_NumImageBlocks, m_NumBlocks);
}

uint32_t StandIn::NumWordsProgPerPageGet(uint32_t block, uint32_t page) {
    const uint32_t words = BadBlockMgr::NumWordsProgPerPageGet(block, page);
    return knobs().words ? knobs().words(block, page, words) : words;
}

void StandIn::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) {
    // The end pointer is inclusive, hence the + 1: offsets 0 to 2047 count as 2048 bytes. The size
    // is taken before the base call, which gets info by reference and could change it.
    record().windowBytes.push_back(
        info.beg_data_p ? static_cast<uint32_t>(info.end_data_p - info.beg_data_p + 1) : 0u);
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    auto it = knobs().perSocket.find({block, page});
    if (it != knobs().perSocket.end()) {
        // Saved before the loop replaces data[0]; otherwise later sockets would copy socket 0's
        // edited page.
        const uint8_t* src = data[0];
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            // Bit s stands for socket s, so nullDuts = 0x05 leaves sockets 0 and 2 without a
            // buffer.
            if (it->second.nullDuts & (1u << s)) {
                data[s] = nullptr;
                continue;
            }
            // The copies live in the scheme, so the pointers handed out last only until a later
            // call refills them or the scheme is destroyed.
            pages_[s].assign(src, src + m_BytesPerPage);
            if (it->second.edit) it->second.edit(s, pages_[s].data(), m_BytesPerPage);
            data[s] = pages_[s].data();
        }
    } else if (knobs().ownCopy) {
        // Every socket shares this one copy and the mode stays as the base left it. A perSocket
        // entry for the page takes precedence.
        pages_[0].assign(data[0], data[0] + m_BytesPerPage);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = pages_[0].data();
    }
}

void StandIn::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info) {
    // A skipped page is signalled by null data; info is left as it came and the base is not asked.
    if (knobs().readSkip && knobs().readSkip(block, page)) {
        data = nullptr;
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

int StandIn::ReportBackBadBlock(uint8_t* table) {
    record().calls.push_back("ReportBackBadBlock()");
    // Copies one byte per device block, so the table must hold at least m_NumBlocks bytes.
    record().table.assign(table, table + m_NumBlocks);
    return 0;
}

void StandIn::NewDevicesNotify() {
    record().calls.push_back("NewDevicesNotify()");
    BadBlockMgr::NewDevicesNotify();
}

int StandIn::ReportBadBlock(uint16_t dutMask, uint32_t block) {
    record().calls.push_back(call("ReportBadBlock", {dutMask, static_cast<long>(block)}));
    // The base runs first even when the knob replaces its answer, so the block is still listed. A
    // zero knob means the base's own answer.
    const int listed = BadBlockMgr::ReportBadBlock(dutMask, block);
    return knobs().reportBadBlockAnswer ? knobs().reportBadBlockAnswer : listed;
}

void StandIn::PostBadBlockInfo() {
    record().calls.push_back("PostBadBlockInfo()");
    BadBlockMgr::PostBadBlockInfo();
}

bool StandIn::BadBlocksReadNotify() {
    record().calls.push_back("BadBlocksReadNotify()");
    // When the base returns true, no program flags are set from the knob.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (uint32_t b : knobs().flagForProgram) m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 1);
    return false;
}

int StandIn::GetBlocksToMarkBad(int* counts, uint32_t** lists, uint8_t* page, int* pages) {
    const Knobs& k = knobs();
    record().calls.push_back("GetBlocksToMarkBad()");
    // With result 2 the call is recorded but none of the outputs are touched.
    if (k.blocksToMarkResult == 2) return 2;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        // The caller gets raw pointers, so the lists are copied into the scheme, where a reset of
        // the knobs cannot pull them away. They hold until the next call fills them again.
        lists_[i] = k.blocksToMark[i];
        if (counts) counts[i] = static_cast<int>(lists_[i].size());
        if (lists) lists[i] = lists_[i].empty() ? nullptr : lists_[i].data();
    }
    if (page)
        for (std::size_t b = 0; b < k.markContent.size() && b < m_BytesPerPage; ++b) page[b] = k.markContent[b];
    if (pages) *pages = k.markPageCount;
    return k.blocksToMarkResult;
}

uint16_t* StandIn::GetSpecialBBmark() {
    // The caller may write through the returned pointer without changing the knob; the next call
    // replaces the copy.
    descriptor_ = knobs().descriptor;
    return descriptor_.empty() ? nullptr : descriptor_.data();
}

int StandIn::GetPreProgBlock(uint32_t index, uint32_t* block) {
    const auto& pre = knobs().preProg;
    // Past the end the answer is -1 and block is not written.
    if (index >= pre.size()) return -1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) block[s] = pre[index].second[s];
    return static_cast<int>(pre[index].first);
}

int StandIn::BB_InitialHandleBBMark() {
    record().calls.push_back("BB_InitialHandleBBMark()");
    return 1;
}

int StandIn::BB_MarkGetNumPages(int block) {
    record().calls.push_back(call("BB_MarkGetNumPages", {block}));
    return knobs().markPagesPerBlock;
}

int StandIn::BB_MarkQueryPage(int index, int block, int& page, uint16_t* values, uint16_t* masks) {
    const Knobs& k = knobs();
    page = k.markPage ? k.markPage(index, block) : index;
    // Every word starts at 0xFFFF, so markSetup only has to write the words it cares about.
    for (uint32_t w = 0; w < m_WordsPerPage; ++w) values[w] = masks[w] = 0xFFFF;
    if (k.markSetup) k.markSetup(index, block, values, masks, m_WordsPerPage);
    // Recorded last so that the text shows the page chosen: index 1 of block 5 without markPage
    // gives "BB_MarkQueryPage(1, 5, 1)".
    record().calls.push_back(call("BB_MarkQueryPage", {index, block, page}));
    return 1;
}

uint16_t StandIn::BB_MarkAnalyzePageResult(int index, int block, uint16_t* results) {
    record().calls.push_back(call("BB_MarkAnalyzePageResult", {index, block}));
    record().markResults.emplace_back(results, results + m_WordsPerPage);
    return knobs().markAnalyze ? knobs().markAnalyze(index, block, results) : 0;
}

int StandIn::BB_TableGetNumPages() {
    record().calls.push_back("BB_TableGetNumPages()");
    return static_cast<int>(knobs().tablePages.size());
}

int StandIn::BB_TableQueryPage(int index, int& block, int& page) {
    const auto& pages = knobs().tablePages;
    // An index outside the list leaves block and page as the caller had them, and those values are
    // what gets recorded.
    if (index >= 0 && static_cast<std::size_t>(index) < pages.size()) {
        block = pages[index].first;
        page = pages[index].second;
    }
    record().calls.push_back(call("BB_TableQueryPage", {index, block, page}));
    return 1;
}

int StandIn::BB_TableAnalyzeResult(int index, uint16_t** data) {
    record().calls.push_back(call("BB_TableAnalyzeResult", {index}));
    // Copies the words themselves, since data only points at the caller's buffers. With
    // tableAnswers = {0}, index 0 answers 0 and index 1 falls back to 1.
    std::array<std::vector<uint16_t>, 4> copy;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) copy[d].assign(data[d], data[d] + m_WordsPerPage);
    record().tableData.push_back(std::move(copy));
    const auto& answers = knobs().tableAnswers;
    return static_cast<std::size_t>(index) < answers.size() ? answers[index] : 1;
}

bool StandIn::BB_GetBadBlockInfo(uint8_t* table) {
    record().calls.push_back("BB_GetBadBlockInfo()");
    if (!knobs().infoAnswer) return false;
    for (const auto& [block, duts] : knobs().infoTable)
        if (block < m_NumBlocks) table[block] = duts;
    return true;
}

int StandIn::QueryExpOnChipECCState(int block) {
    return knobs().onChipEccBlocks.count(static_cast<uint32_t>(block)) ? 15 : 0;
}

// --- further registrations ---------------------------------------------------------------

namespace {

constexpr int kSlots = 4;
ExtraRegistration::Entry g_entries[kSlots];
bool g_used[kSlots] = {};

// A query is a plain function pointer with no room for context, so each slot has its own
// instantiation that reads g_entries[N] when called. The identifier travels as the pointer value
// itself and must not be dereferenced.
template <int N>
bool slotQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    const ExtraRegistration::Entry& e = g_entries[N];
    if (!out) return false;
    switch (q) {
    case BadBlockMgr::BBQ_SCHEME_NAME:
        if (e.refuseName) return false;
        *out = const_cast<char*>(e.name);
        return true;
    case BadBlockMgr::BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(e.id)); return true;
    case BadBlockMgr::BBQ_FILE_NAME:
        if (e.refuseSource) return false;
        *out = const_cast<char*>(e.source);
        return true;
    case BadBlockMgr::BBQ_SCHEME_CTR:
        if (e.refuseConstructor) return false;
        *out = reinterpret_cast<void*>(e.construct);
        return true;
    default: return false;
    }
}

const BadBlockMgr::QueryFn kSlotQueries[kSlots] = {&slotQuery<0>, &slotQuery<1>, &slotQuery<2>, &slotQuery<3>};

}  // namespace

// Notes the number of registrations before adding its own, so the destructor can cut back to it.
// If all slots are taken, nothing is registered and query() returns null.
ExtraRegistration::ExtraRegistration(const Entry& e)
    : before_(tooldoor::RegisteredSchemes().size()), slot_(-1), query_(nullptr) {
    for (int i = 0; i < kSlots && slot_ < 0; ++i)
        if (!g_used[i]) slot_ = i;
    if (slot_ < 0) return;
    g_used[slot_] = true;
    // Filled before the registration, so that the query has its entry from the moment it is known.
    g_entries[slot_] = e;
    query_ = kSlotQueries[slot_];
    BadBlockMgr::AddBBScheme(query_);
}

ExtraRegistration::~ExtraRegistration() {
    // The registration goes before the slot is freed, so a reused slot is not still reachable
    // through the old one. Objects should end in reverse order, as dropping an older one also
    // drops the younger ones' registrations.
    tooldoor::DropRegistrationsAfter(before_);
    if (slot_ >= 0) g_used[slot_] = false;
}

}  // namespace testsupport
