#include "sim/job/OptionNames.h"

#include <algorithm>
#include <set>
#include <string>

namespace sim::job {

namespace {

std::vector<std::string> build() {
    std::vector<std::string> names = {
        // The host services' own.
        "Debug Messages in Eventlog",
        // The algorithm's own options.
        "BB: max allowed",
        "BB: mark position",
        "BB: mark mask",
        "Check BB Marker In DataFile",
        "Error bits allowed in one page",
        "Force OTP Blank Check",
        "Bad block handling type",
        "Fill00 to Initial BB",
        "Fill bad block with zero",
        "Bad Block Flag Type",
        "Special BB flag",
        "Verify After Programming",
        "Verify Level",
        "Skip Free Pages",
        "Skip Last Free Space",
        "bad block detection",
        "forcely close safety ID check",
        "Hardware ECC",
        "Disable Hyper-Lift",
        "extra ID: check extra IDs",
        // Common scheme options.
        "Spare area",
        "RBA area: Start block",
        "RBA area: Number of blocks",
        "UBA area: Start block",
        "Required good block area: Start block",
        "Required good block area: Number of blocks",
        // Scheme "None", "1000 Logical Block Skip".
        "Bad Block Marker Offset",
        // "Skip with Specail Bad Block Mark" 0x3C (with "Bad Block Marker Offset").
        "Bad Block Mark Masks",
        // "Skip Bad Blocks within PrivateArea" 0x6B.
        "Blocks of Private Area",
        // "BBM_ReadBack" 0x8C.
        "BBM RB: Read Bad Blocks",
        "BBM RB: Move Read Blocks",
        "BBM RB: Read Chip Blocks From",
        "BBM RB: Total Read Blocks",
        "BBM RB: BB Mark Style",
        "BBM RB: BB Mark Location",
        // Scheme "Skip BBT".
        "Special partition end block",
        // "Techsonic Mode4 style", "Techsonic Mode5 style".
        "device blocks offset",
        // "PAN No Map Config style".
        "# of Allowable Bad Blocks in Boot Area",
    };
    for (int i = 1; i <= 10; ++i) names.push_back("extra ID: " + std::to_string(i) + "th ID value");
    // Schemes that read options of their own add their names here.
    // The QMP partition schemes (0x1A, 0xD9, 0xBE, 0xDD, 0x99, 0xE7, 0x74, 0x72, 0x81, 0x69):
    // partitions and mark positions; "Harman Multiple Partition V2 style" 0xDD: valid pages
    // from partition 5 on; "Infinion Multiple Partitions style" 0x88: its own partition names.
    for (int i = 1; i <= 16; ++i) {
        for (const char* field : {"Start", "End", "Length"}) {
            names.push_back("QMP Partition " + std::to_string(i) + " " + field);
            names.push_back("IMP Partition " + std::to_string(i) + " " + field);
        }
        if (i >= 5) names.push_back("QMP Partition " + std::to_string(i) + " validpagecnt");
    }
    // "Generic MPF NFC BBT ECC" 0xDC, "MPF MECC" 0xEA (with the QMP partitions, the mark
    // options and "Debug Messages in Eventlog"): tables on or off.
    names.push_back("BBT Enabled");
    // "MPF IECC" 0x101: where the device's on-chip ECC goes on.
    names.push_back("Internal ECC Starting Block #");
    // "Mixed style Multiple Partition" 0x9C: a style and a bad-block limit per partition;
    // "Skip MPF BTSS" 0xED reads the attributes too.
    for (int i = 1; i <= 16; ++i)
        for (const char* field : {"Attribute", "Style", "maxBB"})
            names.push_back("QMP Partition " + std::to_string(i) + " " + field);
    names.push_back("Special BB Mark Valid");
    // "Bad Block Mark Masks", which the QMP mark rule reads too, is listed above.
    // "QMP with Special BB Mark" 0xDB: where its main-area mark lies.
    for (const char* n : {"BBM location Page within Block", "BBM location Pages", "BBM location in Main Area",
                          "BBM bytes in Main Area"})
        names.push_back(n);
    // "Qualcomm Multiple Partition v2.1" 0x73, "NComputing L300 0.4" 0xB6: the partition
    // count, the data offset, the mark position, and partitions numbered from 0, as many as
    // a device of 2,048 blocks takes (1 to 16 are listed above).
    for (const char* n : {"QMP Max Partitions", "QMP Data Offset", "BB Mark position"}) names.push_back(n);
    for (int i = 0; i < 2048; ++i) {
        if (i >= 1 && i <= 16) continue;
        for (const char* field : {"Start", "End", "Length"})
            names.push_back("QMP Partition " + std::to_string(i) + " " + field);
    }
    // The EFS schemes 0x9, 0x38, 0x2B: the code partition and the file system's place.
    for (const char* n : {"EFS: Device Start block", "EFS: Image Start block", "EFS: Boot/Code Partition Size"})
        names.push_back(n);
    // "BroadCom XOR Remapping" 0x56: the QMP partitions above, nothing of its own.
    // "Skip in Partitions with Table" 0xB7.
    for (const char* name : {"SPWT:Table Partition Start Block", "SPWT:Table Partition Block Number",
                             "SPWT:Data Partition Start Block", "SPWT:Free Block Numer"})
        names.push_back(name);
    // "Multiple Partition Uboot" 0xB8: the QMP partitions above, nothing of its own.
    // "Skip with Partition style" 0x42, 0x95, 0x78 and "Skip with Partition V21 style" 0xD7:
    // partitions in pages; 0xD7 its special range of paired blocks.
    names.push_back("SMP Partition Number");
    for (int i = 1; i <= 28; ++i)
        for (const char* field : {"Start", "End", "Length"})
            names.push_back("SMP Partition " + std::to_string(i) + " " + field);
    names.push_back("SWP: Special Range Start Block");
    names.push_back("SWP: Special Range End Block");
    // "Palm MultiPartition" 0x5D.
    names.push_back("PMP: BootCode Parition MaxBB");
    names.push_back("PMP: Tokens Parition MaxBB");
    names.push_back("PMP: Tokens Parition Physical Block starts");
    names.push_back("PMP: OS Image Parition Physical Block starts");
    // "Mixed style Multiple Partition" 0xCB.
    names.push_back("Phoenix FileSystem Partition Length");
    // "Multi bad block scheme multi partition style" 0xF3 and 0xF9: partitions from 0 and the
    // groups' last partitions; 0xF9: its block group, table version, location and reserve.
    for (int i = 0; i < 16; ++i)
        for (const char* field : {"Start", "Length", "Size"})
            names.push_back("ALG_MBBS: Partition " + std::to_string(i) + " " + field);
    names.push_back("ALG_MBBS: BBS 0 partition");
    names.push_back("ALG_MBBS: BBS 1 partition");
    names.push_back("MBBS BCH4: Blocks Group for U-Boot");
    names.push_back("MBBS BCH4: BB-Table Init Version");
    names.push_back("BB-Table location");
    names.push_back("BB-Table reserved block number");
    // "Skip_SG_BBT_MPF" 0xF4: the QMP partitions' Attribute above, nothing of its own.
    return names;
}

}  // namespace

const std::vector<std::string>& knownOptionNames() {
    static const std::vector<std::string> names = build();
    return names;
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters to change, add or drop to turn one text into the other, case aside.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

const std::string& closestOptionName(const std::string& name) {
    const std::vector<std::string>& names = knownOptionNames();
    // A name far longer than any known one is as far from each: its start decides.
    const std::string head = name.substr(0, 128);
    std::size_t best = 0, bestDistance = editDistance(head, names[0]);
    for (std::size_t i = 1; i < names.size(); ++i) {
        const std::size_t d = editDistance(head, names[i]);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return names[best];
}

bool isKnownOption(const std::string& name) {
    static const std::set<std::string> known(knownOptionNames().begin(), knownOptionNames().end());
    return known.count(name) != 0;
}

}  // namespace sim::job
