// Blocks the loader and the host read from the module image, and the module's process table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ose.h"

constexpr std::size_t kLmConfigSize = 4164;
constexpr std::size_t kAlgoSignatureSize = 1040;

// Big-endian, as in the module image; the field at 0x14 is the block's own address,
// relocated by the loader.
extern uint8_t lm_configuration[kLmConfigSize];
extern uint8_t algo_signature[kAlgoSignatureSize];

struct LmProcessEntry {
    const char* name;
    ose::OSENTRYPOINT entry;
    ose::OSPRIORITY priority;
    ose::OSBUFSIZE stack;
};
// The static process table: created unstarted by the loader, started after the
// static initialisers.
extern const LmProcessEntry lm_static_processes[];
extern const std::size_t lm_num_static_processes;
extern ose::PROCESS lm_alg_main_pid;
constexpr ose::OSPRIORITY kLmMainPriority = 20;
constexpr ose::OSBUFSIZE kLmMainStack = 0x1000;
constexpr const char* kLmMainName = "7D41E0B6";
constexpr std::size_t kLmHeapSize = 108264;

void lm_alg_main();
void LmAlgInit();

// Signal numbers of the host protocol.
constexpr ose::SIGSELECT LM_SIG_PROGAPI = 3;
constexpr ose::SIGSELECT LM_SIG_DESTRUCT = 4;

class ProgAPI;
class VxAlgorithm;
// The pointer travels in a pointer-sized field after the signal number.
struct LmSigProgApi {
    ose::SIGSELECT sig_no;
    ProgAPI* api;
};
struct LmSigAlgorithm {
    ose::SIGSELECT sig_no;
    VxAlgorithm* alg;
};
