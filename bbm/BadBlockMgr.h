// Base of every bad-block-management scheme: the geometry, the per-socket bad-block
// lists and the default of every hook a scheme may override.
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/ResultCodes.h"
#include "platform/ProgAPI.h"

class BadBlockMgr {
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
    virtual void Initialize();                                                         // 1
    virtual void BlockNumTranslate(uint32_t logical, uint32_t* physical) = 0;          // 2
    virtual uint32_t NumBlocksProgGet() = 0;                                           // 3
    virtual uint32_t NumBlocksReadGet() = 0;                                           // 4
    virtual uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page);            // 5
    virtual uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page);            // 6
    virtual void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                             ImagePageInfo& info);                                     // 7
    virtual void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info);  // 8
    virtual int ReportBadBlock(uint16_t dutMask, uint32_t block);                      // 9
    virtual int ReportBackBadBlock(uint8_t*) { return 0; }                             // 10
    virtual void NewDevicesNotify();                                                   // 11
    virtual bool BadBlocksReadNotify();                                                // 12
    virtual void NewImageDataNotify() {}                                               // 13
    virtual uint32_t GetBadBlockMarkOffset() { return m_BBMarkOffset; }                // 14
    virtual void PostBadBlockInfo();                                                   // 15
    virtual int GetBlocksToMarkBad(int*, uint32_t**, uint8_t*, int*) { return 2; }     // 16
    virtual void CleanUpGetBlocksToMarkBad(int*, uint32_t**) {}                        // 17
    virtual bool FillBadBlocksWithZeros() { return false; }                            // 18
    virtual bool EraseBadBlockBeforeFillWithZeros() { return false; }                  // 19
    virtual bool HasSpecialBBmark() { return false; }                                  // 20
    virtual uint16_t* GetSpecialBBmark() { return nullptr; }                           // 21
    virtual int GetNumBlocksPreProg() { return 0; }                                    // 22
    virtual int GetPreProgBlock(uint32_t, uint32_t*) { return -1; }                    // 23
    virtual void BlockNumTranslate_Skip(uint32_t logical, uint32_t* physical, uint32_t firstBlock);  // 24
    virtual void BBMgr_SwapEndian(uint8_t* src, uint32_t length, uint8_t* dst, uint8_t bits);      // 25
    virtual int BBMDisturbBlankCheck() { return 0; }                                   // 26
    virtual void BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t count, uint8_t bits);     // 27
    virtual int BB_QueryStyle() { return 0; }                                          // 28
    virtual int BB_InitialHandleBBMark() { return 1; }                                 // 29
    virtual int BB_MarkQueryPage(int, int, int&, uint16_t*, uint16_t*) { return 0; }   // 30
    virtual uint16_t BB_MarkAnalyzePageResult(int, int, uint16_t*) { return 0xFF00; }  // 31
    virtual int BB_MarkGetNumPages(int) { return 0; }                                  // 32
    virtual int BB_TableQueryPage(int, int&, int&) { return 0; }                       // 33
    virtual int BB_TableAnalyzeResult(int, uint16_t**) { return 0; }                   // 34
    virtual int BB_TableGetNumPages() { return 0; }                                    // 35
    virtual bool BB_GetBadBlockInfo(uint8_t*) { return false; }                        // 36
    virtual int GetPIValue(uint32_t*, uint32_t) { return 0; }                          // 37
    virtual int QueryExpOnChipECCState(int) { return 0; }                              // 38
    virtual bool NeedBBMStyleErase() { return false; }                                 // 39
    virtual int ErrorBitsAllowedPerSector(int) { return -1; }                          // 40
    virtual int TotallyErrorBitsAllowedInBlock(int) { return -1; }                     // 41
    virtual ~BadBlockMgr();                                                            // 42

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

    // Read-only views for the algorithm and the tests.
    uint32_t NumBBListed(int s) const { return m_NumBBListed[s]; }
    uint32_t NumBBFound(int s) const { return m_NumBBFound[s]; }
    const BadBlkTable* BBList(int s) const { return m_pBBTable[s]; }
    uint32_t BytesPerPage() const { return m_BytesPerPage; }
    uint32_t PagesPerBlock() const { return m_PagesPerBlock; }
    uint32_t NumBlocks() const { return m_NumBlocks; }
    uint32_t BlkBadMax() const { return m_BlkBadMax; }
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
