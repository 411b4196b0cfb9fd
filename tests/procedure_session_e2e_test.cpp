// Procedures end with the session that runs them (E&xit at their first and middle reading, "&Go" under them), a
// nulling leaves "&Go" and "&QLine" inert, Quick Line starts its line at the header's station, and the review does
// not give back "&Go" after the link was given up: the real program against the device emulator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "logscreen/logscreen.h"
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

using namespace survey;

namespace {

// Popup-menu entries of the logging screen as WM_COMMAND ids: nulling, calibration, drift control.
constexpr int kMenuNulling = 504, kMenuCalibration = 516, kMenuDrift = 520;

bool Same(double a, double b) { return std::fabs(a - b) < 1e-9; }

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
        UseEmulatorPorts(false);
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
        UseEmulatorPorts(false);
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
        UseEmulatorPorts(false);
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

}  // namespace
