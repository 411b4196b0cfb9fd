// The EM34-3 station mode where a recording run ends, and the conductivity meters' swath on a map in feet: the real
// program against the device emulator. A station begun before a new line is dropped and one begun before a pause
// goes on; a station accepted just before a pause is drawn at the fix it was held at and recorded once; the
// footprints of the four conductivity builds on a map in feet lie where the fixes and the swath in metres put them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "logscreen/logscreen.h"
#include "map/map.h"
#include "processing/conductivity_handlers.h"
#include "processing/gps_position.h"
#include "support/em34_stations.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"
#include "support/test_paths.h"

using namespace survey;

namespace {

// "&File" with this file, then "&Go"; true once recording.
bool RecordTo(const std::wstring &file)
{
    PlatformPressKey('L');
    if (nActiveScreen != 1 || !FramesArrive(10000) || !FileButtonEnabled(15000)) return false;
    PlatformScriptFileChooser(file);
    PlatformPressKey('F');
    if (nRecordingState != -1) return false;
    PlatformClickButton(hwndLogButtonsAlt[0]);
    return nRecordingState == 1;
}

// Index of the first record from index nFrom on that starts with this text; -1 when none does.
long FirstStartingWith(const std::vector<Record> &recs, const std::string &prefix, long nFrom = 0)
{
    for (const Record &r : recs)
        if ((long)r.index >= nFrom && r.StartsWith(prefix)) return (long)r.index;
    return -1;
}

enum RunEnd { PAUSE_ONLY, QUICK_LINE, NEW_SURVEY_LINE };

struct StraddleCase {
    const char *name;
    RunEnd end;
};

class StationAcrossRunEnd : public ::testing::TestWithParam<StraddleCase> {};

// Three readings a station, GPS on: the first reading taken, pause, then (or not) a new line, Go, and readings
// until the station is complete, Accept. After a new line the station is taken again from reading 1, all its
// readings recorded after the new line's "$STARTED"; after a plain pause it goes on with reading 2, its first
// reading the one taken before the pause.
TEST_P(StationAcrossRunEnd, NewLineDropsTheStationAPauseKeepsIt)
{
    const StraddleCase c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("em34_straddle_") + c.name);
    emu::Emulator dev(root, {"COM4=em34:static,rate=5", "COM6=gps"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value 50 sep=10"));
    const bool bNewLine = c.end != PAUSE_ONLY;
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM34, 0), [&]() {
        Facts facts;
        Em34ManualSurvey survey(dev);
        survey.UseThreeReadingStations();
        CHILD_CHECK(RecordTo(L"C:\\data\\straddle.dat"));
        CHILD_CHECK(nEm34Configuration == 3);
        CHILD_CHECK(survey.Press("25 sep=10", [] { return nReadingInStation == 1; }));
        PlatformPressKey(kKeySpace);
        CHILD_CHECK(nRecordingState == -1);
        const int nLinesBefore = nLineCounter;
        if (c.end == QUICK_LINE) {
            PlatformAnswerDialog(L"Quick Line", 1);
            PlatformPressKey('Q');
            CHILD_CHECK(ShownWith(L"Quick Line"));
        } else if (c.end == NEW_SURVEY_LINE) {
            PlatformAnswerDialog(L"GETNEWLINE", IDOK);
            PlatformPressKey('E');
        }
        facts.Set("newLines", nLineCounter - nLinesBefore);
        facts.Set("readingBeforeGo", nReadingInStation);
        PlatformClearDrawnTexts();
        PlatformClickButton(hwndLogButtonsAlt[0]);
        CHILD_CHECK(nRecordingState == 1);
        facts.Set("rdgShownAtGo", DrewText(hwndLog, bNewLine ? L"Rdg: 0 of 3" : L"Rdg: 1 of 3"));
        PlatformScriptDialog(L"CONFIRMSTATION", [&facts](HWND dlg) {
            facts.Set("row1Taken", PlatformDialogItemText(dlg, 701) ==
                                       L"1      Vertical         10        100              40.00");
            facts.Set("row1Kept", PlatformDialogItemText(dlg, 701) ==
                                      L"1      Vertical         10        100              25.00");
            facts.Set("row3", PlatformDialogItemText(dlg, 703) ==
                                  L"3      Vertical         40        100              35.00");
            PlatformPressDialogButton(dlg, 1);
        });
        std::vector<std::string> values = {"30 sep=20", "35 sep=40"};
        if (bNewLine) values.insert(values.begin(), "40 sep=10");
        const int nFirst = nReadingInStation + 1;
        for (size_t i = 0; i < values.size(); i++) {
            const int n = nFirst + (int)i;
            CHILD_CHECK(survey.Press(values[i], [n] { return nReadingInStation == n || nTotalReadingCount == 1; }));
        }
        CHILD_CHECK(PlatformWaitFor([] { return nTotalReadingCount == 1 && bStationConfirmOpen == 0; }, 10000));
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    EXPECT_EQ(facts.Get("newLines"), bNewLine ? 1 : 0);
    EXPECT_EQ(facts.Get("readingBeforeGo"), bNewLine ? 0 : 1);
    EXPECT_EQ(facts.Get("rdgShownAtGo"), 1);
    EXPECT_EQ(facts.Get(bNewLine ? "row1Taken" : "row1Kept"), 1) << "the dialog's first reading";
    EXPECT_EQ(facts.Get("row3"), 1);

    const std::vector<Record> recs = SplitRecords(ReadFileBytes(OnlyDataFile(root)), 27);
    // The pause after the first reading and the start after it.
    const long nPaused = FirstStartingWith(recs, "XPAUSED");
    ASSERT_GE(nPaused, 0);
    const long nStarted = FirstStartingWith(recs, "X$STARTED", nPaused);
    ASSERT_GT(nStarted, nPaused);
    // The new line's block between them.
    const long nLine = FirstStartingWith(recs, "L", nPaused);
    EXPECT_EQ(nLine > nPaused && nLine < nStarted, bNewLine);
    std::vector<const Record *> station;
    for (const Record &rec : recs)
        if (rec.Kind() == 'T' || (rec.Kind() >= '2' && rec.Kind() <= '6')) station.push_back(&rec);
    ASSERT_EQ(station.size(), 3u);
    for (const Record *p : station) EXPECT_GT((long)p->index, nStarted) << "written at Accept";
    for (size_t i = 0; i < 3; i++) {
        // Taken before the pause: the kept first reading; every other reading after the start.
        const bool bBeforePause = !bNewLine && i == 0;
        if (bBeforePause) EXPECT_LT(station[i]->Tick(), recs[nPaused].Tick()) << i;
        else EXPECT_GE(station[i]->Tick(), recs[nStarted].Tick()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(RunEnds, StationAcrossRunEnd,
                         ::testing::Values(StraddleCase{"pause", PAUSE_ONLY}, StraddleCase{"quick_line", QUICK_LINE},
                                           StraddleCase{"new_survey_line", NEW_SURVEY_LINE}),
                         [](const ::testing::TestParamInfo<StraddleCase> &info) {
                             return std::string(info.param.name);
                         });

// The footprints of the map-point records from letter chFirst to chLast, four values each, in file order (station
// mode: "{a".."{d" the 10 m separation's, "{e".. the 20 m, "{i".. the 40 m; a track: "{a".."{h").
std::vector<std::vector<double>> FootprintSets(const std::vector<Record> &recs, char chFirst, char chLast)
{
    std::vector<std::vector<double>> sets;
    for (const Record &r : recs) {
        if (r.Kind() != '{' || r.bytes[1] < chFirst || r.bytes[1] > chLast) continue;
        if ((r.bytes[1] - 'a') % 4 == 0) sets.emplace_back();
        if (!sets.empty()) sets.back().push_back(std::strtod(r.bytes.substr(2, 14).c_str(), nullptr));
    }
    return sets;
}

// Stations 4 m apart on a line run east, the receiver standing at each, one fix a second; the second station
// accepted just after a fix and the recording paused at once, before the next fix; Go, a third station, and the
// session's end. Each station's three footprints are recorded once, around the fix it was held at (no set-back).
TEST(Em34StationMapRun, StationAcceptedJustBeforeAPauseIsDrawnAtItsFix)
{
    std::string root = emu::MakeTempRoot("em34_station_before_pause");
    emu::Emulator dev(root, {"COM4=em34:static,rate=10", "COM6=gps:format=1,hz=1"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value 50 sep=10"));
    ASSERT_TRUE(dev.ok("COM6 walk 0 0"));
    ASSERT_TRUE(dev.ok(StationPosition(0)));
    constexpr int kStations = 3;
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM34, 0), [&]() {
        Facts facts;
        Em34ManualSurvey survey(dev);
        survey.UseThreeReadingStations();
        nGpsFormat = 1;
        nColorMapView = 0;
        nCursorSize = 5;
        nMapSize = 40;
        nReference = 2;  // the reading points at the antenna
        dGpsOffsetY = 0.0;
        nLineDirection = 3;
        // Each station is accepted just after a fix, whose position the test keeps.
        int nStation = 0;
        PlatformScriptDialog(L"CONFIRMSTATION", [&](HWND dlg) {
            FixHandled();
            facts.Set("fixX" + std::to_string(nStation), std::llround(dGpsPrevX * 1e4));
            facts.Set("fixY" + std::to_string(nStation), std::llround(dGpsPrevY * 1e4));
            PlatformPressDialogButton(dlg, 1);
        }, true);
        CHILD_CHECK(RecordTo(L"C:\\data\\beforepause.dat"));
        const char *const aszSeparation[3] = {"50 sep=10", "50 sep=20", "50 sep=40"};
        for (nStation = 0; nStation < kStations; nStation++) {
            if (nStation > 0) {
                const double dFrom = dGpsPrevX;
                CHILD_CHECK(dev.ok(StationPosition(nStation)));
                CHILD_CHECK(PlatformWaitFor([dFrom] { return dGpsPrevX > dFrom + 3.0; }, 10000));
            } else {
                CHILD_CHECK(FixHandled());  // a fix of this run
            }
            const int k = nStation;
            for (int n = 1; n <= 2; n++)
                CHILD_CHECK(survey.Press(aszSeparation[n - 1], [n] { return nReadingInStation == n; }));
            // The last reading: the box is answered within it; the second station is paused at once.
            CHILD_CHECK(survey.PressOnly(aszSeparation[2], [k] {
                return nTotalReadingCount == k + 1 && bStationConfirmOpen == 0;
            }));
            if (nStation == 1) {
                PlatformPressKey(kKeySpace);
                CHILD_CHECK(nRecordingState == -1);
                CHILD_CHECK(
                    PlatformSaveWindowPng(hwndMap, TestOutputDir() + "/em34_station_before_pause.png"));
                PlatformClickButton(hwndLogButtonsAlt[0]);
                CHILD_CHECK(nRecordingState == 1);
            }
        }
        return StopSavingFacts(facts, root);
    }, 180);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    const std::vector<Record> recs = SplitRecords(ReadFileBytes(OnlyDataFile(root)), 27);
    int nStarts = 0;
    for (const Record &rec : recs) nStarts += rec.Kind() == '{' && rec.bytes[1] == '0';
    EXPECT_EQ(nStarts, 2) << "a segment for each recording run";
    for (char chFirst : {'a', 'e', 'i'}) {
        SCOPED_TRACE(chFirst);
        const std::vector<std::vector<double>> sets = FootprintSets(recs, chFirst, chFirst + 3);
        ASSERT_EQ(sets.size(), (size_t)kStations) << "each station's footprint once";
        for (int k = 0; k < kStations; k++) {
            ASSERT_EQ(sets[k].size(), 4u);
            const double x = facts.Get("fixX" + std::to_string(k)) / 1e4;
            const double y = facts.Get("fixY" + std::to_string(k)) / 1e4;
            EXPECT_NEAR((sets[k][0] + sets[k][2]) / 2, x, 0.001) << "station " << k;
            EXPECT_NEAR((sets[k][1] + sets[k][3]) / 2, y, 0.001) << "station " << k;
        }
    }
}

// One build's survey on a map in feet: its swath index and X offset in metres.
struct FeetCase {
    const char *name;
    int nType;
    const char *port;
    const char *values;
    int nSwathIndex;
    double dWidth;    // metres, by the index
    double dOffsetX;  // metres
};

class SwathInFeet : public ::testing::TestWithParam<FeetCase> {};

// The settings (map in feet, swath index, X offset and a GPS Y offset of -0.8 m) saved and read back as at a start;
// AUTO logging over five fixes 1 m apart heading north-east: every footprint of the file lies where the fixes,
// the set-back and the swath edges (metres, turned into feet) put it, to 1 mm on the ground.
TEST_P(SwathInFeet, FootprintsLieWhereTheSwathInMetresPutsThem)
{
    const FeetCase c = GetParam();
    constexpr double kFoot = 0.3048, kOffsetY = -0.8;
    constexpr int kSteps = 5;
    std::string root = emu::MakeTempRoot(std::string("swath_feet_") + c.name);
    emu::Emulator dev(root, {c.port, "COM6=gps:format=1,hz=5"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok(std::string("COM4 value ") + c.values));
    const double dLat0 = 45.5, dLon0 = -75.0;
    char szCommand[96];
    snprintf(szCommand, sizeof szCommand, "COM6 position %.9f %.9f", dLat0, dLon0);
    ASSERT_TRUE(dev.ok(szCommand));
    ASSERT_TRUE(dev.ok("COM6 walk 0 0"));
    ChildResult r = RunProgramInChild(StartBuildIn(root, c.nType, 0), [&]() {
        UseEmulatorPorts(true);
        nGpsFormat = 1;
        nColorMapView = 0;
        nMapSize = 40;
        nSurveyMode = 0;
        nReference = 2;  // EM34-3: the reading point at the antenna
        nMapUnits = 1;
        nSwathIndex = c.nSwathIndex;
        dGpsOffsetX = c.dOffsetX;
        dGpsOffsetY = dGpsOffsetYSaved = kOffsetY;
        CHILD_CHECK(LoadSaveSettingsFile(1) == 1);
        dSwathLeft = dSwathRight = 0.0;
        CHILD_CHECK(LoadSaveSettingsFile(0) == 1);
        CHILD_CHECK(RecordTo(L"C:\\data\\feet.dat"));
        Facts facts;
        const double kDegToRad = 0.0174532925199433;
        const double dNorthPerMetre = 1.0 / 111132.0, dEastPerMetre = 1.0 / (111319.0 * std::cos(dLat0 * kDegToRad));
        for (int k = 1; k <= kSteps; ++k) {
            const double dMetres = k * std::sqrt(0.5);
            snprintf(szCommand, sizeof szCommand, "COM6 position %.9f %.9f", dLat0 + dMetres * dNorthPerMetre,
                     dLon0 + dMetres * dEastPerMetre);
            const double dFromX = dGpsPrevX, dFromY = dGpsPrevY;
            CHILD_CHECK(dev.ok(szCommand));
            CHILD_CHECK(PlatformWaitFor(
                [dFromX, dFromY] { return std::hypot(dGpsPrevX - dFromX, dGpsPrevY - dFromY) > 1.0; }, 15000));
            facts.Set("fixX" + std::to_string(k), std::llround(dGpsPrevX * 1e4));
            facts.Set("fixY" + std::to_string(k), std::llround(dGpsPrevY * 1e4));
        }
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));
    const double dLeft = (0.5 * c.dWidth + c.dOffsetX) / kFoot, dRight = (0.5 * c.dWidth - c.dOffsetX) / kFoot;
    const double dSetBack = kOffsetY / kFoot;
    std::vector<std::array<double, 2>> fixes;
    for (int k = 1; k <= kSteps; ++k)
        fixes.push_back({facts.Get("fixX" + std::to_string(k)) / 1e4, facts.Get("fixY" + std::to_string(k)) / 1e4});
    // The first fix starts the segment; the second gives the first pair; each later one a footprint.
    std::vector<std::array<double, 4>> expected;
    for (int k = 1; k < kSteps; ++k) {
        const double l = std::hypot(fixes[k][0] - fixes[k - 1][0], fixes[k][1] - fixes[k - 1][1]);
        const double ux = (fixes[k][0] - fixes[k - 1][0]) / l, uy = (fixes[k][1] - fixes[k - 1][1]) / l;
        auto at = [&](const std::array<double, 2> &p) {
            const double sx = p[0] - dSetBack * ux, sy = p[1] - dSetBack * uy;
            return std::array<double, 4>{sx - dLeft * uy, sy + dLeft * ux, sx + dRight * uy, sy - dRight * ux};
        };
        if (k == 1) expected.push_back(at(fixes[0]));
        expected.push_back(at(fixes[k]));
    }
    const std::vector<std::vector<double>> feet =
        FootprintSets(SplitRecords(ReadFileBytes(OnlyDataFile(root)), 27), 'a', 'h');
    ASSERT_EQ(feet.size(), expected.size());
    for (size_t i = 0; i < feet.size(); ++i) {
        ASSERT_EQ(feet[i].size(), 4u);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(feet[i][j], expected[i][j], 0.001 / kFoot) << "footprint " << i << " value " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, SwathInFeet,
    ::testing::Values(FeetCase{"zanth31", INSTRUMENT_EM31MK2, "COM4=em31mk2:static", "80 3", 2, 1.0, -0.3},
                      FeetCase{"zanth38", INSTRUMENT_EM38, "COM4=em38:len=12,static", "45 2", 1, 0.5, -0.3},
                      FeetCase{"zanth34_3", INSTRUMENT_EM34, "COM4=em34:static", "50 sep=10", 7, 10.0, 0.0},
                      FeetCase{"zanth38mk2", INSTRUMENT_EM38MK2, "COM4=em38mk2:static", "40 2 60 3", 1, 0.5, -0.3}),
    [](const ::testing::TestParamInfo<FeetCase> &info) { return std::string(info.param.name); });

}  // namespace
