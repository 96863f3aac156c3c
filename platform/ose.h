// The operating system services the module uses: signals, processes, delay, clock,
// heap and the debug output channel.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ose {

using SIGSELECT = uint32_t;
using PROCESS = uint32_t;
using OSBUFSIZE = uint32_t;
using OSTIME = uint32_t;
using OSPRIORITY = uint32_t;

// Every signal starts with its number; the rest is the sender's own layout.
struct SIGNAL {
    SIGSELECT sig_no;
};

using OSENTRYPOINT = void (*)();

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT sig_no);
void send(SIGNAL** sig, PROCESS to);
// sel[0] = count n, then n signal numbers; n = 0 takes any signal. Signals not
// selected stay queued in their order.
SIGNAL* receive(const SIGSELECT* sel);
PROCESS sender(SIGNAL** sig);
void free_buf(SIGNAL** sig);
PROCESS current_process();
void stop(PROCESS pid);
void delay(OSTIME ms);
// System clock in microseconds; wraps at 2^32.
uint32_t clock();

// Static process table of a load module: created unstarted by the loader.
PROCESS create_process(const char* name, OSENTRYPOINT entry, OSPRIORITY prio, OSBUFSIZE stack);
void start(PROCESS pid);

// Module heap.
void* heap_alloc(std::size_t size);
void heap_free(void* p);

}  // namespace ose

// Debug output channel, printf-style.
extern "C" int dbgprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
