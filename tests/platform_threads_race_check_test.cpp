// The thread checker's own check: a race of the program's code run by the user-interface thread is reported.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

// The user-interface thread runs the program's code from Qt's loop: posted and sent messages arrive through Qt's
// queue, timers through Qt's timer events. Qt is not built for the thread checker, and its suppressions pass over
// what Qt's own code does; a suppression broad enough to match those paths would hide every race of the window
// procedures. Each case plants one race (a reader thread writes a number the window procedure reads, with nothing
// between them) and expects the checker to stop the process with its report. Only the ThreadSanitizer build runs
// them.

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadChecked = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadChecked = true;
#else
constexpr bool kThreadChecked = false;
#endif
#else
constexpr bool kThreadChecked = false;
#endif

constexpr UINT WM_RACE_READ = WM_USER + 1;
int nPlanted = 0;  // written by the writer thread, read by the window procedure: the race
std::atomic<int> nReads{0};

LRESULT RaceProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_RACE_READ || msg == WM_TIMER) {
        if (msg == WM_TIMER) KillTimer(w, wp);
        // The value read is used, so that the read stays.
        nReads.fetch_add(nPlanted, std::memory_order_relaxed);
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

enum class Path { Posted, Sent, Timer };
struct RaceCase {
    const char *name;
    Path path;
};
void PrintTo(const RaceCase &c, std::ostream *os) { *os << c.name; }

class RaceCheck : public ::testing::TestWithParam<RaceCase> {};

void PlantAndRead(Path path)
{
    PlatformInit(0, nullptr);
    WNDCLASS wc{};
    wc.lpfnWndProc = RaceProc;
    wc.lpszClassName = L"RaceCheckWindow";
    RegisterClass(&wc);
    HWND w = CreateWindow(L"RaceCheckWindow", L"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, 0, nullptr,
                          nullptr);
    if (!w) std::exit(3);
    // A relaxed flag orders nothing for the checker: the write and the read stay unordered.
    std::atomic<bool> bWritten{false};
    std::thread writer([&] {
        nPlanted = 1;
        bWritten.store(true, std::memory_order_relaxed);
    });
    if (!PlatformWaitFor([&] { return bWritten.load(std::memory_order_relaxed); }, 60000)) std::exit(4);
    // Another reader asks for the read (the writer's own post would hand its write over with the message).
    std::thread asker([&] {
        if (path == Path::Posted) PostMessage(w, WM_RACE_READ, 0, 0);
        if (path == Path::Sent) SendMessage(w, WM_RACE_READ, 0, 0);
    });
    if (path == Path::Timer) SetTimer(w, 1, 1, nullptr);
    if (!PlatformWaitFor([] { return nReads.load(std::memory_order_relaxed) > 0; }, 60000)) std::exit(5);
    asker.join();
    writer.join();
    // Reported races make the checker end the process with its own exit code, here or at exit.
    std::exit(0);
}

TEST_P(RaceCheck, ARaceOfAWindowProcedureIsReported)
{
    if (!kThreadChecked) GTEST_SKIP() << "only the ThreadSanitizer build checks races";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlantAndRead(GetParam().path), ::testing::ExitedWithCode(66), "ThreadSanitizer: data race");
}

INSTANTIATE_TEST_SUITE_P(UserInterfaceThread, RaceCheck,
                         ::testing::Values(RaceCase{"PostedFromAReader", Path::Posted},
                                           RaceCase{"SentFromAReader", Path::Sent},
                                           RaceCase{"Timer", Path::Timer}),
                         [](const ::testing::TestParamInfo<RaceCase> &info) { return std::string(info.param.name); });

}  // namespace
