/*
 * Implements a scripted bad-block scheme: overrides answer from a static script and log protocol
 * calls with their arguments in a static record. A test registers the scheme once, resets the
 * script and record, fills in the script and lets the algorithm construct and drive the scheme.
 * The mark-page and table protocols each ask for a page count, then a page, then hand back what
 * was read. Script and record outlive the instance, while live() follows the instance itself.
 */
#include "TestScheme.h"

#include "bbm/SchemeRegistration.h"
#include "lm/LM_Phapi.h"
#include "platform/ose.h"

namespace testsupport {

namespace {
// The most recently constructed instance, or null once that one is destroyed. It does not own the
// object.
TestScheme* g_live = nullptr;

bool query(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return bbm::AnswerSchemeQuery(q, out, "Test scheme", static_cast<int>(TestScheme::kId), "..\\TestScheme.cpp",
                                  &TestScheme::Construct);
}

// Gives the text that tests compare against, such as "BB_MarkQueryPage(0, 7, 3)" for the arguments
// 0, 7 and 3.
std::string fmt(const char* name, std::initializer_list<long> args) {
    std::string s = name;
    s += "(";
    bool first = true;
    for (long a : args) {
        if (!first) s += ", ";
        s += std::to_string(a);
        first = false;
    }
    return s + ")";
}
}  // namespace

TestScheme::Script& TestScheme::script() {
    static Script s;
    return s;
}

TestScheme::Record& TestScheme::record() {
    static Record r;
    return r;
}

// Leaves the registration and the live instance alone; a running scheme sees the cleared script at
// its next call.
void TestScheme::reset() {
    script() = Script{};
    record() = Record{};
}

void TestScheme::ensureRegistered() {
    // The initialiser of a local static runs once per process, so repeated calls do not add the
    // query again.
    static const bool once = [] {
        BadBlockMgr::AddBBScheme(&query);
        return true;
    }();
    (void)once;
}

TestScheme* TestScheme::live() { return g_live; }

TestScheme::TestScheme(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                       uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                       uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                       uint32_t devMaxAvailSize, uint32_t bbMarkOffset)
    : BadBlockMgr(numBlocks, numImageBlocks, pagesPerBlock, blkBadMax, dataWords, spareWords, api, busWidth,
                  dieDevStart, dieImageStart, dieDevEnd, dieImageEnd, devMaxAvailSize, bbMarkOffset) {
    g_live = this;
}

TestScheme::~TestScheme() {
    dbgprintf("TestScheme: dtor\n");
    // An instance built later may have taken over the pointer, and destroying the older one must
    // not clear it.
    if (g_live == this) g_live = nullptr;
}

BadBlockMgr* TestScheme::Construct(BB_SCHEME_PARAMS* p) { return bbm::PlaceScheme<TestScheme>(p, 0); }

void TestScheme::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    for (int i = 0; i < 4; ++i) physical[i] = logical;
}

int TestScheme::GetBlocksToMarkBad(int* counts, uint32_t** lists, uint8_t* page, int* pages) {
    const Script& s = script();
    record().calls.push_back("GetBlocksToMarkBad()");
    // Result 2 ends the call before counts, lists, page or pages are written.
    if (s.blocksToMarkResult == 2) return 2;
    for (int i = 0; i < 4; ++i) {
        // The copy in the member keeps the returned pointers valid after the script changes, until
        // the next call. An empty list is reported as count 0 with a null pointer.
        lists_[i] = s.blocksToMark[i];
        if (counts) counts[i] = static_cast<int>(lists_[i].size());
        if (lists) lists[i] = lists_[i].empty() ? nullptr : lists_[i].data();
    }
    if (page)
        for (size_t k = 0; k < s.markContent.size() && k < m_BytesPerPage; ++k) page[k] = s.markContent[k];
    if (pages) *pages = s.markPageCount;
    return s.blocksToMarkResult;
}

uint16_t* TestScheme::GetSpecialBBmark() {
    // Returned through a member because the caller needs storage that outlasts this call; an empty
    // descriptor becomes null.
    descriptor_ = script().descriptor;
    return descriptor_.empty() ? nullptr : descriptor_.data();
}

int TestScheme::BB_InitialHandleBBMark() {
    record().calls.push_back("BB_InitialHandleBBMark()");
    return 1;
}

int TestScheme::BB_MarkGetNumPages(int block) {
    record().calls.push_back(fmt("BB_MarkGetNumPages", {block}));
    return script().markPagesPerBlock;
}

int TestScheme::BB_MarkQueryPage(int index, int block, int& page, uint16_t* values, uint16_t* masks) {
    const Script& s = script();
    // Without a markPage function the index itself is the page, so index 2 reads page 2 of the
    // block.
    page = s.markPage ? s.markPage(index, block) : index;
    for (uint32_t w = 0; w < m_WordsPerPage; ++w) values[w] = masks[w] = 0xFFFF;
    if (s.markSetup) s.markSetup(index, block, values, masks, m_WordsPerPage);
    record().calls.push_back(fmt("BB_MarkQueryPage", {index, block, page}));
    return 1;
}

uint16_t TestScheme::BB_MarkAnalyzePageResult(int index, int block, uint16_t* results) {
    record().calls.push_back(fmt("BB_MarkAnalyzePageResult", {index, block}));
    // Stored before the script's analysis runs, so the results are kept whatever that answers.
    record().markResults.emplace_back(results, results + m_WordsPerPage);
    return script().markAnalyze ? script().markAnalyze(index, block, results) : 0;
}

int TestScheme::BB_TableGetNumPages() {
    record().calls.push_back("BB_TableGetNumPages()");
    return static_cast<int>(script().tablePages.size());
}

int TestScheme::BB_TableQueryPage(int index, int& block, int& page) {
    const Script& s = script();
    // For an index outside the script, block and page stay as passed in, yet the call is logged
    // and still answers 1.
    if (index >= 0 && static_cast<size_t>(index) < s.tablePages.size()) {
        block = s.tablePages[index].first;
        page = s.tablePages[index].second;
    }
    record().calls.push_back(fmt("BB_TableQueryPage", {index, block, page}));
    return 1;
}

int TestScheme::BB_TableAnalyzeResult(int index, uint16_t** data) {
    record().calls.push_back(fmt("BB_TableAnalyzeResult", {index}));
    std::array<std::vector<uint16_t>, 4> copy;
    // Each data[d] must point to at least m_WordsPerPage words. They are copied because the record
    // is read after the call.
    for (int d = 0; d < 4; ++d) copy[d].assign(data[d], data[d] + m_WordsPerPage);
    record().tableData.push_back(std::move(copy));
    const auto& answers = script().tableAnalyzeAnswers;
    // Indices past the scripted answers give 1: with answers {1, 0}, index 1 gives 0 and index 2
    // gives 1.
    return static_cast<size_t>(index) < answers.size() ? answers[index] : 1;
}

bool TestScheme::BB_GetBadBlockInfo(uint8_t* table) {
    record().calls.push_back("BB_GetBadBlockInfo()");
    const Script& s = script();
    if (!s.infoAnswer) return false;
    for (auto& e : s.infoTable)
        if (e.first < m_NumBlocks) table[e.first] = e.second;
    return true;
}

}  // namespace testsupport
