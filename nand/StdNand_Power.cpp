// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::PowerUp() { return 0; }
int StdNand::PowerDown() { return 0; }
int StdNand::IDCheck() { return 0; }
int StdNand::SetUpPrePowerUp() { return 0; }
int StdNand::SetUpPostPowerUp() { return 0; }
