// OSE on threads: processes, mailboxes with selective receive, a settable clock
// and the captured debug output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ose.h"

namespace sim::kernel {

// Thrown inside a killed process's receive, to unwind its thread.
struct ProcessKilled {};

// Starts over: kills and joins every process, drops queued signals, clears the debug
// output and sets the clock to 0.
void reset();

// Kills a process: its blocking receive unwinds; joins its thread.
void kill(::ose::PROCESS pid);
bool isRunning(::ose::PROCESS pid);
std::string processName(::ose::PROCESS pid);
int processPriority(::ose::PROCESS pid);

// Takes a selected signal if one is queued for the calling process, without waiting.
::ose::SIGNAL* tryReceive(const ::ose::SIGSELECT* sel);
// Blocks like receive, but gives up after `ms` real milliseconds (tests use it as a guard).
::ose::SIGNAL* receiveWithin(const ::ose::SIGSELECT* sel, unsigned ms);
std::size_t queuedFor(::ose::PROCESS pid);
// Signals allocated and not freed.
int liveSignals();

// Clock in microseconds.
void setClock(uint32_t us);
void advanceClock(uint32_t us);
uint32_t clockNow();

// Debug output, everything written with dbgprintf, in order.
std::string debugOutput();
std::vector<std::string> debugLines();
void clearDebugOutput();
// Echo debug output to stderr as it is written.
void setDebugEcho(bool on);

// Module heap balance.
long heapLive();
// Heap failure injection: the n-th heap_alloc call from now answers null (0: none).
void failHeapAllocAt(uint32_t n);

}  // namespace sim::kernel
