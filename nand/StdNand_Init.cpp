// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::Initialize() { return FlashAlg64::Initialize(); }
void StdNand::InitAPIParams(NAND_API_PARMS*) {}
int StdNand::QueryExpOnChipECCState(int) { return 0; }
