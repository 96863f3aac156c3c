// Base of every bad-block-management scheme: the geometry, the per-socket bad-block
// lists and the default of every hook a scheme may override. A new scheme starts with
// bbm/README.md.
//
// How the core (the algorithm, nand/) calls a scheme through a job:
//   first Initialize only: Construct (the 13 values of BB_SCHEME_PARAMS and the mark
//     offset), GetBadBlockMarkOffset, Initialize, NewImageDataNotify; later Initialize
//     calls ask GetBadBlockMarkOffset again and the hooks below, but never rebuild.
//   PowerUp: the mark scan fills the bad-block table (factory marks, with the special mark
//     descriptor where HasSpecialBBmark; or, with "bad block detection" set, the scheme's
//     mark-page protocol (BB_QueryStyle 1) or table-page protocol (2)); GetBlocksToMarkBad
//     (its blocks join the table); NewDevicesNotify; ReportBadBlock for every block with a
//     bad socket, ascending; ReportBackBadBlock (the table); PostBadBlockInfo;
//     BadBlocksReadNotify (true ends the power-up with 553).
//   first Program after power-up: the blocks GetBlocksToMarkBad named are marked; the fill
//     (FillBadBlocksWithZeros, EraseBadBlockBeforeFillWithZeros); the pre-programmed
//     blocks (GetNumBlocksPreProg, GetPreProgBlock).
//   Program and Verify: for each logical block below NumBlocksProgGet (NumBlocksReadGet for
//     verify under host operation 13) that the host flags: BlockNumTranslate,
//     QueryExpOnChipECCState, then per page NumWordsProgPerPageGet and PageDataGet; verify
//     adds ErrorBitsAllowedPerSector and TotallyErrorBitsAllowedInBlock per block.
//   Read: per logical block below NumBlocksReadGet: BlockNumTranslate, per page
//     NumWordsReadPerPageGet and PageDataGetRead; NewImageDataNotify after a read that passed.
//   BlankCheck: NumBlocksProgGet blocks, narrowed by PageDataGet where BBMDisturbBlankCheck.
//   Erase: NeedBBMStyleErase true erases only the blocks BlockNumTranslate gives for the
//     logical blocks below NumBlocksProgGet; otherwise every device block, the ones marked
//     bad left out on their sockets unless the scheme built is "None" (identifier 0).
//   PowerDown: the marks are read again and compared with power-up's; CleanUpGetBlocksToMarkBad.
//   Signal 4: DeleteObj.
//
// The per-socket bad-block table the core hands a scheme (ReportBackBadBlock,
// BB_GetBadBlockInfo) holds one byte per device block: bit s set = the block is bad on DUT s.
// DUT s is socket 4 - s to the operator (SocketNumChange).
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/ResultCodes.h"
#include "lm/LM_Phapi.h"
#include "platform/ProgAPI.h"

class alignas(kPooledObjectAlign) BadBlockMgr {
public:
    enum DATA_MODE_E : uint32_t { DATA_MODE_COMMON = 0, DATA_MODE_PER_DUT = 1 };
    enum ALIGNED_BUF_E : uint32_t { ALIGNED_BUF = 1 };
    enum BB_SUPPORT_QUERY_E : uint32_t {
        BBQ_SCHEME_NAME = 0,
        BBQ_UNIQUE_ID = 1,
        BBQ_FILE_NAME = 2,
        BBQ_SCHEME_CTR = 3,
    };

    struct BB_SCHEME_PARAMS {
        uint32_t m_NumBlocks;
        uint32_t m_NumImageBlocks;
        uint32_t m_PagesPerBlock;
        uint32_t m_BlkBadMax;
        uint32_t m_DataWordsPerPage;
        uint32_t m_SpareWordsPerPage;
        FlashProgAPI* m_pFlashAPI;
        uint8_t m_BusWidth;
        uint32_t m_DieDevStart;
        uint32_t m_DieImageStart;
        uint32_t m_DieDevEnd;
        uint32_t m_DieImageEnd;
        uint32_t m_DevMaxAvailSize;
    };

    struct BadBlkTable {
        uint32_t m_BlockNum;
        uint32_t m_ReplBlock;
    };

    using QueryFn = bool (*)(BB_SUPPORT_QUERY_E, void**);
    using CtorFn = BadBlockMgr* (*)(BB_SCHEME_PARAMS*);

    static constexpr int MAX_SOCKET_NUM = 4;
    static constexpr int kMaxSchemes = 256;

    BadBlockMgr(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                uint32_t devMaxAvailSize, uint32_t bbMarkOffset);

    // Scheme objects live in the aligned pool; pool exhaustion raises there.
    static void* operator new(std::size_t size, ALIGNED_BUF_E);
    // Gives the buffer back when a constructor raises.
    static void operator delete(void* p, ALIGNED_BUF_E);
    static void operator delete(void*) {}
    // Virtual destructor without freeing, then the aligned pool gets the memory back.
    static void DeleteObj(BadBlockMgr* mgr);
    void DeleteObj() { DeleteObj(this); }

    // --- the 42 virtual operations, in slot order ---
    // The lists, options and checks every scheme shares; a scheme that derives its own M sets
    // m_BlkBadMax before calling it. Called once, after construction.
    virtual void Initialize();                                                         // 1
    // physical[s]: the device block of `logical` on DUT s; 0xFFFFFFFF (or a block not below
    // the device's) leaves DUT s out of that block: nothing programmed, read gives 0xFF.
    virtual void BlockNumTranslate(uint32_t logical, uint32_t* physical) = 0;          // 2
    virtual uint32_t NumBlocksProgGet() = 0;      // 3: logical blocks program, verify, blank check walk
    virtual uint32_t NumBlocksReadGet() = 0;      // 4: logical blocks read walks
    // Words of the page to program (read): default data + spare once Initialize set
    // m_ProgSpare; 0 leaves the page out.
    virtual uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page);            // 5
    virtual uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page);            // 6: default slot 5
    // The page's bytes (main then spare) for program and verify: mode COMMON, data[0] for every
    // socket, or PER_DUT, data[s] for DUT s; a null buffer leaves that socket's page out.
    // Default: the linear lookup in the host's window (40 outside the image or the window).
    virtual void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                             ImagePageInfo& info);                                     // 7
    // Where read puts the page in the host's read window; null skips the page. Default: the
    // base linear lookup, whatever slot 7 does.
    virtual void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info);  // 8
    // Power-up, per bad block ascending: the DUTs (bits) on which it is bad. Default: lists it.
    virtual int ReportBadBlock(uint16_t dutMask, uint32_t block);                      // 9
    virtual int ReportBackBadBlock(uint8_t*) { return 0; }         // 10: the whole table, after slot 9
    virtual void NewDevicesNotify();                               // 11: power-up, before slot 9; clears lists
    // Power-up, last: the common checks (Initialize's limits); true ends the power-up with 553.
    virtual bool BadBlocksReadNotify();                                                // 12
    virtual void NewImageDataNotify() {}                  // 13: after construction and each passed read
    // Mark offset that replaces the core's own when nonzero; asked at every Initialize.
    virtual uint32_t GetBadBlockMarkOffset() { return m_BBMarkOffset; }                // 14
    virtual void PostBadBlockInfo();                       // 15: power-up: each socket's list in the log
    // Power-up, after the mark scan: counts[s] blocks in lists[s] for DUT s; `page` (the
    // core's page buffer) and *pages the mark page content and pages per block. 2 (default):
    // none; 0: they join the table and are marked at the first Program; 1: they join the table
    // and the power-down comparison, unmarked.
    virtual int GetBlocksToMarkBad(int*, uint32_t**, uint8_t*, int*) { return 2; }     // 16
    virtual void CleanUpGetBlocksToMarkBad(int*, uint32_t**) {}    // 17: power-down: give slot 16's lists back
    // First Program: true zero-fills pages 0 and 1 of every bad block on its bad sockets (as
    // the option "Fill bad block with zero" does); slot 19 true erases the block first.
    virtual bool FillBadBlocksWithZeros() { return false; }                            // 18
    virtual bool EraseBadBlockBeforeFillWithZeros() { return false; }                  // 19
    // True: the mark scan and the image check read slot 21's descriptor (bbm/SpecialMark.h),
    // which stays valid while the scheme lives. Default: the core's own mark position.
    virtual bool HasSpecialBBmark() { return false; }                                  // 20
    virtual uint16_t* GetSpecialBBmark() { return nullptr; }                           // 21
    // First Program: blocks programmed and verified before the pass (default none). Slot 23
    // fills physical[s] per DUT and answers the image block taken from the normal pass; an
    // answer not below the image's blocks programs erased data.
    virtual int GetNumBlocksPreProg() { return 0; }                                    // 22
    virtual int GetPreProgBlock(uint32_t, uint32_t*) { return -1; }                    // 23
    virtual void BlockNumTranslate_Skip(uint32_t logical, uint32_t* physical, uint32_t firstBlock);  // 24
    virtual void BBMgr_SwapEndian(uint8_t* src, uint32_t length, uint8_t* dst, uint8_t bits);      // 25
    // Nonzero: blank check checks each block only on the sockets slot 7 gives page 0 for.
    virtual int BBMDisturbBlankCheck() { return 0; }                                   // 26
    virtual void BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t count, uint8_t bits);     // 27
    // With "bad block detection" set: 0 (default) factory marks; 1 the mark-page protocol
    // (slots 30-32), 2 the table-page protocol (slots 33-36). Asked at Initialize.
    virtual int BB_QueryStyle() { return 0; }                                          // 28
    virtual int BB_InitialHandleBBMark() { return 1; }             // 29: at the start of every mark scan
    // Mark pages: slot 32 pages of each block; slot 30 names page j's page and fills, per word,
    // the compare value and mask (bits set: left out); slot 31 gets per word the DUTs (bits)
    // that differ, answers low byte: DUTs found marked, high byte: DUTs whose reading ends
    // (default 0xFF00: after the first page).
    virtual int BB_MarkQueryPage(int, int, int&, uint16_t*, uint16_t*) { return 0; }   // 30
    virtual uint16_t BB_MarkAnalyzePageResult(int, int, uint16_t*) { return 0xFF00; }  // 31
    virtual int BB_MarkGetNumPages(int) { return 0; }                                  // 32
    // Table pages: slot 35 pages; slot 33 names page i's block and page; slot 34 gets the four
    // DUTs' words of it, 0 stops the reading.
    virtual int BB_TableQueryPage(int, int&, int&) { return 0; }                       // 33
    virtual int BB_TableAnalyzeResult(int, uint16_t**) { return 0; }                   // 34
    virtual int BB_TableGetNumPages() { return 0; }                                    // 35
    // After either protocol: true when the scheme filled the table itself; false (default)
    // fails the sockets ("bad block detection" 1) or reads the factory marks (2 and up).
    virtual bool BB_GetBadBlockInfo(uint8_t*) { return false; }                        // 36
    virtual int GetPIValue(uint32_t*, uint32_t) { return 0; }      // 37: never called
    // Nonzero (15): the device's on-chip ECC is on for the block's pages, and verify leaves
    // the spare out. Default 0.
    virtual int QueryExpOnChipECCState(int) { return 0; }                              // 38
    virtual bool NeedBBMStyleErase() { return false; }             // 39: true: erase what slot 2 gives
    // Verify: bit errors a page may show (the smaller of this and the option "Error bits
    // allowed in one page"); -1 (default): the option alone.
    virtual int ErrorBitsAllowedPerSector(int) { return -1; }                          // 40
    // Verify on the state machine: bit errors a block may show in all; -1 (default): no budget.
    // The standard path refuses a budget with 552.
    virtual int TotallyErrorBitsAllowedInBlock(int) { return -1; }                     // 41
    virtual ~BadBlockMgr();                      // 42: "BadBlockMgr: dtor", lists released

    // --- registry ---
    static int AddBBScheme(QueryFn query);
    static int GetAllBBSchemes();
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* optionName);
    static bool GetBBSchemeCallBack(int id, QueryFn* out);
    static bool BBSchemeGetName(QueryFn query, const char** name);
    static bool BBSchemeContruct(QueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);

    // --- services for schemes ---
    void MgrLogMsg(char* text, int length);
    bool SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* source);
    void UserDataSizeCheck(uint32_t limit);
    static uint32_t SocketNumChange(uint32_t n) { return 5 - n; }
    uint32_t GetBadBlockTable(uint32_t socket, uint32_t** blocks);

    // Common option names.
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;

    // Read-only views for the tools' door and the tests.
    uint32_t NumBBListed(int s) const { return m_NumBBListed[s]; }
    uint32_t NumBBFound(int s) const { return m_NumBBFound[s]; }
    const BadBlkTable* BBList(int s) const { return m_pBBTable[s]; }
    uint32_t BytesPerPage() const { return m_BytesPerPage; }
    uint32_t ProgSpare() const { return m_ProgSpare; }
    uint32_t NeededGoodBlkStart() const { return m_NeededGoodBlkStart; }
    uint32_t NeededGoodBlkSize() const { return m_NeededGoodBlkSize; }
    bool IsInitialized() const { return m_Initialized != 0; }
    uint32_t PostCount() const { return m_PostCount; }

private:
    friend struct ToolDoorAccess;
    static int NumRegistered();
    static QueryFn RegisteredAt(int index);
    // Drops the registrations made after the first `count`.
    static void RegistryTruncate(int count);

protected:
    // Raises through the scheme's host (the caller's source and line); returns only when
    // there is no host to raise to.
    void BBThrow(uint32_t code, uint16_t line, const char* file, const char* msg) const;
    // Socket s lists `block` as bad.
    bool IsListedBad(int s, uint32_t block) const;
    // Logical block `logical` skipped over socket s's listed bad blocks from `firstBlock`
    // on: logical + the listed blocks in [firstBlock, result]. Never wraps: a result past
    // 32 bits is 0xFFFFFFFF ("no block").
    uint32_t SkipTranslate(int s, uint32_t logical, uint32_t firstBlock) const;
    // Reads a numeric option through the scheme's host; an option the host does not know
    // reads as `dflt`.
    uint32_t OptionOr(const char* name, uint32_t dflt) const;

    // --- the scheme kit: what many schemes do the same way ---
    // physical[s] = the skip translation of `logical` from `firstBlock` on every DUT; a result
    // at or past the device end on any DUT, active or not, raises 40 without text, but on the
    // DUTs of `noBlockDuts` (those the scheme failed at power-up) it is no block (0xFFFFFFFF).
    void SkipTranslateAll(uint32_t logical, uint32_t* physical, uint32_t firstBlock, uint8_t noBlockDuts = 0);
    // Posts `text` (when given) and reports DUT s failed to the host (op, 1 << s, addr,
    // expected). True when the host answered 0: it wants the operation ended.
    bool FailSocket(int s, const char* text, uint32_t op = 6, uint32_t addr = 0, uint32_t expected = 1);
    // After the common checks, for layouts that need more good blocks than N - M leaves: each
    // DUT on which logical `lastLogical`, skipped from `firstBlock`, lies at or past the device
    // end, or has fewer than `tableBlocks` good blocks above it, is failed with the common text
    // "To many bad blocks on Skt%d, need:%d blocks" (listed + 1) and (6, 1 << s, 0, 1), but a DUT
    // already left out (failed by the common checks, or not in the job) is not reported again.
    // True when the host answered 0 for one of them. `failed`, when given, gets the bits of
    // every short DUT, reported or not.
    bool FailSocketsShortOfBlocks(uint32_t lastLogical, uint32_t firstBlock, uint32_t tableBlocks,
                                  uint8_t* failed = nullptr);
    // Good blocks of DUT s in [from, to): the blocks not listed bad there.
    uint32_t GoodBlocksIn(int s, uint32_t from, uint32_t to) const;
    // While the host programs (operation code 3), a page whose bytes (data and spare) equal
    // `erasedPage` (m_BytesPerPage bytes; null: all 0xFF) is handed over as none on every
    // socket, so an MLC page stays erased; "Page Skip on Blk = %d, Page = %d\n" to the debug
    // output. Verify and read see the page unchanged.
    void LeaveErasedPageOutWhileProgramming(uint32_t block, uint32_t page, uint8_t** data,
                                            const uint8_t* erasedPage = nullptr);
    // The common checks of BadBlocksReadNotify; `block0` false passes a listed block 0 over
    // (for layouts that write block 0 whatever its mark).
    bool CommonChecks(bool block0);
    // The page of the linear image lookup in the host's window; null where the default page
    // lookup raises 40 (outside the image, the block counts or the window).
    uint8_t* WindowPage(uint32_t block, uint32_t page, const ImagePageInfo& info);
    // The mark offset a scheme's construction takes from the option "Bad Block Marker
    // Offset": 1 moves the mark of a 2048-word page to spare word `offset2048`; on any other
    // page 1 raises 553 "Invalid setting for \"BB Marker Offset\"". Otherwise 0 (the core's own).
    static uint32_t MarkerOffsetOption(const BB_SCHEME_PARAMS* params, uint32_t offset2048);

    uint32_t m_NumBlocks;
    uint32_t m_NumImageBlocks;
    uint32_t m_DieDevStart;
    uint32_t m_DieImageStart;
    uint32_t m_DevMaxAvailSize;
    uint32_t m_DieDevEnd;
    uint32_t m_DieImageEnd;
    uint32_t m_PagesPerBlock;
    uint32_t m_DataWordsPerPage;
    uint32_t m_DataWordsPerPage2;
    uint32_t m_SpareWordsPerPage;
    uint32_t m_WordsPerPage;
    uint32_t m_DataBytesPerPage;
    uint32_t m_SpareBytesPerPage;
    uint32_t m_BytesPerPage;
    uint32_t m_BytesPerPage2;
    uint32_t m_BytesPerWord;
    uint32_t m_BusWidth;
    uint32_t m_ProgSpare = 0;
    uint32_t m_BlkBadMax;
    uint32_t m_NeededGoodBlkStart = 0;
    uint32_t m_NeededGoodBlkSize = 0;
    uint8_t m_Initialized = 0;
    FlashProgAPI* m_pFlashAPI;
    BadBlkTable* m_pBBTable[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t* m_pBBTableOut = nullptr;
    uint32_t m_NumBBListed[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_NumBBFound[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_BBMarkOffset;
    uint32_t m_PostCount = 0;
};

// Raise from a scheme member with this source's name and line.
#define BB_RAISE(code, msg) BBThrow((code), static_cast<uint16_t>(__LINE__), __FILE__, (msg))
