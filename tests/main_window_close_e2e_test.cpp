// The program's end when the window manager closes its window in stand-by while the instrument and the GPS
// receiver stream: the process ends soon after, every time, through the same exit as the program's own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <time.h>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "logscreen/logscreen.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"

using namespace survey;

namespace {

// Closes in a row per case; the cases run beside each other.
constexpr int kClosesPerCase = 4;
// The failure limit between the close and the end of the process: far beyond an end on a busy machine (well under a
// second alone), far below the time a process that does not end would be given.
constexpr long long kEndBoundMs = 20000;

long long MonotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The GPS receiver's sentences handled by the reader: n more than now.
bool GpsSentencesArrive(int n, int ms)
{
    for (int i = 0; i < n; i++) {
        const DWORD dwBefore = dwGpsDataTick;
        if (!PlatformWaitFor([dwBefore] { return dwGpsDataTick != dwBefore; }, ms)) return false;
    }
    return true;
}

class WindowCloseUnderStreaming : public ::testing::TestWithParam<int> {};

TEST_P(WindowCloseUnderStreaming, ProcessEndsSoonAfterTheWindowGoes)
{
    for (int nClose = 0; nClose < kClosesPerCase; nClose++) {
        const std::string root =
            emu::MakeTempRoot("window_close_streaming_" + std::to_string(GetParam()) + "_" + std::to_string(nClose));
        emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV", "COM6=gps:format=1,hz=10"});
        ASSERT_TRUE(dev.ready()) << dev.error();
        ProgramStart start = StartIn(root, 0);
        start.endAsProgram = true;
        ChildResult r = RunProgramInChild(start, [&root]() {
            UseEmulatorPorts(true);
            nGpsFormat = 1;
            nPauseKey = 0;
            CHILD_CHECK(OpenDataFileInStandBy(L"closed"));
            PlatformPressKey('G');
            CHILD_CHECK(nRecordingState == 1);
            CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 40 && nGpsPositionCount >= 3; }, 60000));
            PlatformPressKey(kKeySpace);
            CHILD_CHECK(nRecordingState == -1);
            // Both devices go on in stand-by: their readers hand frames and sentences over while the window goes.
            CHILD_CHECK(FramesArrive(30000));
            CHILD_CHECK(GpsSentencesArrive(5, 30000));
            Facts facts;
            facts.Set("closeAt", MonotonicMs());
            CHILD_CHECK(facts.Save(FactsPath(root)));
            PlatformCloseAsWindowManager(hwndMain);
            return 0;
        }, 120);
        const long long nEndedAt = MonotonicMs();
        ASSERT_FALSE(r.timedOut) << "close " << nClose << ": the process did not end after its window's close";
        ASSERT_TRUE(r.exited) << "close " << nClose << ": signal " << r.signal;
        EXPECT_EQ(r.exitCode, 0) << "close " << nClose;
        const long long nCloseAt = Facts::Load(FactsPath(root)).Get("closeAt");
        ASSERT_GT(nCloseAt, 0) << "close " << nClose << ": the window was not closed";
        EXPECT_LT(nEndedAt - nCloseAt, kEndBoundMs) << "close " << nClose << ": the process ended late";
    }
}

INSTANTIATE_TEST_SUITE_P(Closes, WindowCloseUnderStreaming, ::testing::Range(0, 3));

}  // namespace
