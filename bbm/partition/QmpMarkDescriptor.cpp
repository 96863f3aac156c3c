// Building the partition schemes' mark descriptors.
#include "bbm/partition/QmpMarkDescriptor.h"

#include "bbm/SpecialMark.h"
#include "bbm/partition/PartitionMaps.h"
#include "bbm/partition/PartitionOptions.h"
#include "lm/LM_Phapi.h"

namespace bbm::partition {

// Decides which spare positions are examined for a bad-block mark, as arrays holding one code per
// position. On the option-driven path, the settings read here go with the page geometry into
// BuildQmpMarkDescriptor, which checks them before it takes a buffer. The fixed layouts use no
// options: they pass their positions to FillMarks. Both paths choose the code by bus width through
// MarkCode.
MarkOptions ReadMarkOptions(FlashProgAPI* api) {
    MarkOptions o;
    if (!api->SFValueGet("Special BB Mark Valid", &o.valid)) o.valid = 0;
    if (!api->SFValueGet("Bad Block Marker Offset", &o.offset)) o.offset = 0;
    if (!api->SFValueGet("Bad Block Mark Masks", &o.masks)) o.masks = 0;
    return o;
}

uint16_t MarkCode(FlashProgAPI* api, uint32_t bytesPerWord, const char* widthText) {
    if (bytesPerWord == 1) return specialmark::kLowByteAnd;
    if (bytesPerWord == 2) return specialmark::kWordAnd;
    PARTITION_RAISE(api, hosterror::kSetting, widthText);
    return specialmark::kNotExamined;
}

uint16_t* BuildQmpMarkDescriptor(HostBuffer<uint16_t>& buf, FlashProgAPI* api, uint32_t entries,
                                 const MarkGeometry& g, const MarkOptions& o, const QmpMarkRule& rule) {
    const uint16_t code = MarkCode(api, g.bytesPerWord, rule.widthText);
    const bool fifth = g.dataWords == (g.bytesPerWord == 1 ? 512u : 256u);  // 512 main bytes
    // The end code is the last entry: every examined position lies below it.
    const uint32_t needed = fifth ? 7 : 2;
    // Entry 5 with an end code behind it takes seven entries; entry 0 with its end code takes two.
    // Passing this check also keeps entries - 1 below from wrapping at zero.
    if (entries < needed) {
        PARTITION_RAISE(api, hosterror::kUnsupported,
                        strprintf("Special bad block mark needs at least %u spare positions", needed));
        return nullptr;
    }
    // The offset matters only when the valid option is nonzero. With 64 entries and 16 spare words
    // the highest offset accepted is 15; with 9 entries it is 7, because entry 8 is kept for the
    // end code.
    if (o.valid && !(o.offset < entries - 1 && o.offset < g.spareWords)) {
        RefuseOption(api, "Bad Block Marker Offset");
        return nullptr;
    }
    uint16_t* codes = specialmark::AllocDescriptor(buf, api, entries, rule.failText);
    if (!codes) return nullptr;
    if (!(fifth && g.bytesPerWord == 1 && !rule.firstWithFifthOn8Bit)) codes[0] = code;
    if (fifth) codes[5] = code;
    if (!o.valid) return codes;
    codes[o.offset] = code;
    // Reached only with a nonzero valid option, so the masks option has no effect by itself. Other
    // mask values, and 8-bit devices, keep the code already stored.
    if (g.bytesPerWord == 2 && (o.masks == 1 || o.masks == 2)) {
        const uint16_t narrowed = o.masks == 1 ? specialmark::kLowByteAnd : specialmark::kHighByteAnd;
        codes[0] = codes[o.offset] = narrowed;
        if (fifth) codes[5] = narrowed;
    }
    return codes;
}

void FillMarks(uint16_t* codes, uint32_t entries, uint16_t code, std::initializer_list<uint32_t> positions) {
    for (uint32_t i = 0; i < entries; ++i) codes[i] = specialmark::kNotExamined;
    uint32_t last = 0;
    for (uint32_t p : positions) {
        if (p < entries) codes[p] = code;
        last = p;
    }
    // Positions must ascend because the end code follows the last one listed, not the largest: 0
    // and 5 in nine entries put it in entry 6.
    if (last + 1 < entries) codes[last + 1] = specialmark::kEnd;
}

void FillNfcMarks(uint16_t* codes, FlashProgAPI* api, uint32_t bytesPerWord) {
    const uint16_t code = MarkCode(api, bytesPerWord);
    if (bytesPerWord == 1) FillMarks(codes, kNfcMarkEntries, code, {0, 53});
    else FillMarks(codes, kNfcMarkEntries, code, {0, 5});
}

uint16_t* BuildFixedMarkDescriptor(HostBuffer<uint16_t>& buf, FlashProgAPI* api, uint32_t entries,
                                   uint32_t bytesPerWord, std::initializer_list<uint32_t> positions8,
                                   std::initializer_list<uint32_t> positions16) {
    const uint16_t code = MarkCode(api, bytesPerWord);
    uint16_t* codes = buf.allocate(api, entries, "special bad block mark descriptor", kNoMemory);
    if (codes) FillMarks(codes, entries, code, bytesPerWord == 1 ? positions8 : positions16);
    return codes;
}

}  // namespace bbm::partition
