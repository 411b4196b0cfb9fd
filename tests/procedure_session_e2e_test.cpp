// Procedures end with the session that runs them (E&xit at their first and middle reading, "&Go" under them), every
// command of the logging screen is answered by the command table while one runs ("&File" waits for a calibration,
// and the map its run's file rebuilds is the live one), every box of the session holds the procedure's next box, a
// waiting step's instruction outlasts every repaint, Quick Line starts its line at the header's station, and the
// review does not give back "&Go" after the link was given up: the real program against the device emulator.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/logging_command.h"
#include "core/settings.h"
#include "dialogs/display_options_dialog.h"
#include "dialogs/display_setup_dialog.h"
#include "datafile/datafile.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "logscreen/procedure_run.h"
#include "map/map_state.h"
#include "platform/platform.h"
#include "processing/conductivity_handlers.h"
#include "processing/em384_handler.h"
#include "processing/em61lx2_handler.h"
#include "processing/em61mk2_decode.h"
#include "processing/em61mk2_handler.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"
#include "support/test_paths.h"

using namespace survey;

namespace {

// Popup-menu entries of the logging screen as WM_COMMAND ids: nulling, calibration, drift control.
constexpr int kMenuNulling = 504, kMenuCalibration = 516, kMenuDrift = 520;

bool Same(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The program on the emulator's ports. These tests hold the instrument still between their steps: none of its
// silences is a lost link (a re-arm under way as the frames start again would take some of those the procedure
// counts).
void UseEmulatorPortsHeldStill(bool bGps)
{
    UseEmulatorPorts(bGps);
    dwInstrumentTimeoutMs = 60000;
    dwEm384TimeoutMs = 60000;
}

// A nulling, filter calibration, calibration or drift collection runs (the handlers' own states).
bool ProcedureRunning() { return nEm61ProcedureState < 0 || nCalProcedureState != 0; }

// ---------------------------------------------------------------------------------------------------------------
// The procedures' shared ending
// ---------------------------------------------------------------------------------------------------------------

const double kOffsets[4] = {38.69, -2.5, 7.25, 1.0};
const double kRatioLeft = 2.25, kRatioRight = 1.75;
const double kCoefficients[12] = {1.5, -1, 2.5, -2, 3.5, -3, 4.5, -4, 5.5, -5, 6.5, -6};
const double kCarrier[8] = {0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25};

void KeepEm61Values()
{
    nNullApply = 1;  // the offsets of the configuration stay in force from session to session
    memcpy(adOffset, kOffsets, sizeof kOffsets);
    dFilterRatioLeft = kRatioLeft;
    dFilterRatioRight = kRatioRight;
}
bool Em61ValuesBack()
{
    for (int k = 0; k < 4; k++)
        if (!Same(adOffset[k], kOffsets[k])) return false;
    return Same(dFilterRatioLeft, kRatioLeft) && Same(dFilterRatioRight, kRatioRight);
}
void KeepCoefficients()
{
    memcpy(adCalibration, kCoefficients, sizeof kCoefficients);
    memcpy(adCalibrationB, kCarrier, sizeof kCarrier);
    nDriftReadings = 40;
}
bool CoefficientsBack()
{
    return memcmp(adCalibration, kCoefficients, sizeof kCoefficients) == 0 &&
           memcmp(adCalibrationB, kCarrier, sizeof kCarrier) == 0;
}
// The EM38-MK2 calibration keeps and clears its six offsets (elements 0, 2, .. 10); the others are not its own.
bool Em38Mk2OffsetsBack()
{
    for (int e = 0; e < 12; e += 2)
        if (!Same(adCalibration[e], kCoefficients[e])) return false;
    return true;
}

int Em61Count() { return nProcedureCount; }
int CalibrationCount() { return nCalSampleCount; }
int DriftCount() { return nDriftCount; }

struct ProcedureCase {
    const char *name;
    int instrument;
    const char *port;          // the emulator's instrument
    const char *values;        // its values (a vertical dipole where that matters)
    int menuId;                // the popup-menu entry that starts it
    const wchar_t *startBox;   // its first box, answered with the first button
    int middle;                // a reading well inside it
    void (*keep)();            // values in force before it
    bool (*back)();            // those values again
    int (*count)();            // readings it took so far
    const wchar_t *file;
};

const ProcedureCase kProcedures[] = {
    {"em61mk2_nulling", INSTRUMENT_EM61MK2, "COM4=em61mk2:static,answer=OV",
     "COM4 value raw=103,103,103,103 gain=0 letter=T current=3141", kMenuNulling, L"NULLING", 25, KeepEm61Values,
     Em61ValuesBack, Em61Count, L"mk2.P61"},
    {"em61lx2_nulling", INSTRUMENT_EM61LX2, "COM4=em61lx2:static,answer=OV,coils=2",
     "COM4 value raw=20,10,20,10 range=0 letter=E current=3171 battery=12", kMenuNulling, L"NULLING", 50,
     KeepEm61Values, Em61ValuesBack, Em61Count, L"lx2.TX2"},
    {"em61lx2_filter_calibration", INSTRUMENT_EM61LX2, "COM4=em61lx2:static,answer=OV,coils=2",
     "COM4 value raw=20,10,20,10 range=0 letter=E current=3171 battery=12", kMenuCalibration,
     L"Filter Calibration Part 1", 50, KeepEm61Values, Em61ValuesBack, Em61Count, L"filter.TX2"},
    {"em38mk2_calibration", INSTRUMENT_EM38MK2, "COM4=em38mk2:static", "COM4 value 40 2 60 3 dipole=V",
     kMenuCalibration, L"CALIBRATION", 10, KeepCoefficients, Em38Mk2OffsetsBack, CalibrationCount, L"mk2cal.dat"},
    {"em384_calibration", INSTRUMENT_EM384, "COM4=em384:static", "COM4 value 300 5 450 -8 600 12 750 -15",
     kMenuCalibration, L"CALIBRATION", 10, KeepCoefficients, CoefficientsBack, CalibrationCount, L"em384cal.dat"},
    {"em384_drift", INSTRUMENT_EM384, "COM4=em384:static", "COM4 value 300 5 450 -8 600 12 750 -15", kMenuDrift,
     L"Confirm Drift Control Procedure", 10, KeepCoefficients, CoefficientsBack, DriftCount, L"drift.dat"},
};

struct EndingCase {
    ProcedureCase procedure;
    bool atFirstReading;  // E&xit at the procedure's first reading, else at its middle one
};
void PrintTo(const EndingCase &c, std::ostream *os)
{
    *os << c.procedure.name << (c.atFirstReading ? "_first" : "_middle");
}

class ProcedureEndsWithSession : public ::testing::TestWithParam<EndingCase> {};

// E&xit while the procedure runs (at its first reading, or in its middle): the values it saved are back, nothing of
// it is left running, and the next session shows and records readings with those values.
TEST_P(ProcedureEndsWithSession, ExitPutsBackWhatItSavedAndTheNextSessionRecords)
{
    const EndingCase c = GetParam();
    const ProcedureCase &p = c.procedure;
    const std::string root =
        emu::MakeTempRoot(std::string("procedure_ends_") + p.name + (c.atFirstReading ? "_first" : "_middle"));
    emu::Emulator dev(root, {p.port});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok(p.values));
    const int nAt = c.atFirstReading ? 1 : p.middle;
    ChildResult r = RunProgramInChild(StartBuildIn(root, p.instrument, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 0;
        p.keep();
        CHILD_CHECK(StandByWithFile(p.file));

        // The procedure starts with the instrument held still, then takes a few readings more than nAt (a reader
        // finding its frames again after a silence may drop the first): far fewer than it needs.
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(10000));
        PlatformAnswerDialog(p.startBox, 1);
        SendMessage(hwndLog, WM_COMMAND, p.menuId, 0);
        CHILD_CHECK(ProcedureRunning());
        CHILD_CHECK(dev.ok("COM4 frames " + std::to_string(nAt + 2)));
        CHILD_CHECK(PlatformWaitFor([&] { return p.count() >= nAt; }, 15000));
        CHILD_CHECK(ProcedureRunning());

        PlatformAnswerDialog(L"Confirm Exit", 1);
        PlatformPressKey('X');
        CHILD_CHECK(nRecordingState == -2);
        CHILD_CHECK(p.back());
        CHILD_CHECK(!ProcedureRunning());
        CHILD_CHECK(nCalProcedureState == 0 && nCalPhase == 0 && nProcedureCount == 0);

        // The next session records its readings, and the abandoned procedure never completes under it.
        CHILD_CHECK(dev.ok("COM4 resume"));
        CHILD_CHECK(StandByWithFile(std::wstring(L"next_") + p.file));
        CHILD_CHECK(!ProcedureRunning());
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 10; }, 15000));
        CHILD_CHECK(p.back());
        PauseAndStop();
        CHILD_CHECK(p.back());
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

std::vector<EndingCase> AllEndings()
{
    std::vector<EndingCase> v;
    for (const ProcedureCase &p : kProcedures) {
        v.push_back({p, true});
        v.push_back({p, false});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Procedures, ProcedureEndsWithSession, ::testing::ValuesIn(AllEndings()),
                         [](const ::testing::TestParamInfo<EndingCase> &info) {
                             return std::string(info.param.procedure.name) +
                                    (info.param.atFirstReading ? "_first" : "_middle");
                         });

// ---------------------------------------------------------------------------------------------------------------
// One procedure at a time
// ---------------------------------------------------------------------------------------------------------------

// E&xit, confirmed: the session ends.
bool ExitConfirmed()
{
    PlatformAnswerDialog(L"Confirm Exit", 1);
    PlatformPressKey('X');
    return nRecordingState == -2;
}

struct OverCase {
    const char *name;
    ProcedureCase running;  // the procedure under way
    ProcedureCase started;  // the one started over it, its question answered with the first button
};
void PrintTo(const OverCase &c, std::ostream *os) { *os << c.name; }

class ProcedureStartedOverAnother : public ::testing::TestWithParam<OverCase> {};

// A procedure started from the menu while another runs: a box says why it is refused, its question is never asked,
// the running one goes on untouched, and E&xit then puts back what the running one saved.
TEST_P(ProcedureStartedOverAnother, IsRefusedAndChangesNothing)
{
    const OverCase c = GetParam();
    const ProcedureCase &run = c.running;
    const ProcedureCase &over = c.started;
    const std::string root = emu::MakeTempRoot(std::string("procedure_over_") + c.name);
    emu::Emulator dev(root, {run.port});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok(run.values));
    ChildResult r = RunProgramInChild(StartBuildIn(root, run.instrument, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 0;
        run.keep();
        CHILD_CHECK(StandByWithFile(run.file));
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(10000));
        PlatformAnswerDialog(run.startBox, 1);
        SendMessage(hwndLog, WM_COMMAND, run.menuId, 0);
        CHILD_CHECK(ProcedureRunning());
        CHILD_CHECK(dev.ok("COM4 frames 5"));
        CHILD_CHECK(PlatformWaitFor([&] { return run.count() >= 3; }, 15000));
        const int nEm61State = nEm61ProcedureState, nCalState = nCalProcedureState, nCount = run.count();

        PlatformClearShownDialogs();
        PlatformAnswerDialog(L"INFORMATION", 1);
        PlatformAnswerDialog(over.startBox, 1);
        SendMessage(hwndLog, WM_COMMAND, over.menuId, 0);
        CHILD_CHECK(ShownWith(L"INFORMATION"));
        CHILD_CHECK(!ShownWith(over.startBox));
        CHILD_CHECK(nEm61ProcedureState == nEm61State && nCalProcedureState == nCalState);
        CHILD_CHECK(run.count() >= nCount);  // not started again from its first reading
        PlatformClearDialogScripts();

        CHILD_CHECK(ExitConfirmed());
        CHILD_CHECK(!ProcedureRunning());
        CHILD_CHECK(run.back());
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

std::vector<OverCase> AllOverCases()
{
    // kProcedures: 0 EM61-MK2 nulling, 1 EM61-LX2 nulling, 2 EM61-LX2 filter calibration, 3 EM38-MK2 calibration,
    // 4 EM38-4 calibration, 5 EM38-4 drift collection. Every pair of one instrument.
    static const int anPair[][2] = {{0, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 3}, {4, 4}, {4, 5}, {5, 4}, {5, 5}};
    static std::vector<std::string> names;
    std::vector<OverCase> v;
    for (const auto &pair : anPair) {
        const ProcedureCase &a = kProcedures[pair[0]], &b = kProcedures[pair[1]];
        names.push_back(std::string(b.name) + "_over_" + a.name);
    }
    for (size_t i = 0; i < names.size(); i++)
        v.push_back({names[i].c_str(), kProcedures[anPair[i][0]], kProcedures[anPair[i][1]]});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Procedures, ProcedureStartedOverAnother, ::testing::ValuesIn(AllOverCases()),
                         [](const ::testing::TestParamInfo<OverCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// A committed result outlives the cancel
// ---------------------------------------------------------------------------------------------------------------

enum RunChange { BY_EXIT, BY_GO };
std::string RunChangeName(const ::testing::TestParamInfo<RunChange> &info)
{
    return info.param == BY_EXIT ? "exit" : "go";
}

// E&xit (confirmed, the session ends) or "&Go" (the run starts and records).
bool ChangeTheRun(RunChange how)
{
    if (how == BY_EXIT) return ExitConfirmed();
    PlatformPressKey('G');
    return nRecordingState == 1;
}

// The settings file holds the coefficients in force: they come back from it over zeros. The EM38-MK2 keeps six
// offsets (elements 0, 2, .. 10) and no carrier terms.
bool SettingsFileHoldsCoefficients()
{
    const bool bMk2 = nInstrumentType == INSTRUMENT_EM38MK2;
    double adA[12], adB[8];
    memcpy(adA, adCalibration, sizeof adA);
    memcpy(adB, adCalibrationB, sizeof adB);
    for (double &d : adCalibration) d = 0.0;
    for (double &d : adCalibrationB) d = 0.0;
    LoadSaveSettingsFile(0);
    bool bSame = true;
    for (int i = 0; i < 12; i += bMk2 ? 2 : 1) bSame = bSame && std::fabs(adCalibration[i] - adA[i]) < 1e-3;
    for (int i = 0; i < 8 && !bMk2; i++) bSame = bSame && std::fabs(adCalibrationB[i] - adB[i]) < 1e-3;
    memcpy(adCalibration, adA, sizeof adA);
    memcpy(adCalibrationB, adB, sizeof adB);
    return bSame;
}

std::atomic<DWORD> gClock{0};
void FreezeClock()
{
    gClock = GetTickCount();
    PlatformSetTickSource([] { return gClock.load(); });
}

class Em38Mk2CalibrationCommitted : public ::testing::TestWithParam<RunChange> {};

// E&xit or "&Go" while the EM38-MK2 calibration waits for its beep: the offsets it saved and wrote stay in force
// and in the settings file.
TEST_P(Em38Mk2CalibrationCommitted, ExitOrGoInItsLastStepKeepsTheSavedOffsets)
{
    const RunChange how = GetParam();
    const std::string root = emu::MakeTempRoot(std::string("procedure_mk2_committed_") + (how == BY_EXIT ? "exit" : "go"));
    emu::Emulator dev(root, {"COM4=em38mk2:static,rate=4"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value 40 2 60 3 dipole=V"));
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM38MK2, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 0;
        KeepCoefficients();
        CHILD_CHECK(StandByWithFile(L"mk2committed.dat"));
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(10000));
        FreezeClock();
        auto Frames = [&](int n, const char *szDipole) {
            return dev.ok(std::string("COM4 value 40 2 60 3 dipole=") + szDipole) &&
                   dev.ok("COM4 frames " + std::to_string(n));
        };
        // One reading after the clock moved on by ms; true once the procedure is in this phase and step.
        auto After = [&](DWORD ms, const char *szDipole, int nStep) {
            gClock += ms;
            return Frames(1, szDipole) && PlatformWaitFor([=] { return nCalPhase == 2 && nEm38Mk2CalStep == nStep; }, 10000);
        };
        auto Sampled = [&](int n, const char *szDipole) {
            return Frames(n, szDipole) && PlatformWaitFor([n] { return nCalSampleCount == n; }, 20000);
        };
        PlatformAnswerDialog(L"CALIBRATION", 1);
        SendMessage(hwndLog, WM_COMMAND, kMenuCalibration, 0);
        CHILD_CHECK(nCalProcedureState == -1 && nCalPhase == 1);
        CHILD_CHECK(Sampled(30, "V"));
        CHILD_CHECK(After(2001, "V", 0));
        CHILD_CHECK(After(100, "H", 1));
        CHILD_CHECK(After(1001, "H", 2));
        CHILD_CHECK(Sampled(30, "H"));
        CHILD_CHECK(After(2001, "H", 3));  // saved and written; "Calibration Completed - Wait for Beep"
        CHILD_CHECK(nCalProcedureState == -1);
        double adSaved[12];
        memcpy(adSaved, adCalibration, sizeof adSaved);
        CHILD_CHECK(!Em38Mk2OffsetsBack());

        CHILD_CHECK(ChangeTheRun(how));
        PlatformSetTickSource(nullptr);
        CHILD_CHECK(!ProcedureRunning());
        CHILD_CHECK(memcmp(adCalibration, adSaved, sizeof adSaved) == 0);
        if (how == BY_GO) {
            CHILD_CHECK(dev.ok("COM4 resume"));
            CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 5; }, 15000));
            PauseAndStop();
        }
        CHILD_CHECK(memcmp(adCalibration, adSaved, sizeof adSaved) == 0);
        CHILD_CHECK(SettingsFileHoldsCoefficients());
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(RunChanges, Em38Mk2CalibrationCommitted, ::testing::Values(BY_EXIT, BY_GO), RunChangeName);

class Em384CalibrationCommitted : public ::testing::TestWithParam<RunChange> {};

// Values as the emulator takes them: C1 I1 C2 I2 C3 I3 C4 I4.
const char *const kEm384Horizontal = "COM4 value 100 2 150 -3 200 4 250 -5";
const char *const kEm384OffCarrier = "COM4 value 310 6 460 -7 610 13 760 -14";
const char *const kEm384OnCarrier = "COM4 value 330 6.5 470 -7.5 640 12 790 -13";

std::vector<Record> CoefficientRecords(const std::string &path)
{
    std::vector<Record> out;
    for (const Record &rec : SplitRecords(ReadFileBytes(path), 47))
        if (rec.Kind() == 'O') out.push_back(rec);
    return out;
}

// E&xit or "&Go" inside the carrier step of an EM38-4 calibration whose instrument part was accepted: that part
// stays in force, saved and written to the data file, as the carrier question's No keeps it (no carrier terms).
TEST_P(Em384CalibrationCommitted, ExitOrGoInTheCarrierStepKeepsTheAcceptedCalibration)
{
    const RunChange how = GetParam();
    const std::string root = emu::MakeTempRoot(std::string("procedure_em384_committed_") + (how == BY_EXIT ? "exit" : "go"));
    emu::Emulator dev(root, {"COM4=em384:static"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value 300 5 450 -8 600 12 750 -15"));
    const std::string path = root + "/C/data/em384committed.dat";
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM384, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 0;
        KeepCoefficients();
        CHILD_CHECK(StandByWithFile(L"em384committed.dat"));
        FlushDataFile();
        const size_t nRecordsBefore = CoefficientRecords(path).size();
        double adAccepted[12];
        auto answerAfter = [&](const wchar_t *szKey, const char *szValues, int nButton) {
            PlatformScriptDialog(szKey, [&dev, szValues, nButton](HWND dlg) {
                if (szValues) CHILD_CHECK(dev.ok(szValues));
                PlatformPressDialogButton(dlg, nButton);
            });
        };
        answerAfter(L"CALIBRATION", nullptr, 1);
        answerAfter(L"Horizontal Calibration", kEm384Horizontal, 1);
        PlatformScriptDialog(L"Instrument Calibration", [&adAccepted](HWND dlg) {
            memcpy(adAccepted, adCalibration, sizeof adAccepted);
            PlatformPressDialogButton(dlg, 1);
        });
        answerAfter(L"Removing Carrier Effect Calibration", nullptr, 1);           // the question: Yes
        answerAfter(L"Removing Carrier Effect Calibration", kEm384OffCarrier, 1);  // vertical, at working height
        // Mounted on the carrier: the clock stands still from here, so that the step waits for what the test does.
        PlatformScriptDialog(L"Removing Carrier Effect Calibration", [&dev](HWND dlg) {
            CHILD_CHECK(dev.ok(kEm384OnCarrier));
            FreezeClock();
            PlatformPressDialogButton(dlg, 1);
        });
        SendMessage(hwndLog, WM_COMMAND, kMenuCalibration, 0);
        CHILD_CHECK(PlatformWaitFor([] { return nCalProcedureState == -1 && nCalStep == 9; }, 60000));
        CHILD_CHECK(!CoefficientsBack());

        CHILD_CHECK(ChangeTheRun(how));
        PlatformSetTickSource(nullptr);
        CHILD_CHECK(!ProcedureRunning());
        CHILD_CHECK(memcmp(adCalibration, adAccepted, sizeof adAccepted) == 0);
        for (double d : adCalibrationB) CHILD_CHECK(d == 0.0);
        CHILD_CHECK(nEm384CalibrationState == 1);
        if (how == BY_GO) CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 5; }, 15000));
        if (how == BY_GO) PauseAndStop();
        CHILD_CHECK(memcmp(adCalibration, adAccepted, sizeof adAccepted) == 0);
        CHILD_CHECK(SettingsFileHoldsCoefficients());
        // The data file got the coefficient block of the calibration kept: its carrier lines OD..OK in force 0.
        const std::vector<Record> o = CoefficientRecords(path);
        CHILD_CHECK(o.size() >= nRecordsBefore + 28);
        const size_t nBlock = o.size() - 28;
        for (int n = 0; n < 8; n++) {
            CHILD_CHECK(o[nBlock + 12 + n].bytes[1] == "DEFGHIJK"[n]);
            CHILD_CHECK(std::fabs(std::atof(o[nBlock + 12 + n].bytes.substr(2, 10).c_str())) < 0.0005);
        }
        CloseProgram();
        return 0;
    }, 150);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(RunChanges, Em384CalibrationCommitted, ::testing::Values(BY_EXIT, BY_GO), RunChangeName);

// ---------------------------------------------------------------------------------------------------------------
// A nulling: saved at its end, put back whole by E&xit
// ---------------------------------------------------------------------------------------------------------------

struct NullingCase {
    const char *name;
    int instrument;
    const char *port;
    const char *values;
    const wchar_t *file;
};
void PrintTo(const NullingCase &c, std::ostream *os) { *os << c.name; }

const NullingCase kNullings[] = {
    {"em61mk2", INSTRUMENT_EM61MK2, "COM4=em61mk2:static,answer=OV",
     "COM4 value raw=103,103,103,103 gain=0 letter=T current=3141", L"null.P61"},
    {"em61lx2", INSTRUMENT_EM61LX2, "COM4=em61lx2:static,answer=OV,coils=2",
     "COM4 value raw=20,10,20,10 range=0 letter=E current=3171 battery=12", L"null.TX2"},
};

std::string NullingName(const ::testing::TestParamInfo<NullingCase> &info) { return info.param.name; }

void WriteOffsets(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return;
    for (double d : adOffset) fprintf(f, "%.17g\n", d);
    fclose(f);
}
std::vector<double> ReadOffsets(const std::string &path)
{
    std::vector<double> v;
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return v;
    double d;
    while (fscanf(f, "%lf", &d) == 1) v.push_back(d);
    fclose(f);
    return v;
}

class NullingCompleted : public ::testing::TestWithParam<NullingCase> {};

// A nulling completed in stand-by, the program left without any other save and started again: the offsets of the
// nulling are in force.
TEST_P(NullingCompleted, LeavingTheProgramKeepsItsOffsets)
{
    const NullingCase c = GetParam();
    const std::string root = emu::MakeTempRoot(std::string("procedure_nulling_saved_") + c.name);
    emu::Emulator dev(root, {c.port});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok(c.values));
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.instrument, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 0;
        KeepEm61Values();
        CHILD_CHECK(StandByWithFile(c.file));  // (the file's creation saves the settings with the offsets before)
        PlatformAnswerDialog(L"NULLING", 1);
        SendMessage(hwndLog, WM_COMMAND, kMenuNulling, 0);
        CHILD_CHECK(nEm61ProcedureState == -1);
        CHILD_CHECK(PlatformWaitFor([] { return nEm61ProcedureState == 1; }, 60000));
        WriteOffsets(root + "/nulled.txt");
        CHILD_CHECK(ExitConfirmed());
        CloseProgram();
        return 0;
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    ChildResult again = RunProgramInChild(StartBuildIn(root, c.instrument, 1), [&]() {
        WriteOffsets(root + "/restarted.txt");
        CloseProgram();
        return 0;
    }, 60);
    ASSERT_TRUE(again.exited);
    ASSERT_EQ(again.exitCode, 0);
    const std::vector<double> nulled = ReadOffsets(root + "/nulled.txt");
    const std::vector<double> restarted = ReadOffsets(root + "/restarted.txt");
    ASSERT_EQ(nulled.size(), 4u);
    ASSERT_EQ(restarted.size(), 4u);
    bool bChanged = false;
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(restarted[k], nulled[k], 1e-6) << k;
        bChanged = bChanged || std::fabs(nulled[k] - kOffsets[k]) > 1e-6;
    }
    EXPECT_TRUE(bChanged) << "the nulling measured offsets of its own";
}

INSTANTIATE_TEST_SUITE_P(Instruments, NullingCompleted, ::testing::ValuesIn(kNullings), NullingName);

class NullingLeft : public ::testing::TestWithParam<NullingCase> {};

// E&xit in the middle of a nulling, then a new file: its offset records give the offsets in force and, as the
// previous ones, those before the nulling (no change that never happened).
TEST_P(NullingLeft, NextFileRecordsTheOffsetsAsBefore)
{
    const NullingCase c = GetParam();
    const std::string root = emu::MakeTempRoot(std::string("procedure_nulling_left_") + c.name);
    emu::Emulator dev(root, {c.port});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok(c.values));
    const std::string next = root + "/C/data/next_" + std::string(c.name) + (c.instrument == INSTRUMENT_EM61MK2 ? ".P61" : ".TX2");
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.instrument, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 0;
        KeepEm61Values();
        CHILD_CHECK(StandByWithFile(c.file));
        double adPrev[4];
        memcpy(adPrev, adPrevOffset, sizeof adPrev);
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(10000));
        PlatformAnswerDialog(L"NULLING", 1);
        SendMessage(hwndLog, WM_COMMAND, kMenuNulling, 0);
        CHILD_CHECK(dev.ok("COM4 frames 12"));
        CHILD_CHECK(PlatformWaitFor([] { return nProcedureCount >= 5; }, 15000));
        CHILD_CHECK(ExitConfirmed());
        CHILD_CHECK(memcmp(adPrevOffset, adPrev, sizeof adPrev) == 0);

        CHILD_CHECK(dev.ok("COM4 resume"));
        const std::string name = next.substr(next.rfind('/') + 1);
        CHILD_CHECK(StandByWithFile(std::wstring(name.begin(), name.end())));
        FlushDataFile();
        int n = 0;
        for (const Record &rec : SplitRecords(ReadFileBytes(next), 27)) {
            if (rec.Kind() != 'O' || n >= 4) continue;
            CHILD_CHECK(std::fabs(std::atof(rec.bytes.substr(1, 9).c_str()) - kOffsets[n]) < 0.006);
            CHILD_CHECK(std::fabs(std::atof(rec.bytes.substr(11, 9).c_str()) - adPrev[n]) < 0.006);
            n++;
        }
        CHILD_CHECK(n == 4);
        return StopAndClose();
    }, 120);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Instruments, NullingLeft, ::testing::ValuesIn(kNullings), NullingName);

// ---------------------------------------------------------------------------------------------------------------
// A sample series belongs to its line
// ---------------------------------------------------------------------------------------------------------------

class SeriesAcrossNewLine : public ::testing::TestWithParam<bool> {};

// EM34-3, MANUAL, 40 samples a reading: the switch starts a series, a new line (Quick Line or the New Survey Line
// dialog, while recording) comes after a few samples. The series is dropped with the station: nothing of it is
// recorded on the new line, and the next reading waits for the switch.
TEST_P(SeriesAcrossNewLine, NewLineDropsTheSeries)
{
    const bool bQuickLine = GetParam();
    const std::string root = emu::MakeTempRoot(std::string("procedure_series_") + (bQuickLine ? "quick_line" : "new_line"));
    emu::Emulator dev(root, {"COM4=em34:static,rate=4,sep=10"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value -308.625 range=4"));
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM34, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 2;
        nDipoleMode = 0;                // "1 reading"
        dwInstrumentTimeoutMs = 10000;  // a reader held up on a loaded machine is no EM34-3 battery save
        nReadingsPerStation = 40;
        CHILD_CHECK(StandByWithFile(L"series.dat"));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(bManualSampleSeries == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nRecordTrigger == 0; }, 10000));
        CHILD_CHECK(dev.ok("COM4 value -308.625 range=4 marker=1"));
        CHILD_CHECK(PlatformWaitFor([] { return nSeriesSampleCount >= 3; }, 10000));
        const int nLines = nLineCounter;
        if (bQuickLine) {
            PlatformAnswerDialog(L"Quick Line", 1);
            SendMessage(hwndLog, WM_COMMAND, 461, 0);  // "&QLine"
        } else {
            PlatformAnswerDialog(L"GETNEWLINE", IDOK);
            SendMessage(hwndLog, WM_COMMAND, 501, 0);  // "New Line" of the menu
        }
        CHILD_CHECK(nLineCounter == nLines + 1);
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(nSeriesSampleCount == 0 && bSeriesCollecting == 0);
        for (int i = 0; i < 5; i++) CHILD_CHECK(FramesArrive(10000));
        CHILD_CHECK(nSeriesSampleCount == 0 && nTotalReadingCount == 0);
        return StopAndClose();
    }, 120);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(NewLines, SeriesAcrossNewLine, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "quick_line" : "new_survey_line");
                         });

// "&Go" in stand-by under an EM38-MK2 calibration with GPS input: the calibration ends as cancelled (its offsets
// back), the GPS reader it held runs again and the run records readings and positions.
TEST(ProcedureRunChanges, GoUnderACalibrationCancelsItAndTheRunRecords)
{
    const std::string root = emu::MakeTempRoot("procedure_go_under_calibration");
    emu::Emulator dev(root, {"COM4=em38mk2:static", "COM6=gps:format=1,hz=5"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value 40 2 60 3 dipole=V"));
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM38MK2, 1), [&]() {
        UseEmulatorPorts(true);
        nGpsFormat = 1;
        nSurveyMode = 0;
        KeepCoefficients();
        CHILD_CHECK(StandByWithFile(L"go.dat"));
        PlatformAnswerDialog(L"CALIBRATION", 1);
        SendMessage(hwndLog, WM_COMMAND, kMenuCalibration, 0);
        CHILD_CHECK(nCalProcedureState == -1);
        CHILD_CHECK(PlatformWaitFor([] { return nCalSampleCount >= 3; }, 10000));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(!ProcedureRunning());
        CHILD_CHECK(Em38Mk2OffsetsBack());
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 10 && nGpsPositionCount >= 2; }, 15000));
        return StopAndClose();
    }, 90);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// A nulling under "&Go"
// ---------------------------------------------------------------------------------------------------------------

int OffsetRecords(const std::string &path)
{
    int n = 0;
    for (const Record &rec : SplitRecords(ReadFileBytes(path), 27))
        if (rec.Kind() == 'O') n++;
    return n;
}

// A nulling in stand-by greys "&Go" and "&QLine": their keys and clicks do nothing while it runs. It ends in
// stand-by with its four offset records and the buttons back; a run started then records readings.
TEST(NullingUnderGo, GoAndQuickLineAreInertAndTheOffsetsAreRecorded)
{
    const std::string root = emu::MakeTempRoot("procedure_nulling_under_go");
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value raw=103,103,103,103 gain=0 letter=T current=3141"));
    const std::string path = root + "/C/data/nulling.P61";
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 0;
        KeepEm61Values();
        CHILD_CHECK(StandByWithFile(L"nulling.P61"));
        FlushDataFile();
        const int nHeaderOffsets = OffsetRecords(path);  // the offsets in force, in the header block
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(10000));
        PlatformAnswerDialog(L"NULLING", 1);
        SendMessage(hwndLog, WM_COMMAND, kMenuNulling, 0);
        CHILD_CHECK(nEm61ProcedureState == -1);
        CHILD_CHECK(dev.ok("COM4 frames 5"));
        CHILD_CHECK(PlatformWaitFor([] { return nProcedureCount == 5; }, 10000));

        CHILD_CHECK(!IsWindowEnabled(hwndLogButtonsAlt[0]) && !IsWindowEnabled(hwndLogButtonsAlt[1]));
        PlatformClearShownDialogs();
        PlatformPressKey('G');
        PlatformClickButton(hwndLogButtonsAlt[0]);
        PlatformPressKey('Q');
        PlatformClickButton(hwndLogButtonsAlt[1]);
        CHILD_CHECK(nRecordingState == -1);
        CHILD_CHECK(PlatformShownDialogs().empty());  // no "Quick Line" question

        CHILD_CHECK(dev.ok("COM4 resume"));
        CHILD_CHECK(PlatformWaitFor([] { return nEm61ProcedureState == 1; }, 15000));
        CHILD_CHECK(IsWindowEnabled(hwndLogButtonsAlt[0]) && IsWindowEnabled(hwndLogButtonsAlt[1]));
        FlushDataFile();
        CHILD_CHECK(OffsetRecords(path) == nHeaderOffsets + 4);
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 5; }, 10000));
        return StopAndClose();
    }, 90);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Quick Line against the New Survey Line dialog
// ---------------------------------------------------------------------------------------------------------------

struct LineChange {
    const char *name;
    int lineMode;    // 1 One Way, 0 Alternate
    bool quickLine;  // "&QLine", else the New Survey Line dialog
};
void PrintTo(const LineChange &c, std::ostream *os) { *os << c.name; }

class NewLineStation : public ::testing::TestWithParam<LineChange> {};

// Readings along a line, then a new line by Quick Line or by the dialog: the new line's first reading is at the
// start station its header gives, each later one an increment on.
TEST_P(NewLineStation, FirstReadingOfTheNewLineIsAtItsStartStation)
{
    const LineChange c = GetParam();
    const std::string root = emu::MakeTempRoot(std::string("procedure_new_line_") + c.name);
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value raw=103,103,103,103 gain=0 letter=T current=3141"));
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&]() {
        UseEmulatorPortsHeldStill(false);
        nSurveyMode = 0;
        nLineMode = c.lineMode;
        nLineDirection = 0;
        dLineIncrement = 1.0;
        CHILD_CHECK(StandByWithFile(L"lines.P61"));
        const double dFirstStart = dStation, dFirstStep = dStationIncrement;
        CHILD_CHECK(dFirstStep != 0.0);
        PlatformPressKey('G');
        CHILD_CHECK(PlatformWaitFor([] { return nLineReadingCount >= 4; }, 10000));
        PlatformPressKey(kKeySpace);
        CHILD_CHECK(nRecordingState == -1);
        CHILD_CHECK(Same(dStation, dFirstStart + (nLineReadingCount - 1) * dFirstStep));
        const double dLineEnd = dStation;

        if (c.quickLine) {
            PlatformAnswerDialog(L"Quick Line", 1);
            PlatformPressKey('Q');
        } else {
            PlatformAnswerDialog(L"GETNEWLINE", 1);
            PlatformPressKey('E');
        }
        CHILD_CHECK(nLineReadingCount == 0);
        const double dHeaderStart = dStartStation, dStep = dStationIncrement;
        // One Way starts again where the first line started, Alternate turns round where the line ended.
        CHILD_CHECK(Same(dHeaderStart, c.lineMode == 1 ? dFirstStart : dLineEnd));
        CHILD_CHECK(Same(dStep, c.lineMode == 1 ? dFirstStep : -dFirstStep));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nLineReadingCount >= 2; }, 10000));
        PlatformPressKey(kKeySpace);
        CHILD_CHECK(nRecordingState == -1);
        // The first reading at the header's station, each later one an increment on.
        CHILD_CHECK(Same(dStation, dHeaderStart + (nLineReadingCount - 1) * dStep));
        return StopAndClose();
    }, 90);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(LineModes, NewLineStation,
                         ::testing::Values(LineChange{"one_way_quick_line", 1, true},
                                           LineChange{"one_way_dialog", 1, false},
                                           LineChange{"alternate_quick_line", 0, true},
                                           LineChange{"alternate_dialog", 0, false}),
                         [](const ::testing::TestParamInfo<LineChange> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// The map review after the link was given up
// ---------------------------------------------------------------------------------------------------------------

// The instrument link given up in stand-by greys "&Go" and "&QLine"; entering and leaving the map review leaves
// them greyed, and their keys still do nothing.
TEST(MapReviewAfterGivenUpLink, LeavingTheReviewKeepsGoAndQuickLineGreyed)
{
    const std::string root = emu::MakeTempRoot("procedure_review_given_up");
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV", "COM6=gps:format=1,hz=5"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 0), [&]() {
        UseColourMapOfChannel1();
        CHILD_CHECK(StandByWithFile(L"review.T61"));
        CHILD_CHECK(bGpsActive == 1);
        GiveUpInstrumentLink();
        CHILD_CHECK(!IsWindowEnabled(hwndLogButtonsAlt[0]) && !IsWindowEnabled(hwndLogButtonsAlt[1]));
        PlatformPressKey('I');
        CHILD_CHECK(bMapReviewMode == 1);
        PlatformPressKey('E');
        CHILD_CHECK(bMapReviewMode == 0);
        CHILD_CHECK(IsWindowVisible(hwndLogButtonsAlt[0]));
        CHILD_CHECK(!IsWindowEnabled(hwndLogButtonsAlt[0]) && !IsWindowEnabled(hwndLogButtonsAlt[1]));
        CHILD_CHECK(IsWindowEnabled(hwndLogButtonsAlt[2]) && IsWindowEnabled(hwndLogButtonsAlt[3]));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == -1);
        return StopAndClose();
    }, 90);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}


// ---------------------------------------------------------------------------------------------------------------
// The session's other commands while a procedure runs
// ---------------------------------------------------------------------------------------------------------------

// kProcedures: 0 EM61-MK2 nulling, 1 EM61-LX2 nulling, 2 EM61-LX2 filter calibration, 3 EM38-MK2 calibration,
// 4 EM38-4 calibration, 5 EM38-4 drift collection.

// The procedure started with the instrument held still, then a few readings into it (the emulator then silent).
bool StartProcedureAndTake(emu::Emulator &dev, const ProcedureCase &p, int nReadings, bool bStillClock = false)
{
    if (!dev.ok("COM4 frames 0") || !InstrumentSilentAndHandled(10000)) return false;
    if (bStillClock) FreezeClock();
    PlatformAnswerDialog(p.startBox, 1);
    SendMessage(hwndLog, WM_COMMAND, p.menuId, 0);
    if (!ProcedureRunning()) return false;
    if (!dev.ok("COM4 frames " + std::to_string(nReadings + 2))) return false;
    return PlatformWaitFor([&] { return p.count() >= nReadings; }, 15000) && ProcedureRunning();
}

// The program against the emulator (with a GPS receiver at 45 N 75 W when bGps), in stand-by with the procedure's
// file and its values, the procedure nReadings into its run (under a still clock from its start when bStillClock);
// then `body`, which closes the program.
void RunInProcedure(const std::string &name, const ProcedureCase &p, int nReadings, bool bGps,
                    const std::function<int(emu::Emulator &dev, const std::string &root)> &body,
                    bool bStillClock = false)
{
    const std::string root = emu::MakeTempRoot(name);
    std::vector<std::string> ports = {p.port};
    if (bGps) ports.push_back("COM6=gps:format=1,hz=5");
    emu::Emulator dev(root, ports);
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok(p.values));
    if (bGps) {
        ASSERT_TRUE(dev.ok("COM6 position 45.0 -75.0"));
    }
    ChildResult r = RunProgramInChild(StartBuildIn(root, p.instrument, 1), [&]() {
        UseEmulatorPortsHeldStill(bGps);
        if (bGps) nGpsFormat = 1;
        nSurveyMode = 0;
        p.keep();
        CHILD_CHECK(StandByWithFile(p.file));
        CHILD_CHECK(StartProcedureAndTake(dev, p, nReadings, bStillClock));
        return body(dev, root);
    }, 240);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

// The path of the procedure's data file.
std::string DataFilePath(const std::string &root, const ProcedureCase &p)
{
    return root + "/C/data/" + std::string(p.file, p.file + wcslen(p.file));
}

// The settings file read back as the next start reads it gives the values `back` checks: the values a procedure
// clears are zeroed first, and put back as they were afterwards.
bool SettingsFileGives(bool (*back)())
{
    double adO[4], adA[12], adB[8];
    memcpy(adO, adOffset, sizeof adO);
    memcpy(adA, adCalibration, sizeof adA);
    memcpy(adB, adCalibrationB, sizeof adB);
    for (double &d : adOffset) d = 0.0;
    for (double &d : adCalibration) d = 0.0;
    for (double &d : adCalibrationB) d = 0.0;
    // (The EM61-LX2 load derives its ratios from the stored factors: the ones in force are compared.)
    const double dRatioLeft = dFilterRatioLeft, dRatioRight = dFilterRatioRight;
    LoadSaveSettingsFile(0);
    dFilterRatioLeft = dRatioLeft;
    dFilterRatioRight = dRatioRight;
    const bool bSame = back();
    memcpy(adOffset, adO, sizeof adO);
    memcpy(adCalibration, adA, sizeof adA);
    memcpy(adCalibrationB, adB, sizeof adB);
    return bSame;
}

struct SaveCase {
    const char *name;
    int procedure;  // index into kProcedures
    RunChange how;  // how the session leaves it
};
void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }

class SettingsSaveDuringProcedure : public ::testing::TestWithParam<SaveCase> {};

// The reading-scales dialog's OK (a settings save) while a procedure runs, then E&xit or "&Go": the settings file
// holds the values the procedure's cancel put back, never the ones it had cleared or half measured.
TEST_P(SettingsSaveDuringProcedure, FileHoldsWhatTheCancelPutsBack)
{
    const SaveCase c = GetParam();
    const ProcedureCase &p = kProcedures[c.procedure];
    RunInProcedure(std::string("procedure_save_") + c.name, p, p.middle, false,
                   [&](emu::Emulator &dev, const std::string &) {
        CHILD_CHECK(!p.back());  // cleared by the procedure
        PlatformAnswerDialog(ReadingScaleTemplateName(), IDOK);
        SendMessage(hwndLog, WM_COMMAND, 505, 0);  // "Reading Scale", saved by its OK
        CHILD_CHECK(ProcedureRunning());
        CHILD_CHECK(!p.back());  // the values in force stay the procedure's

        CHILD_CHECK(ChangeTheRun(c.how));
        CHILD_CHECK(!ProcedureRunning());
        CHILD_CHECK(p.back());
        if (c.how == BY_GO) {
            CHILD_CHECK(dev.ok("COM4 resume"));
            CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 5; }, 15000));
            PauseAndStop();
        }
        CHILD_CHECK(SettingsFileGives(p.back));
        CloseProgram();
        return 0;
    });
}

// "&Go" is greyed under the EM61 procedures: those end by E&xit.
INSTANTIATE_TEST_SUITE_P(Procedures, SettingsSaveDuringProcedure,
                         ::testing::Values(SaveCase{"em61mk2_nulling_exit", 0, BY_EXIT},
                                           SaveCase{"em61lx2_nulling_exit", 1, BY_EXIT},
                                           SaveCase{"em61lx2_filter_calibration_exit", 2, BY_EXIT},
                                           SaveCase{"em38mk2_calibration_exit", 3, BY_EXIT},
                                           SaveCase{"em38mk2_calibration_go", 3, BY_GO},
                                           SaveCase{"em384_calibration_exit", 4, BY_EXIT},
                                           SaveCase{"em384_calibration_go", 4, BY_GO}),
                         [](const ::testing::TestParamInfo<SaveCase> &info) { return std::string(info.param.name); });

void PrintTo(const ProcedureCase &c, std::ostream *os) { *os << c.name; }

struct GoCase {
    const char *name;
    int procedure;           // index into kProcedures
    const wchar_t *prompt;   // the prompt it paints under the profile (none: nullptr)
};
void PrintTo(const GoCase &c, std::ostream *os) { *os << c.name; }

// The latitude field of the first GGA sentence written after "$STARTED" ("" when there is none).
std::string FirstRunLatitude(const std::string &bytes)
{
    const size_t nStart = bytes.find("$STARTED");
    if (nStart == std::string::npos) return "";
    const size_t nGga = bytes.find("GGA,", nStart);
    if (nGga == std::string::npos) return "";
    const size_t nLat = bytes.find(',', nGga + 4);  // past the time field
    if (nLat == std::string::npos) return "";
    return bytes.substr(nLat + 1, 6);
}

// Pixels of the prompt's blue in its box under the profile.
int PromptPixels() { return CountColourInRect(hwndLog, rcProcedureMessage, RGB(0, 0, 255)); }

class GoUnderCalibrationWithGps : public ::testing::TestWithParam<GoCase> {};

// A calibration holds the GPS reader while the receiver goes on sending from where the operator stands; the
// receiver then moves 300 m on and "&Go" ends the calibration: the run's first position is a fresh one (from the new
// place), never a sentence queued during the calibration; the calibration's prompt is gone from the screen.
TEST_P(GoUnderCalibrationWithGps, RunStartsFromFreshSentencesAndTheScreenIsClear)
{
    const GoCase c = GetParam();
    const ProcedureCase &p = kProcedures[c.procedure];
    RunInProcedure(std::string("procedure_go_gps_") + c.name, p, 3, true,
                   [&](emu::Emulator &dev, const std::string &root) {
        // Held: what the receiver sends from here waits in the port.
        const long nSent = dev.count("COM6");
        CHILD_CHECK(PlatformWaitFor([&] { return dev.count("COM6") >= nSent + 5; }, 15000));
        if (c.prompt) CHILD_CHECK(DrewText(hwndLog, c.prompt) && PromptPixels() > 0);
        CHILD_CHECK(dev.ok("COM6 position 45.0027 -75.0"));  // 300 m on
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(!ProcedureRunning());
        if (c.prompt) CHILD_CHECK(PromptPixels() == 0);
        CHILD_CHECK(dev.ok("COM4 resume"));
        CHILD_CHECK(PlatformWaitFor([] { return nGpsPositionCount >= 2; }, 15000));
        PauseAndStop();
        CHILD_CHECK(FirstRunLatitude(ReadFileBytes(DataFilePath(root, p))) == "4500.1");
        CloseProgram();
        return 0;
    });
}

INSTANTIATE_TEST_SUITE_P(Calibrations, GoUnderCalibrationWithGps,
                         ::testing::Values(GoCase{"em38mk2", 3, L"Vertical Calibration"},
                                           GoCase{"em384", 4, nullptr}),
                         [](const ::testing::TestParamInfo<GoCase> &info) { return std::string(info.param.name); });

struct HoldCase {
    const char *name;
    int procedure;              // index into kProcedures
    const wchar_t *nextBox;     // the box its next step opens
    int nextBoxAnswer;          // the answer given to that box when it opens
    bool (*stepOver)();         // true once a reading past the step's end was taken
    bool (*stillInStep)();      // the procedure has not gone past the step
};

bool FilterPart1Over() { return nProcedureCount >= nNullingReadings; }
bool InFilterPart1() { return nEm61ProcedureState == -2; }
bool Em384CollectionOver() { return GetTickCount() - dwCalibStepTick > 5500; }
bool InEm384Collection() { return nCalProcedureState == -1 && nCalPhase == 1; }

// ---------------------------------------------------------------------------------------------------------------
// "&File" under an EM38 calibration
// ---------------------------------------------------------------------------------------------------------------

// The coefficient values of the data file's last coefficient block before its first "$STARTED", by element of the
// values in force: the EM38-MK2's six offsets (elements 0, 2, .. 10: "O1" to "O6" hold 10, 8, 2, 0, 6, 4), the
// EM38-4's twelve calibration values ("O1" to "O4": 8..11, "O5" to "OC": 0..7) and its eight carrier terms ("OD"
// to "OK": 0, 2, 1, 3, 4, 6, 5, 7). False when there is no whole block.
bool LastBlockBeforeRun(const std::string &path, bool bMk2, double adCal[12], double adCarrier[8])
{
    const std::string bytes = ReadFileBytes(path);
    const std::vector<Record> records = SplitRecords(bytes, (size_t)nDataRecordLength);
    std::vector<Record> o;
    for (const Record &rec : records) {
        if (rec.bytes.find("$STARTED") != std::string::npos) break;
        if (rec.Kind() == 'O') o.push_back(rec);
    }
    const size_t nLines = bMk2 ? 6 : 28;
    if (o.size() < nLines) return false;
    const size_t nFirst = o.size() - nLines;
    auto value = [&](size_t n) { return std::atof(o[nFirst + n].bytes.substr(2, 10).c_str()); };
    if (bMk2) {
        static const int anElement[6] = {10, 8, 2, 0, 6, 4};
        for (int n = 0; n < 6; n++) {
            if (o[nFirst + n].bytes[1] != "123456"[n]) return false;
            adCal[anElement[n]] = value(n);
        }
        return true;
    }
    static const char szIds[] = "123456789ABCDEFGHIJK";
    static const int anCarrier[8] = {0, 2, 1, 3, 4, 6, 5, 7};
    for (int n = 0; n < 20; n++)
        if (o[nFirst + n].bytes[1] != szIds[n]) return false;
    for (int n = 0; n < 4; n++) adCal[8 + n] = value(n);
    for (int n = 0; n < 8; n++) adCal[n] = value(4 + n);
    for (int n = 0; n < 8; n++) adCarrier[anCarrier[n]] = value(12 + n);
    return true;
}

// The block before the run holds the values in force (to the file's three decimals).
bool BlockBeforeRunHoldsValuesInForce(const std::string &path)
{
    const bool bMk2 = nInstrumentType == INSTRUMENT_EM38MK2;
    double adCal[12] = {0}, adCarrier[8] = {0};
    if (!LastBlockBeforeRun(path, bMk2, adCal, adCarrier)) return false;
    for (int e = 0; e < 12; e += bMk2 ? 2 : 1)
        if (std::fabs(adCal[e] - adCalibration[e]) > 0.0005) return false;
    for (int k = 0; k < 8 && !bMk2; k++)
        if (std::fabs(adCarrier[k] - adCalibrationB[k]) > 0.0005) return false;
    return true;
}

enum CalibrationEnding { ENDS_FAILED, ENDS_CANCELLED };
struct FileCase {
    const char *name;
    int procedure;  // index into kProcedures: 3 EM38-MK2 or 4 EM38-4 calibration
    CalibrationEnding ending;
    int box;        // the mapping build with a receiver: the channel box of its colour map (-1: the logging build)
    int view;       // the colour-map view that box chooses
};
void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

class FileDuringCalibration : public ::testing::TestWithParam<FileCase> {};

// A calibration started in monitoring (it clears the coefficients): "&File" is greyed under it, its key and click
// open no file. The calibration fails or is cancelled in its own box; "&File" then opens the file and the run
// records after a coefficient block of the values in force. In the mapping build the run walks a swath, and the
// colour map rebuilt from the file (its channel box chosen again) is the live one, pixel for pixel.
TEST_P(FileDuringCalibration, FileWaitsAndTheRunFollowsTheValuesInForce)
{
    const FileCase c = GetParam();
    const ProcedureCase &p = kProcedures[c.procedure];
    const bool bMk2 = p.instrument == INSTRUMENT_EM38MK2;
    const bool bMap = c.box >= 0;
    const std::string root = emu::MakeTempRoot(std::string("procedure_file_") + c.name);
    std::vector<std::string> ports = {p.port};
    if (bMap) ports.push_back("COM6=gps:format=1,hz=5");
    emu::Emulator dev(root, ports);
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok(p.values));
    if (bMap) {
        ASSERT_TRUE(dev.ok("COM6 position 45.5 -75.5"));
        ASSERT_TRUE(dev.ok("COM6 walk 0 0"));
    }
    const std::string png = TestOutputDir() + "/procedure_file_" + c.name;
    ChildResult r = RunProgramInChild(StartBuildIn(root, p.instrument, bMap ? 0 : 1), [&]() {
        Facts facts;
        UseEmulatorPortsHeldStill(bMap);
        nSurveyMode = 0;
        if (bMap) {
            nGpsFormat = 1;
            nPauseKey = 2;
            nColorMapView = c.view;
            nMapSize = 40;
            // Classes narrow enough that the coefficients in force change the colour of the run's readings.
            dScale1Min = bMk2 ? 0 : 200;
            dScale1Max = bMk2 ? 100 : 400;
            dScale2Min = 0;
            dScale2Max = 100;
        }
        p.keep();
        PlatformPressKey('L');
        CHILD_CHECK(nActiveScreen == 1 && FileButtonEnabled(30000));
        CHILD_CHECK(dev.ok("COM4 frames 0"));
        CHILD_CHECK(InstrumentSilentAndHandled(10000));
        FreezeClock();
        PlatformAnswerDialog(L"CALIBRATION", 1);
        SendMessage(hwndLog, WM_COMMAND, kMenuCalibration, 0);
        CHILD_CHECK(nCalProcedureState == -1 && nRecordingState == 0);

        // "&File" by its key and by its button: no chooser, no file. (The clock moves a millisecond a look here, so
        // that a wait of the file's opening would end.)
        PlatformClearShownDialogs();
        PlatformScriptFileChooser(L"C:\\data\\during.dat");
        PlatformSetTickSource([] { return ++gClock; });
        PlatformPressKey('F');
        PlatformClickButton(hwndLogButtons[0]);
        PlatformSetTickSource([] { return gClock.load(); });
        CHILD_CHECK(nRecordingState == 0 && !IsOpenHandle(hDataFile));
        CHILD_CHECK(!IsWindowEnabled(hwndLogButtons[0]));
        CHILD_CHECK(PlatformShownDialogs().empty());
        CHILD_CHECK(nCalProcedureState == -1);

        // The calibration ends in failure (too few vertical readings; nothing summed) or by its box's Cancel.
        if (c.ending == ENDS_FAILED && bMk2) {
            // Three vertical readings where 30 are needed: "Vertical Mode Failed", then its end.
            CHILD_CHECK(dev.ok("COM4 frames 3"));
            CHILD_CHECK(PlatformWaitFor([] { return nCalSampleCount >= 3; }, 10000));
            gClock += 2001;
            CHILD_CHECK(dev.ok("COM4 frames 1"));
            CHILD_CHECK(PlatformWaitFor([] { return nCalPhase == 2 && nEm38Mk2CalStep == 4; }, 10000));
            gClock += 1500;
            CHILD_CHECK(dev.ok("COM4 frames 1"));
        } else if (c.ending == ENDS_FAILED) {
            // The first collection over with nothing summed.
            gClock += 5001;
            CHILD_CHECK(dev.ok("COM4 frames 1"));
        } else {
            PlatformSetTickSource(nullptr);
            PlatformAnswerDialog(L"Horizontal Calibration", 1);
            PlatformAnswerDialog(L"Instrument Calibration", 2);
            CHILD_CHECK(dev.ok("COM4 resume"));
        }
        CHILD_CHECK(PlatformWaitFor([] { return nCalProcedureState == 0; }, 60000));
        PlatformSetTickSource(nullptr);
        PlatformClearDialogScripts();
        CHILD_CHECK(p.back());
        CHILD_CHECK(IsWindowEnabled(hwndLogButtons[0]));

        // "&File" now: the run's block holds the values in force.
        PlatformScriptFileChooser(std::wstring(L"C:\\data\\") + p.file);
        PlatformPressKey('F');
        CHILD_CHECK(nRecordingState == -1);
        CHILD_CHECK(dev.ok("COM4 resume"));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount >= 5; }, 15000));
        if (bMap) {
            // A few metres east, then still and paused: the live map against the one the channel box rebuilds.
            LetPositionsShowTheMap();
            const std::vector<COLORREF> before = WindowPixels(hwndMap);
            CHILD_CHECK(dev.ok("COM6 walk 90 3 0"));
            CHILD_CHECK(PlatformWaitFor([] { return dExtentMaxX - dExtentMinX > 6.0; }, 30000));
            CHILD_CHECK(dev.ok("COM6 walk 0 0"));
            LetPositionsShowTheMap();
            PlatformPressKey(kKeySpace);
            CHILD_CHECK(nRecordingState == -1);
            LetPositionsShowTheMap();
            const std::vector<COLORREF> live = WindowPixels(hwndMap);
            PlatformSaveWindowPng(hwndMap, png + "_live.png");
            PlatformClickButton(hwndChannelBoxes[c.box]);
            CHILD_CHECK(nColorMapView == c.view);
            LetPositionsShowTheMap();
            const std::vector<COLORREF> rebuilt = WindowPixels(hwndMap);
            PlatformSaveWindowPng(hwndMap, png + "_rebuilt.png");
            // (The swath: pixels the walk changed.)
            long nSwath = 0, nDiff = (long)(live.size() != rebuilt.size());
            for (size_t i = 0; i < live.size() && i < rebuilt.size(); i++) nDiff += live[i] != rebuilt[i];
            for (size_t i = 0; i < live.size() && i < before.size(); i++) nSwath += live[i] != before[i];
            facts.Set("mapSwath", nSwath);
            facts.Set("mapDiff", nDiff);
        }
        PauseAndStop();
        facts.Set("blockInForce", BlockBeforeRunHoldsValuesInForce(DataFilePath(root, p)));
        facts.Save(FactsPath(root));
        CloseProgram();
        return 0;
    }, 150);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    const Facts f = Facts::Load(FactsPath(root));
    EXPECT_EQ(f.Get("blockInForce"), 1);
    if (bMap) {
        EXPECT_GT(f.Get("mapSwath"), 500);
        EXPECT_EQ(f.Get("mapDiff"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Calibrations, FileDuringCalibration,
                         ::testing::Values(FileCase{"em38mk2_failed", 3, ENDS_FAILED, -1, 0},
                                           FileCase{"em384_failed", 4, ENDS_FAILED, -1, 0},
                                           FileCase{"em384_cancelled", 4, ENDS_CANCELLED, -1, 0},
                                           FileCase{"em38mk2_failed_map", 3, ENDS_FAILED, 1, 2},
                                           FileCase{"em384_cancelled_map", 4, ENDS_CANCELLED, 0, 1}),
                         [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------------
// Every command of the logging screen under each procedure
// ---------------------------------------------------------------------------------------------------------------

// What a command does under a procedure, as the operator sees it.
enum Seen {
    RUNS,       // it runs: no "... in progress" box (its own dialog or box may open)
    REFUSED,    // one box "INFORMATION" names the procedure; nothing else opens
    GREYED,     // its button is greyed; nothing opens
};
struct CommandProbe {
    const char *name;
    int id;                    // WM_COMMAND id (460 to 463 the buttons, 501 to 521 the menu's entries)
    Seen em61, calibration;    // under an EM61 procedure, under an EM38-MK2 / EM38-4 calibration or drift
    int onlyFor[2];            // the instruments it acts for (0: every one)
};
// In stand-by with the data file open ("&Go" and "E&xit" end a calibration: told by their own tests).
const CommandProbe kCommandProbes[] = {
    {"go", 460, GREYED, RUNS, {INSTRUMENT_EM61MK2, INSTRUMENT_EM61LX2}},
    {"quick_line", 461, GREYED, GREYED, {0, 0}},
    {"menu", 463, RUNS, RUNS, {0, 0}},
    {"new_line", 501, REFUSED, REFUSED, {0, 0}},
    {"new_station", 502, REFUSED, REFUSED, {0, 0}},
    {"comment", 503, RUNS, RUNS, {0, 0}},
    {"nulling", 504, REFUSED, RUNS, {INSTRUMENT_EM61MK2, INSTRUMENT_EM61LX2}},
    {"reading_scales", 505, RUNS, RUNS, {0, 0}},
    {"speed_bar", 506, RUNS, RUNS, {0, 0}},
    {"profile_display", 507, RUNS, RUNS, {0, 0}},
    {"hide_menu", 508, RUNS, RUNS, {0, 0}},
    {"map_size", 509, RUNS, RUNS, {0, 0}},
    {"map_display", 510, RUNS, RUNS, {0, 0}},
    {"gps_mask", 512, RUNS, RUNS, {0, 0}},
    {"audio", 514, RUNS, RUNS, {0, 0}},
    {"units", 515, RUNS, RUNS, {0, 0}},
    {"calibration", 516, REFUSED, REFUSED, {INSTRUMENT_EM61LX2, INSTRUMENT_EM38MK2}},
    {"calibration_em384", 516, REFUSED, REFUSED, {INSTRUMENT_EM384, INSTRUMENT_EM384}},
    {"remove_calibration", 517, REFUSED, REFUSED, {INSTRUMENT_EM38MK2, INSTRUMENT_EM384}},
    {"drift_control", 520, REFUSED, REFUSED, {INSTRUMENT_EM384, INSTRUMENT_EM384}},
    {"drift_reminder", 521, RUNS, RUNS, {0, 0}},
};

bool ProbeActsFor(const CommandProbe &c, int nInstrument)
{
    return c.onlyFor[0] == 0 || c.onlyFor[0] == nInstrument || c.onlyFor[1] == nInstrument;
}

class CommandTableDuringProcedure : public ::testing::TestWithParam<ProcedureCase> {};

// Every command of the logging screen while a procedure runs in stand-by: a refused one (New Line, New Station, ..)
// shows the one box that names the procedure and opens no dialog or question of its own, a greyed one ("&QLine",
// ..) has its button greyed and opens nothing; neither changes the procedure, the session, the values in force or
// the data file (no line block). One that runs never says "in progress". Then E&xit puts back the values.
TEST_P(CommandTableDuringProcedure, EachCommandAsTheTableSays)
{
    const ProcedureCase &p = GetParam();
    const bool bEm61 = p.instrument == INSTRUMENT_EM61MK2 || p.instrument == INSTRUMENT_EM61LX2;
    // Under a still clock: a loaded machine walks the table slower than a step's own time limit (the EM38-MK2's 60 s).
    RunInProcedure(std::string("procedure_table_") + p.name, p, 3, false,
                   [&](emu::Emulator &, const std::string &root) {
        const std::string path = DataFilePath(root, p);
        // Every box and dialog a command opens is closed with its second button (Cancel, No); a box is closed by OK.
        PlatformAnswerDialog(L"MESSAGEOK", 1, true);
        for (const wchar_t *szKey : {L"MESSAGEYESNO", L"MESSAGEOKCANCEL"}) PlatformAnswerDialog(szKey, 2, true);
        for (const wchar_t *szKey : {L"COMMENT", L"SPEEDSCALE", L"AUDIOFUNCTIONS", L"COORDINATESUNITS",
                                     L"DRIFTREMINDER", L"GETNEWLINE", L"NEWSTATION"})
            PlatformAnswerDialog(szKey, 2, true);
        PlatformAnswerDialog(ReadingScaleTemplateName(), 2, true);
        if (const wchar_t *szDisplay = DisplaySetupTemplate(nInstrumentType))
            PlatformAnswerDialog(szDisplay, 2, true);
        for (const CommandProbe &c : kCommandProbes) {
            if (!ProbeActsFor(c, p.instrument)) continue;
            const Seen seen = bEm61 ? c.em61 : c.calibration;
            SCOPED_TRACE(c.name);
            FlushDataFile();
            const std::string before = ReadFileBytes(path);
            double adO[4], adA[12], adB[8];
            memcpy(adO, adOffset, sizeof adO);
            memcpy(adA, adCalibration, sizeof adA);
            memcpy(adB, adCalibrationB, sizeof adB);
            const int nEm61 = nEm61ProcedureState, nCal = nCalProcedureState, nCount = p.count();
            const int nLines = nLineCounter, nState = nRecordingState;
            if (c.id >= 460 && c.id <= 463) CHILD_CHECK(IsWindowEnabled(hwndLogButtonsAlt[c.id - 460]) == (seen != GREYED));
            PlatformClearShownDialogs();
            if (c.id == 463) PlatformScriptPopupMenu(0);
            SendMessage(hwndLog, WM_COMMAND, c.id, 0);
            const std::vector<ShownDialog> shown = PlatformShownDialogs();
            int nInProgress = 0;
            for (const ShownDialog &d : shown)
                if (d.caption == L"INFORMATION" && d.text.find(L"in progress") != std::wstring::npos) nInProgress++;
            CHILD_CHECK(ProcedureRunning() && nEm61ProcedureState == nEm61 && nCalProcedureState == nCal);
            CHILD_CHECK(p.count() >= nCount && nRecordingState == nState && nLineCounter == nLines);
            if (seen == RUNS) {
                CHILD_CHECK(nInProgress == 0);
                continue;
            }
            if (seen == REFUSED) CHILD_CHECK(shown.size() == 1 && nInProgress == 1);
            else CHILD_CHECK(shown.empty());
            CHILD_CHECK(memcmp(adOffset, adO, sizeof adO) == 0);
            CHILD_CHECK(memcmp(adCalibration, adA, sizeof adA) == 0 && memcmp(adCalibrationB, adB, sizeof adB) == 0);
            FlushDataFile();
            CHILD_CHECK(ReadFileBytes(path) == before);
        }
        PlatformClearDialogScripts();
        CHILD_CHECK(ExitConfirmed());
        CHILD_CHECK(p.back());
        CloseProgram();
        return 0;
    }, true);
}

INSTANTIATE_TEST_SUITE_P(Procedures, CommandTableDuringProcedure, ::testing::ValuesIn(kProcedures),
                         [](const ::testing::TestParamInfo<ProcedureCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------------------------
// Every box of the session holds the procedure's next box
// ---------------------------------------------------------------------------------------------------------------

bool DriftAtItsLastReading() { return nDriftCount + 1 >= nDriftReadings; }
bool InDrift() { return nCalProcedureState == -3; }

// The kinds of box and dialog a command opens: its name (template or caption), the key that opens it in stand-by
// and the button that closes it.
struct SessionBox {
    const char *name;
    const wchar_t *(*key)();
    int keyCode;  // the key that opens it
    int close;    // the button that closes it
};
const wchar_t *RefusalKey() { return L"INFORMATION"; }
const wchar_t *ExitKey() { return L"Confirm Exit"; }
const SessionBox kSessionBoxes[] = {
    {"refusal", RefusalKey, 'E', 1},                 // New Line, refused
    {"scales_dialog", ReadingScaleTemplateName, 'A', IDOK},
    {"exit_question", ExitKey, 'X', 2},              // "Confirm Exit" answered No
};

struct HeldBoxCase {
    HoldCase procedure;
    SessionBox box;
};
void PrintTo(const HeldBoxCase &c, std::ostream *os) { *os << c.procedure.name << "_" << c.box.name; }

class SessionBoxDuringProcedure : public ::testing::TestWithParam<HeldBoxCase> {};

// A box or dialog of the session up while the procedure's step ends (a refusal, a setup dialog, E&xit's question):
// the readings go on but the procedure's next box does not open over it; once it is closed (E&xit answered No) the
// procedure goes on and opens its next box.
TEST_P(SessionBoxDuringProcedure, HoldsTheProceduresNextBoxUntilClosed)
{
    const HoldCase &c = GetParam().procedure;
    const SessionBox &box = GetParam().box;
    const ProcedureCase &p = kProcedures[c.procedure];
    RunInProcedure(std::string("procedure_box_hold_") + c.name + "_" + box.name, p, 3, false,
                   [&](emu::Emulator &dev, const std::string &) {
        PlatformClearShownDialogs();
        PlatformAnswerDialog(c.nextBox, c.nextBoxAnswer);
        PlatformScriptDialog(box.key(), [&](HWND dlg) {
            CHILD_CHECK(dev.ok("COM4 resume"));
            CHILD_CHECK(PlatformWaitFor(c.stepOver, 30000));
            for (int i = 0; i < 3; i++) CHILD_CHECK(FramesArrive(10000));
            CHILD_CHECK(!ShownWith(c.nextBox));
            CHILD_CHECK(c.stillInStep());
            PlatformPressDialogButton(dlg, box.close);
        });
        PlatformPressKey(box.keyCode);
        CHILD_CHECK(nRecordingState == -1);
        CHILD_CHECK(PlatformWaitFor([&] { return ShownWith(c.nextBox); }, 15000));
        PlatformClearDialogScripts();
        if (ProcedureRunning()) CHILD_CHECK(ExitConfirmed());
        CloseProgram();
        return 0;
    });
}

std::vector<HeldBoxCase> AllHeldBoxes()
{
    static const HoldCase kHolds[] = {
        {"em61lx2_filter_calibration", 2, L"Filter Calibration Part 2", 2, FilterPart1Over, InFilterPart1},
        {"em384_calibration", 4, L"Horizontal Calibration", 1, Em384CollectionOver, InEm384Collection},
        {"em384_drift", 5, L"Drift Procedure - DONE", 2, DriftAtItsLastReading, InDrift},
    };
    std::vector<HeldBoxCase> v;
    for (const HoldCase &h : kHolds)
        for (const SessionBox &b : kSessionBoxes) v.push_back({h, b});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Procedures, SessionBoxDuringProcedure, ::testing::ValuesIn(AllHeldBoxes()),
                         [](const ::testing::TestParamInfo<HeldBoxCase> &info) {
                             return std::string(info.param.procedure.name) + "_" + info.param.box.name;
                         });

// ---------------------------------------------------------------------------------------------------------------
// The waiting step's instruction stays on the screen
// ---------------------------------------------------------------------------------------------------------------

// The EM38-MK2 calibration waits for the horizontal dipole with "Rotate to Horizontal Mode within 60 seconds" on
// the screen. A refusal box, the scales dialog's OK and E&xit answered No each repaint the logging screen: the
// instruction is there after each, with every pixel it had. Sixty seconds on the wait fails; its end clears it.
TEST(WaitingInstruction, StaysAfterEachBoxAndGoesWithTheEnd)
{
    const ProcedureCase &p = kProcedures[3];
    RunInProcedure("procedure_prompt_stays", p, 0, false, [&](emu::Emulator &dev, const std::string &) {
        auto Frames = [&](int n, const char *szDipole) {
            return dev.ok(std::string("COM4 value 40 2 60 3 dipole=") + szDipole) &&
                   dev.ok("COM4 frames " + std::to_string(n));
        };
        CHILD_CHECK(nCalPhase == 1);
        CHILD_CHECK(Frames(30, "V"));
        CHILD_CHECK(PlatformWaitFor([] { return nCalSampleCount >= 30; }, 20000));
        gClock += 2001;
        CHILD_CHECK(Frames(1, "V"));
        CHILD_CHECK(PlatformWaitFor([] { return nCalPhase == 2 && nEm38Mk2CalStep == 0; }, 10000));
        CHILD_CHECK(DrewText(hwndLog, L"Rotate to Horizontal Mode within 60 seconds"));
        const int nPixels = PromptPixels();
        CHILD_CHECK(nPixels > 0);

        for (const SessionBox &box : kSessionBoxes) {
            SCOPED_TRACE(box.name);
            PlatformClearShownDialogs();
            PlatformAnswerDialog(box.key(), box.close);
            PlatformPressKey(box.keyCode);
            CHILD_CHECK(PlatformShownDialogs().size() == 1);
            CHILD_CHECK(nRecordingState == -1 && nCalPhase == 2 && nEm38Mk2CalStep == 0);
            CHILD_CHECK(PromptPixels() == nPixels);
        }
        // A repaint of its own keeps it too.
        InvalidateRect(hwndLog, nullptr, TRUE);
        UpdateWindow(hwndLog);
        CHILD_CHECK(PromptPixels() == nPixels);

        // No horizontal reading within the minute: the failure's prompt, then the end clears the box for good.
        gClock += 60001;
        CHILD_CHECK(Frames(1, "V"));
        CHILD_CHECK(PlatformWaitFor([] { return nEm38Mk2CalStep == 6; }, 10000));
        gClock += 1500;
        CHILD_CHECK(Frames(1, "V"));
        CHILD_CHECK(PlatformWaitFor([] { return nCalProcedureState == 0; }, 10000));
        PlatformSetTickSource(nullptr);
        CHILD_CHECK(PromptPixels() == 0);
        InvalidateRect(hwndLog, nullptr, TRUE);
        UpdateWindow(hwndLog);
        CHILD_CHECK(PromptPixels() == 0);
        CHILD_CHECK(p.back());
        CHILD_CHECK(ExitConfirmed());
        CloseProgram();
        return 0;
    }, true);
}

}  // namespace
