// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::BlankCheckOTP() { return 0; }
int StdNand::ProgramOTP(ImagePageInfo&) { return 0; }
int StdNand::VerifyOTP(ImagePageInfo&) { return 0; }
int StdNand::ReadOTP(ImagePageInfo&) { return 0; }
