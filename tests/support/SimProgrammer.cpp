/*
 * Loads the algorithm module against a simulated board and host and plays the host's side of a job
 * on it. A DeviceShape supplies the sizes: build() writes them into the records the module is
 * loaded with, devices() turns them into the board's geometry, and the image, window and pattern
 * arithmetic reads them from shape_. The order is load, handshake, start(), then windows of
 * blocks; whatever goes through nand() needs the handshake first. Program and verify work from the
 * host's image, while fillDevices() puts a pattern straight into the devices.
 */
#include "support/SimProgrammer.h"

#include <algorithm>
#include <stdexcept>

#include "include/FlashAlg64.h"
#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "nand/StdNand.h"
#include "platform/byteorder.h"
#include "sim/ose/Kernel.h"
#include "support/StandInScheme.h"

namespace testsupport {

DeviceShape DeviceShape::Small8(uint32_t blocks, uint32_t pagesPerBlock) {
    DeviceShape s;
    s.blocks = blocks;
    s.pagesPerBlock = pagesPerBlock;
    return s;
}

DeviceShape DeviceShape::Small16(uint32_t blocks, uint32_t pagesPerBlock) {
    return Small8(blocks, pagesPerBlock).withPage(16, 1024, 32);
}

DeviceShape DeviceShape::SmallPage16(uint32_t blocks, uint32_t pagesPerBlock) {
    DeviceShape s = Small8(blocks, pagesPerBlock).withPage(16, 256, 8);
    s.blkBadMax = 2;
    return s;
}

// Works on a copy, so calls can be chained on a preset without changing the shape they start from.
DeviceShape DeviceShape::withPage(uint8_t bus, uint32_t data, uint32_t spare) const {
    DeviceShape s = *this;
    s.width = bus;
    s.dataWords = data;
    s.spareWords = spare;
    return s;
}

sim::NandGeometry DeviceShape::devices() const {
    sim::NandGeometry g = width == 8 ? sim::NandGeometry::small8(blocks, pagesPerBlock)
                                     : sim::NandGeometry::small16(blocks, pagesPerBlock);
    // The preset's page sizes are overwritten, so a shape with a page of its own still gets
    // devices to match.
    g.dataWords = dataWords;
    g.spareWords = spareWords;
    g.twoByteRead = (readOptions & devflags::kReadTwoByteCmd) != 0;
    if (otp) {
        g.otpEntryCmd = otp->EntryCmds[0];
        g.otpPages = pagesPerBlock;
    }
    return g;
}

namespace {
// The configured device as a shape, for the rig's own sizes.
DeviceShape configuredShape() {
    const DeviceDefinition& c = tooldoor::ConfiguredDevice();
    // sectors, otp, groups, dies and use8BitMarks keep their defaults; load() without a shape
    // passes the module no definition, so they never reach it.
    DeviceShape s;
    s.blocks = c.params->NumBlocks;
    s.imageBlocks = c.params->NumImageBlocks;
    s.pagesPerBlock = c.params->PagesPerBlock;
    s.dataWords = c.params->DataWordsPerPage;
    s.spareWords = c.params->SpareWordsPerPage;
    s.width = c.parms->DataWidth;
    s.aleStyle = c.params->AleStyle;
    s.blkBadMax = c.params->BlkBadMax;
    s.readOptions = c.parms->ReadOptions;
    s.cmdOptions = c.parms->CmdOptions;
    s.algOptions = c.parms->AlgOptions;
    return s;
}
}  // namespace

// Module-wide state outlives a rig, so it is reset before the host is attached. The other
// constructors delegate here; if their load() throws, the destructor still runs and cleans up.
SimProgrammer::SimProgrammer(NotLoaded) : shape_(configuredShape()) {
    StandIn::reset();
    sim::kernel::reset();
    tooldoor::ReloadModuleState();
    board.attach(host);
}

SimProgrammer::SimProgrammer(bool handshake) : SimProgrammer(NotLoaded{}) { load(nullptr, handshake); }

SimProgrammer::SimProgrammer(const DeviceShape& shape, bool handshake) : SimProgrammer(NotLoaded{}) {
    load(&shape, handshake);
}

// destroy() works on the loaded module, so it must come before unload. The resets at the end leave
// nothing of this session to the next rig.
SimProgrammer::~SimProgrammer() {
    board.detach();
    destroy();
    if (module.algMain) sim::job::unload(module);
    sim::kernel::reset();
    tooldoor::ReloadModuleState();
    StandIn::reset();
}

// Starts from copies of the configured device's records and overwrites what the shape decides;
// fields not set here keep the configured values.
void SimProgrammer::build(const DeviceShape& s) {
    const DeviceDefinition& c = tooldoor::ConfiguredDevice();
    parms_ = *c.parms;
    for (int i = 0; i < 96; ++i) pins_[i] = c.pins[i];
    params_ = *c.params;
    const uint32_t sectors = s.sectors ? s.sectors : s.blocks;
    const uint32_t sectorWords = s.pagesPerBlock * (s.dataWords + s.spareWords);  // a sector is a block
    parms_.DataWidth = s.width;
    parms_.NumSectors = sectors;
    parms_.DeviceSize = sectors * sectorWords;
    parms_.ReadOptions = s.readOptions;
    parms_.CmdOptions = s.cmdOptions;
    parms_.AlgOptions = s.algOptions;
    // First and last word of the first sector, then of the last. 16 blocks of 4 pages of 2048 + 64
    // words give 8448 words a sector: 0, 8447, 126720, 135167.
    sects_ = {0, sectorWords - 1, (sectors - 1) * sectorWords, sectors * sectorWords - 1};
    params_.NumBlocks = s.blocks;
    params_.NumImageBlocks = s.imageBlocks ? s.imageBlocks : s.blocks;
    params_.PagesPerBlock = s.pagesPerBlock;
    params_.BlkBadMax = s.blkBadMax;
    params_.DataWordsPerPage = s.dataWords;
    params_.SpareWordsPerPage = s.spareWords;
    params_.AleStyle = s.aleStyle;
    dies_ = s.dies;
    // Holds pointers into this object, which is why the rig cannot be copied. otp and groups are
    // the caller's own and must outlive the loaded module.
    definition_ = {"rig", &parms_, pins_, s.groups ? nullptr : &sects_, const_cast<DEVSECTORGROUPS*>(s.groups),
                   &params_, s.otp, dies_.empty() ? nullptr : dies_.data(), s.use8BitMarks};
}

void SimProgrammer::load(const DeviceShape* shape, bool handshake, const sim::NandGeometry* devices) {
    if (module.algMain) throw std::logic_error("SimProgrammer::load: the module is loaded already");
    if (shape) {
        shape_ = *shape;
        build(*shape);
        board.setGeometry(devices ? *devices : shape->devices());
    } else {
        // The shape only serves the rig's arithmetic here; the board keeps its geometry unless
        // `devices` is given.
        shape_ = configuredShape();
        if (devices) board.setGeometry(*devices);
    }
    module = sim::job::loadModule(shape ? &definition_ : nullptr);
    // Without the handshake alg stays null, so nand() gives null and start() answers false.
    if (handshake) alg = sim::job::handshake(module, &host);
}

bool SimProgrammer::destroy() {
    if (!alg) return false;
    const bool answered = sim::job::destruct(module);
    // Cleared whatever the module answered, so a second call, such as the destructor's, does
    // nothing and returns false.
    alg = nullptr;
    return answered;
}

// The casts are not checked at run time: the loaded algorithm has to be a StdNand.
StdNand* SimProgrammer::nand() const {
    return alg ? static_cast<StdNand*>(static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg))) : nullptr;
}

bool SimProgrammer::start(long schemeId) {
    if (schemeId >= 0) host.setOption("Bad block handling type", static_cast<uint32_t>(schemeId));
    // PowerUp is called only when Initialize answered 0.
    return alg && alg->Initialize() == 0 && alg->PowerUp() == 0;
}

int SimProgrammer::programWindow(uint32_t first, uint32_t count) {
    ImagePageInfo w = host.window(first, count, blockBytes());
    return nand()->Program(w);
}

int SimProgrammer::verifyWindow(uint32_t first, uint32_t count) {
    ImagePageInfo w = host.window(first, count, blockBytes());
    return nand()->Verify(w);
}

int SimProgrammer::windowed(bool prog, uint32_t windowBlocks) {
    // Whole blocks only: a tail of the image shorter than a block is not visited.
    const uint32_t blocks = static_cast<uint32_t>(host.image().size() / blockBytes());
    // A window of 0 blocks would never advance, so it counts as 1. With 16 blocks and windows of
    // 3, the windows start at 0, 3, 6, 9, 12 and 15, the last one block long.
    const uint32_t step = std::max<uint32_t>(1, windowBlocks);
    for (uint32_t first = 0; first < blocks; first += step) {
        const uint32_t n = std::min(step, blocks - first);
        const int r = prog ? programWindow(first, n) : verifyWindow(first, n);
        if (r) return r;
    }
    return 0;
}

// `result` must not be null and `windowBlocks` must be at least 1, since the loop advances by it.
std::vector<uint8_t> SimProgrammer::readAll(int dut, uint32_t first, uint32_t count, uint32_t windowBlocks,
                                            int* result) {
    // Sockets are numbered from 1 here, DUT indices from 0.
    theLM_Phapi.SetSingleSktMode(static_cast<uint16_t>(dut + 1));
    std::vector<uint8_t> out;
    *result = 0;
    for (uint32_t b = first; b < first + count && *result == 0; b += windowBlocks) {
        const uint32_t n = std::min(windowBlocks, first + count - b);
        ImagePageInfo w = host.readWindow(b, n, blockBytes());
        *result = nand()->Read(w);
        // Appended before the answer is tested, so the output also holds what the host has for the
        // window that failed.
        out.insert(out.end(), host.readBack().begin(), host.readBack().end());
    }
    // Reached after a failed read too. It selects all four sockets, not the mode in force before
    // the call.
    theLM_Phapi.SetGangSktMode(0xF);
    return out;
}

void SimProgrammer::setActiveDuts(uint8_t mask) { host.setActiveDuts(mask); }

// Matches a whole log line, where debugHas() finds text anywhere in the output.
bool SimProgrammer::logged(const std::string& line) const {
    const auto& log = host.eventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
}

bool SimProgrammer::debugHas(const std::string& text) const {
    return sim::kernel::debugOutput().find(text) != std::string::npos;
}

std::vector<uint32_t> SimProgrammer::failureAddrs(uint32_t op) const {
    std::vector<uint32_t> out;
    for (const auto& f : host.failures())
        if (f.op == op) out.push_back(f.addr);
    return out;
}

std::vector<std::string> SimProgrammer::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : host.calls())
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

std::vector<uint8_t> SimProgrammer::patternImage() const {
    const uint32_t blocks = shape_.imageBlocks ? shape_.imageBlocks : shape_.blocks;
    const uint32_t pageBytes = shape_.pageBytes();
    const uint32_t dataBytes = shape_.dataWords * shape_.width / 8u;
    std::vector<uint8_t> img(static_cast<std::size_t>(blocks) * shape_.pagesPerBlock * pageBytes);
    // i * 7 alone repeats every 256 bytes; the shifted terms change the sequence every 512 bytes
    // and every 64 KB. Byte 0 is 0, byte 512 is 13.
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 7 + (i >> 9) * 13) ^ (i >> 16));
    for (std::size_t pg = 0; pg < img.size() / pageBytes; ++pg) {
        uint8_t* page = img.data() + pg * pageBytes;
        if (shape_.width == 8) {
            // The pattern would leave other values at the mark: with 2048 data bytes, byte 2053 of
            // the first page would be 0x57.
            page[dataBytes + 5] = 0xFF;
        } else {
            page[dataBytes] = 0xFF;
            page[dataBytes + 1] = 0xFF;
        }
    }
    return img;
}

void SimProgrammer::eraseImagePage(uint32_t block, uint32_t page) {
    std::vector<uint8_t> img = host.image();
    // Pages are counted through the whole image: block 2, page 1 at 4 pages per block is page 9,
    // at byte 19008 for 2112-byte pages. The image must reach that far.
    const std::size_t at = (static_cast<std::size_t>(block) * shape_.pagesPerBlock + page) * pageBytes();
    std::fill(img.begin() + static_cast<std::ptrdiff_t>(at),
              img.begin() + static_cast<std::ptrdiff_t>(at + pageBytes()), 0xFF);
    host.setImage(std::move(img));
}

std::vector<uint16_t> SimProgrammer::imageWords(uint32_t block, uint32_t page) const {
    const uint32_t words = shape_.dataWords + shape_.spareWords;
    std::vector<uint16_t> w(words);
    const uint8_t* pg =
        host.image().data() + (static_cast<std::size_t>(block) * shape_.pagesPerBlock + page) * pageBytes();
    // An 8-bit device has one byte per word, a 16-bit one two, so k counts words in both cases.
    for (uint32_t k = 0; k < words; ++k) w[k] = shape_.width == 8 ? pg[k] : be::word(pg, k);
    return w;
}

// On a 16-bit device, DUT 1, block 2, page 1 starts with 0x3100 + 0x3A + 0x53 + 1 = 0x318E, and
// each further word adds 7.
std::vector<uint16_t> SimProgrammer::pattern(int dut, uint32_t block, uint32_t page) const {
    std::vector<uint16_t> w(shape_.dataWords + shape_.spareWords);
    const uint16_t mask = shape_.width == 8 ? 0xFF : 0xFFFF;
    for (uint32_t k = 0; k < w.size(); ++k)
        w[k] = static_cast<uint16_t>((dut * 0x3100 + block * 0x1D + page * 0x53 + k * 7 + 1) & mask);
    return w;
}

// Covers every block of the shape, those past the image included. Sizes come from shape_, so a
// geometry passed to load() as `devices` has to agree with it.
void SimProgrammer::fillDevices() {
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < shape_.blocks; ++b)
            for (uint32_t pg = 0; pg < shape_.pagesPerBlock; ++pg) board.nand(d).loadPage(b, pg, pattern(d, b, pg));
}

// Pages follow in order, each data then spare.
std::vector<uint8_t> SimProgrammer::patternBlock(int dut, uint32_t block) const {
    std::vector<uint8_t> out;
    for (uint32_t pg = 0; pg < shape_.pagesPerBlock; ++pg) {
        const std::vector<uint8_t> b = bytesOf(pattern(dut, block, pg));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// 16-bit words go high byte first: 0x318E becomes 0x31, 0x8E. On 8-bit devices the upper half of
// the word is dropped.
std::vector<uint8_t> SimProgrammer::bytesOf(const std::vector<uint16_t>& words) const {
    std::vector<uint8_t> out;
    for (uint16_t v : words) {
        if (shape_.width == 8) {
            out.push_back(static_cast<uint8_t>(v));
        } else {
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
        }
    }
    return out;
}

// Runs after the derived test's members are gone but while p still lives, so buffers those members
// released are no longer counted.
BareProgrammerTest::~BareProgrammerTest() {
    EXPECT_EQ(host.liveBuffers(), 0);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
}

void BareProgrammerTest::registerHost() { theLM_Phapi.LMRegisterAPI(&host); }

std::vector<std::string> DebugLinesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    // rfind from position 0 can match only at the start of the line; an empty prefix selects every
    // line.
    for (auto& l : sim::kernel::debugLines())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace testsupport
