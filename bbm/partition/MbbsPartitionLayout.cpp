// The partition code the "Multi bad block scheme multi partition style" schemes share.
#include "bbm/partition/MbbsPartitionLayout.h"

#include <algorithm>
#include <string>

#include "bbm/partition/PartitionDeclarations.h"
#include "lm/LM_Phapi.h"

using namespace bbm::partition;

namespace {

std::string PartitionOption(uint32_t n, const char* field) {
    return strprintf("ALG_MBBS: Partition %d %s", static_cast<int>(n), field);
}

}  // namespace

// Partitions must be in use without a hole from 0 and in rising order: each start is checked
// against the end of the entry before it, and an unused entry there refuses every later one. End
// is inclusive, so Start 0x10 with Size 0x20 gives end 0x2F. After an error the remaining entries
// keep what they held.
void MbbsPartitionLayout::ReadPartitions(bool debugLines) {
    for (uint32_t n = 0; n < kParts; ++n) {
        Partition& p = m_Part[n];
        uint32_t start = 0, length = 0, size = 0;
        const bool found = m_pFlashAPI->SFValueGet(PartitionOption(n, "Start").c_str(), &start) &&
                           m_pFlashAPI->SFValueGet(PartitionOption(n, "Length").c_str(), &length) &&
                           m_pFlashAPI->SFValueGet(PartitionOption(n, "Size").c_str(), &size);
        // One missing option out of the three is enough to make the whole partition unused.
        if (!found) {
            p = Partition{kUnused, kUnused, kUnused, kUnused};
        } else {
            if (length > size) {
                BB_RAISE(hosterror::kSetting, "Partition size too small for data.");
                return;
            }
            // A partition not in use before counts as ending at 0xFFFFFFFE.
            if (n > 0 && start < m_Part[n - 1].start + m_Part[n - 1].size) {
                BB_RAISE(hosterror::kSetting, "Partition overlap.");
                return;
            }
            // Summed in 64 bits, so a huge Start cannot wrap round and pass.
            if (static_cast<uint64_t>(start) + size > m_NumBlocks) {
                BB_RAISE(hosterror::kSetting, "Partition End Address exceeds device size.");
                return;
            }
            p = Partition{start, start + size - 1, length, size};
        }
        if (debugLines)
            dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(n), p.start, p.length,
                      p.size);
    }
}

// Last partition of the group that starts at n; without the option the group is partition n alone.
uint32_t MbbsPartitionLayout::ReadGroupEnd(uint32_t n) {
    const std::string name = strprintf("ALG_MBBS: BBS %d partition", static_cast<int>(n));
    uint32_t last = n;
    // Set again because a failed lookup may have changed it.
    if (!m_pFlashAPI->SFValueGet(name.c_str(), &last)) last = n;
    if (last > kLastPartition) RefuseOption(m_pFlashAPI, name);
    m_pFlashAPI->BlockAttrCommit();
    return last;
}

void MbbsPartitionLayout::DeclareBlocks() {
    uint32_t gaps[kParts];
    DeclareGapsTopDown(m_pFlashAPI, m_Part, kParts, m_NumBlocks, gaps, TopDownStyle{});
}

void MbbsPartitionLayout::AllocateMaps() {
    m_BlockMap.allocate(m_pFlashAPI, m_NumBlocks);
    for (auto& flags : m_BadFlags)
        if (!flags) flags.allocate(m_pFlashAPI, m_NumBlocks, "bad block flags", kNoMemory);
}

// Must run for a socket before any of its partitions are mapped: the mapping methods read these
// flags and leave entries they do not reach as they were.
void MbbsPartitionLayout::StartMap(int s) {
    m_BlockMap.clear(s);
    for (uint32_t b = 0; b < m_NumBlocks; ++b) m_BadFlags[s][b] = 0;
    // Listed numbers past the device are dropped, as they would index outside the flags.
    for (uint32_t i = 0; m_pBBTable[s] && i < m_NumBBListed[s]; ++i)
        if (m_pBBTable[s][i].m_BlockNum < m_NumBlocks) m_BadFlags[s][m_pBBTable[s][i].m_BlockNum] = 1;
}

void MbbsPartitionLayout::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    uint32_t physical[MAX_SOCKET_NUM];
    m_BlockMap.translate(block, physical);
    bool someWithout = false;
    for (uint32_t p : physical) someWithout = someWithout || p >= m_NumBlocks;
    if (!someWithout) return;
    // Shared data is copied to every slot first, since per-socket mode needs each slot filled. If
    // block 5 has no place on socket 2 only, data[2] ends null and the other three still point to
    // the shared page.
    if (mode == DATA_MODE_COMMON)
        for (int s = 1; s < MAX_SOCKET_NUM; ++s) data[s] = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (physical[s] >= m_NumBlocks) data[s] = nullptr;
}

// Each block maps to itself or, when bad, to none; nothing moves. Every group needs one good
// block, and group 0 means the whole partition. With Start 10, Size 8 and group 4 the groups are
// 10..13 and 14..17: bad blocks 10 to 12 pass thanks to 13, but with 13 bad too the result is
// false and 14..17 stay unmapped.
bool MbbsPartitionLayout::MapOneToOne(int s, uint32_t n, uint32_t group) {
    const Partition& p = m_Part[n];
    uint32_t* map = m_BlockMap.of(s);
    const uint64_t end = static_cast<uint64_t>(p.start) + p.size;  // past the partition
    if (group == 0) group = p.size;
    // Only an empty partition gets here with 0; it has no good block, so it counts as a shortage.
    if (group == 0) return false;
    for (uint64_t first = p.start; first < end; first += group) {
        // The last group may reach past End, never past the device.
        const uint64_t past = std::min<uint64_t>(first + group, m_NumBlocks);
        bool good = false;
        for (uint64_t b = first; b < past; ++b) {
            const uint32_t block = static_cast<uint32_t>(b);
            map[block] = IsFlaggedBad(s, block) ? kNoBlock : block;
            good = good || !IsFlaggedBad(s, block);
        }
        if (!good) return false;
    }
    return true;
}

// Pairs count from the partition's start, not from even block numbers, and one good pair is
// enough. With Start 9, Size 4 and block 10 bad, 9 and 10 map to none while 11 and 12 map to
// themselves.
bool MbbsPartitionLayout::MapPairs(int s, uint32_t n) {
    const Partition& p = m_Part[n];
    uint32_t* map = m_BlockMap.of(s);
    const uint64_t end = static_cast<uint64_t>(p.start) + p.size;
    bool goodPair = false;
    for (uint64_t first = p.start; first < end; first += 2) {
        const uint32_t a = static_cast<uint32_t>(first);
        // The last pair of an odd-sized partition reaches past End, never past the device.
        const bool paired = first + 1 < m_NumBlocks;
        // A block without a partner at the device's end is judged alone.
        const bool good = !IsFlaggedBad(s, a) && (!paired || !IsFlaggedBad(s, a + 1));
        map[a] = good ? a : kNoBlock;
        if (paired) map[a + 1] = good ? a + 1 : kNoBlock;
        goodPair = goodPair || good;
    }
    return goodPair;
}

void MbbsPartitionLayout::MapBlocks_Branch1(int s, uint32_t first, uint32_t last, uint32_t group) {
    // The kParts bound keeps a too large last from indexing past m_Part.
    for (uint32_t n = first; n <= last && n < kParts; ++n) {
        if (!IsPartitionUsed(n)) continue;
        if (!MapOneToOne(s, n, group)) {
            PostShortage(m_pFlashAPI, s, n, kShortage);
            // The first shortage ends the socket's mapping here, leaving later partitions
            // unmapped.
            return;
        }
    }
}

void MbbsPartitionLayout::MapBlocks_Branch2(int s, uint32_t first, uint32_t last) {
    for (uint32_t n = first; n <= last && n < kParts; ++n) {
        if (!IsPartitionUsed(n)) continue;
        if (!MapPairs(s, n)) {
            PostShortage(m_pFlashAPI, s, n, kShortage);
            return;
        }
    }
}

// Unlike the other two branches, this one runs to the last partition and goes on mapping after a
// shortage report.
void MbbsPartitionLayout::MapBlocks_Branch3(int s, uint32_t first) {
    for (uint32_t n = first; n < kParts; ++n) {
        // A partition of size 0 has its end one below its start, wrapping to 0xFFFFFFFF at Start
        // 0, so it must not reach the calls below.
        if (!IsPartitionUsed(n) || m_Part[n].size == 0) continue;
        const uint32_t bad = PartitionMaps::CountListed(m_pBBTable[s], m_NumBBListed[s], m_Part[n]);
        PartitionMaps::ReportShortage(m_pFlashAPI, s, n, m_Part[n], bad, kShortage);
        m_BlockMap.skipMap(m_pFlashAPI, s, m_pBBTable[s], m_NumBBListed[s], m_Part[n]);
    }
}
