// The standard NAND algorithm: what the host drives for this device.
#pragma once
#include <cstdint>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "include/FlashAlg64.h"
#include "lm/LM_Phapi.h"
#include "nand/NandDefs.h"

class NANDHardwareAPI;
struct NAND_API_PARMS;
template <typename Alg>
class DutsLeftOut;
template <typename Alg>
class PageDutsScope;

// The definition the algorithm of this load is built from: the configured device unless
// the tools chose another for the load (include/ToolDoor.h).
const DeviceDefinition& DeviceOfThisLoad();

class alignas(kPooledObjectAlign) StdNand : public FlashAlg64 {
public:
    enum BB_MARK_STYLE_E : uint32_t { BBMARK_DEFAULT = 0, BBMARK_PAGECHECK = 1, BBMARK_TABLE = 2 };

    static void* operator new(std::size_t, void* where) { return where; }
    static void operator delete(void*, void*) {}
    static void operator delete(void*) {}

    // The algorithm of one device definition, built as the module builds its own.
    static StdNand* CreateFrom(const DeviceDefinition& device);
    // Generation 1: the obsolete parameter set.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                              uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                              uint32_t availSize, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                              NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd,
                              uint32_t dieImageEnd, uint32_t availSize, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* p,
                              NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t dieDevStart, uint32_t dieImageStart,
                              uint32_t dieDevEnd, uint32_t dieImageEnd, uint32_t availSize, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* p,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                              AlgorithmTypes::ALGO_TYPE_E type, uint64_t dieDevStart, uint64_t dieImageStart,
                              uint64_t dieDevEnd, uint64_t dieImageEnd, uint64_t availSize, bool use8BitMarks);

    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* p, bool use8BitMarks);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, DEVSECTORGROUPS* groups, StdNandParamsPins* p,
            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
            uint64_t dieDevStart, uint64_t dieImageStart, uint64_t dieDevEnd, uint64_t dieImageEnd,
            uint64_t availSize, bool use8BitMarks);
    ~StdNand() override;

    // The part the host holds.
    VxAlgorithm* VxPart() { return static_cast<VxAlgorithm*>(static_cast<FlashAlg*>(this)); }

    // --- host view ---
    int Initialize() override;
    uint32_t AlgoTypeGet() override { return m_AlgoType & 0xFFFFu; }
    int PowerUp() override;
    int PowerDown() override;
    int IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;

    // --- image-paging view ---
    int Program(ImagePageInfo& info) override;
    int Verify(ImagePageInfo& info) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& info) override;
    bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;
    int ReadSecProt() override;
    using FlashAlg::Program;
    using FlashAlg::Verify;
    using FlashAlg::Read;

    virtual int SetUpPrePowerUp();
    virtual int SetUpPostPowerUp();
    virtual int ProgStatusCheck();
    virtual int GetProgResult(uint32_t block, uint32_t* dieBlocks, uint32_t page);
    virtual int EraseBlock(uint32_t block, uint32_t* phys, uint32_t* dieBlocks);
    virtual int ProgramBlock_Std(ImagePageInfo& info, uint32_t block, uint32_t* dieBlocks);
    virtual int ProgramBlock_SM(ImagePageInfo& info, uint32_t block, uint32_t* dieBlocks);
    virtual int VerifyBlock_Std(ImagePageInfo& info, uint32_t block, uint32_t* dieBlocks);
    virtual int VerifyBlock_SM(ImagePageInfo& info, uint32_t block, uint32_t* dieBlocks);
    virtual int PreProgVeriBlocks();
    virtual int PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& info);
    virtual int VerifyOTP(ImagePageInfo& info);
    virtual int ReadOTP(ImagePageInfo& info);
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t* dieBlocks, uint32_t* dies);
    virtual int MisCompare(AlgorithmTypes::DEV_OP_E op, uchar mask, uint32_t addr, ushort expected);
    virtual bool CheckDieExist(uint32_t die, uint32_t* dies);
    virtual int SwitchToDie(uint32_t die, uint32_t* dies);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int index);

    // IDCheck's answers.
    enum ID_CHECK_RESULT_E : int { IDCHECK_OK = 0, IDCHECK_STOPPED = 1, IDCHECK_RESET_FAILED = 2 };

    // Re-reads the marks into the table and reports them to the scheme, then erases.
    int SetBadBlockMarks();

    // --- what construction and the last operations left, for the tests ---
    uint32_t BadBlkmarkOffset() const { return m_BadBlkmarkOffset; }
    ushort DefaultMarkMask() const { return m_DefaultMarkMask; }
    bool AdapterAcceptsObsoleteParams() const { return m_bObsoleteAdapter; }
    uint32_t DeviceBlocks() const { return m_DevBlocks; }
    uint32_t BytesPerPage() const { return m_BytesPerPage; }
    uint32_t PagesPerBlock() const { return m_PagesPerBlock; }
    // Bit errors DUT `dut` may still show in the block verified last (all ones: no budget).
    uint32_t BlockErrorBudget(int dut) const { return m_BlockBudget[dut & 3]; }

private:
    friend struct ToolDoorAccess;
    template <typename> friend class DutsLeftOut;
    template <typename> friend class PageDutsScope;

    static uint32_t DeviceAddrCompute(uint32_t block, uint32_t page) { return block << 12 | page; }
    // The block walk of the program and verify passes, defined in StdNand_Walk.h.
    template <class Prepare, class PerDie>
    int WalkBlocks(uint32_t first, uint32_t end, uint32_t attrOffset, int failCode, Prepare prepare, PerDie perDie);

    // --- initialisation (StdNand_Init.cpp) ---
    void InitAPIParams(NAND_API_PARMS* p);
    int QueryExpOnChipECCState(int block);
    uint32_t NumDies() const { return m_NumDies; }

    // --- device access primitives (StdNand_Access.cpp) ---
    int BlkAddSet(uchar cmd, bool wait, uint32_t block, uint32_t* dieBlocks, uint32_t page, uint32_t timeout,
                  bool rowOnly);
    int BlkAddSet(uchar cmd, bool wait, uint32_t block, uint32_t page, uint32_t timeout, bool rowOnly);
    int BusyWait(int timeout, AlgorithmTypes::DEV_OP_E op, int addr, bool report);
    int ResetDevice();
    int ResetDie();
    bool SetDutsState(uint32_t mask);
    void DisableAllDutsExcept(int dut, bool* saved);
    void EnableDutsExcept(int dut, bool* saved);
    int PageProgramDut(int dut, uint32_t block, uint32_t* dieBlocks, uint32_t page, uchar* data, uint32_t count);
    void PageProgramGang(uchar* data, uint32_t count);
    void PageProgramSet(uchar** data, uint32_t count);
    bool IsBlockBad(uint32_t dut, uint32_t block);
    void AddNewBadBlocksToTable(uchar* table);
    int CheckPageFree(uchar* data, uint32_t block, uint32_t page, ushort words);
    bool SkipPageAsFree(uint32_t block, uint32_t page);
    static uint32_t GetNum512bPages(int bytes) { return (static_cast<uint32_t>(bytes) + 511) / 512; }
    void SetChipECC(int state);
    // Sends one command cycle to every enabled socket.
    void SendCommand(uchar cmd);
    void CELow();
    void CEHigh();
    // One address cycle: byte i goes to DUT i (interrupts masked with ReadOptions bit 8).
    void AddrCycle(const uint16_t bytes[4]);
    // Address bytes for one page of each DUT, least significant first; answers the cycle count
    // (0 for an address style the controller does not know).
    int BuildAddrBytes(const uint32_t* dieBlocks, uint32_t page, uint32_t column, bool rowOnly,
                       uint16_t bytes[][4]) const;
    // True for "no block" (ruling: all ones, or not below the device's blocks).
    bool IsNoBlock(uint32_t dieBlock) const { return dieBlock == 0xFFFFFFFFu || dieBlock >= m_DevBlocks; }
    // DUTs whose translated block is "no block": callers leave them out for that block.
    uchar NoBlockDutMask(const uint32_t* dieBlocks) const;
    static void Spin(uint32_t rounds);

    // --- power-up, identification, power-down (StdNand_Power.cpp) ---
    bool IDCheckLoop(int count);
    // Sends the read-ID sequence when asked, then compares the next ID word: the DUTs that differ.
    uint16_t ReadIDCompare(bool sendSequence, uint16_t expected);
    // Drops what the scheme named for marking at power-up (table copy, lists, mark page content).
    void ReleaseMarkLists();

    // --- bad-block detection (StdNand_BBScan.cpp) ---
    // 0 success, 1 failure; every exit closes the scan phase and restores the compare mask.
    int BadBlockMemUpdate(uchar* table);
    uint16_t SpecialBBmarkCompare(uint16_t* descriptor);
    // Raises 553 when the image page would write a bad-block mark; answers 0 otherwise.
    uint16_t CheckImageBadBlkmark(uint32_t words, uchar** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                                  uint32_t page, ushort* marks);
    uint32_t BBScanDies() const;
    bool BBScanDieRange(uint32_t die, uint32_t& first, uint32_t& last) const;
    uint16_t BBGangRead();
    void BBReadIdSequence();
    bool BBSafetyIdCheck(uint32_t block, bool markPageReading);
    int BBPageReadSequence(uint32_t block, uint32_t* dieBlocks, uint32_t page, bool tableReading);
    void BBSendMarkReadAddress(const uint32_t* dieBlocks, uint32_t page, uint32_t column, bool twoByte);
    void BBFill00(uint32_t block, uint32_t* dieBlocks, uint32_t duts);
    void ReadBBTablePages();
    void ReadBBMarkPages();
    int ReadFactoryMarks(uchar* table);

    // --- bad-block marking and filling (StdNand_BBMark.cpp) ---
    // Marks the blocks the scheme named at power-up, each on its own socket only.
    int WriteNewBadBlocks();
    // Zero-fills pages 0 and 1 of every bad block on the sockets where it is bad.
    int FillBadBlock();
    // Writes the scheme-0x58 mark into every page of every bad block, on its bad sockets only.
    int MarkBadBlock();
    void FillBadBlockPages(uint32_t block, uchar dutMask, uchar* zeros);
    void MarkBadBlockPages(uint32_t block, uchar dutMask, uchar* page);

    // --- program (StdNand_Program.cpp) ---
    int Program_Std(ImagePageInfo& info);
    int Program_SM(ImagePageInfo& info);
    uchar CheckDutlife(BadBlockMgr::DATA_MODE_E mode, uchar** data);
    void CheckBlockFreePages(ImagePageInfo& info, uint32_t block);
    void GenerateDevAddr(const uint32_t* dieBlocks, uint32_t page, uint32_t* cycles);
    // Sockets of one page: CheckDutlife's answer without the sockets that have no block here;
    // 0: the page is left out, 0xF: every socket.
    uchar PageDuts(BadBlockMgr::DATA_MODE_E mode, uchar** data, uchar noBlockDuts);
    // One page as the scheme gives it for program or verify: its words, its buffer(s) and
    // the sockets it goes to (0: left out).
    struct SchemePage {
        uint32_t words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uchar* data[4] = {nullptr, nullptr, nullptr, nullptr};
        uchar duts = 0;
    };
    SchemePage GetSchemePage(ImagePageInfo& info, uint32_t block, uint32_t page, uchar noBlockDuts);
    // The processor drives every cycle: the definition asks for it or the FPGA has no state machine.
    bool StandardPathOnly();
    // The one-time steps of the first Program after power-up; nonzero ends the call.
    int ProgramFirstPassSteps();
    // The bad-block-mark check of an image page that lands on a mark page.
    void CheckPageBBMark(uint32_t words, uchar** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                         uint32_t page);
    // Data of one page through the gang port: one buffer for all sockets or one per socket.
    void PageDataWrite(BadBlockMgr::DATA_MODE_E mode, uchar** data, uint32_t words);
    // Status compare (0x70) of the page whose status is pending, reported with its own address.
    int ProgStatusCompare();
    void StatusCompareSetup();
    // Power-up: the first-pass steps are pending again, no status is pending, no verify budget.
    void ResetProgramPassState();

    // --- verify (StdNand_Verify.cpp) ---
    int Verify_Std(ImagePageInfo& info);
    int Verify_SM(ImagePageInfo& info);
    int PageVerifyGang(uint32_t block, uint32_t page, uchar* data, uint32_t words);
    int PageVerifySet(uint32_t block, uint32_t page, uchar** data, uint32_t words);
    ushort ProcessVerifyBitFail(uint32_t block, uint32_t page, ushort mask, int* counts);
    // End of the window that verify walks (the host's operation 13 walks the read count).
    uint32_t VerifyEndBlock(const ImagePageInfo& info);
    // The smaller of the scheme's and the user's bit errors allowed in one page of `block`.
    uint32_t PageErrorAllowance(uint32_t block);
    // Words at the end of each page left out of the compare (on-chip ECC corrects them).
    uint32_t VerifyExcludedWords(uint32_t block);
    // A block's verify begins: its page allowance, each socket's full block budget. Answers
    // VerifyExcludedWords (block).
    uint32_t BeginBlockVerify(uint32_t block);
    // Collects the state machine's compare of the pending page; 11 when the host ends the pass.
    int CollectSMCompare(uint32_t block);

    // --- read and erase (StdNand_ReadErase.cpp) ---
    int EraseFullDevice();
    int EraseUsingBBM();
    // Read command of one page up to the data; without `confirm` the second 0x30 is left out;
    // `maskIrq`: the definition's interrupt masking around reads applies. 0 done, 2 failed.
    int PageReadSetup(uint32_t block, uint32_t* dieBlocks, uint32_t page, bool confirm, bool maskIrq);
    // Leaves out, for one block, the active sockets on which `phys` names no block; answers them (DUT bits).
    uchar LeaveOutNoBlockSockets(const uint32_t* phys);
    // Leaves out the given active DUTs through the host; answers those actually left out.
    uchar LeaveOutDuts(uchar duts);
    void GiveBackDuts(uchar duts);
    // Erase bad blocks too: the scheme built is "None" (identifier 0).
    bool EraseAllowsBadBlocks() const { return m_BBSchemeID == 0; }
    ushort DataCompareMask() const { return m_DataWidth == 8 ? 0xFF00 : 0; }

    // --- blank check (StdNand_BlankCheck.cpp) ---
    int BlankCheck_Std();
    int BlankCheck_SM();
    // The scheme's choice of sockets for a block: 0 skip it, else the sockets to check.
    uchar DisturbSockets(ImagePageInfo& window, uint32_t block);
    // Pages of each block that the state-machine checks cover ("Verify Level").
    uint32_t VerifyLevelPages() const { return m_PagesPerBlock / (m_VerifyLevelDiv ? m_VerifyLevelDiv : 1); }

    // --- pre-programmed blocks and OTP (StdNand_PreProg.cpp, StdNand_OTP.cpp) ---
    // First word and word count of image sector `sector`, from the uniform sector layout.
    void ImageSectorWords(uint32_t sector, uint32_t* first, uint32_t* count);
    // One OTP sector on every selected die: program, verify, read or blank check of `elements` elements.
    int OTPSectorAccess(AlgorithmTypes::DEV_OP_E op, uint32_t otpSector, uchar* data, uint32_t elements);
    // Where OTP sector `otpSector` travels in the host's window; raises when the window does not hold it.
    uchar* OTPSectorData(ImagePageInfo& info, uint32_t otpSector, uint32_t* elements);
    int OTPWindowPass(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
    int OTPWindowSectors(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
    int BlankCheckOTPSectors();
    void CheckOTPInfo();

    // --- accelerated pass (StdNand_HL.cpp) ---
    int PV_HL(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
    int HL_Seek(uint64_t position, int& fill, int& required, int& sectors, uint32_t& ramPos);
    int CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page);
    // Releases the window; `unserved` (as HL_PseudoFillRuns) names the runs of the page the
    // scheme did not build from the window, raised after the release.
    void DestroyPseudoImagePageInfo(ImagePageInfo& info, int unserved = 0);
    // Loads the page RAM until the stream's fill level reaches `level` bytes.
    void HL_LoadTo(int level, const char* assertText);
    // Raises the required level page by page until `pages` pages of the window are needed.
    void HL_Require(uint32_t pages, const char* assertText);
    // Draws a block's pages from `fromPage` on through the page RAM without device work;
    // with `scratch` their bytes run through the stream checksum.
    void HL_DrawPages(uint32_t relBlock, uint32_t fromPage, uint8_t* scratch);
    // Bits of the pseudo page's runs still holding the fill pattern: 1 its head, 2 its tail.
    int HL_PseudoFillRuns(const ImagePageInfo& info);
    // Engine back to its idle settings; after a pass the host's stream is advanced.
    void HL_EndStream(uint64_t start, bool passRan);
    // One page with a buffer per socket, driven by the processor: 0, 6 or 11.
    int HL_PageSetPerSocket(AlgorithmTypes::DEV_OP_E op, uint32_t block, uint32_t* dieBlocks, uint32_t page,
                            uchar** data, uint32_t words);

    // --- the accelerated pass, step by step (StdNand_HL.cpp) ---
    struct HLPassState;
    int HL_OpenPass(ImagePageInfo& info, HLPassState& pass);
    void HL_Block(ImagePageInfo& info, HLPassState& pass, uint32_t block);
    // A block without device work: its pages drawn from the stream, so the next keeps its place.
    void HL_PassOverBlock(HLPassState& pass, uint32_t block);
    void HL_BlockPages(ImagePageInfo& info, HLPassState& pass, uint32_t block, uint32_t* dieBlocks, uint32_t excluded);
    void HL_PageData(ImagePageInfo& info, HLPassState& pass, uint32_t block, uint32_t page,
                     BadBlockMgr::DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& pseudo);
    // The scheme's per-socket page against the pseudo window `pseudo`: one buffer for all
    // sockets counts as the same buffer for each.
    void HL_SchemePagePerSocket(uint32_t block, uint32_t page, uint8_t** data, ImagePageInfo& pseudo);
    void HL_CollectPage(HLPassState& pass, uint32_t page, uint32_t block, const char* text);
    void HL_DrawRestOfWindow(HLPassState& pass);
    // --- Initialize, step by step (StdNand_Init.cpp); each nonzero answer ends it ---
    bool InitOption(const char* name, uint32_t& v);
    int InitFail(uint32_t code, uint16_t line, const std::string& msg);
    // Device operations need the last Initialize to have succeeded: false (after raising
    // "Initialization failed") when it did not.
    bool ReadyForOperations();
    int InitUnexpected(uint16_t line, const char* name);
    int InitRefuseUnusableOptions();
    int InitTables();
    int InitController();
    int InitMarkPosition();
    int ApplySchemeMarkOffset();
    int InitSmallPageDescriptor();
    void InitControllerParameters();
    int InitScheme();
    int InitJobOptions();
    int InitPageBuffers();
    int InitMarkStyle();
    int InitDies();
    int InitSchemeBlocks();
    void InitAcceleratedPath();
    void InitExtraIDs();
    // 16-bit pages of fewer than 1,024 data words: the module's own mark descriptor applies.
    bool SmallPage16() const { return m_DataWidth == 16 && m_DataWordsPerPage < 1024; }

    // Module-wide: once any Initialize disabled the accelerated path it stays disabled.
    static bool bDisable_HL;
    static bool HLDisabled() { return bDisable_HL; }
    // Module-wide state of the program path as the loader leaves it (a fresh load).
    static void ResetModuleWideProgramState();

    void CtorInit();
    void CopyParams(StdNandParamsPins* p);
    void ReleaseScratch();

protected:
    // --- construction (device definition) ---
    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_nandapi_p = nullptr;
    uint32_t m_AleStyle = 0;
    uint32_t m_DevBlocks = 0;
    uint32_t m_ImageBlocks = 0;
    uint32_t m_BlkBadMax = 0;
    uint64_t m_DieDevStart = 0, m_DieImageStart = 0, m_DevMaxAvailSize = 0, m_DieDevEnd = 0, m_DieImageEnd = 0;
    uint32_t m_BlockAttrOffset = 0;
    NAND_OTP_Info* m_pOTPInfo = nullptr;
    uint32_t m_PagesPerBlock = 0;
    uint32_t m_DataWordsPerPage = 0;
    uint32_t m_SpareWordsPerPage = 0;
    uint32_t m_WordsPerPage = 0;
    uint32_t m_BytesPerPage = 0;
    uint32_t m_read_timeout = 0;
    uint32_t m_reset_timeout = 0;
    uchar m_SMWaitStates = 0;
    PIN_NAME_E m_pinCE = 0, m_pinWE = 0, m_pinOE = 0, m_pinALE = 0, m_pinCLE = 0, m_pinSE = 0;
    const char* m_BBParamName = nullptr;
    ushort m_DefaultMarkMask = 0;
    uchar m_DataWidth = 0;
    uint32_t m_BadBlkmarkOffset = 0;
    bool m_bObsoleteAdapter = false;
    bool m_bResetBeforeProg = false;
    bool m_bResetBeforeRead = false;
    bool m_bUse8BitBadBlockMarking = false;
    NandDieInfo* m_pDieInfo = nullptr;
    uint32_t* m_Scratch1 = nullptr;   // per-socket counts of blocks the scheme wants marked
    uint32_t* m_Scratch2 = nullptr;   // per-socket lists of them
    uchar m_OnChipECCState = 0xF0;

    // --- initialisation and options ---
    uchar* m_PrimaryBadBlockInfo_p = nullptr;
    uchar* m_SecondaryBadBlockInfo_p = nullptr;
    uchar* m_BlankPage_p = nullptr;
    uchar* m_pPageFreeStatus = nullptr;
    ushort* m_pBlockLastFreeSpaceBgnPage = nullptr;
    uchar* m_pPreProgBuf = nullptr;       // one flag per pre-programmed block: its host flag is taken
    uint32_t m_PreProgFlagCount = 0;      // entries of m_pPreProgBuf
    bool m_bOwnDieInfo = false;
    int m_BBMarkPages = -1;
    uint32_t m_ErrBitsAllowed[2] = {0, 0};

    // --- state of initialisation and options ---
    // The module's own descriptor for 16-bit small-page devices; rebuilt at every Initialize.
    static uint16_t default_BBmark_16bitsmallpage[33];
    uint32_t m_CtorBadBlkmarkOffset = 0;   // what construction chose; each Initialize starts from it
    uint32_t m_CtorBlkBadMax = 0;
    bool m_bCtorValuesKept = false;
    ushort m_BBMarkCompMask = 0;
    bool m_bMarkPositionOption = false;   // "BB: mark position" was taken for this job
    uint32_t m_uSdelayBusyPoll = 0;
    bool m_bSchemeReady = false;
    bool m_bInitialized = false;           // the last Initialize answered 0
    uint32_t m_BBSchemeID = 1;             // identifier of the scheme actually built
    bool m_bCheckBBMarkInDataFile = true;
    bool m_bForceOTPBlankCheck = false;
    bool m_bFill00InitialBB = false;
    uint32_t m_pSocketReadBack[4] = {0, 0, 0, 0};  // bus addresses of registers 13 to 16
    ushort m_ReadyBitMask = 0x40;
    bool m_bVerifyAfterProg = false;
    uint32_t m_VerifyLevelDiv = 1;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    uint32_t m_BBDetection = 0;
    uint32_t m_BBMarkStyle = BBMARK_DEFAULT;
    uint32_t m_NumDies = 1;
    bool m_bSafetyIDCheckClosed = false;
    bool m_bHardwareECC = false;
    int m_NumExtraIDs = 0;
    ushort m_ExtraIDs[10] = {};

    // --- state of the access primitives ---
    uchar m_LeftOutMask = 0;        // DUTs the algorithm itself has left out
    PIN_NAME_E m_CurCEPin = 0;      // CE of the selected die (0: the device's CE)
    uint32_t m_ExpectedDeviceID = 0;  // device ID of the selected die (0: DEVPARMS::DeviceID)

    // --- state of power-up and power-down ---
    // Last programmed position per DUT; all ones after power-up (the Program path keeps it).
    uint32_t m_LastProgAddr[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int m_GetBlocksToMarkBadResult = 2;   // 2: the scheme names no blocks to mark
    int m_NewBBCounts[4] = {0, 0, 0, 0};
    uint32_t* m_NewBBLists[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_NewBBPages = 0;
    uchar* m_PrimaryCopy_p = nullptr;     // primary table before the scheme's blocks (module heap)
    bool m_bNewBBMarksWritten = false;    // set by the first program pass's marking

    // --- state of bad-block detection ---
    uint32_t m_BBFoundPages = 0;          // mark pages found marked since the last ID check
    bool m_bBBScanSwapWords = false;      // host holds 16-bit image words low byte first
    // Set by the program pass when it has completed once since power-up: from then on the
    // image is no longer checked for marks.
    bool m_bProgPassCompleted = false;

    // --- state of marking and filling ---

    // --- state of program ---
    // Set at every power-up: the one-time steps run before the next pass; cleared once a
    // Program call reached the choice of path.
    bool m_bFirstProgPass = true;
    // The page programmed last whose status has not been read yet: the report names it.
    struct PendingProgram {
        bool valid = false;
        bool stateMachine = false;   // started on the state machine: its result register holds it
        uint32_t block = 0, page = 0;
    } m_ProgPending;

    // --- state of verify ---
    // Bit errors each DUT may still show in the current block; all ones: no budget.
    uint32_t m_BlockBudget[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t m_PageAllowance = 0;   // of the block being verified
    // The page whose state-machine compare is still running.
    struct PendingCompare {
        bool valid = false;
        uint32_t page = 0;
    } m_VerifyPending;

    // --- state of read, erase and blank check ---
    bool m_bReadInPowerCycle = false;
    // DUTs left out of the block being erased: their status flags are not theirs to report.
    uchar m_EraseLeftOutDuts = 0;

    // --- state of pre-programmed blocks and OTP ---

    // --- state of the accelerated pass ---
    uint64_t m_HLLastPassStart = ~0ull;  // stream position the previous pass began at
    bool m_bHLFreshWindow = false;       // this pass is the first over its window
    int m_HLFillLevel = 0;               // bytes of the window's stream in the page RAM so far
    int m_HLRequiredLevel = 0;           // bytes the pages set up so far need
    int m_HLSectorsLoaded = 0;           // 512-byte sectors loaded in this pass
    uint32_t m_HLRamPos = 0;             // where the next page starts in the page-RAM ring
    uint32_t m_HLPagesRequired = 0;      // pages of the window the required level covers
};
