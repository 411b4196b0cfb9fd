// The GPS path of a session against the device emulator: one far fix waits for the next before the map takes it, a
// MANUAL reading after a GPS silence goes without the old position, and the position count follows the file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "logscreen/logscreen.h"
#include "map/map.h"
#include "map/map_state.h"
#include "platform/platform.h"
#include "processing/gps_position.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"

using namespace survey;

namespace {

// The position records ("@" records of a GGA sentence) of an EM61-MK2 file.
std::vector<Record> PositionRecords(const std::vector<Record> &recs)
{
    std::vector<Record> v;
    for (const Record &r : recs)
        if (r.Kind() == '@' && r.bytes.find("GGA") != std::string::npos) v.push_back(r);
    return v;
}

bool IsEvent(const Record &r, const std::string &label)
{
    return r.bytes.size() == 27 && r.bytes[0] == 'X' && r.bytes.compare(1, label.size(), label) == 0 &&
           r.bytes[1 + label.size()] == ' ';
}

// ---------------------------------------------------------------------------------------------------------------
// One far fix
// ---------------------------------------------------------------------------------------------------------------

struct Extents {
    double minX, maxX, minY, maxY;
};
Extents ExtentsNow() { return {dExtentMinX, dExtentMaxX, dExtentMinY, dExtentMaxY}; }
bool SameExtents(const Extents &a, const Extents &b)
{
    return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY;
}

// Logging on a standing receiver; it jumps once 111 km north and comes back: the map keeps its extent and view, the
// pause is a plain one and "&Go" works. Then a move of 300 m that the next fixes confirm widens the extent.
TEST(FarGpsFix, OneFarFixIsNotTakenUntilTheNextConfirmsIt)
{
    const std::string root = emu::MakeTempRoot("gps_far_fix");
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV", "COM6=gps:format=1"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM6 position 45.0 -75.0"));
    ASSERT_TRUE(dev.ok("COM6 walk 0 0"));
    const std::string path = root + "/C/data/far.T61";
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 0), [&]() {
        UseColourMapOfChannel1();
        CHILD_CHECK(StandByWithFile(L"far.T61"));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] { return nGpsPositionCount >= 3; }, 15000));
        const Extents before = ExtentsNow();
        const double dNorthing = dGpsPrevY;
        const int nViewCol = nViewTileCol, nViewRow = nViewTileRow;

        CHILD_CHECK(dev.ok("COM6 position 46.0 -75.0"));
        CHILD_CHECK(PlatformWaitFor([=] { return dGpsPrevY > dNorthing + 100000.0; }, 15000));
        CHILD_CHECK(SameExtents(ExtentsNow(), before));
        CHILD_CHECK(dev.ok("COM6 position 45.0 -75.0"));
        CHILD_CHECK(PlatformWaitFor([=] { return std::fabs(dGpsPrevY - dNorthing) < 5.0; }, 15000));
        const int nCount = nGpsPositionCount;
        CHILD_CHECK(PlatformWaitFor([=] { return nGpsPositionCount >= nCount + 2; }, 15000));
        CHILD_CHECK(SameExtents(ExtentsNow(), before));
        CHILD_CHECK(nViewTileCol == nViewCol && nViewTileRow == nViewRow);
        CHILD_CHECK(nMapEdgeState == 0);

        PlatformClearShownDialogs();
        PlatformPressKey(kKeySpace);
        CHILD_CHECK(nRecordingState == -1);
        CHILD_CHECK(PlatformShownDialogs().empty());  // no "increase the map size" warning
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);

        // A real move: far from the track, and the fixes after it agree.
        CHILD_CHECK(dev.ok("COM6 position 45.0027 -75.0"));
        CHILD_CHECK(PlatformWaitFor([=] { return dGpsPrevY > dNorthing + 250.0; }, 15000));
        const int nAtMove = nGpsPositionCount;
        CHILD_CHECK(PlatformWaitFor([=] { return nGpsPositionCount >= nAtMove + 2; }, 15000));
        CHILD_CHECK(dExtentMaxY > dNorthing + 250.0);
        return StopAndClose();
    }, 120);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    int nPlain = 0, nBmp = 0;
    for (const Record &rec : SplitRecords(ReadFileBytes(path), 27)) {
        nPlain += IsEvent(rec, "PAUSED");
        nBmp += rec.StartsWith("XPAUSED BMP");
    }
    EXPECT_EQ(nBmp, 0);
    EXPECT_EQ(nPlain, 2);
}

// ---------------------------------------------------------------------------------------------------------------
// MANUAL mode and the GPS
// ---------------------------------------------------------------------------------------------------------------

// One reading of the record switch (the emulator's next frame carries the marker); true once it is recorded.
bool Press(emu::Emulator &dev)
{
    if (!PlatformWaitFor([] { return nRecordTrigger == 0; }, 10000)) return false;
    const int n = nTotalReadingCount;
    if (!dev.ok("COM4 value raw=103,103,103,103 gain=0 letter=T current=3141 marker=1")) return false;
    return PlatformWaitFor([n] { return nTotalReadingCount == n + 1; }, 10000);
}

void UseManualWithGps()
{
    UseEmulatorPorts(true);
    nGpsFormat = 1;
    nSurveyMode = 2;
    nSurveyModePrev = 2;
}

// MANUAL: a reading before a GPS silence goes with its position; after the silence broke the connection, the
// next reading goes without one (never the position from before the break).
TEST(ManualGps, AReadingAfterAGpsBreakGoesWithoutTheOldPosition)
{
    const std::string root = emu::MakeTempRoot("gps_manual_break");
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV", "COM6=gps:format=1"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value raw=103,103,103,103 gain=0 letter=T current=3141"));
    const std::string path = root + "/C/data/manual.P61";
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&]() {
        UseManualWithGps();
        CHILD_CHECK(StandByWithFile(L"manual.P61"));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(PlatformWaitFor([] {
            return bGpsPositionHeld == 1 && (int32_t)(dwGpsPositionTick - dwRecordingStartTick) >= 0;
        }, 15000));
        CHILD_CHECK(Press(dev));
        // The position owed to the reading is written; the one after it is held when the receiver falls silent.
        CHILD_CHECK(PlatformWaitFor([] { return bWriteGpsWithReading == 0 && bGpsPositionHeld == 1; }, 15000));
        CHILD_CHECK(dev.ok("COM6 silence 0"));
        CHILD_CHECK(PlatformWaitFor([&] {
            FlushDataFile();
            return ReadFileBytes(path).find("GPS CONN BR") != std::string::npos;
        }, 15000));
        CHILD_CHECK(Press(dev));
        CHILD_CHECK(dev.ok("COM6 resume"));
        return StopAndClose();
    }, 90);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<Record> recs = SplitRecords(ReadFileBytes(path), 27);
    std::vector<size_t> readings, breaks;
    for (const Record &rec : recs) {
        if (IsEm61Mk2Reading(rec)) readings.push_back(rec.index);
        if (IsEvent(rec, "GPS CONN BR")) breaks.push_back(rec.index);
    }
    ASSERT_EQ(readings.size(), 2u);
    ASSERT_FALSE(breaks.empty());
    ASSERT_LT(breaks.back(), readings[1]);
    // Before the first reading: its position; between the break and the second reading: none.
    int nBefore = 0, nAfterBreak = 0;
    for (const Record &rec : PositionRecords(recs)) {
        nBefore += rec.index < readings[0];
        nAfterBreak += rec.index > breaks.back() && rec.index < readings[1];
    }
    EXPECT_GE(nBefore, 1);
    EXPECT_EQ(nAfterBreak, 0);
}

// MANUAL: a position held from before "&Go" is older than the run and the file does not take it; the position
// count follows the file (0 at that reading, then the next position that goes with it).
TEST(ManualGps, ThePositionCountCountsWhatWasWritten)
{
    const std::string root = emu::MakeTempRoot("gps_manual_count");
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV", "COM6=gps:format=1"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value raw=103,103,103,103 gain=0 letter=T current=3141"));
    const std::string path = root + "/C/data/count.P61";
    ChildResult r = RunProgramInChild(StartBuildIn(root, INSTRUMENT_EM61MK2, 1), [&]() {
        UseManualWithGps();
        CHILD_CHECK(StandByWithFile(L"count.P61"));
        // Just after a position came in, the receiver is quiet for less than the break time: the held position
        // stays from before the start.
        CHILD_CHECK(PlatformWaitFor([] { return bGpsPositionHeld == 1; }, 15000));
        const DWORD dwHeld = dwGpsPositionTick;
        CHILD_CHECK(PlatformWaitFor([dwHeld] { return dwGpsPositionTick != dwHeld; }, 15000));
        CHILD_CHECK(dev.ok("COM6 silence 1500"));
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        CHILD_CHECK(bGpsPositionHeld == 1 && (int32_t)(dwGpsPositionTick - dwRecordingStartTick) < 0);
        CHILD_CHECK(FramesArrive(1000));  // the reading below is of this run
        CHILD_CHECK(Press(dev));
        FlushDataFile();
        CHILD_CHECK(ReadFileBytes(path).find("\nM") != std::string::npos);  // the reading is in the file
        const int nWritten = (int)PositionRecords(SplitRecords(ReadFileBytes(path), 27)).size();
        CHILD_CHECK(nWritten == 0);
        CHILD_CHECK(nGpsPositionCount == nWritten);
        // The reading is owed the next position: it is written and counted.
        CHILD_CHECK(PlatformWaitFor([] { return nGpsPositionCount == 1; }, 15000));
        FlushDataFile();
        CHILD_CHECK(PositionRecords(SplitRecords(ReadFileBytes(path), 27)).size() == 1);
        return StopAndClose();
    }, 90);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
