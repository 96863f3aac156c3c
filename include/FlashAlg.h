// Flash operations on top of the root. Operations an algorithm does not provide
// raise error 33 through the host.
#pragma once
#include "include/VxAlgorithm.h"

// Where the defaults raise, as the host sees it in the error.
namespace frame_lines {
constexpr const char* kFlashAlgFile = "include/FlashAlg.h";
// Fixed numbers rather than __LINE__, so edits to this header do not change what the host sees.
// Uses need the frame_lines:: prefix, because inside the class a plain PowerUp finds the method.
enum : uint16_t {
    PowerUp = 28, PowerDown = 34, IDCheck = 40, BlankCheck = 47, Erase = 54, Program = 61,
    Protect = 68, Verify = 75, Read = 82, EraseBlock = 90, ProgramBlock = 98, ProtectBlock = 106,
    Function1 = 115, Function2 = 124, Function3 = 133, Op1 = 142, Op2 = 151, Op3 = 160,
};
}  // namespace frame_lines

// The operations have bodies here, so a derived algorithm overrides only the ones its device
// supports. An Erase() left alone, for example, passes 54 through notProvided to raise33, together
// with this header's name.
class FlashAlg : public VxAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type,
             PROG_API_TYPE_E apiType);

    void ProgApiPtrSet(ProgAPI* p) override;
    int PowerUp() override { return notProvided(frame_lines::PowerUp); }
    int PowerDown() override { return notProvided(frame_lines::PowerDown); }
    virtual int IDCheck() { return notProvided(frame_lines::IDCheck); }
    virtual int BlankCheck() { return notProvided(frame_lines::BlankCheck); }
    virtual int Erase() { return notProvided(frame_lines::Erase); }
    virtual int Program() { return notProvided(frame_lines::Program); }
    virtual int Protect() { return notProvided(frame_lines::Protect); }
    virtual int Verify() { return notProvided(frame_lines::Verify); }
    // Hands out the stored pointer, not a copy. It can be null for a device described by sector
    // groups.
    virtual DEVSECTORS* GetDevSectors() { return m_DevSectors; }
    // The count comes from the device parameters, not from walking the sector table, and is 0 when
    // there are no parameters.
    virtual uint32_t GetNumSectors() { return m_DevParms ? m_DevParms->NumSectors : 0; }
    virtual int Read() { return notProvided(frame_lines::Read); }
    virtual int Function1(void*, int) { return notProvided(frame_lines::Function1); }
    virtual int Function2(void*, int) { return notProvided(frame_lines::Function2); }
    virtual int Function3(void*, int) { return notProvided(frame_lines::Function3); }
    virtual int Op1(void*, int) { return notProvided(frame_lines::Op1); }
    virtual int Op2(void*, int) { return notProvided(frame_lines::Op2); }
    virtual int Op3(void*, int) { return notProvided(frame_lines::Op3); }
    virtual int EraseBlock(int) { return notProvided(frame_lines::EraseBlock); }
    virtual int ProgramBlock(int) { return notProvided(frame_lines::ProgramBlock); }
    virtual int ProtectBlock(int) { return notProvided(frame_lines::ProtectBlock); }

    FlashProgAPI* FlashApi() const { return m_FlashApi; }

protected:
    // Protected, so outside code cannot delete an algorithm through a FlashAlg pointer.
    ~FlashAlg() = default;
    // Raises error 33 with the frame's file and line; answers 0 should the host return.
    int raise33(const char* file, uint16_t line);

    // Null until set, and FlashApi() returns it unchecked.
    FlashProgAPI* m_FlashApi = nullptr;
    uint32_t m_Unused[6] = {0, 0, 0, 0, 0, 0};
    DEVSECTORS* m_DevSectors;

private:
    // If the host returns from the error, the caller gets 0, which looks like success when results
    // are ORed together.
    int notProvided(uint16_t line) { return raise33(frame_lines::kFlashAlgFile, line); }
};
