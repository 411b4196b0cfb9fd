// Sensor footprints of the map update under tilt and map units: the path-following set-back behind the first
// entry, and one survey walked in metres and in feet giving the same footprints on the ground.
#include "map_test_support.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "acquisition/acquisition.h"

namespace {

using Footprint = std::array<double, 4>;  // left x, left y, right x, right y

const double kDegToRad = 0.0174532925199433;
const double kEast = 500000.0, kNorth = 5000000.0;

// The values of the map-point records of sets 1 and 2 ("{a".."{h"), four to a footprint, in file order.
std::vector<Footprint> RecordedFootprints(const std::string &bytes)
{
    std::vector<Footprint> feet;
    std::vector<double> values;
    for (const std::string &r : MapPointRecords(bytes)) {
        if (r[1] < 'a' || r[1] > 'h') continue;
        values.push_back(std::strtod(r.substr(2, 14).c_str(), nullptr));
        if (values.size() == 4) {
            feet.push_back({values[0], values[1], values[2], values[3]});
            values.clear();
        }
    }
    return feet;
}

// One position of a walk: easting and northing from the start in metres, and the tilt meter's roll and pitch
// (degrees) read before it.
struct WalkStep {
    double dEast, dNorth, dRoll, dPitch;
};

class MapFootprintTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        dGpsAntennaHeight = 1.5;
        dTiltCorrectionFactor = 1.0;  // rigid fix on: corrections apply
        nColorMapView = 0;
        nCursorSize = 4;
    }
    void TearDown() override
    {
        dTiltCorrectionFactor = 0.0;
        dTiltCorrectionRoll = dTiltCorrectionPitch = 0.0;
        nMapUnits = 0;
        nRecordingState = 0;
        MapTest::TearDown();
    }

    // A tilt sentence with these angles through the tilt meter's handler.
    static void TiltReads(double dRoll, double dPitch)
    {
        int n = snprintf(szTilt, sizeof szTilt, "$PTILT,000001,24.0,A,%.3f,%.3f,T*00", dRoll, dPitch);
        ASSERT_TRUE(n > 0 && n < (int)sizeof szTilt);
        ProcessTiltSentence(nullptr, WM_TILT_SENTENCE, 0, 0);
    }

    // Walks the steps in the map units given (metres converted as the position handler converts them) with the
    // GPS Y offset in metres and an EM61-MK2 coil of 1 m at 100 % with the antenna 0.3 m left of its middle; gives
    // back the recorded footprints.
    std::vector<Footprint> Walk(const wchar_t *szFile, int nUnits, double dOffsetY, const std::vector<WalkStep> &steps)
    {
        CloseDataFile();
        std::string path = OpenFile(szFile);
        nMapUnits = nUnits;
        nSensorSize = 0;
        nSwathIndex = 5;
        dGpsOffsetX = 0.3;
        UpdateSwathEdges();
        dGpsOffsetY = dOffsetY;
        const double dMetresPerUnit = nUnits == 1 ? 0.3048 : (nUnits == 2 ? 0.304800609601219 : 1.0);
        const double dEast0 = kEast / dMetresPerUnit, dNorth0 = kNorth / dMetresPerUnit;
        StartLogging(dEast0, dNorth0);
        nRecordingState = 1;
        UpdateMapDisplay(hwndMap, 1, dNorth0, dEast0, 0.0);  // places the view
        double dPrevX = dEast0, dPrevY = dNorth0;
        for (const WalkStep &s : steps) {
            TiltReads(s.dRoll, s.dPitch);
            const double x = (kEast + s.dEast) / dMetresPerUnit, y = (kNorth + s.dNorth) / dMetresPerUnit;
            UpdateMapDisplay(hwndMap, 1, y, x, std::hypot(x - dPrevX, y - dPrevY) + 1e-9);
            dPrevX = x;
            dPrevY = y;
        }
        FlushDataFile();
        CloseDataFile();
        std::vector<Footprint> feet = RecordedFootprints(ReadWholeFile(path));
        // Back to metres from the start, as the ground has them.
        for (Footprint &f : feet) {
            f[0] = f[0] * dMetresPerUnit - kEast;
            f[1] = f[1] * dMetresPerUnit - kNorth;
            f[2] = f[2] * dMetresPerUnit - kEast;
            f[3] = f[3] * dMetresPerUnit - kNorth;
        }
        return feet;
    }
};

// The footprint of sample point (sx, sy) across the unit direction (dx, dy), half widths in metres.
Footprint Across(double sx, double sy, double dx, double dy, double dLeft, double dRight)
{
    return {sx - dLeft * dy, sy + dLeft * dx, sx + dRight * dy, sy - dRight * dx};
}

// An angle as the tilt meter's handler takes it: within +-75 degrees.
double Clamped(double dDegrees) { return dDegrees > 75.0 ? 75.0 : (dDegrees < -75.0 ? -75.0 : dDegrees); }

// A position shifted by the tilt meter's corrections (antenna height h) along the travel direction (ux, uy) and
// across it to the right.
void Shifted(const WalkStep &s, double h, double ux, double uy, double *px, double *py)
{
    const double p = h * std::tan(Clamped(s.dPitch) * kDegToRad), r = -h * std::tan(Clamped(s.dRoll) * kDegToRad);
    *px = s.dEast + p * ux + r * uy;
    *py = s.dNorth + p * uy - r * ux;
}

struct BehindCase {
    const char *name;
    double dHeading;           // degrees from east towards north
    double dRoll0, dPitch0;    // tilt read at the first entry
    double dRoll, dPitch;      // tilt read at every later position
};

class PathBehindFirstEntry : public MapFootprintTest, public ::testing::WithParamInterface<BehindCase> {};

// The set-back (4.5 m) longer than the path walked (1 m a fix): the sample point lies behind the first entry on the
// line through entries 0 and 1, each shifted by its own tilt corrections, so the swath goes on from the first pair
// without a jump.
TEST_P(PathBehindFirstEntry, SamplePointLiesOnTheTiltCorrectedFirstEntries)
{
    const BehindCase &c = GetParam();
    const double ux = std::cos(c.dHeading * kDegToRad), uy = std::sin(c.dHeading * kDegToRad);
    std::vector<WalkStep> steps;
    for (int k = 0; k <= 4; ++k)
        steps.push_back({k * ux, k * uy, k == 0 ? c.dRoll0 : c.dRoll, k == 0 ? c.dPitch0 : c.dPitch});
    const double dOffsetY = 4.5;
    std::vector<Footprint> feet = Walk(L"behind.T61", 0, dOffsetY, steps);
    const double dLeft = dSwathLeft, dRight = dSwathRight;
    ASSERT_NEAR(dLeft, 0.8, 1e-9);

    // Entries 0 and 1 shifted by their corrections; the direction between them.
    double e0x, e0y, e1x, e1y;
    Shifted(steps[0], 1.5, ux, uy, &e0x, &e0y);
    Shifted(steps[1], 1.5, ux, uy, &e1x, &e1y);
    const double l = std::hypot(e1x - e0x, e1y - e0y);
    const double dx = (e1x - e0x) / l, dy = (e1y - e0y) / l;

    std::vector<Footprint> expected;
    // The first pair: each shifted entry set straight back.
    expected.push_back(Across(e0x - dOffsetY * ux, e0y - dOffsetY * uy, ux, uy, dLeft, dRight));
    expected.push_back(Across(e1x - dOffsetY * ux, e1y - dOffsetY * uy, ux, uy, dLeft, dRight));
    // Positions 2 to 4, path length k.
    for (int k = 2; k <= 4; ++k)
        expected.push_back(Across(e0x - (dOffsetY - k) * dx, e0y - (dOffsetY - k) * dy, dx, dy, dLeft, dRight));

    ASSERT_EQ(feet.size(), expected.size());
    for (size_t i = 0; i < feet.size(); ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(feet[i][j], expected[i][j], 0.001) << "footprint " << i << " value " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Tilts, PathBehindFirstEntry,
    ::testing::Values(BehindCase{"east_roll_minus20_pitch_minus10", 0.0, -20, -10, -20, -10},
                      BehindCase{"northeast_tilt_changes_after_the_first_entry", 35.0, -20, -10, 12, 6},
                      BehindCase{"south_at_the_clamp", -90.0, 80, -80, 80, -80}),
    [](const ::testing::TestParamInfo<BehindCase> &info) { return std::string(info.param.name); });

struct UnitsCase {
    const char *name;
    int nUnits;        // 1 feet, 2 US survey feet
    double dOffsetY;   // metres: negative or 0 the straight set-back, positive the path-following one
};

class SameSurveyInFeet : public MapFootprintTest, public ::testing::WithParamInterface<UnitsCase> {};

// One walk with a turn and a tilt that changes (up to the 75-degree clamp) gives, in feet, the footprints it gives
// in metres, at the same places on the ground.
TEST_P(SameSurveyInFeet, FootprintsLieWhereTheyLieInMetres)
{
    const UnitsCase &c = GetParam();
    std::vector<WalkStep> steps;
    const double aRoll[6] = {10, -20, 0, 80, -5, 30}, aPitch[6] = {0, -10, 15, -80, 5, 0};
    double e = 0.0, n = 0.0;
    for (int k = 0; k < 16; ++k) {
        const double dHeading = (k < 9 ? 30.0 : 100.0) * kDegToRad;
        if (k > 0) {
            e += 1.2 * std::cos(dHeading);
            n += 1.2 * std::sin(dHeading);
        }
        steps.push_back({e, n, aRoll[k % 6], aPitch[k % 6]});
    }
    std::vector<Footprint> metres = Walk(L"metres.T61", 0, c.dOffsetY, steps);
    std::vector<Footprint> feet = Walk(L"feet.T61", c.nUnits, c.dOffsetY, steps);
    ASSERT_GE(metres.size(), 10u);
    ASSERT_EQ(feet.size(), metres.size());
    for (size_t i = 0; i < feet.size(); ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(feet[i][j], metres[i][j], 0.001) << "footprint " << i << " value " << j;
}

INSTANTIATE_TEST_SUITE_P(
    SetBacks, SameSurveyInFeet,
    ::testing::Values(UnitsCase{"feet_antenna_behind", 1, -0.8}, UnitsCase{"feet_antenna_over", 1, 0.0},
                      UnitsCase{"feet_path_longer_than_the_walk", 1, 25.0}, UnitsCase{"feet_path_short", 1, 2.0},
                      UnitsCase{"us_feet_antenna_behind", 2, -0.8}, UnitsCase{"us_feet_path_short", 2, 2.0}),
    [](const ::testing::TestParamInfo<UnitsCase> &info) { return std::string(info.param.name); });

// Without tilt the GPS Y offset alone puts the footprint 0.8 m (2.625 ft) behind the fix on a map in feet.
TEST_F(MapFootprintTest, OffsetYInFeetSetsTheFootprintBackByItsLengthInFeet)
{
    dTiltCorrectionRoll = dTiltCorrectionPitch = 0.0;
    CloseDataFile();
    std::string path = OpenFile(L"offset.T61");
    nMapUnits = 1;
    dSwathLeft = dSwathRight = 0.5 / 0.3048;
    dGpsOffsetY = -0.8;
    StartLogging(kEast / 0.3048, kNorth / 0.3048);
    nRecordingState = 1;
    UpdateMapDisplay(hwndMap, 1, kNorth / 0.3048, kEast / 0.3048, 0.0);
    UpdateMapDisplay(hwndMap, 1, kNorth / 0.3048, kEast / 0.3048, 1.0);
    UpdateMapDisplay(hwndMap, 1, (kNorth + 1.0) / 0.3048, kEast / 0.3048, 1.0 / 0.3048);
    FlushDataFile();
    std::vector<Footprint> feet = RecordedFootprints(ReadWholeFile(path));
    ASSERT_EQ(feet.size(), 2u);
    // Walking north, the antenna 0.8 m behind the coil: the footprint 2.625 ft north of each fix.
    EXPECT_NEAR(feet[0][1] - kNorth / 0.3048, 0.8 / 0.3048, 0.001);
    EXPECT_NEAR(feet[1][1] - (kNorth + 1.0) / 0.3048, 0.8 / 0.3048, 0.001);
}

}  // namespace
