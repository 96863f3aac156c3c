// The device this module is built for.
#pragma once
#include "nand/NandDefs.h"

class VxAlgorithm;

extern DEVPARMS _parms;
extern DEVPINS _pins[96];
extern DEVSECTORS _sects;
extern StdNandParamsPins alg_params;

// Builds the algorithm object; null when it could not be built.
VxAlgorithm* AlgoCreate();
