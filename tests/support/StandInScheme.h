// The tests' one stand-in scheme, registered like any other under an identifier no scheme
// of the module uses. Each hook answers what its knob says, and the base's default when the
// knob is left as it starts; what the core hands the scheme is recorded.
//
//   testsupport::StandIn::reset();                    // every knob back to the default
//   auto& k = testsupport::StandIn::knobs();
//   k.physical[{3, 2}] = testsupport::kNoBlock;       // logical block 2 has no block on DUT 3
//   k.descriptor = {specialmark::kWordOr, specialmark::kEnd};
//   host.setOption("Bad block handling type", testsupport::StandIn::kId);
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeRegistration.h"

namespace testsupport {

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

class StandIn : public BadBlockMgr {
public:
    static constexpr uint32_t kId = 0xFFF0;

    // A page served one buffer per socket: each DUT gets its own copy of the window's page.
    struct PerSocketPage {
        uint8_t nullDuts = 0;   // DUTs given no buffer: their page is left out
        // Changes DUT `dut`'s copy (`bytes` long); none: the copies equal the window's page.
        std::function<void(int dut, uint8_t* page, uint32_t bytes)> edit;
    };

    struct Knobs {
        // --- construction and counts ---
        uint32_t markOffset = 0;                 // what GetBadBlockMarkOffset answers
        int progBlocks = -1;                     // -1: the image's blocks, at most the device's
        int readBlocks = -1;                     // -1: the image's blocks, at most the device's
        // --- translation: identity unless a knob says otherwise ---
        std::map<std::pair<int, uint32_t>, uint32_t> physical;        // (DUT, logical) -> block
        std::function<void(uint32_t logical, uint32_t* physical)> translate;  // after `physical`
        // --- pages ---
        std::function<uint32_t(uint32_t block, uint32_t page, uint32_t words)> words;  // words to program
        std::map<std::pair<uint32_t, uint32_t>, PerSocketPage> perSocket;            // (block, page)
        bool ownCopy = false;                    // one-buffer pages from a copy, not the window
        std::function<bool(uint32_t block, uint32_t page)> readSkip;  // read leaves the page alone
        // --- marks and power-up ---
        int style = 0;                           // BB_QueryStyle
        std::vector<uint16_t> descriptor;        // special mark descriptor; empty: none
        std::vector<std::pair<int, int>> tablePages;  // table protocol: (block, page) of page i
        std::vector<int> tableAnswers;           // BB_TableAnalyzeResult per index (missing: 1)
        int markPagesPerBlock = 0;               // mark protocol
        std::function<int(int index, int block)> markPage;  // null: page = index
        // Compare values and masks of a mark page's words; both start at 0xFFFF.
        std::function<void(int index, int block, uint16_t* values, uint16_t* masks, uint32_t words)> markSetup;
        std::function<uint16_t(int index, int block, const uint16_t* results)> markAnalyze;  // null: 0
        int reportBadBlockAnswer = 0;            // ReportBadBlock: nonzero answers it after the base's listing
        bool infoAnswer = false;                 // BB_GetBadBlockInfo: true fills the table with infoTable
        std::vector<std::pair<uint32_t, uint8_t>> infoTable;  // block -> DUT bits
        // --- marking, fills and pre-programmed blocks ---
        int blocksToMarkResult = 2;              // GetBlocksToMarkBad's answer
        std::array<std::vector<uint32_t>, 4> blocksToMark;
        int markPageCount = 0;
        std::vector<uint8_t> markContent;        // written into the page buffer the core gives
        bool fillWithZeros = false;
        bool eraseBeforeFill = false;
        std::vector<std::pair<uint32_t, std::array<uint32_t, 4>>> preProg;  // image block, block per DUT
        // --- operations ---
        int disturb = 0;                         // BBMDisturbBlankCheck
        bool schemeErase = false;                // NeedBBMStyleErase
        int errorBitsPerSector = -1;
        int errorBitsPerBlock = -1;
        std::set<uint32_t> onChipEccBlocks;      // QueryExpOnChipECCState answers 15 for these
        // --- the host's flags ---
        std::vector<uint32_t> flagForProgram;    // logical blocks power-up flags, past the image too
    };

    struct Record {
        std::vector<std::string> calls;          // the protocol, power-up and marking calls, in order
        std::vector<std::array<std::vector<uint16_t>, 4>> tableData;  // each table page's four DUTs' words
        std::vector<std::vector<uint16_t>> markResults;  // what each mark page's analysis was given
        std::vector<uint8_t> table;              // the bad-block table ReportBackBadBlock was handed
        int newImageDataNotifies = 0;
        std::vector<uint32_t> windowBytes;       // bytes of each window PageDataGet was given
        int64_t workSpaceBytes = -1;             // the host's work space at Initialize
    };

    static Knobs& knobs();
    static Record& record();
    // Knobs and record back to their start.
    static void reset();

    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(StandIn, knobs().markOffset)

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info) override;
    int ReportBackBadBlock(uint8_t* table) override;
    void NewDevicesNotify() override;
    int ReportBadBlock(uint16_t dutMask, uint32_t block) override;
    void PostBadBlockInfo() override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override { ++record().newImageDataNotifies; }
    int GetBlocksToMarkBad(int* counts, uint32_t** lists, uint8_t* page, int* pages) override;
    bool FillBadBlocksWithZeros() override { return knobs().fillWithZeros; }
    bool EraseBadBlockBeforeFillWithZeros() override { return knobs().eraseBeforeFill; }
    bool HasSpecialBBmark() override { return !knobs().descriptor.empty(); }
    uint16_t* GetSpecialBBmark() override;
    int GetNumBlocksPreProg() override { return static_cast<int>(knobs().preProg.size()); }
    int GetPreProgBlock(uint32_t index, uint32_t* block) override;
    int BBMDisturbBlankCheck() override { return knobs().disturb; }
    int BB_QueryStyle() override { return knobs().style; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, uint16_t* values, uint16_t* masks) override;
    uint16_t BB_MarkAnalyzePageResult(int index, int block, uint16_t* results) override;
    int BB_MarkGetNumPages(int block) override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(uint8_t* table) override;
    int QueryExpOnChipECCState(int block) override;
    bool NeedBBMStyleErase() override { return knobs().schemeErase; }
    int ErrorBitsAllowedPerSector(int) override { return knobs().errorBitsPerSector; }
    int TotallyErrorBitsAllowedInBlock(int) override { return knobs().errorBitsPerBlock; }
    BB_SCHEME_DTOR(StandIn)

private:
    std::vector<uint16_t> descriptor_;
    std::array<std::vector<uint32_t>, 4> lists_;
    std::vector<uint8_t> pages_[4];   // this page's own copies
};

// A further registration for the length of a test, answering as `Entry` says: a scheme of the
// kit under an identifier of the test's choice, or a query that refuses questions. Dropped,
// with every registration made after it, when it goes.
class ExtraRegistration {
public:
    struct Entry {
        uint32_t id = StandIn::kId;
        const char* name = "Stand-in scheme";
        const char* source = "..\\StandInScheme.cpp";
        BadBlockMgr::CtorFn construct = &StandIn::Construct;
        bool refuseName = false, refuseSource = false, refuseConstructor = false;
    };
    explicit ExtraRegistration(const Entry& e);
    ~ExtraRegistration();
    ExtraRegistration(const ExtraRegistration&) = delete;
    ExtraRegistration& operator=(const ExtraRegistration&) = delete;
    // The query function, to register more than once.
    BadBlockMgr::QueryFn query() const { return query_; }

private:
    std::size_t before_;
    int slot_;
    BadBlockMgr::QueryFn query_;
};

}  // namespace testsupport
