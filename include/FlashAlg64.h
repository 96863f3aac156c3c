// Image-window operations and 64-bit device descriptions, combined with the flash frame.
#pragma once
#include "include/FlashAlg.h"

// A separate base with no link to VxAlgorithm, so callers can hold just the window operations. The
// four operations are pure; FlashAlg64 gives them raising defaults.
class AlgImagePaging {
public:
    virtual ~AlgImagePaging() = default;
    virtual int Program(ImagePageInfo& info) = 0;
    virtual int Verify(ImagePageInfo& info) = 0;
    virtual int VerifySecProt() = 0;
    virtual int Read(ImagePageInfo& info) = 0;
    // Not pure, and FlashAlg64 does not override it, so a derived algorithm that adds nothing
    // answers with this class's own version.
    virtual bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out);

protected:
    uint32_t m_PagingWord = 0;
};

// Keeps the two pointers as given and frees neither, so the tables must outlive the object. Either
// getter can return null if the constructor was given null.
class Alg64 {
public:
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_SectorGroups(groups), m_Parms64(parms64) {}
    virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_SectorGroups; }
    virtual DEVPARMS_64* GetDevParms64() { return m_Parms64; }
    virtual ~Alg64() = default;

protected:
    DEVSECTORGROUPS* m_SectorGroups;
    DEVPARMS_64* m_Parms64;
};

namespace frame_lines {
constexpr const char* kFlashAlg64File = "include/FlashAlg64.h";
// The suffix is needed because both headers add unscoped enumerators to the same namespace, where
// a second PowerUp would clash.
enum : uint16_t {
    PowerUp64 = 27, PowerDown64 = 33, IDCheck64 = 39, BlankCheck64 = 46, Erase64 = 53, Program64 = 60,
    Protect64 = 67, Verify64 = 74, Read64 = 81, VerifySecProt64 = 90, ReadSecProt64 = 96,
    EraseBlock64 = 108, ProgramBlock64 = 116, ProtectBlock64 = 124, Function1_64 = 133,
    Function2_64 = 142, Function3_64 = 151, Op1_64 = 160, Op2_64 = 169, Op3_64 = 178,
};
}  // namespace frame_lines

// AlgImagePaging is the first base, so the FlashAlg part may sit at another address than the whole
// object. Convert a VxAlgorithm pointer with static_cast by way of FlashAlg, which adjusts it; a
// reinterpret_cast or a trip through void* would not.
class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    // The sector table goes to the flash frame and the groups to Alg64. Bases are built in the
    // order of the class head, whatever the order of this list.
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, DEVSECTORGROUPS* groups,
               DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, PROG_API_TYPE_E apiType)
        : FlashAlg(parms, pins, sectors, type, apiType), Alg64(groups, parms64) {}
    ~FlashAlg64() override = default;

    // Image-paging view.
    int Program(ImagePageInfo&) override { return notProvided(frame_lines::Program64); }
    int Verify(ImagePageInfo&) override { return notProvided(frame_lines::Verify64); }
    int VerifySecProt() override { return notProvided(frame_lines::VerifySecProt64); }
    int Read(ImagePageInfo&) override { return notProvided(frame_lines::Read64); }
    // Introduced here, unlike VerifySecProt, so it cannot be called through an AlgImagePaging
    // pointer.
    virtual int ReadSecProt() { return notProvided(frame_lines::ReadSecProt64); }

    // The flash view; the parameterless Program, Verify and Read stay the flash frame's.
    using FlashAlg::Program;
    using FlashAlg::Verify;
    using FlashAlg::Read;
    // These replace the flash frame's defaults only to report this header's name and numbers: an
    // Erase() not provided gives 53 here instead of 54. Program() without a window is not
    // replaced, so it still reports 61 from the flash frame, while Program(info) reports 60 from
    // here.
    int PowerUp() override { return notProvided(frame_lines::PowerUp64); }
    int PowerDown() override { return notProvided(frame_lines::PowerDown64); }
    int IDCheck() override { return notProvided(frame_lines::IDCheck64); }
    int BlankCheck() override { return notProvided(frame_lines::BlankCheck64); }
    int Erase() override { return notProvided(frame_lines::Erase64); }
    int Protect() override { return notProvided(frame_lines::Protect64); }
    int Function1(void*, int) override { return notProvided(frame_lines::Function1_64); }
    int Function2(void*, int) override { return notProvided(frame_lines::Function2_64); }
    int Function3(void*, int) override { return notProvided(frame_lines::Function3_64); }
    int Op1(void*, int) override { return notProvided(frame_lines::Op1_64); }
    int Op2(void*, int) override { return notProvided(frame_lines::Op2_64); }
    int Op3(void*, int) override { return notProvided(frame_lines::Op3_64); }
    int EraseBlock(int) override { return notProvided(frame_lines::EraseBlock64); }
    int ProgramBlock(int) override { return notProvided(frame_lines::ProgramBlock64); }
    int ProtectBlock(int) override { return notProvided(frame_lines::ProtectBlock64); }

private:
    // Hides the private helper of the same name in FlashAlg, so the overrides above pass this
    // header's name to raise33.
    int notProvided(uint16_t line) { return raise33(frame_lines::kFlashAlg64File, line); }
};
