// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::BlankCheck() { return 0; }
