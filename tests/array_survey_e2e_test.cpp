// EM38-4, CS-21 and Grad601 surveys through the device emulator: readings recorded at each build's record length,
// the profiles redrawn from the file over the live ones, and pictures of the logging screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "displays/bar_windows.h"
#include "displays/displays.h"
#include "displays/reading_windows.h"
#include "logscreen/logscreen.h"
#include "platform/platform.h"
#include "processing/dispatch.h"
#include "processing/em384_handler.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"
#include "support/test_paths.h"

using namespace survey;

namespace {

// One build of the survey: ports and valueCommand set up the emulator, and an empty valueCommand
// sends nothing. sensorsMinus1 and displayMode are written into the program's settings inside the
// child before logging starts. recordLength is the fixed size the recorded file is cut into.
struct ArraySurvey {
    const char *name;
    int instrumentType;
    const wchar_t *caption;
    std::vector<std::string> ports;
    std::string valueCommand;
    int recordLength;
    int sensorsMinus1;
    int tracesInFirstWindow;
    int displayMode = 0;  // EM38-4: 1 adds the inversion panel (and leaves the in-phase profile still)
};

class ArraySurveyTest : public ::testing::TestWithParam<ArraySurvey> {};

// The child walks the logging screen through states 0, -1, 1 and back to -1: 'L', then 'F' with
// the scripted file, then the start button, then Space. Results reach the parent only through the
// facts file and the exit code.
TEST_P(ArraySurveyTest, ReadingsAreRecordedShownAndRedrawn)
{
    const ArraySurvey &s = GetParam();
    std::string root = emu::MakeTempRoot(std::string("array_survey_") + s.name);
    emu::Emulator dev(root, s.ports);
    // Commands are sent only once the emulator reports ready; otherwise its error text is shown.
    ASSERT_TRUE(dev.ready()) << dev.error();
    if (!s.valueCommand.empty()) {
        ASSERT_TRUE(dev.ok(s.valueCommand)) << s.valueCommand;
    }
    const ProgramStart start = StartBuildIn(root, s.instrumentType, 1);
    const std::string png = TestOutputDir() + "/" + s.name + "_logging_screen.png";
    ChildResult r = RunProgramInChild(start, [&]() {
        Facts facts;
        UseEmulatorPorts(false);
        nSensorsMinus1 = s.sensorsMinus1;
        nEm384DisplayMode = s.displayMode;
        PlatformPressKey('L');
        CHILD_CHECK(nActiveScreen == 1);
        CHILD_CHECK(nRecordingState == 0);
        PlatformPump(1500);
        // The chooser is scripted before 'F' is pressed, and the check that follows expects the
        // state to have moved from 0 to -1.
        PlatformScriptFileChooser(std::wstring(L"C:\\data\\") + s.caption + L".dat");
        PlatformPressKey('F');
        CHILD_CHECK(nRecordingState == -1);
        PlatformClickButton(hwndLogButtonsAlt[0]);
        CHILD_CHECK(nRecordingState == 1);
        // At least 40 readings are needed here, matching the parent's later EXPECT_GE(nReadings,
        // 40) on the recorded file.
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 40; }, 20000));
        CHILD_CHECK(PlatformSaveWindowPng(hwndLog, png));
        // Logging is paused before the redraw so that no further reading changes the live profiles
        // while they are compared.
        PlatformPressKey(kKeySpace);
        CHILD_CHECK(nRecordingState == -1);
        // The profiles rebuilt from the file on freshly painted windows are the live ones, pixel for pixel (the
        // one-sensor Grad601 has one profile window).
        std::vector<HWND> windows = {hwndCurve2};
        // For example, grad601_two_sensors (sensorsMinus1 1) adds hwndCurve3 and
        // grad601_one_sensor does not; EM38-4 and CS-21 always add it.
        if (s.instrumentType != INSTRUMENT_GRAD601 || s.sensorsMinus1 == 1) windows.push_back(hwndCurve3);
        long nInk = 0;
        // nInk returns the amount of live ink; the parent requires it to be above zero, so two
        // blank pictures cannot pass with a difference of 0.
        const long nDiff = RedrawnProfileDifference(windows, TestOutputDir() + "/" + s.name, &nInk);
        facts.Set("redrawDiff", nDiff);
        facts.Set("liveInk", nInk);
        facts.Set("readings", nTotalReadingCount);
        CHILD_CHECK(facts.Save(FactsPath(root)));
        PauseAndStop();
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    // These values were saved by the child, so a failing child check shows up as a nonzero exit
    // code before this load.
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_GT(facts.Get("liveInk"), 0);
    EXPECT_EQ(facts.Get("redrawDiff"), 0);

    const std::string bytes = ReadFileBytes(OnlyDataFile(root));
    size_t tail = 0;
    // tail receives the bytes left after the last whole record; 0 means the file length is an
    // exact multiple of recordLength, for example n × 47 for EM38-4.
    std::vector<Record> recs = SplitRecords(bytes, (size_t)s.recordLength, &tail);
    ASSERT_EQ(tail, 0u);
    int nReadings = 0, nOtherSentences = 0;
    // Every record, whatever its kind, must end in '\n' at its last byte; only 'T' records count
    // as readings and have their tick checked.
    for (const Record &rec : recs) {
        nOtherSentences += rec.StartsWith("T$PDLMA");
        EXPECT_EQ(rec.bytes[s.recordLength - 1], '\n') << rec.index;
        if (rec.Kind() != 'T') continue;
        nReadings++;
        EXPECT_GE(rec.Tick(), 0) << rec.index;
        if (s.instrumentType == INSTRUMENT_CS21) {
            // "T$PDLMA" records also pass this check, since they share the prefix.
            EXPECT_TRUE(rec.StartsWith("T$PDLM")) << rec.bytes;
        }
        if (s.instrumentType == INSTRUMENT_GRAD601) {
            EXPECT_TRUE(rec.StartsWith("T$P,")) << rec.bytes;
        }
    }
    EXPECT_GE(nReadings, 40);
    // The CS-21's "$PDLMA" sentences (one a second) are recorded too.
    if (s.instrumentType == INSTRUMENT_CS21) {
        EXPECT_GE(nOtherSentences, 1);
    }
}

// gtest needs each name to be unique; the name also names the temporary root and the PNG files.
// The second EM38-4 entry differs from the first only in displayMode 1.
INSTANTIATE_TEST_SUITE_P(
    Instruments, ArraySurveyTest,
    ::testing::Values(
        ArraySurvey{"em384", INSTRUMENT_EM384, L"Jix38-4", {"COM4=em384"},
                    "COM4 value 300 5 450 -8 600 12 750 -15 anim=1", 47, 0, 4},
        ArraySurvey{"em384_inversion_panel", INSTRUMENT_EM384, L"Jix38-4", {"COM4=em384"},
                    "COM4 value 300 5 450 -8 600 12 750 -15 anim=1", 47, 0, 4, 1},
        ArraySurvey{"cs21", INSTRUMENT_CS21, L"JixCS-21", {"COM4=cs21"},
                    "COM4 value 250 -12 500 8 400 -6 650 15 anim=1", 65, 0, 4},
        ArraySurvey{"grad601_one_sensor", INSTRUMENT_GRAD601, L"Jix601", {"COM4=grad601:sensors=1"},
                    "COM4 value 700 0 anim=1", 27, 0, 1},
        ArraySurvey{"grad601_two_sensors", INSTRUMENT_GRAD601, L"Jix601", {"COM4=grad601:sensors=2"},
                    "COM4 value 700 1300 anim=1", 27, 1, 1}),
    [](const ::testing::TestParamInfo<ArraySurvey> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// texts must be drawn in hwndNumbers with strictly rising tops. A non-empty panelTexts list
// requires hwndCurve3 to be hidden and each of its texts to lie within that window's rectangle on
// hwndLog. bQIBars and bDecayBar choose which bar windows are checked and repainted.
struct PanelCase {
    const char *name;
    int instrumentType;
    std::string port;
    std::string valueCommand;
    int sensorsMinus1;
    int displayMode;
    std::vector<std::wstring> texts;  // texts the numbers window shows, in row order
    bool bQIBars;                     // the Q and I bar windows carry bars
    std::vector<std::wstring> panelTexts = {};  // texts of the logging screen in the hidden second profile window's place
    bool bDecayBar = false;           // the decay window carries the one sensor's bar
};

class ArrayPanelTest : public ::testing::TestWithParam<PanelCase> {};

// Monitoring: the numbers window shows the values sent, row under row, and the bar windows follow them.
TEST_P(ArrayPanelTest, NumbersAndBarsOfTheValuesSent)
{
    const PanelCase &c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("array_panel_") + c.name);
    emu::Emulator dev(root, {c.port});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok(c.valueCommand));
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.instrumentType, 1), [&]() {
        UseEmulatorPorts(false);
        nSensorsMinus1 = c.sensorsMinus1;
        nEm384DisplayMode = c.displayMode;
        PlatformPressKey('L');
        CHILD_CHECK(nActiveScreen == 1);
        PlatformPump(1500);
        // Only texts drawn during the following pump are searched, after the first readings have
        // had time to arrive.
        PlatformClearDrawnTexts();
        PlatformPump(1000);
        int nLastTop = -1;
        for (const std::wstring &text : c.texts) {
            int nTop = -1;
            for (const DrawnText &t : PlatformDrawnTexts())
                if (t.window == hwndNumbers && t.text == text) nTop = t.cell.top;
            CHILD_CHECK(nTop >= 0);
            CHILD_CHECK(nTop > nLastTop);
            nLastTop = nTop;
        }
        if (!c.panelTexts.empty()) {
            CHILD_CHECK(!IsWindowVisible(hwndCurve3));
            RECT rcPlace, rcLog;
            GetWindowRect(hwndCurve3, &rcPlace);
            GetWindowRect(hwndLog, &rcLog);
            // The screen rectangle is moved into hwndLog's coordinates by subtracting the log
            // window's top-left. For example, a place at (300,400) with the log at (100,50)
            // becomes (200,350).
            rcPlace = RECT{rcPlace.left - rcLog.left, rcPlace.top - rcLog.top, rcPlace.right - rcLog.left,
                           rcPlace.bottom - rcLog.top};
            for (const std::wstring &text : c.panelTexts) {
                bool bShown = false;
                for (const DrawnText &t : PlatformDrawnTexts())
                    bShown = bShown || (t.window == hwndLog && t.text == text && t.cell.left >= rcPlace.left &&
                                        t.cell.top >= rcPlace.top && t.cell.right <= rcPlace.right &&
                                        t.cell.bottom <= rcPlace.bottom);
                CHILD_CHECK(bShown);
            }
        }
        // A top at or above 0 is read as a bar being present.
        if (c.bQIBars) CHILD_CHECK(anBarQTop[0] >= 0 && anBarITop[0] >= 0);
        if (c.bDecayBar) CHILD_CHECK(anBarTop[0] >= 0);
        if (c.bQIBars || c.bDecayBar) {
            // The instrument falls silent; a frame reset and repaint (as a pause or a command makes) keeps the
            // last reading's bars.
            CHILD_CHECK(dev.ok("COM4 silence 0"));
            CHILD_CHECK(InstrumentSilentAndHandled(10000));
            const std::vector<HWND> windows = c.bQIBars ? std::vector<HWND>{hwndBarQ, hwndBarI}
                                                        : std::vector<HWND>{hwndDecay};
            std::vector<std::vector<COLORREF>> before;
            for (HWND hwnd : windows) before.push_back(WindowPixels(hwnd));
            // The first window must hold at least one pixel outside these three colours, so the
            // comparison below is not between two empty windows.
            CHILD_CHECK(std::count_if(before[0].begin(), before[0].end(), [](COLORREF px) {
                            return px != 0xFFFFFF && px != 0xC0C0C0 && px != 0x808080;
                        }) > 0);
            // UpdateWindow paints at once, so the pixels read next already show the repaint.
            bGraphFrameDrawn = bBarQFrameDrawn = bBarIFrameDrawn = 0;
            for (HWND hwnd : windows) {
                InvalidateRect(hwnd, nullptr, TRUE);
                UpdateWindow(hwnd);
            }
            CHILD_CHECK(PlatformSaveWindowPng(windows[0], TestOutputDir() + "/" + c.name +
                                                              "_bars_repainted.png"));
            // Each window must match its own earlier picture pixel for pixel.
            for (size_t k = 0; k < windows.size(); k++) CHILD_CHECK(WindowPixels(windows[k]) == before[k]);
        }
        PlatformPressKey('X');
        // 'X' leaves the screen and moves the state to -2 before the program is closed.
        CHILD_CHECK(nRecordingState == -2);
        CloseProgram();
        return 0;
    }, 60);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

// grad601_one_sensor sets bQIBars to false and bDecayBar to true, so only hwndDecay is repainted
// for it. em384_inversion is the only case that checks panel texts.
INSTANTIATE_TEST_SUITE_P(
    Instruments, ArrayPanelTest,
    ::testing::Values(
        PanelCase{"cs21", INSTRUMENT_CS21, "COM4=cs21:static", "COM4 value 12.5 -0.8 30.1 1.2 14 -0.5 28 0.9", 0, 0,
                  {L"   12.50", L"   -0.80", L"   30.10", L"    1.20", L"   14.00"}, true},
        PanelCase{"em384_inversion", INSTRUMENT_EM384, "COM4=em384:static", "COM4 value 300 5 450 -8 600 12 750 -15",
                  0, 1,
                  {L"C1:   300.00", L"C2:   450.00", L"C3:   600.00", L"C4:   750.00", L"I1:     5.00",
                   L"I2:    -8.00", L"I3:    12.00", L"I4:   -15.00"},
                  true,
                  {L"T1: 24.19   ", L"T2: 20.75   ", L"INV: Th 0.95 ", L"C1 50.0   ", L"C2 86.3   ", L"RMS 3.2    ",
                   L"Itr 6  "}},
        PanelCase{"grad601_two_sensors", INSTRUMENT_GRAD601, "COM4=grad601:static,sensors=2", "COM4 value 700 300",
                  1, 0, {L"     700.0", L"     300.0"}, true},
        PanelCase{"grad601_one_sensor", INSTRUMENT_GRAD601, "COM4=grad601:static,sensors=1", "COM4 value 700 0", 0,
                  0, {L"     700.0"}, false, {}, true}),
    [](const ::testing::TestParamInfo<PanelCase> &info) { return std::string(info.param.name); });

}  // namespace
