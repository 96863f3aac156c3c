// The load-module configuration block.
#include "lm/lmcon.h"

#include <cstring>

#include "platform/byteorder.h"

namespace {
constexpr const char kLmText[] =
    "OSE_LM_IDENTITY=7D41E0B6\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=7D41E0B6\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";
static_assert(sizeof(kLmText) - 1 == 270, "text length field");

bool build() {
    uint8_t* b = lm_configuration;
    std::memset(b, 0, kLmConfigSize);
    be::put32(b + 0x00, 0x2BAD4ADAu);
    be::put32(b + 0x04, 0x1000);
    be::put32(b + 0x08, sizeof(kLmText) - 1);
    std::memcpy(b + 0x24, "OSE load module", 15);
    // The text starts at 0x44 and the block is 4164 bytes long, which leaves 4096 bytes, the
    // 0x1000 stored at 0x04. Neither copy takes a terminator along; the zeros from memset end both
    // strings.
    std::memcpy(b + 0x44, kLmText, sizeof(kLmText) - 1);
    return true;
}
}  // namespace

uint8_t lm_configuration[kLmConfigSize];
// Runs build during static initialisation. Until then lm_configuration is all zeros, so a static
// initialiser elsewhere must not rely on its contents.
static const bool g_built = build();

ose::PROCESS lm_alg_main_pid = 0;
const LmProcessEntry lm_static_processes[] = {
    {"lm_alg_main", lm_alg_main, 13, 4000},
};
const std::size_t lm_num_static_processes = 1;
