// Base of every bad-block-management scheme.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ProgAPI.h"

class BadBlockMgr {
public:
    enum DATA_MODE_E : uint32_t { DATA_MODE_COMMON = 0, DATA_MODE_PER_DUT = 1 };

    virtual ~BadBlockMgr();
    // Virtual destructor without freeing, then the aligned pool gets the memory back.
    static void DeleteObj(BadBlockMgr* mgr);
};
