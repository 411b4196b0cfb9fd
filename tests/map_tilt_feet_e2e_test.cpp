// Tilt-corrected footprints on a map in feet, end to end: the real program (Zanth EM61-MK2) with the device
// emulator's instrument, GPS receiver and tilt meter; the footprints of the data file against the fixes the program
// took, by the footprint geometry (antenna height, roll, GPS Y offset and swath edges, all in feet).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "logscreen/logscreen.h"
#include "map/map.h"
#include "processing/gps_position.h"
#include "support/emulator_client.h"
#include "support/program_runner.h"
#include "support/survey_harness.h"

using namespace survey;

namespace {

using Footprint = std::array<double, 4>;  // left x, left y, right x, right y
struct Point {
    double x, y;
};

const double kDegToRad = 0.0174532925199433;
const double kFoot = 0.3048;
const double kAntennaHeight = 1.5;  // metres
const int kSteps = 5;               // positions walked after logging started, 1 m apart

struct TiltFeetCase {
    const char *name;
    double dOffsetY;  // metres: negative the straight set-back, positive the path-following one
    double dRoll;     // degrees
    double dHeading;  // degrees from north towards east
};

class MapTiltFeet : public ::testing::TestWithParam<TiltFeetCase> {};

// The footprints of the map-point records "{a".."{h", four values each, in file order.
std::vector<Footprint> FileFootprints(const std::string &bytes)
{
    std::vector<Footprint> feet;
    std::vector<double> values;
    for (const Record &r : SplitRecords(bytes, 27)) {
        if (r.bytes[0] != '{' || r.bytes[1] < 'a' || r.bytes[1] > 'h') continue;
        values.push_back(std::strtod(r.bytes.substr(2, 14).c_str(), nullptr));
        if (values.size() == 4) {
            feet.push_back({values[0], values[1], values[2], values[3]});
            values.clear();
        }
    }
    return feet;
}

// The footprint of sample point s across the unit direction d, half widths given.
Footprint Across(Point s, Point d, double dLeft, double dRight)
{
    return {s.x - dLeft * d.y, s.y + dLeft * d.x, s.x + dRight * d.y, s.y - dRight * d.x};
}

Point Direction(Point a, Point b)
{
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    return {(b.x - a.x) / l, (b.y - a.y) / l};
}

}  // namespace

// Standing still, then five fixes 1 m apart with the tilt meter at a fixed roll: every footprint lies where the
// fixes, the roll projected from the antenna height and the set-back put it, in feet.
TEST_P(MapTiltFeet, FootprintsFollowTheFixesInFeet)
{
    const TiltFeetCase c = GetParam();
    std::string root = emu::MakeTempRoot(std::string("map_tilt_feet_") + c.name);
    emu::Emulator dev(root, {"COM4=em61mk2:static,answer=OV", "COM6=gps:format=1,hz=5", "COM7=tilt:static"});
    ASSERT_TRUE(dev.ready()) << dev.error();
    ASSERT_TRUE(dev.ok("COM4 value 255 100 50 20 letter=T"));
    char szCommand[96];
    snprintf(szCommand, sizeof szCommand, "COM7 value %.2f 0", c.dRoll);
    ASSERT_TRUE(dev.ok(szCommand));
    const double dLat0 = 45.5, dLon0 = -75.0;
    snprintf(szCommand, sizeof szCommand, "COM6 position %.9f %.9f", dLat0, dLon0);
    ASSERT_TRUE(dev.ok(szCommand));
    ASSERT_TRUE(dev.ok("COM6 walk 0 0"));
    ChildResult r = RunProgramInChild(StartIn(root, 0), [&dev, &root, c, dLat0, dLon0]() {
        UseColourMapOfChannel1();
        bTiltMeterOn = 1;
        nTiltMeterState = 2;
        bAntennaRigidFix = 1;
        dGpsAntennaHeight = kAntennaHeight;
        nMapUnits = 1;
        nSensorSize = 0;
        nSwathIndex = 5;  // 100 % of the 1 m coil
        dGpsOffsetX = 0.3;
        UpdateSwathEdges();
        dGpsOffsetY = c.dOffsetY;
        PlatformPressKey('L');
        CHILD_CHECK(nActiveScreen == 1);
        CHILD_CHECK(IsOpenHandle(hTiltPort));
        CHILD_CHECK(WaitNormalOperation(15000));
        CHILD_CHECK(
            PlatformWaitFor([] { return bGpsPositionValid == 1 && IsWindowEnabled(hwndLogButtons[0]); }, 10000));
        PlatformScriptFileChooser(L"C:\\data\\tilt.T61");
        PlatformPressKey('F');
        CHILD_CHECK(nRecordingState == -1);
        PlatformPressKey('G');
        CHILD_CHECK(nRecordingState == 1);
        // The meter's roll has reached the corrections.
        const double dRollCorrection = -kAntennaHeight * std::tan(c.dRoll * kDegToRad);
        CHILD_CHECK(PlatformWaitFor(
            [dRollCorrection] { return std::fabs(dTiltCorrectionRoll - dRollCorrection) < 1e-6; }, 10000));
        Facts facts;
        const double dNorthPerMetre = 1.0 / 111132.0, dEastPerMetre = 1.0 / (111319.0 * std::cos(dLat0 * kDegToRad));
        for (int k = 1; k <= kSteps; ++k) {
            const double dLat = dLat0 + k * std::cos(c.dHeading * kDegToRad) * dNorthPerMetre;
            const double dLon = dLon0 + k * std::sin(c.dHeading * kDegToRad) * dEastPerMetre;
            char szMove[96];
            snprintf(szMove, sizeof szMove, "COM6 position %.9f %.9f", dLat, dLon);
            const double dFromX = dGpsPrevX, dFromY = dGpsPrevY;
            CHILD_CHECK(dev.ok(szMove));
            // The program took the new fix (and drew it).
            CHILD_CHECK(PlatformWaitFor(
                [dFromX, dFromY] { return std::hypot(dGpsPrevX - dFromX, dGpsPrevY - dFromY) > 1.0; }, 15000));
            facts.Set("fixX" + std::to_string(k), std::llround(dGpsPrevX * 1e4));
            facts.Set("fixY" + std::to_string(k), std::llround(dGpsPrevY * 1e4));
        }
        facts.Set("swathLeft", std::llround(dSwathLeft * 1e6));
        facts.Set("swathRight", std::llround(dSwathRight * 1e6));
        return StopSavingFacts(facts, root);
    }, 120);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0);
    Facts facts = Facts::Load(FactsPath(root));

    // Everything in feet.
    const double dLeft = facts.Get("swathLeft") / 1e6, dRight = facts.Get("swathRight") / 1e6;
    EXPECT_NEAR(dLeft, 0.8 / kFoot, 1e-5);
    EXPECT_NEAR(dRight, 0.2 / kFoot, 1e-5);
    const double dRoll = -kAntennaHeight * std::tan(c.dRoll * kDegToRad) / kFoot;
    const double dSetBack = c.dOffsetY / kFoot;
    std::vector<Point> fixes;
    for (int k = 1; k <= kSteps; ++k)
        fixes.push_back({facts.Get("fixX" + std::to_string(k)) / 1e4, facts.Get("fixY" + std::to_string(k)) / 1e4});

    // The first fix starts the segment; the second gives the first pair; each later one a footprint.
    std::vector<Footprint> expected;
    if (c.dOffsetY <= 0.0) {
        for (int k = 1; k < kSteps; ++k) {
            const Point u = Direction(fixes[k - 1], fixes[k]);
            auto at = [&](Point p) {
                return Across({p.x - dSetBack * u.x, p.y - dSetBack * u.y}, u, dLeft + dRoll, dRight - dRoll);
            };
            if (k == 1) expected.push_back(at(fixes[0]));
            expected.push_back(at(fixes[k]));
        }
    } else {
        // Path-following, the set-back longer than the path: behind the first entry, on the line through the
        // first two fixes, each shifted across the travel by the roll.
        const Point u = Direction(fixes[0], fixes[1]);
        auto shifted = [&](Point p) { return Point{p.x + dRoll * u.y, p.y - dRoll * u.x}; };
        const Point e0 = shifted(fixes[0]), e1 = shifted(fixes[1]);
        expected.push_back(Across({e0.x - dSetBack * u.x, e0.y - dSetBack * u.y}, u, dLeft, dRight));
        expected.push_back(Across({e1.x - dSetBack * u.x, e1.y - dSetBack * u.y}, u, dLeft, dRight));
        const Point d = Direction(e0, e1);
        double dPath = std::hypot(fixes[1].x - fixes[0].x, fixes[1].y - fixes[0].y);
        for (int k = 2; k < kSteps; ++k) {
            dPath += std::hypot(fixes[k].x - fixes[k - 1].x, fixes[k].y - fixes[k - 1].y);
            ASSERT_LT(dPath, dSetBack);
            const Point s = {e0.x - (dSetBack - dPath) * d.x, e0.y - (dSetBack - dPath) * d.y};
            expected.push_back(Across(s, d, dLeft, dRight));
        }
    }

    const std::string path = OnlyDataFile(root);
    ASSERT_FALSE(path.empty());
    std::vector<Footprint> feet = FileFootprints(ReadFileBytes(path));
    ASSERT_EQ(feet.size(), expected.size());
    // 1 mm on the ground.
    for (size_t i = 0; i < feet.size(); ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(feet[i][j], expected[i][j], 0.001 / kFoot) << "footprint " << i << " value " << j;
}

INSTANTIATE_TEST_SUITE_P(SetBacks, MapTiltFeet,
                         ::testing::Values(TiltFeetCase{"straight_antenna_behind", -0.8, 10.0, 60.0},
                                           TiltFeetCase{"path_behind_the_first_entry", 4.5, -20.0, 200.0}),
                         [](const ::testing::TestParamInfo<TiltFeetCase> &info) {
                             return std::string(info.param.name);
                         });
