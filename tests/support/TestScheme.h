// A bad-block scheme for the tests: answers the descriptors, mark styles and marking
// requests a test chooses, plays the table and mark-page protocols from a script and
// records every protocol call with what the algorithm handed it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"

namespace testsupport {

class TestScheme : public BadBlockMgr {
public:
    // An identifier no real scheme uses; select it with "Bad block handling type".
    static constexpr uint32_t kId = 0xFFF0;

    struct Script {
        int style = 0;                         // BB_QueryStyle
        std::vector<uint16_t> descriptor;      // special mark; empty: none
        // Table protocol: the (block, page) of each table page; the answer of
        // BB_TableAnalyzeResult per index (missing: 1).
        std::vector<std::pair<int, int>> tablePages;
        std::vector<int> tableAnalyzeAnswers;
        // Mark-page protocol.
        int markPagesPerBlock = 0;
        std::function<int(int index, int block)> markPage;  // null: page = index
        // Compare values and masks of a page's words; they start as 0xFFFF (every bit left out).
        std::function<void(int index, int block, uint16_t* values, uint16_t* masks, uint32_t words)> markSetup;
        std::function<uint16_t(int index, int block, const uint16_t* results)> markAnalyze;  // null: 0
        // BB_GetBadBlockInfo: answer and, when true, the table it fills in (block -> DUT bits).
        bool infoAnswer = false;
        std::vector<std::pair<uint32_t, uint8_t>> infoTable;
        // Marking.
        int blocksToMarkResult = 2;
        std::array<std::vector<uint32_t>, 4> blocksToMark;
        int markPageCount = 0;
        std::vector<uint8_t> markContent;      // written into the page buffer it is given
        bool fillWithZeros = false;
        bool eraseBeforeFill = false;
    };

    struct Record {
        std::vector<std::string> calls;
        // Table protocol: the four sockets' words of each page handed to BB_TableAnalyzeResult.
        std::vector<std::array<std::vector<uint16_t>, 4>> tableData;
        // Mark-page protocol: the results handed to BB_MarkAnalyzePageResult.
        std::vector<std::vector<uint16_t>> markResults;
    };

    static Script& script();
    static Record& record();
    // Back to a scheme that asks for nothing, and an empty record.
    static void reset();
    // Registers the scheme once in the test binary.
    static void ensureRegistered();
    static TestScheme* live();

    TestScheme(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
               uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth, uint32_t dieDevStart,
               uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd, uint32_t devMaxAvailSize,
               uint32_t bbMarkOffset);
    ~TestScheme() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override { return m_NumImageBlocks; }
    uint32_t NumBlocksReadGet() override { return m_NumImageBlocks; }
    int GetBlocksToMarkBad(int* counts, uint32_t** lists, uint8_t* page, int* pages) override;
    bool FillBadBlocksWithZeros() override { return script().fillWithZeros; }
    bool EraseBadBlockBeforeFillWithZeros() override { return script().eraseBeforeFill; }
    bool HasSpecialBBmark() override { return !script().descriptor.empty(); }
    uint16_t* GetSpecialBBmark() override;
    int BB_QueryStyle() override { return script().style; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, uint16_t* values, uint16_t* masks) override;
    uint16_t BB_MarkAnalyzePageResult(int index, int block, uint16_t* results) override;
    int BB_MarkGetNumPages(int block) override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(uint8_t* table) override;

private:
    std::vector<uint16_t> descriptor_;
    std::array<std::vector<uint32_t>, 4> lists_;
};

}  // namespace testsupport
