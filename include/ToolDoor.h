// The door for tools and tests only: what the simulated host, the job runner, the command
// line, the benchmarks and the tests need of the module beyond what a host uses (the
// load-module contract, the algorithm class frame and the host programming interface).
// A real host never needs it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "include/DeviceTypes.h"

class VxAlgorithm;

namespace tooldoor {

// The device definition this module is built for.
const DeviceDefinition& ConfiguredDevice();
// The test device "test-8bit", which only the simulation, the tests and job files use:
// 8-bit bus, 2,048 blocks of 64 pages of 2,048 + 64 bytes, 40 bad blocks allowed, 2,048
// image blocks, the factory mark in spare byte 0 of pages 0 and 1.
const DeviceDefinition& TestDevice8Bit();
// The definitions a job may name, the configured one first.
std::vector<const DeviceDefinition*> Devices();
// The definition of that name; null when none has it.
const DeviceDefinition* DeviceNamed(const std::string& name);

// Page layout of a device definition, sizes in bytes, and what the devices answer.
struct DeviceGeometry {
    uint32_t blocks = 0;
    uint32_t imageBlocks = 0;
    uint32_t pagesPerBlock = 0;
    uint32_t dataBytes = 0;
    uint32_t spareBytes = 0;
    uint32_t busWidth = 0;       // 8 or 16
    uint32_t maxBadBlocks = 0;   // listed per socket before a socket fails
    uint16_t makerId = 0;
    uint16_t deviceId = 0;
    bool twoByteRead = false;    // the read command takes the confirm 0x30
    uint32_t pageBytes() const { return dataBytes + spareBytes; }
    uint64_t blockBytes() const { return static_cast<uint64_t>(pageBytes()) * pagesPerBlock; }
};
DeviceGeometry GeometryOf(const DeviceDefinition& device);

// Module-wide state as a fresh load of the module leaves it. The next load builds its
// algorithm from `device` (null: the configured device); the record and its tables must
// live until that algorithm is destroyed.
void ReloadModuleState(const DeviceDefinition* device = nullptr);

// The registered schemes, in registration order.
struct SchemeEntry {
    uint32_t id = 0;
    std::string name;
    std::string source;
};
std::vector<SchemeEntry> RegisteredSchemes();
// Drops the registrations made after the first `count` (stand-ins a test registered).
void DropRegistrationsAfter(std::size_t count);

// The bad-block lists the scheme of `alg` holds for DUT `dut` (0-3), as its last power-up
// left them: the blocks listed, in list order, and the count found. False while the
// algorithm has built no scheme.
struct BadBlockList {
    std::vector<uint32_t> listed;
    uint32_t found = 0;
};
bool SchemeBadBlocks(VxAlgorithm* alg, unsigned dut, BadBlockList& out);

// The blocks the scheme of `alg` programs and reads, for the host's reports; false while the
// algorithm has built no scheme.
bool SchemeBlockCounts(VxAlgorithm* alg, uint32_t& program, uint32_t& read);
// The physical block of logical block `logical` on each DUT, as the scheme places it; for
// the host's reports. False while the algorithm has built no scheme.
bool SchemeTranslate(VxAlgorithm* alg, uint32_t logical, uint32_t physical[4]);

}  // namespace tooldoor
