// Operations whose full behaviour lands with their own sources; until then they do nothing.
#include "nand/StdNand.h"

// Apart from Initialize, which passes on to FlashAlg64, these operations touch neither hardware
// nor their arguments and answer with constants chosen to let a caller carry on.
int StdNand::Initialize() { return FlashAlg64::Initialize(); }
int StdNand::PowerUp() { return 0; }
int StdNand::PowerDown() { return 0; }
int StdNand::IDCheck() { return 0; }
int StdNand::BlankCheck() { return 0; }
int StdNand::Erase() { return 0; }
int StdNand::Program(ImagePageInfo&) { return 0; }
int StdNand::Verify(ImagePageInfo&) { return 0; }
int StdNand::Read(ImagePageInfo&) { return 0; }
int StdNand::SetUpPrePowerUp() { return 0; }
int StdNand::SetUpPostPowerUp() { return 0; }
int StdNand::ProgStatusCheck() { return 0; }
// The caller's result array is left unwritten.
int StdNand::GetProgResult(uint32_t, uint32_t*, uint32_t) { return 0; }
int StdNand::EraseBlock(uint32_t, uint32_t*, uint32_t*) { return 0; }
int StdNand::ProgramBlock_Std(ImagePageInfo&, uint32_t, uint32_t*) { return 0; }
int StdNand::ProgramBlock_SM(ImagePageInfo&, uint32_t, uint32_t*) { return 0; }
int StdNand::VerifyBlock_Std(ImagePageInfo&, uint32_t, uint32_t*) { return 0; }
int StdNand::VerifyBlock_SM(ImagePageInfo&, uint32_t, uint32_t*) { return 0; }
int StdNand::PreProgVeriBlocks() { return 0; }
int StdNand::PreProgVeriBlocksFlagRestore() { return 0; }
int StdNand::BlankCheckOTP() { return 0; }
int StdNand::ProgramOTP(ImagePageInfo&) { return 0; }
int StdNand::VerifyOTP(ImagePageInfo&) { return 0; }
int StdNand::ReadOTP(ImagePageInfo&) { return 0; }
// None of the three output arrays is filled in, whatever the block number.
int StdNand::BlockNumTranslate(uint32_t, uint32_t*, uint32_t*, uint32_t*) { return 1; }
// Here nonzero is the answer that lets a caller go on; 0 would make the verify and erase code
// report failure.
int StdNand::MisCompare(AlgorithmTypes::DEV_OP_E, uchar, uint32_t, ushort) { return 1; }
// True, together with the nonzero SwitchToDie below, keeps the block walks from passing over a
// die.
bool StdNand::CheckDieExist(uint32_t, uint32_t*) { return true; }
int StdNand::SwitchToDie(uint32_t, uint32_t*) { return 1; }
