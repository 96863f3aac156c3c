// A scheme for the program and verify tests: "None" with knobs a test sets before the
// algorithm asks. Per-socket pages (some sockets without data), "no block" translations,
// other block counts, bit-error limits and on-chip ECC per block.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "bbm/BBMgr_None.h"

namespace pvtest {

constexpr uint32_t kSchemeId = 0x7E51;

struct Knobs {
    // (block, page) served one buffer per socket; the DUTs of the mask get no data.
    std::map<std::pair<uint32_t, uint32_t>, uint8_t> perSocketNulls;
    // (DUT, logical block) translated to this physical block.
    std::map<std::pair<int, uint32_t>, uint32_t> translate;
    int progBlocks = -1;   // -1: as "None"
    int readBlocks = -1;
    int errorBitsPerSector = -1;
    int errorBitsPerBlock = -1;
    std::set<uint32_t> onChipEccBlocks;
};

// Read at every call; reset() puts the plain "None" behaviour back.
Knobs& knobs();
void reset();

class PVTestScheme : public BBMgr_None {
public:
    using BBMgr_None::BBMgr_None;
    BB_SCHEME_CONSTRUCT(PVTestScheme, 0)

    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    int ErrorBitsAllowedPerSector(int) override { return knobs().errorBitsPerSector; }
    int TotallyErrorBitsAllowedInBlock(int) override { return knobs().errorBitsPerBlock; }
    int QueryExpOnChipECCState(int block) override {
        return knobs().onChipEccBlocks.count(static_cast<uint32_t>(block)) ? 15 : 0;
    }
    ~PVTestScheme() override;
};

}  // namespace pvtest
