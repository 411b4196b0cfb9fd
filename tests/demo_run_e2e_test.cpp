// The demo end to end: Jix61MK2 with the device emulator playing a survey (--demo, as start-default.sh starts it)
// shows profiles that move over its default scale and the anomaly of a target; a program of every other instrument,
// on the devices the script chooses for it, records readings and draws profiles, positions and map. PNGs of the
// screens are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "logscreen/logscreen.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"
#include "support/test_paths.h"

using namespace survey;

namespace {

// Rows of the window between the highest and the lowest pixel of this colour; 0 when there is none.
int SpanOfColour(HWND hwnd, COLORREF clr)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    const std::vector<COLORREF> px = WindowPixels(hwnd);
    int top = rc.bottom, bottom = -1;
    for (int y = 0; y < rc.bottom; y++)
        for (int x = 0; x < rc.right; x++)
            if (px[(size_t)y * rc.right + x] == clr) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom < 0 ? 0 : bottom - top + 1;
}

// The emulator's default ports with --demo; the walk at 2 m/s, so that it crosses the pipe of the demo ground (15 m
// along the first line) within ten seconds. The program with its defaults logs until the GPS has sent 14 more
// epochs (28 m walked): channel 1's profile then spans a fifth of its window at least (soil, and the pipe far above
// it). The screen goes to default_run_demo_survey.png.
TEST(DefaultRun, DemoSurveyMovesOverTheDefaultScale)
{
    std::string root = emu::MakeTempRoot("default_run_demo");
    emu::Emulator dev(root, {"COM4=em61mk2", "COM6=gps", "COM7=tilt"}, {"--demo"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM6 walk 0 2"));
    ChildResult r = RunProgramInChild(StartIn(root, 1), [&dev]() {
        UseEmulatorPorts(true);
        CHILD_CHECK(StartLoggingTo(L"C:\\data\\demo.P61"));
        const long nStart = dev.count("COM6");
        CHILD_CHECK(PlatformWaitFor([&dev, nStart] { return dev.count("COM6") >= nStart + 14; }, 60000));
        PlatformPump(500);
        CHILD_CHECK(PlatformSaveWindowPng(hwndLog, TestOutputDir() + "/default_run_demo_survey.png"));
        RECT rc;
        GetClientRect(hwndCurve1, &rc);
        const int nSpan = SpanOfColour(hwndCurve1, aclrChannel[0]);
        std::printf("channel 1 spans %d of %ld rows (scale %g..%g)\n", nSpan, (long)rc.bottom, dScale1Min, dScale1Max);
        CHILD_CHECK(nSpan * 5 >= rc.bottom);
        PauseAndStop();
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
}

// A program of every other instrument, started as tools/start-default.sh starts it: the emulator plays the devices the
// script chooses for it (--demo), and the program runs on its own default ports and settings.
struct DemoProgram {
    int instrumentType;
    int jix;
    const wchar_t *file;   // a data file with the build's extension
};

void PrintTo(const DemoProgram &p, std::ostream *os) { *os << ProgramName(p.instrumentType, p.jix); }

class DemoOfProgram : public ::testing::TestWithParam<DemoProgram> {};

// A survey of 14 GPS epochs at 2 m/s from the same one command: readings are recorded and move the profiles,
// positions come in, and the map draws the walk in colours it did not show at the start of logging; the EM34-3's
// panel opens without a mismatch lamp. The screen goes to demo_<program>.png.
TEST_P(DemoOfProgram, ShowsReadingsPositionsAndMapOnItsDefaultPorts)
{
    const DemoProgram &p = GetParam();
    const std::string program = ProgramName(p.instrumentType, p.jix);
    const std::vector<std::string> devices = emu::DemoDevices(program);
    ASSERT_FALSE(devices.empty()) << program;
    std::string root = emu::MakeTempRoot("demo_" + program);
    emu::Emulator dev(root, devices, {"--demo"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM6 walk 0 2"));
    ChildResult r = RunProgramInChild(StartBuildIn(root, p.instrumentType, p.jix), [&]() {
        CHILD_CHECK(StartLoggingTo(p.file));
        PlatformPump(200);
        // The profile windows this instrument shows (the first, or the first two, depending on the instrument).
        std::vector<HWND> profiles;
        for (HWND h : {hwndCurve1, hwndCurve2, hwndCurve3})
            if (h && IsWindowVisible(h)) profiles.push_back(h);
        CHILD_CHECK(!profiles.empty());
        auto Pictures = [&profiles] {
            std::vector<COLORREF> all = WindowPixels(hwndMap);
            for (HWND h : profiles) {
                const std::vector<COLORREF> px = WindowPixels(h);
                all.insert(all.end(), px.begin(), px.end());
            }
            return all;
        };
        const size_t nMapPixels = WindowPixels(hwndMap).size();
        const std::vector<COLORREF> atStart = Pictures();
        const long nReadingsAtStart = nTotalReadingCount, nEpochsAtStart = dev.count("COM6");
        const int nPositionsAtStart = nGpsPositionCount;
        CHILD_CHECK(PlatformWaitFor([&dev, nEpochsAtStart] { return dev.count("COM6") >= nEpochsAtStart + 14; }, 60000));
        CHILD_CHECK(PlatformWaitFor([nPositionsAtStart] { return nGpsPositionCount >= nPositionsAtStart + 10; }, 20000));
        // The map may scroll its grid to the walk: what counts there is ink of colours it did not show at the start
        // (the position marks, the colour swath). A loaded machine may draw it later than the positions arrive: the
        // pictures are compared until both have changed.
        const std::set<COLORREF> mapColoursAtStart(atStart.begin(), atStart.begin() + (long)nMapPixels);
        long nMapChanged = 0, nProfilesChanged = 0;
        bool bSameSize = true;
        PlatformWaitFor([&] {
            const std::vector<COLORREF> now = Pictures();
            bSameSize = now.size() == atStart.size();
            nMapChanged = nProfilesChanged = 0;
            for (size_t i = 0; bSameSize && i < now.size(); i++) {
                if (i < nMapPixels) nMapChanged += mapColoursAtStart.count(now[i]) == 0;
                else nProfilesChanged += now[i] != atStart[i];
            }
            return !bSameSize || (nMapChanged >= 100 && nProfilesChanged >= 100);
        }, 30000);
        CHILD_CHECK(bSameSize);
        CHILD_CHECK(PlatformSaveWindowPng(hwndLog, TestOutputDir() + "/demo_" + program + ".png"));
        std::printf("%s: %ld readings, %d positions, %ld map and %ld profile pixels changed\n", program.c_str(),
                    (long)(nTotalReadingCount - nReadingsAtStart), nGpsPositionCount - nPositionsAtStart, nMapChanged,
                    nProfilesChanged);
        std::fflush(stdout);
        CHILD_CHECK(nTotalReadingCount >= nReadingsAtStart + 20);
        CHILD_CHECK(nProfilesChanged >= 100);
        CHILD_CHECK(nMapChanged >= 100);
        if (p.instrumentType == INSTRUMENT_EM34) {
            // The instrument plays the dipole and coil separation the program expects: its panel says so, and
            // neither mismatch lamp is lit.
            constexpr COLORREF kLitLamp = 0x0060FF;
            CHILD_CHECK(CountColourInRect(hwndLog, rcLamp1, kLitLamp) == 0);
            CHILD_CHECK(CountColourInRect(hwndLog, rcLamp2, kLitLamp) == 0);
            CHILD_CHECK(DrewText(hwndNumbers, L"Sep:    10 m"));
        }
        PauseAndStop();
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
}

std::string CaseName(const ::testing::TestParamInfo<DemoProgram> &info)
{
    std::string name = ProgramName(info.param.instrumentType, info.param.jix);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(OtherFamilies, DemoOfProgram,
                         ::testing::Values(DemoProgram{INSTRUMENT_EM31MK2, 0, L"C:\\data\\demo.T31"},
                                           DemoProgram{INSTRUMENT_EM61LX2, 1, L"C:\\data\\demo.TX2"},
                                           DemoProgram{INSTRUMENT_EM38, 1, L"C:\\data\\demo.H38"},
                                           DemoProgram{INSTRUMENT_EM34, 0, L"C:\\data\\demo.T34"},
                                           DemoProgram{INSTRUMENT_EM38MK2, 0, L"C:\\data\\demo.TM8"},
                                           DemoProgram{INSTRUMENT_EM384, 1, L"C:\\data\\demo.38N"},
                                           DemoProgram{INSTRUMENT_CS21, 0, L"C:\\data\\demo.R21"},
                                           DemoProgram{INSTRUMENT_GRAD601, 1, L"C:\\data\\demo.601"}),
                         CaseName);

}  // namespace
