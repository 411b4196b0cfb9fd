// Platform events and threads: timed waits, the suspend/resume gate, waits on threads, cancellation at exit.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include "support/bounded_waits.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace bounded_waits;

// A manual-reset event (second argument TRUE) made unsignalled: a timed wait runs out, SetEvent
// opens it for every later wait until ResetEvent, and once closed the handle only fails.
TEST(PlatformEvents, ManualResetStaysSignalledUntilReset) {
    HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(e, nullptr);
    auto t0 = Clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
    // The 60 ms wait must really have waited; 50 leaves 10 ms of slack for clock granularity.
    EXPECT_GE(ElapsedMs(t0), 50);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    // A second wait still succeeds, because a manual-reset event is not consumed by a wait.
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
    // The closed handle fails both the wait and SetEvent.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(e));
}

// An auto-reset event made signalled: the first zero-timeout wait takes the signal and the next
// finds it cleared.
TEST(PlatformEvents, AutoResetReleasesOneWait) {
    HANDLE e = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(PlatformEvents, SetFromAnotherThreadWakesAWait) {
    HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // 12345 is only a marker that the waiter has not returned yet.
    std::atomic<DWORD> result{12345};
    std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
    // Gives the waiter 30 ms to block; the marker must still be there, so the INFINITE wait did
    // not end on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(result.load(), 12345u);
    SetEvent(e);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(e);
}

// How many times CountOnce ran; each test that uses it sets it back to 0 first.
std::atomic<int> gRuns{0};
DWORD CountOnce(void *) {
    gRuns++;
    return 7;
}

// A CREATE_SUSPENDED thread gets a nonzero id and stays unsignalled with STILL_ACTIVE;
// ResumeThread returns the previous count 1, and the thread then runs once and exits with
// CountOnce's 7.
TEST(PlatformThreads, CreatedSuspendedRunsNothingUntilResumed) {
    gRuns = 0;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, CountOnce, nullptr, CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(t, 100), WAIT_TIMEOUT);
    EXPECT_EQ(gRuns.load(), 0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(gRuns.load(), 1);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(t));
    // A closed thread handle no longer answers GetExitCodeThread.
    EXPECT_FALSE(GetExitCodeThread(t, &code));
}

TEST(PlatformThreads, SuspendIsAGateNotACount) {
    gRuns = 0;
    HANDLE t = CreateThread(nullptr, 0, CountOnce, nullptr, CREATE_SUSPENDED, nullptr);
    // A second SuspendThread on the already suspended thread still returns 1 instead of counting
    // up, so one ResumeThread releases it.
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(SuspendThread(t), 1u);
    ResumeThread(t);  // once is enough
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(gRuns.load(), 1);
    CloseHandle(t);
}

// Shared between a test and LoopWithSleeps: run asks the loop to go on, passes counts its rounds,
// done is set once it has left the loop.
struct Looper {
    std::atomic<bool> run{true};
    std::atomic<long> passes{0};
    std::atomic<bool> done{false};
};
// Loops while run is set, sleeping 2 ms a round; its Sleep calls are where a suspended thread is
// expected to stop. The exit code 3 is checked by the tests.
DWORD LoopWithSleeps(void *p) {
    auto *l = static_cast<Looper *>(p);
    while (l->run.load()) {
        l->passes++;
        Sleep(2);
    }
    l->done = true;
    return 3;
}

TEST(PlatformThreads, SuspendedThreadParksInSleepAndResumes) {
    Looper l;
    HANDLE t = CreateThread(nullptr, 0, LoopWithSleeps, &l, 0, nullptr);
    // A few passes first, so the thread is surely inside its loop before it is suspended.
    ASSERT_TRUE(Eventually([&] { return l.passes.load() > 3; }));
    // A running thread had a suspend count of 0; it then parks at its next Sleep and passes stays
    // frozen for 150 ms.
    EXPECT_EQ(SuspendThread(t), 0u);
    ASSERT_TRUE(Eventually([&] { return PlatformThreadParked(t); }));
    long parked = l.passes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(PlatformThreadParked(t));
    EXPECT_EQ(l.passes.load(), parked);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_TRUE(Eventually([&] { return l.passes.load() > parked + 3; }));
    l.run = false;
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 3u);
    CloseHandle(t);
}

// CloseHandle drops only the handle: the loop goes on counting and still ends on run = false, seen
// through done because no handle is left to wait on.
TEST(PlatformThreads, ClosingAThreadHandleDoesNotEndTheThread) {
    Looper l;
    HANDLE t = CreateThread(nullptr, 0, LoopWithSleeps, &l, 0, nullptr);
    EXPECT_TRUE(CloseHandle(t));
    long before = l.passes.load();
    EXPECT_TRUE(Eventually([&] { return l.passes.load() > before + 2; }));
    l.run = false;
    EXPECT_TRUE(Eventually([&] { return l.done.load(); }));
}

TEST(PlatformThreads, SleepOutsideProgramThreadsJustSleeps) {
    auto t0 = Clock::now();
    Sleep(40);
    // The test's own thread was not made by CreateThread, so Sleep is a plain delay; 35 leaves 5
    // ms of slack under 40.
    EXPECT_GE(ElapsedMs(t0), 35);
}

// -1 means the wait has not returned; the cancel test expects WAIT_FAILED in it.
std::atomic<int> gWaitResult{-1};
std::atomic<bool> gWaitBegun{false};
HANDLE gNeverSet = nullptr;
// Blocks on gNeverSet, which nothing sets, so only CancelAllThreads can end the wait.
DWORD WaitForeverOnEvent(void *) {
    gWaitBegun = true;
    gWaitResult = (int)WaitForSingleObject(gNeverSet, INFINITE);
    return 0;
}

// CancelAllThreads must end three kinds of thread within 3 s: one never resumed (its code never
// runs, so gRuns stays 0), one suspended inside its sleeps, and one in an endless event wait (the
// wait returns WAIT_FAILED).
TEST(PlatformThreads, CancelAllThreadsReleasesEveryThread) {
    gRuns = 0;
    // Never resumed: returns without running its code.
    HANDLE never = CreateThread(nullptr, 0, CountOnce, nullptr, CREATE_SUSPENDED, nullptr);
    // Running, then parked by a suspend inside its sleeps.
    Looper parked;
    parked.run = true;
    HANDLE looper = CreateThread(nullptr, 0, LoopWithSleeps, &parked, 0, nullptr);
    ASSERT_TRUE(Eventually([&] { return parked.passes.load() > 1; }));
    SuspendThread(looper);
    // Blocked in an endless wait on an event.
    gNeverSet = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    gWaitResult = -1;
    gWaitBegun = false;
    HANDLE waiter = CreateThread(nullptr, 0, WaitForeverOnEvent, nullptr, 0, nullptr);
    // Its code runs (a wait begun, or about to begin: either way the cancel fails it).
    ASSERT_TRUE(Eventually([] { return gWaitBegun.load(); }));

    auto t0 = Clock::now();
    CancelAllThreads();
    EXPECT_LT(ElapsedMs(t0), 3000);
    // Zero-timeout waits: each thread must already have ended when CancelAllThreads returns.
    EXPECT_EQ(WaitForSingleObject(never, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(waiter, 0), WAIT_OBJECT_0);
    EXPECT_EQ(gRuns.load(), 0);
    EXPECT_EQ(gWaitResult.load(), (int)WAIT_FAILED);
    // The looper's run flag is still set: it ended at its sleeps all the same.
    EXPECT_EQ(WaitForSingleObject(looper, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(parked.run.load());
    CloseHandle(never);
    CloseHandle(looper);
    CloseHandle(waiter);
    CloseHandle(gNeverSet);

    // Threads made after a cancel run normally.
    gRuns = 0;
    // A thread created after the cancel runs its code once, as usual.
    HANDLE later = CreateThread(nullptr, 0, CountOnce, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(later, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(gRuns.load(), 1);
    CloseHandle(later);
}

}  // namespace
