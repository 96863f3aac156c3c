// The runner's view of the four sockets' devices: set-up before the job, contents after.
// Kept behind this small interface so that the runner does not depend on how the
// device model is built.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/ToolDoor.h"
#include "sim/job/Job.h"

namespace sim {
class Board;
}

namespace sim::job {

// Page layout of a device, in bytes.
using Geometry = tooldoor::DeviceGeometry;
// The geometry of the device the module is built for.
inline Geometry moduleGeometry() { return tooldoor::GeometryOf(tooldoor::ConfiguredDevice()); }
// The device definition a job names (empty: the configured one); null when none has the name.
inline const DeviceDefinition* deviceOfJob(const std::string& name) {
    return name.empty() ? &tooldoor::ConfiguredDevice() : tooldoor::DeviceNamed(name);
}

class SocketDevices {
public:
    virtual ~SocketDevices() = default;
    // Puts the job's devices (or none) in the sockets, of the job's geometry, with their
    // contents, factory bad blocks, marks and faults, and sets the controller kind; before the
    // module is loaded. The marks that come during the job are left to addMark.
    virtual void setUp(Board& board, const Job& job, const Geometry& geometry) = 0;
    // A mark that shows on DUT `dut` from now on.
    virtual void addMark(unsigned dut, const Mark& mark) = 0;
    // False while no device model stands behind the sockets: no contents to give.
    virtual bool hasContents() const = 0;
    // Whether DUT `dut` holds anything in block `block` but erased bytes, marks included.
    virtual bool blockWritten(unsigned dut, uint32_t block) const = 0;
    // Word (byte on an 8-bit bus) `col` of a page, data then spare, as it reads.
    virtual uint16_t word(unsigned dut, uint32_t block, uint32_t page, uint32_t col) const = 0;
    // Whether DUT `dut` holds a page of block `block` programmed with on-chip ECC on.
    virtual bool blockProgrammedWithEcc(unsigned dut, uint32_t block) const = 0;
    // Page `page` of block `block` of DUT `dut`: data then spare, device word k at bytes
    // 2k (high) and 2k + 1 (low); out holds Geometry::pageBytes().
    virtual void readPage(unsigned dut, uint32_t block, uint32_t page, uint8_t* out) const = 0;
};

// The sockets of the simulated board.
std::unique_ptr<SocketDevices> makeSocketDevices();

}  // namespace sim::job
