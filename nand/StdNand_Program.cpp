// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::Program(ImagePageInfo&) { return 0; }
int StdNand::ProgStatusCheck() { return 0; }
int StdNand::GetProgResult(uint32_t, uint32_t*, uint32_t) { return 0; }
int StdNand::ProgramBlock_Std(ImagePageInfo&, uint32_t, uint32_t*) { return 0; }
int StdNand::ProgramBlock_SM(ImagePageInfo&, uint32_t, uint32_t*) { return 0; }
