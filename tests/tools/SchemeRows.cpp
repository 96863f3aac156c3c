#include "SchemeRows.h"

#include <array>
#include <string>
#include <utility>

#include "support/StandInScheme.h"

namespace toolstest {

namespace {

const char* const kLargePageOnly = "Only Large page devices supportted by this BBM now";
const char* const kPairTableDevice =
    "Skip in Partitions with Table needs at least 3584 main bytes and 16 spare bytes per 512-byte sector";
const char* const kUbootDevice = "Multiple Partition Uboot needs an 8-bit device with 2048 + 64-byte pages";

// Every page of the given logical blocks of the configured device.
std::vector<std::pair<uint32_t, uint32_t>> PagesOf(std::initializer_list<uint32_t> blocks) {
    std::vector<std::pair<uint32_t, uint32_t>> pages;
    for (uint32_t b : blocks)
        for (uint32_t p = 0; p < 64; ++p) pages.emplace_back(b, p);
    return pages;
}

}  // namespace

std::map<std::string, uint32_t> Partitions(const char* prefix, std::vector<std::array<uint32_t, 3>> used) {
    std::map<std::string, uint32_t> o;
    for (uint32_t n = 0; n < 16; ++n) {
        const std::array<uint32_t, 3> p = n < used.size() ? used[n] : std::array<uint32_t, 3>{~0u, ~0u, 0};
        const std::string name = std::string(prefix) + " Partition " + std::to_string(n + 1) + " ";
        o[name + "Start"] = p[0];
        o[name + "End"] = p[1];
        o[name + "Length"] = p[2];
    }
    return o;
}

namespace {

// Partitions numbered from 0, "<prefix> Partition n <field>" for the three fields of each.
std::map<std::string, uint32_t> FromZero(const char* prefix, std::array<const char*, 3> fields,
                                         const std::vector<std::array<uint32_t, 3>>& used) {
    std::map<std::string, uint32_t> o;
    for (uint32_t n = 0; n < used.size(); ++n)
        for (std::size_t f = 0; f < fields.size(); ++f)
            o[std::string(prefix) + " Partition " + std::to_string(n) + " " + fields[f]] = used[n][f];
    return o;
}

// The options of the data-offset schemes: `used.size()` partitions numbered from 0
// ("QMP Partition 0 Start" ..) and the offset in blocks of the configured device.
std::map<std::string, uint32_t> OffsetPartitions(uint32_t offsetBlocks, std::vector<std::array<uint32_t, 3>> used) {
    std::map<std::string, uint32_t> o = FromZero("QMP", {"Start", "End", "Length"}, used);
    o["QMP Max Partitions"] = static_cast<uint32_t>(used.size());
    o["QMP Data Offset"] = offsetBlocks * 64 * (1024 + 32);
    return o;
}

std::map<std::string, uint32_t> With(std::map<std::string, uint32_t> o, const char* name, uint32_t value) {
    o[name] = value;
    return o;
}

// The EFS layout within the job's three image blocks: block 0 the code, block 1 the padding
// (not programmed), block 2 the file system on device block 4.
const std::map<std::string, uint32_t> kEfsInThreeBlocks = {
    {"EFS: Boot/Code Partition Size", 1}, {"EFS: Image Start block", 2}, {"EFS: Device Start block", 4}};

// The same with "QMP Partition n Attribute" for all 16 partitions: the given ones first, 0
// for the others.
std::map<std::string, uint32_t> WithAttributes(std::map<std::string, uint32_t> o, std::vector<uint32_t> given) {
    for (uint32_t n = 0; n < 16; ++n)
        o["QMP Partition " + std::to_string(n + 1) + " Attribute"] = n < given.size() ? given[n] : 0;
    return o;
}
// "SMP Partition Number" and the options of that many partitions in pages (start, end,
// length), as the skip-with-partition schemes read them, with `extra` options.
std::map<std::string, uint32_t> SmpPartitions(std::vector<std::array<uint32_t, 3>> pages,
                                              std::map<std::string, uint32_t> extra = {}) {
    std::map<std::string, uint32_t> o = std::move(extra);
    o["SMP Partition Number"] = static_cast<uint32_t>(pages.size());
    for (uint32_t n = 0; n < pages.size(); ++n) {
        const std::string name = "SMP Partition " + std::to_string(n + 1) + " ";
        o[name + "Start"] = pages[n][0];
        o[name + "End"] = pages[n][1];
        o[name + "Length"] = pages[n][2];
    }
    return o;
}
// Blocks 0..99 holding 3 image blocks, 100..199 holding 10, in pages of the configured device.
const std::vector<std::array<uint32_t, 3>> kSmpPages = {{0, 6399, 192}, {6400, 12799, 640}};

// The partitions of the "Multi bad block scheme" layouts ("ALG_MBBS: Partition 0 Start" ..),
// each (start, length, size), from partition 0 on; the others not given.
std::map<std::string, uint32_t> MbbsPartitions(const std::vector<std::array<uint32_t, 3>>& used) {
    return FromZero("ALG_MBBS:", {"Start", "Length", "Size"}, used);
}

}  // namespace

const std::vector<SchemeRow>& SchemeRows() {
    static const std::vector<SchemeRow> rows = {
        // id    options  refusal of the configured device  differing pages
        {0x0, {}, {}, {}},  // "None"
        {0x1, {}, {}, {}},  // "Skip Bad Blocks"
        {0x6, {}, {}, {}},  // "Qualcomm MSM6100 style"
        {0x9, kEfsInThreeBlocks, {}, PagesOf({1})},  // "Qualcomm MSM6100 EFS style": the padding is not programmed
        {0xB, {}, {}, {{0, 0}}},  // "File System style": its remap table over page 0
        {0x15, {}, {}, {}},  // "1000 Logical Block Skip"
        {0x17, {}, {}, {}},  // "Thales Navigation Skip"
        {0x1A, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "Qualcomm Multiple Partition style"
        {0x27, {}, {"Initialize", 552, "Only 8 bit devices supported by this BBM"}, {{0, 15}}},  // "Skip PalmOne"
        {0x2B, kEfsInThreeBlocks, {}, PagesOf({1})},  // "Qualcomm MSM EFS Skip": the padding is not programmed
        {0x35, {}, {}, {}},  // "Techsonic Mode4 style": its table block is past the image
        {0x36, {}, {}, {}},  // "1000 Logical Block Skip 2.0"
        {0x38, kEfsInThreeBlocks, {}, PagesOf({1})},  // "Qualcomm MSM6280 EFS style": the padding is not programmed
        {0x3C, {{"Bad Block Marker Offset", 2}}, {}, {}},  // "Skip with Specail Bad Block Mark"
        {0x42, SmpPartitions(kSmpPages), {}, {}},  // "Skip with Partition style"
        {0x48, {}, {}, {}},  // "Techsonic Mode5 style": its table block is past the image
        {0x56, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "BroadCom XOR Remapping"
        {0x58, {}, {"Initialize", 553, kLargePageOnly}, {}},  // "Skip_Inventec"
        {0x5D, {{"PMP: BootCode Parition MaxBB", 2}, {"PMP: Tokens Parition MaxBB", 5},
                {"PMP: Tokens Parition Physical Block starts", 10}, {"PMP: OS Image Parition Physical Block starts", 100}},
         {}, {}},  // "Palm MultiPartition"
        {0x5E, {{"Required good block area: Start block", 100}, {"Required good block area: Number of blocks", 4}},
         {"Initialize", 553, kLargePageOnly}, {}},  // "Skip with Required Good Blocks"
        {0x62, {}, {}, {{0, 2}, {0, 3}, {0, 4}, {0, 5}}},  // "Skip Bad Blocks for MLC"
        {0x69, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "Marvell File System"
        {0x6B, {{"Blocks of Private Area", 33}}, {"Initialize", 553, kLargePageOnly},
         {}},  // "Skip Bad Blocks within PrivateArea"
        {0x72, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "X-Loader Skip"
        {0x73, OffsetPartitions(1, {{0, 9, 2}, {10, 19, 2}}), {},
         PagesOf({0})},  // "Qualcomm Multiple Partition v2.1": the offset block is not programmed
        {0x74, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "Generic Multiple Partition"
        {0x78, SmpPartitions({{0, 191, 0}, {192, 6399, 640}}), {},
         PagesOf({1, 2})},  // "Skip with Partition style": copies of block 0 in blocks 0..2 but the last
        {0x7F, {}, {"Initialize", 40, "Device with these parameters is not found in table"}, {}},  // "PAN No Map style"
        {0x81, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "NFC MPF"
        {0x88, Partitions("IMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "Infinion Multiple Partitions style"
        {0x8A, {}, {}, {{0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}},  // "Skip bad blocks MLC2"
        {0x8B, {}, {}, {}},  // "Skip bad blocks MLC3"
        {0x8C, {}, {}, {}},  // "BBM_ReadBack"
        {0x92, {}, {}, {}},  // "EMP File System for SDKR2A"
        {0x95, SmpPartitions(kSmpPages), {}, {}},  // "Skip with Partition style"
        {0x96, {}, {"Initialize", 553, "device data width specified niether 16 nor 8!?"},
         {}},  // "Magellan Navigation large blocks"
        {0x99, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "Multiple Parition Skip for MLC"
        {0x9C, WithAttributes(Partitions("QMP", {{0, 99, 3}}), {0xFFFF0003u}), {},
         {{0, 0}, {1, 0}, {2, 0}}},  // "Mixed style Multiple Partition": the table in page 0 of each block
        {0xA0, Partitions("QMP", {{0, 0, 1}, {1, 99, 2}}), {},
         {{1, 0}, {2, 0}}},  // "Multi-Partition w NFC an BBT": the table in page 0 from the last partition on
        {0xA6, {}, {}, {{0, 63}}},  // "Skip HCC EFFS"
        {0xA9, {}, {"Initialize", 40, "Device with these parameters is not found in table"}, {}},  // "PAN No Map Config style"
        {0xAD, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}),
         {"Initialize", 552, "NFC bad block table holds at most 1024 blocks"}, {}},  // "Generic MPF NFC_IMX_ECC & BBT"
        {0xB0, {}, {}, {{0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}},  // "Skip bad blocks MLC4"
        {0xB5, {}, {}, {}},  // "Skip with Atmel BBM Largepage"
        {0xB6, OffsetPartitions(1, {{0, 9, 2}, {10, 19, 2}}), {},
         PagesOf({0})},  // "NComputing L300 0.4": the offset block is not programmed
        {0xB7, {}, {"Initialize", 552, kPairTableDevice}, {}},  // "Skip in Partitions with Table"
        {0xB8, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {"Initialize", 552, kUbootDevice},
         {}},  // "Multiple Partition Uboot"
        {0xBA, {}, {}, {{0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}},  // "Skip bad blocks MLC5"
        {0xBE, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "Harman Multiple Partition style"
        {0xC0, {}, {}, {}},  // "Skip With Monahans ECC"
        {0xCB, {{"Phoenix FileSystem Partition Length", 4}}, {}, {}},  // "Mixed style Multiple Partition"
        {0xD1, {}, {}, PagesOf({1, 2})},  // "Block 0 Only": the host is told to program block 0 alone
        {0xD7, SmpPartitions(kSmpPages, {{"SWP: Special Range Start Block", 0}, {"SWP: Special Range End Block", 99}}),
         {}, {}},  // "Skip with Partition V21 style": partition 1 in pairs
        {0xD9, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "Qualcomm Multiple Partition style"
        {0xDB, With(With(Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), "bad block detection", 1),
                    "Check BB Marker In DataFile", 0),
         {}, {}},  // "QMP with Special BB Mark": its main-area marks, which the image overwrites
        {0xDC, Partitions("QMP", {{0, 99, 3}, {2040, 2047, 2}}), {}, {}},  // "Generic MPF NFC BBT ECC": tables past the image
        {0xDD, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "Harman Multiple Partition V2 style"
        {0xE3, {}, {"Initialize", 553, "Not supported NAND GEOMETRY "}, {}},  // "Skip_SG_BBT"
        {0xE7, Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), {}, {}},  // "QMP with BRCM ECC"
        {0xEA, Partitions("QMP", {{0, 99, 3}, {2040, 2047, 2}}), {}, {}},  // "MPF MECC": tables past the image
        {0xED, WithAttributes(Partitions("QMP", {{0, 99, 3}}), {}), {},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},  // "Skip MPF BTSS": the list and status pages of block 0
        {0xF2, {}, {}, {}},  // "Skip With ReedSolomonECC"
        {0xF3, MbbsPartitions({{0, 1, 1}, {1, 2, 4}}), {}, {}},  // "Multi bad block scheme multi partition style"
        {0xF4, WithAttributes(Partitions("QMP", {{0, 99, 3}}), {}), {"Initialize", 553, "Not supported NAND GEOMETRY "},
         {}},  // "Skip_SG_BBT_MPF"
        {0xF7, {}, {}, {}},  // "Skip BBT"
        {0xF9, MbbsPartitions({{0, 3, 9}}), {}, {}},  // "Multi bad block scheme multi partition style" with its table
        {0xFB, {}, {}, {}},  // "Skip BCH24-EC"
        {0xFE, {}, {}, {}},  // "Skip with Check image ECC"
        {0x101, With(Partitions("QMP", {{0, 99, 3}, {100, 199, 10}}), "Internal ECC Starting Block #", 2), {}, {}},  // "MPF IECC"
    };
    return rows;
}

const SchemeRow* RowOf(uint32_t id) {
    for (const auto& r : SchemeRows())
        if (r.id == id) return &r;
    return nullptr;
}

const SchemeRow::Refusal* TestDeviceRefusalOf(uint32_t id) {
    // id, refusal of the test device; in identifier order.
    static const std::vector<std::pair<uint32_t, SchemeRow::Refusal>> refusals = {
        {0xB7, {"Initialize", 552, kPairTableDevice}},  // "Skip in Partitions with Table": 2048-byte pages
    };
    for (const auto& [scheme, refusal] : refusals)
        if (scheme == id) return &refusal;
    return nullptr;
}

std::vector<tooldoor::SchemeEntry> ModuleSchemes() {
    std::vector<tooldoor::SchemeEntry> out;
    for (auto& s : tooldoor::RegisteredSchemes())
        if (s.id != testsupport::StandIn::kId) out.push_back(s);
    return out;
}

}  // namespace toolstest
