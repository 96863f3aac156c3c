// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::Read(ImagePageInfo&) { return 0; }
int StdNand::Erase() { return 0; }
int StdNand::EraseBlock(uint32_t, uint32_t*, uint32_t*) { return 0; }
