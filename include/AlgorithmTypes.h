// Enumerations shared by the host and every algorithm.
#pragma once
#include <cstdint>



class AlgorithmTypes {
public:
    enum ALGO_TYPE_E : uint32_t {
        ALGO_TYPE_VX = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_3 = 3,
        ALGO_TYPE_4 = 4,
        ALGO_TYPE_FLASH64 = 5,
        ALGO_TYPE_6 = 6,
        ALGO_TYPE_8 = 8,
        ALGO_TYPE_9 = 9,
    };
    // Bit of the stored type word: the object lives in the aligned buffer pool.
    static constexpr uint32_t ALGO_TYPE_POOL_PLACED = 0x80000000u;

    enum ALG_SUPPORT_QUERY_E : uint32_t {
        ALG_SUPPORT_IMAGE_PAGING = 0,
        ALG_SUPPORT_1 = 1,
        ALG_SUPPORT_HL = 2,
    };

    // Device operations, as reported with socket failures.
    enum DEV_OP_E : uint32_t {
        ID_CHECK = 0,
        BLANK_CHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        PROTECT = 4,
        VERIFY = 5,
        READ = 6,
        BB_SCAN = 7,
        OP_NONE = 22,
    };
};

enum PROG_API_TYPE_E : uint32_t {
    PROG_API_TYPE_PLAIN = 1,
    PROG_API_TYPE_FLASH = 2,
};
