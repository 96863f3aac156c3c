// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::BlockNumTranslate(uint32_t, uint32_t*, uint32_t*, uint32_t*) { return 1; }
int StdNand::MisCompare(AlgorithmTypes::DEV_OP_E, uchar, uint32_t, ushort) { return 1; }
bool StdNand::CheckDieExist(uint32_t, uint32_t*) { return true; }
int StdNand::SwitchToDie(uint32_t, uint32_t*) { return 1; }
