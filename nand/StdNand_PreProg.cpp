// Placeholder: this family lands with its own change.
#include "nand/StdNand.h"

int StdNand::PreProgVeriBlocks() { return 0; }
int StdNand::PreProgVeriBlocksFlagRestore() { return 0; }
