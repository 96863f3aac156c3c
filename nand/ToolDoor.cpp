// The module's side of the door for tools and tests (include/ToolDoor.h).
#include "include/ToolDoor.h"

#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "nand/StdNand.h"

namespace {
// The definition the next load builds its algorithm from; null: the configured one.
const DeviceDefinition* g_deviceOfLoad = nullptr;

// "test-8bit": the configured device's pins, timing and supplies on an 8-bit bus with
// 2,048 + 64-byte pages.
class TestDevice {
public:
    // The configured device's tables are copied before anything is changed, so the adjustments
    // stay in this object. All 96 pins are copied, which needs a configured table of at least that
    // length.
    TestDevice() {
        const DeviceDefinition& c = ::ConfiguredDevice();
        parms_ = *c.parms;
        for (int i = 0; i < 96; ++i) pins_[i] = c.pins[i];
        params_ = *c.params;
        params_.NumBlocks = 2048;
        params_.NumImageBlocks = 2048;
        params_.PagesPerBlock = 64;
        params_.BlkBadMax = 40;
        params_.DataWordsPerPage = 2048;
        params_.SpareWordsPerPage = 64;
        // The bus is 8 bits wide, so words and bytes are the same: 64 * (2,048 + 64) = 135,168
        // bytes per block, spare included.
        const uint32_t blockBytes = params_.PagesPerBlock * (params_.DataWordsPerPage + params_.SpareWordsPerPage);
        parms_.DeviceID = 0xDA;
        parms_.DataWidth = 8;
        parms_.NumSectors = params_.NumBlocks;
        // 2,048 blocks of 135,168 bytes make 276,824,064, which still fits in 32 bits.
        parms_.DeviceSize = params_.NumBlocks * blockBytes;
        parms_.BBMarkPos = 0x8000;  // the mark in spare byte 0, as given
        // First and last byte of the first block, then of the last one: 0 to 135,167 and
        // 276,688,896 to 276,824,063.
        sects_ = {0, blockBytes - 1, (params_.NumBlocks - 1) * blockBytes, params_.NumBlocks * blockBytes - 1};
        // The definition points into this object's own members, so a copied or moved TestDevice
        // would still refer to the old one.
        def_ = {"test-8bit", &parms_, pins_, &sects_, nullptr, &params_, nullptr, nullptr, false};
    }
    const DeviceDefinition& definition() const { return def_; }

private:
    DEVPARMS parms_{};
    DEVPIN pins_[96]{};
    DEVSECTORS sects_{};
    StdNandParamsPins params_{};
    DeviceDefinition def_{};
};
}  // namespace

const DeviceDefinition& DeviceOfThisLoad() { return g_deviceOfLoad ? *g_deviceOfLoad : ConfiguredDevice(); }

// What the door reads and resets of the classes that keep it private.
struct ToolDoorAccess {
    static void ReloadModuleState() {
        LM_Phapi::ResetModuleState();
        StdNand::bDisable_HL = false;
        StdNand::ResetModuleWideProgramState();
    }
    static int RegisteredCount() { return BadBlockMgr::NumRegistered(); }
    static BadBlockMgr::QueryFn RegisteredAt(int i) { return BadBlockMgr::RegisteredAt(i); }
    static void DropRegistrationsAfter(int count) { BadBlockMgr::RegistryTruncate(count); }
    // The type tag is the only check before the static casts down to StdNand, so it has to be
    // tested first; a null or different algorithm gives null.
    static BadBlockMgr* SchemeOf(VxAlgorithm* alg) {
        if (!alg || alg->AlgoTypeGet() != AlgorithmTypes::ALGO_TYPE_FLASH64) return nullptr;
        return static_cast<StdNand*>(static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg)))->m_bb_mgr_p;
    }
};

namespace tooldoor {

// The leading :: reaches the global function; without it this one would call itself.
const DeviceDefinition& ConfiguredDevice() { return ::ConfiguredDevice(); }

const DeviceDefinition& TestDevice8Bit() {
    // Built on the first call and kept until the program ends, which lets the pointers from
    // Devices() and DeviceNamed() stay valid.
    static const TestDevice d;
    return d.definition();
}

std::vector<const DeviceDefinition*> Devices() { return {&ConfiguredDevice(), &TestDevice8Bit()}; }

const DeviceDefinition* DeviceNamed(const std::string& name) {
    for (const DeviceDefinition* d : Devices())
        if (name == d->name) return d;
    // The name has to match exactly; an unknown one gives null.
    return nullptr;
}

DeviceGeometry GeometryOf(const DeviceDefinition& device) {
    DeviceGeometry g;
    // Sizes are given in bytes whatever the bus: 1,024 words on a 16-bit bus are reported as
    // 2,048.
    const uint32_t bytesPerWord = device.parms->DataWidth / 8u;
    g.blocks = device.params->NumBlocks;
    g.imageBlocks = device.params->NumImageBlocks;
    g.pagesPerBlock = device.params->PagesPerBlock;
    g.dataBytes = device.params->DataWordsPerPage * bytesPerWord;
    g.spareBytes = device.params->SpareWordsPerPage * bytesPerWord;
    g.busWidth = device.parms->DataWidth;
    g.maxBadBlocks = device.params->BlkBadMax;
    g.makerId = device.parms->MakerID;
    g.deviceId = device.parms->DeviceID;
    g.twoByteRead = (device.parms->ReadOptions & devflags::kReadTwoByteCmd) != 0;
    return g;
}

void ReloadModuleState(const DeviceDefinition* device) {
    ToolDoorAccess::ReloadModuleState();
    // Only the pointer is kept, so the definition must outlive the load that uses it. Null goes
    // back to the configured device.
    g_deviceOfLoad = device;
}

std::vector<SchemeEntry> RegisteredSchemes() {
    std::vector<SchemeEntry> out;
    for (int i = 0; i < ToolDoorAccess::RegisteredCount(); ++i) {
        BadBlockMgr::QueryFn q = ToolDoorAccess::RegisteredAt(i);
        // Empty registry slots are passed over, so an entry's index here can differ from its index
        // in the registry.
        if (!q) continue;
        SchemeEntry s;
        void* v = nullptr;
        // The id travels in the pointer itself, not in memory it points to, hence the cast through
        // uintptr_t.
        if (q(BadBlockMgr::BBQ_UNIQUE_ID, &v)) s.id = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(v));
        // Reset before each query, so an answer from the one before can't be taken for this one's.
        v = nullptr;
        if (q(BadBlockMgr::BBQ_SCHEME_NAME, &v) && v) s.name = static_cast<const char*>(v);
        v = nullptr;
        if (q(BadBlockMgr::BBQ_FILE_NAME, &v) && v) s.source = static_cast<const char*>(v);
        out.push_back(std::move(s));
    }
    return out;
}

void DropRegistrationsAfter(std::size_t count) { ToolDoorAccess::DropRegistrationsAfter(static_cast<int>(count)); }

bool SchemeBadBlocks(VxAlgorithm* alg, unsigned dut, BadBlockList& out) {
    // Emptied first, so a false return leaves no entries from an earlier call.
    out = BadBlockList{};
    BadBlockMgr* bbm = ToolDoorAccess::SchemeOf(alg);
    if (!bbm || dut >= static_cast<unsigned>(BadBlockMgr::MAX_SOCKET_NUM)) return false;
    const int s = static_cast<int>(dut);
    out.found = bbm->NumBBFound(s);
    const BadBlockMgr::BadBlkTable* list = bbm->BBList(s);
    // The listed blocks are counted separately from those found, and without a table the list
    // stays empty.
    for (uint32_t i = 0; list && i < bbm->NumBBListed(s); ++i) out.listed.push_back(list[i].m_BlockNum);
    return true;
}

// On false, both counts keep the values the caller gave them.
bool SchemeBlockCounts(VxAlgorithm* alg, uint32_t& program, uint32_t& read) {
    BadBlockMgr* bbm = ToolDoorAccess::SchemeOf(alg);
    if (!bbm) return false;
    program = bbm->NumBlocksProgGet();
    read = bbm->NumBlocksReadGet();
    return true;
}

bool SchemeTranslate(VxAlgorithm* alg, uint32_t logical, uint32_t physical[4]) {
    BadBlockMgr* bbm = ToolDoorAccess::SchemeOf(alg);
    if (!bbm) return false;
    // Physical must have room for four entries, one per DUT. The logical number is passed on
    // without a range check here, and true means only that a scheme was there to ask.
    bbm->BlockNumTranslate(logical, physical);
    return true;
}

}  // namespace tooldoor
