// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::Verify(ImagePageInfo&) { return 0; }
int StdNand::VerifyBlock_Std(ImagePageInfo&, uint32_t, uint32_t*) { return 0; }
int StdNand::VerifyBlock_SM(ImagePageInfo&, uint32_t, uint32_t*) { return 0; }
