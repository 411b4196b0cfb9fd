// Settings a logging run replaces with its own, through the real program and the device emulator: a run without GPS
// shows no colour map, a GPS-only data file runs with zero antenna offsets, yet every save during the run (the data
// file's creation, the dialogs the logging screen opens) writes the configured values and a restart shows them; and a
// GPS-only run of the EM61 instruments, which runs no normalisation, enables "&File" at the first fix.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "processing/gps_position.h"
#include "settings_test_support.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"

using namespace survey;

namespace {

// The configured values every row starts from.
const int kView = 3;
const double kOffsetX = 0.7;

struct RunSettingsCase {
    const char *name;
    int instrumentType;
    bool bInstrument, bGps;
    std::vector<std::string> ports;     // emulator ports
    std::vector<std::string> commands;  // emulator commands before the start
    int nCommandId;                     // logging-screen menu command whose dialog is answered OK (0: none)
    const wchar_t *szDialog;            // its template
};

void PrintTo(const RunSettingsCase &c, std::ostream *os) { *os << c.name; }

// 1-based line of the configuration file that changes with a setting: the file saved with two values of it.
int LineOfSetting(const std::function<void(int)> &set)
{
    set(0);
    LoadSaveSettingsFile(1);
    const std::vector<std::string> a = SplitLines(ReadBytes(SettingsPath()));
    set(1);
    LoadSaveSettingsFile(1);
    const std::vector<std::string> b = SplitLines(ReadBytes(SettingsPath()));
    int nLine = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) nLine = nLine == 0 ? (int)i + 1 : -1;
    return nLine;
}

std::string FileLine(int nLine)
{
    const std::vector<std::string> lines = SplitLines(ReadBytes(SettingsPath()));
    return nLine >= 1 && nLine <= (int)lines.size() ? lines[nLine - 1] : std::string("<none>");
}

class RunSettingsTest : public ::testing::TestWithParam<RunSettingsCase> {};

// The configured colour view and X offset in the file after each save of the run, in force again at its end, and
// shown by the next start.
TEST_P(RunSettingsTest, EverySaveDuringTheRunKeepsTheConfiguredValues)
{
    const RunSettingsCase &c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("run_settings_") + c.name);
    emu::Emulator dev(root, c.ports);
    ASSERT_TRUE(dev.ready()) << dev.error();
    for (const std::string &command : c.commands) ASSERT_TRUE(dev.ok(command)) << command;
    const ProgramStart start = StartBuildIn(root, c.instrumentType, 0);
    ChildResult r = RunProgramInChild(start, [&]() {
        Facts facts;
        UseEmulatorPorts(c.bGps);
        bInstrumentEnabled = c.bInstrument ? 1 : 0;
        nGpsFormat = 1;
        nSurveyMode = 0;
        const int nViewLine = LineOfSetting([](int k) { nColorMapView = k ? kView : 1; });
        const int nOffsetLine = LineOfSetting([](int k) { dGpsOffsetX = k ? kOffsetX : 0.2; });
        CHILD_CHECK(nViewLine > 0 && nOffsetLine > 0);
        const std::string viewText = FileLine(nViewLine), offsetText = FileLine(nOffsetLine);

        PlatformPressKey('L');
        CHILD_CHECK(nActiveScreen == 1);
        facts.Set("fileEnabled", FileButtonEnabled(20000) ? 1 : 0);
        CHILD_CHECK(IsWindowEnabled(hwndLogButtons[0]));
        PlatformScriptFileChooser(L"C:\\data\\run.dat");
        PlatformPressKey('F');
        CHILD_CHECK(nRecordingState == -1);
        facts.Set("viewAfterFile", FileLine(nViewLine) == viewText);
        facts.Set("offsetAfterFile", FileLine(nOffsetLine) == offsetText);
        if (c.nCommandId) {
            PlatformClearShownDialogs();
            PlatformScriptDialog(c.szDialog, [](HWND d) { PlatformPressDialogButton(d, IDOK); });
            SendMessage(hwndLog, WM_COMMAND, (WPARAM)c.nCommandId, 0);
            PlatformClearDialogScripts();
            int bShown = 0;
            for (const ShownDialog &d : PlatformShownDialogs()) bShown |= d.templateName == c.szDialog;
            facts.Set("dialogShown", bShown);
        }
        facts.Set("viewAfterDialog", FileLine(nViewLine) == viewText);
        facts.Set("offsetAfterDialog", FileLine(nOffsetLine) == offsetText);
        PauseAndStop();
        facts.Set("viewInForce", nColorMapView == kView);
        facts.Set("offsetInForce", dGpsOffsetX == kOffsetX);
        survey::CloseProgram();
        return facts.Save(FactsPath(root)) ? 0 : 1;
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    const Facts f = Facts::Load(FactsPath(root));
    EXPECT_EQ(f.Get("fileEnabled"), 1);
    EXPECT_EQ(f.Get("viewAfterFile"), 1);
    EXPECT_EQ(f.Get("offsetAfterFile"), 1);
    if (c.nCommandId) {
        EXPECT_EQ(f.Get("dialogShown"), 1);
    }
    EXPECT_EQ(f.Get("viewAfterDialog"), 1);
    EXPECT_EQ(f.Get("offsetAfterDialog"), 1);
    EXPECT_EQ(f.Get("viewInForce"), 1);
    EXPECT_EQ(f.Get("offsetInForce"), 1);

    // The next start reads them (a build without its instrument reads the view as 0 whatever the file says).
    ChildResult again = RunProgramInChild(start, [&c]() {
        CHILD_CHECK(dGpsOffsetX == kOffsetX);
        CHILD_CHECK(nColorMapView == (c.bInstrument ? kView : 0));
        survey::CloseProgram();
        return 0;
    });
    EXPECT_TRUE(again.exited);
    EXPECT_EQ(again.exitCode, 0);
}

const std::vector<std::string> kGpsPort = {"COM6=gps:format=1,hz=10"};
const std::vector<std::string> kGpsStanding = {"COM6 position 45.5 -75.5", "COM6 walk 0 0"};

INSTANTIATE_TEST_SUITE_P(
    Runs, RunSettingsTest,
    ::testing::Values(
        // Without GPS the run shows no colour map; the data file's creation saves the settings.
        RunSettingsCase{"gps_off_em61mk2", INSTRUMENT_EM61MK2, true, false, {"COM4=em61mk2:static,answer=OV"}, {}, 0,
                        nullptr},
        // The same with the profile display dialog answered OK in stand-by.
        RunSettingsCase{"gps_off_display_setup_em61mk2", INSTRUMENT_EM61MK2, true, false,
                        {"COM4=em61mk2:static,answer=OV"}, {}, 507, L"DISPLAYSETUP"},
        // GPS only: the data file runs with zero offsets; the GPS mask dialog answered OK in stand-by.
        RunSettingsCase{"gps_only_mask_em38", INSTRUMENT_EM38, false, true, kGpsPort, kGpsStanding, 512, L"GPSMASK"},
        RunSettingsCase{"gps_only_mask_em61mk2", INSTRUMENT_EM61MK2, false, true, kGpsPort, kGpsStanding, 512,
                        L"GPSMASK"},
        // GPS only with the EM61-LX2 alarm dialog answered OK in stand-by.
        RunSettingsCase{"gps_only_alarm_em61lx2", INSTRUMENT_EM61LX2, false, true, kGpsPort, kGpsStanding, 513,
                        L"ALARMLX2"}),
    [](const ::testing::TestParamInfo<RunSettingsCase> &info) { return std::string(info.param.name); });

// A GPS-only run of an EM61 instrument runs no normalisation: the first fix enables "&File" as on any other build.
TEST(RunSettings, GpsOnlyEm61RunEnablesFileAtTheFirstFix)
{
    for (int type : {INSTRUMENT_EM61MK2, INSTRUMENT_EM61LX2}) {
        SCOPED_TRACE(type);
        std::string root = emu::MakeTempRoot("run_settings_first_fix_" + std::to_string(-type));
        emu::Emulator dev(root, kGpsPort);
        ASSERT_TRUE(dev.ready()) << dev.error();
        for (const std::string &command : kGpsStanding) ASSERT_TRUE(dev.ok(command)) << command;
        ChildResult r = RunProgramInChild(StartBuildIn(root, type, 0), []() {
            UseEmulatorPorts(true);
            bInstrumentEnabled = 0;
            nGpsFormat = 1;
            PlatformPressKey('L');
            CHILD_CHECK(nActiveScreen == 1);
            CHILD_CHECK(PlatformWaitFor([] { return bGpsPositionValid == 1; }, 20000));
            CHILD_CHECK(FileButtonEnabled(5000));
            survey::CloseProgram();
            return 0;
        }, 90);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0);
    }
}

}  // namespace
