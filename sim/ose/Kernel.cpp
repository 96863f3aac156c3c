#include "sim/ose/Kernel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace sim::kernel {
namespace {

struct Header {
    ::ose::PROCESS sender;
    ::ose::PROCESS owner;
    uint32_t size;
    uint32_t magic;
};
constexpr uint32_t kMagic = 0x05E51C4Au;
constexpr std::size_t kHeader = (sizeof(Header) + 15) / 16 * 16;

Header* headerOf(::ose::SIGNAL* s) {
    return reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(s) - kHeader);
}

struct Process {
    std::string name;
    ::ose::OSENTRYPOINT entry = nullptr;
    int prio = 0;
    std::deque<::ose::SIGNAL*> queue;
    std::condition_variable cv;
    std::thread thread;
    bool started = false;
    bool killed = false;
    bool finished = false;
};

std::mutex g_mutex;
std::map<::ose::PROCESS, std::shared_ptr<Process>> g_procs;
::ose::PROCESS g_nextPid = 0x10001;
thread_local ::ose::PROCESS t_pid = 0;
std::atomic<int> g_liveSignals{0};
std::atomic<long> g_heapLive{0};
// Heap calls left before the one that fails; 0: none fails.
std::atomic<uint32_t> g_heapFailIn{0};
std::atomic<uint32_t> g_clock{0};

std::mutex g_dbgMutex;
std::string g_debug;
bool g_echo = std::getenv("NANDSIM_DEBUG") != nullptr;

std::shared_ptr<Process> self() {
    // A thread that OSE did not create (the host's) becomes a process on first use.
    std::lock_guard<std::mutex> lk(g_mutex);
    if (t_pid == 0 || !g_procs.count(t_pid)) {
        t_pid = g_nextPid++;
        auto p = std::make_shared<Process>();
        p->name = "host";
        p->started = true;
        g_procs[t_pid] = p;
    }
    return g_procs[t_pid];
}

bool selected(const ::ose::SIGSELECT* sel, ::ose::SIGSELECT no) {
    if (!sel || sel[0] == 0) return true;
    for (uint32_t i = 1; i <= sel[0]; ++i)
        if (sel[i] == no) return true;
    return false;
}

// Takes the first selected signal; with `wait`, blocks until one comes or the deadline.
::ose::SIGNAL* take(const ::ose::SIGSELECT* sel, bool wait, unsigned ms) {
    auto p = self();
    std::unique_lock<std::mutex> lk(g_mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (p->killed) throw ProcessKilled{};
        for (auto it = p->queue.begin(); it != p->queue.end(); ++it) {
            if (selected(sel, (*it)->sig_no)) {
                ::ose::SIGNAL* s = *it;
                p->queue.erase(it);
                headerOf(s)->owner = t_pid;
                return s;
            }
        }
        if (!wait) return nullptr;
        if (ms == 0) p->cv.wait(lk);
        else if (p->cv.wait_until(lk, deadline) == std::cv_status::timeout) return nullptr;
    }
}

}  // namespace

void reset() {
    std::vector<std::shared_ptr<Process>> procs;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        for (auto& [pid, p] : g_procs) {
            p->killed = true;
            p->cv.notify_all();
            procs.push_back(p);
        }
    }
    for (auto& p : procs)
        if (p->thread.joinable() && p->thread.get_id() != std::this_thread::get_id()) p->thread.join();
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        for (auto& [pid, p] : g_procs)
            for (auto* s : p->queue) {
                std::free(headerOf(s));
                --g_liveSignals;
            }
        g_procs.clear();
        t_pid = 0;
    }
    g_clock = 0;
    g_heapFailIn = 0;
    clearDebugOutput();
}

void kill(::ose::PROCESS pid) {
    std::shared_ptr<Process> p;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        auto it = g_procs.find(pid);
        if (it == g_procs.end()) return;
        p = it->second;
        p->killed = true;
        p->cv.notify_all();
    }
    if (p->thread.joinable() && p->thread.get_id() != std::this_thread::get_id()) p->thread.join();
}

bool isRunning(::ose::PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_procs.find(pid);
    return it != g_procs.end() && it->second->started && !it->second->finished;
}

std::string processName(::ose::PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_procs.find(pid);
    return it == g_procs.end() ? std::string() : it->second->name;
}

int processPriority(::ose::PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_procs.find(pid);
    return it == g_procs.end() ? -1 : it->second->prio;
}

::ose::SIGNAL* tryReceive(const ::ose::SIGSELECT* sel) { return take(sel, false, 0); }

::ose::SIGNAL* receiveWithin(const ::ose::SIGSELECT* sel, unsigned ms) { return take(sel, true, ms ? ms : 1); }

std::size_t queuedFor(::ose::PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_procs.find(pid);
    return it == g_procs.end() ? 0 : it->second->queue.size();
}

int liveSignals() { return g_liveSignals; }

void setClock(uint32_t us) { g_clock = us; }
void advanceClock(uint32_t us) { g_clock += us; }
uint32_t clockNow() { return g_clock; }

std::string debugOutput() {
    std::lock_guard<std::mutex> lk(g_dbgMutex);
    return g_debug;
}

std::vector<std::string> debugLines() {
    std::string all = debugOutput();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t nl = all.find('\n', start);
        if (nl == std::string::npos) { lines.push_back(all.substr(start)); break; }
        lines.push_back(all.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

void clearDebugOutput() {
    std::lock_guard<std::mutex> lk(g_dbgMutex);
    g_debug.clear();
}

void setDebugEcho(bool on) { g_echo = on; }

long heapLive() { return g_heapLive; }

void failHeapAllocAt(uint32_t n) { g_heapFailIn = n; }

}  // namespace sim::kernel

namespace ose {
using namespace sim::kernel;

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT sig_no) {
    if (size < sizeof(SIGSELECT)) size = sizeof(SIGSELECT);
    auto* raw = static_cast<unsigned char*>(std::calloc(1, kHeader + size));
    if (!raw) std::abort();
    auto* h = reinterpret_cast<Header*>(raw);
    h->sender = current_process();
    h->owner = h->sender;
    h->size = size;
    h->magic = kMagic;
    auto* s = reinterpret_cast<SIGNAL*>(raw + kHeader);
    s->sig_no = sig_no;
    ++g_liveSignals;
    return s;
}

void send(SIGNAL** sig, PROCESS to) {
    SIGNAL* s = *sig;
    *sig = nullptr;
    Header* h = headerOf(s);
    h->sender = current_process();
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_procs.find(to);
    if (it == g_procs.end()) {
        // Sent to nobody: the signal is lost, as to a dead process.
        std::free(h);
        --g_liveSignals;
        return;
    }
    h->owner = to;
    it->second->queue.push_back(s);
    it->second->cv.notify_all();
}

SIGNAL* receive(const SIGSELECT* sel) { return take(sel, true, 0); }

PROCESS sender(SIGNAL** sig) { return headerOf(*sig)->sender; }

void free_buf(SIGNAL** sig) {
    if (!sig || !*sig) return;
    Header* h = headerOf(*sig);
    h->magic = 0;
    std::free(h);
    *sig = nullptr;
    --g_liveSignals;
}

PROCESS current_process() {
    self();
    return t_pid;
}

void stop(PROCESS pid) {
    // A process that stops itself ends its thread.
    if (pid == current_process()) throw ProcessKilled{};
}

void delay(OSTIME ms) { advanceClock(ms * 1000u); }

uint32_t clock() { return clockNow(); }

PROCESS create_process(const char* name, OSENTRYPOINT entry, OSPRIORITY prio, OSBUFSIZE) {
    std::lock_guard<std::mutex> lk(g_mutex);
    PROCESS pid = g_nextPid++;
    auto p = std::make_shared<Process>();
    p->name = name ? name : "";
    p->entry = entry;
    p->prio = static_cast<int>(prio);
    g_procs[pid] = p;
    return pid;
}

void start(PROCESS pid) {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_procs.find(pid);
    if (it == g_procs.end() || it->second->started) return;
    auto p = it->second;
    p->started = true;
    p->thread = std::thread([p, pid] {
        t_pid = pid;
        try {
            p->entry();
        } catch (const ProcessKilled&) {
        } catch (const std::exception& e) {
            // An error no frame of the process catches ends the process, not the system.
            dbgprintf("OSE: process %s ended by an error: %s\n", p->name.c_str(), e.what());
        } catch (...) {
            dbgprintf("OSE: process %s ended by an error\n", p->name.c_str());
        }
        std::lock_guard<std::mutex> lk2(g_mutex);
        p->finished = true;
    });
}

void* heap_alloc(std::size_t size) {
    uint32_t left = g_heapFailIn.load();
    while (left != 0 && !g_heapFailIn.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) return nullptr;
    void* p = std::malloc(size ? size : 1);
    if (p) ++g_heapLive;
    return p;
}

void heap_free(void* p) {
    if (!p) return;
    std::free(p);
    --g_heapLive;
}

}  // namespace ose

extern "C" int dbgprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char small[512];
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string text;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        text.resize(static_cast<std::size_t>(n));
        std::vsnprintf(&text[0], text.size() + 1, fmt, ap2);
    }
    va_end(ap2);
    {
        std::lock_guard<std::mutex> lk(sim::kernel::g_dbgMutex);
        sim::kernel::g_debug += text;
    }
    if (sim::kernel::g_echo) std::fputs(text.c_str(), stderr);
    return n;
}
