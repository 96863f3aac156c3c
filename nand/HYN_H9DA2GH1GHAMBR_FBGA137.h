// The device this module is built for.
#pragma once
#include "nand/NandDefs.h"

class VxAlgorithm;

extern DEVPARMS _parms;
extern DEVPINS _pins[96];
extern DEVSECTORS _sects;
extern StdNandParamsPins alg_params;

// The tables above as one record.
const DeviceDefinition& ConfiguredDevice();

// Builds the algorithm object of this load; null when it could not be built.
VxAlgorithm* AlgoCreate();
