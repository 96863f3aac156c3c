// The simulated OSE: mailboxes with selective receive, senders, processes, the clock,
// the heap and the captured debug output.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ose.h"
#include "sim/ose/Kernel.h"

namespace {

struct TaggedSig {
    ose::SIGSELECT sig_no;
    uint32_t tag;
};

class Kernel : public ::testing::Test {
protected:
    Kernel() { sim::kernel::reset(); }
    ~Kernel() override {
        sim::kernel::reset();
        EXPECT_EQ(sim::kernel::liveSignals(), 0);
    }
    static void sendTagged(ose::PROCESS to, ose::SIGSELECT no, uint32_t tag) {
        ose::SIGNAL* s = ose::alloc(sizeof(TaggedSig), no);
        reinterpret_cast<TaggedSig*>(s)->tag = tag;
        ose::send(&s, to);
        EXPECT_EQ(s, nullptr);  // the sender no longer owns it
    }
    // Receives and answers {number, tag}; frees the signal.
    static std::pair<ose::SIGSELECT, uint32_t> take(const ose::SIGSELECT* sel) {
        ose::SIGNAL* s = sim::kernel::tryReceive(sel);
        if (!s) return {0, 0};
        auto r = std::make_pair(s->sig_no, reinterpret_cast<TaggedSig*>(s)->tag);
        ose::free_buf(&s);
        return r;
    }
};

TEST_F(Kernel, SelectiveReceiveLeavesTheOthersQueuedInOrder) {
    const ose::PROCESS me = ose::current_process();
    sendTagged(me, 5, 0);
    sendTagged(me, 7, 1);
    sendTagged(me, 5, 2);
    sendTagged(me, 9, 3);
    sendTagged(me, 7, 4);
    EXPECT_EQ(sim::kernel::queuedFor(me), 5u);

    static const ose::SIGSELECT only7[] = {1, 7};
    static const ose::SIGSELECT nineOrFive[] = {2, 9, 5};
    static const ose::SIGSELECT only3[] = {1, 3};
    static const ose::SIGSELECT any[] = {0};
    EXPECT_EQ(take(only7), std::make_pair(7u, 1u));
    EXPECT_EQ(take(nineOrFive), std::make_pair(5u, 0u));  // first in the queue, not first in the list
    EXPECT_EQ(take(only3), std::make_pair(0u, 0u));       // none: nothing taken
    EXPECT_EQ(sim::kernel::queuedFor(me), 3u);
    EXPECT_EQ(take(any), std::make_pair(5u, 2u));
    EXPECT_EQ(take(any), std::make_pair(9u, 3u));
    EXPECT_EQ(take(any), std::make_pair(7u, 4u));
    EXPECT_EQ(sim::kernel::liveSignals(), 0);
}

ose::PROCESS g_seenSender = 0;
void echoProcess() {
    static const ose::SIGSELECT any[] = {0};
    for (;;) {
        ose::SIGNAL* s = ose::receive(any);
        g_seenSender = ose::sender(&s);
        ose::SIGNAL* r = ose::alloc(sizeof(TaggedSig), s->sig_no + 100);
        reinterpret_cast<TaggedSig*>(r)->tag = reinterpret_cast<TaggedSig*>(s)->tag;
        ose::send(&r, ose::sender(&s));
        ose::free_buf(&s);
    }
}

TEST_F(Kernel, ProcessesAnswerTheSender) {
    ose::PROCESS echo = ose::create_process("echo", echoProcess, 13, 4000);
    EXPECT_FALSE(sim::kernel::isRunning(echo));  // created, not started
    sendTagged(echo, 1, 42);                       // waits in its mailbox meanwhile
    ose::start(echo);
    EXPECT_TRUE(sim::kernel::isRunning(echo));
    EXPECT_EQ(sim::kernel::processName(echo), "echo");
    EXPECT_EQ(sim::kernel::processPriority(echo), 13);

    static const ose::SIGSELECT reply[] = {1, 101};
    ose::SIGNAL* r = sim::kernel::receiveWithin(reply, 10000);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ose::sender(&r), echo);
    EXPECT_EQ(reinterpret_cast<TaggedSig*>(r)->tag, 42u);
    EXPECT_EQ(g_seenSender, ose::current_process());
    ose::free_buf(&r);

    sim::kernel::kill(echo);
    EXPECT_FALSE(sim::kernel::isRunning(echo));
}

void stopsItself() {
    dbgprintf("before\n");
    ose::stop(ose::current_process());
    dbgprintf("after\n");
}

void throwsAnError() { throw std::runtime_error("boom"); }

TEST_F(Kernel, AProcessEndsByStopOrByAnErrorNobodyCatches) {
    ose::PROCESS a = ose::create_process("stopper", stopsItself, 20, 4000);
    ose::PROCESS b = ose::create_process("thrower", throwsAnError, 20, 4000);
    ose::start(a);
    ose::start(b);
    sim::kernel::kill(a);  // joins its thread
    sim::kernel::kill(b);
    EXPECT_FALSE(sim::kernel::isRunning(a));
    EXPECT_FALSE(sim::kernel::isRunning(b));
    std::string out = sim::kernel::debugOutput();
    EXPECT_NE(out.find("before\n"), std::string::npos);
    EXPECT_EQ(out.find("after\n"), std::string::npos);
    EXPECT_NE(out.find("OSE: process thrower ended by an error: boom\n"), std::string::npos);
}

TEST_F(Kernel, SignalsToAProcessThatDoesNotExistAreDropped) {
    sendTagged(0x7FFFFFFF, 3, 0);
    EXPECT_EQ(sim::kernel::liveSignals(), 0);
}

TEST_F(Kernel, ClockWrapsAndCanBeSet) {
    EXPECT_EQ(ose::clock(), 0u);  // after reset
    sim::kernel::setClock(0xFFFFFFF0u);
    EXPECT_EQ(ose::clock(), 0xFFFFFFF0u);
    sim::kernel::advanceClock(0x20);
    EXPECT_EQ(ose::clock(), 0x10u);
    ose::delay(3);  // milliseconds, on the simulated clock only
    EXPECT_EQ(ose::clock(), 0x10u + 3000u);
}

TEST_F(Kernel, DebugOutputIsCapturedInOrder) {
    dbgprintf("first %d\n", 1);
    dbgprintf("sec");
    dbgprintf("ond\n");
    const std::string big(3000, 'q');
    dbgprintf("%s\n", big.c_str());
    dbgprintf("tail");
    EXPECT_EQ(sim::kernel::debugLines(), (std::vector<std::string>{"first 1", "second", big, "tail"}));
    EXPECT_EQ(sim::kernel::debugOutput().size(), 8u + 7u + 3001u + 4u);
    sim::kernel::clearDebugOutput();
    EXPECT_TRUE(sim::kernel::debugLines().empty());
}

TEST_F(Kernel, HeapIsCounted) {
    long before = sim::kernel::heapLive();
    void* a = ose::heap_alloc(16);
    void* b = ose::heap_alloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sim::kernel::heapLive(), before + 2);
    ose::heap_free(a);
    ose::heap_free(b);
    ose::heap_free(nullptr);
    EXPECT_EQ(sim::kernel::heapLive(), before);
}

TEST_F(Kernel, AnInjectedHeapFailureAnswersNullOnceAtItsCall) {
    const long before = sim::kernel::heapLive();
    sim::kernel::failHeapAllocAt(2);
    void* a = ose::heap_alloc(8);
    void* b = ose::heap_alloc(8);
    void* c = ose::heap_alloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(sim::kernel::heapLive(), before + 2);
    ose::heap_free(a);
    ose::heap_free(c);
    sim::kernel::failHeapAllocAt(1);
    sim::kernel::reset();
    void* d = ose::heap_alloc(8);
    EXPECT_NE(d, nullptr) << "reset drops a pending failure";
    ose::heap_free(d);
}

}  // namespace
