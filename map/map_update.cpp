// Map update per GPS position: view placement and scrolling, the sensor footprint, the map-point records, the
// swath or track between two footprints and the copy of the view into the map window.
//
// The map owns the position hold. A fix farther from the last fix taken than any walk between two fixes (compared
// in map units, so that a change of the map's scale changes nothing) is held with its coordinates, the recording
// state and distance it came with, and the stations accepted while it is held; the colour row stays open while it
// is held (the position handler asks MapTakesFix before it hands a row over). In stand-by the map takes positions
// as in a run, so the last fix taken at Go is where the operator stands: a run's first fix is compared with it.
//   state              | event                                        | what happens
//   nothing held       | the session's first fix (nothing to compare) | taken (first placement)
//   nothing held       | a fix near the last one taken (in a run, in  | taken
//                      | stand-by, a run's first fix)                 |
//   nothing held       | a far fix (a run's first fix too)            | held: no extent, view, footprint or row
//   nothing held       | a station accepted                           | drawn at once at the last fix taken
//   nothing held       | a new line (EndStationChain)                 | the station chain ends at once
//   held               | a station accepted (DrawRecordedStation)     | it waits with the held fix, with its cells;
//                      |                                              | one of a run the fix was held before waits on
//                      |                                              | nothing of it (no fix of its run: not drawn)
//   held               | a new line (EndStationChain)                 | the chain ends after the waiting stations
//   held               | a fix near the held one (the confirming fix) | the held fix is taken first (view re-centred,
//                      |                                              | a new segment or station chain starts at it,
//                      |                                              | its stations drawn at it), then the confirming
//                      |                                              | fix; the row handed over then holds readings
//                      |                                              | the file holds before the segment start: spent
//   taken (confirmed)  | any later fix                                | an ordinary fix taken: nothing undoes it
//   held               | a fix far from it, near the last taken       | the held fix and its stations are dropped; the
//                      | (the dropping fix)                           | fix is taken with the row of both intervals
//   held               | a fix far from both (another far fix)        | the held fix is dropped, this one held instead:
//                      |                                              | the extent stays as it was
//   held               | a scale change                               | nothing: positions are kept in map units
//   held               | review mode (the handler gives no position)  | stays held until a position comes again
//   held               | Pause (stand-by)                             | stays held: the next fix, in stand-by or in the
//                      |                                              | next run, confirms or drops it with its stations
//   held               | the run's track ends (EndMapTrack: Go)       | stays held with its stations, a fix of before
//                      |                                              | the run now: confirmed, it is taken as a
//                      |                                              | stand-by fix (no footprint); the station chain
//                      |                                              | ends after its stations
//   any                | the session ends (EndMapSession)             | the held fix is dropped with its stations (no
//                      |                                              | fix comes to confirm it)
//   any                | the view placed anew (logging screen opened) | nothing of the earlier session waits
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "logscreen/logscreen.h"
#include "map/map.h"
#include "map/pens.h"
#include "processing/conductivity_handlers.h"
#include "processing/handler_state.h"

int nMapTrackState = 0;
int nGpsOffsetSign = 0;
int nTrackPointCount = 0;

// The longest walk between two fixes that is drawn as one segment: 50 m. Receivers send 1 to 20 fixes a second and
// the fastest of these surveys (a towed cart at 5 m/s) moves at most 5 m between fixes at 1 fix a second, so 50 m
// passes ten such steps (a dropout of 10 s at that speed, half a minute on foot) and refuses a jump of a bad fix.
static const double MAX_FIX_WALK_METRES = 50.0;

// Finite and not negative, else 0: a damaged setting adds nothing to the limit.
static double LimitTerm(double d)
{
    d = std::fabs(d);
    return std::isfinite(d) ? d : 0.0;
}

double MapSegmentLimit()
{
    double dMetresPerUnit = nMapUnits == 1 ? 0.3048 : (nMapUnits == 2 ? 0.304800609601219 : 1.0);
    // Between two fixes an end of the footprint moves by the walk, and by twice its distance from the sample
    // point and twice the set-back when the carrier turns round.
    return MAX_FIX_WALK_METRES / dMetresPerUnit +
           2.0 * (LimitTerm(MapLengthFromMetres(dGpsOffsetY)) + LimitTerm(dSwathLeft) + LimitTerm(dSwathRight));
}

int MapMoveBreaks(double dx, double dy)
{
    const double dLimit = MapSegmentLimit();
    // The distance is at most |dx| + |dy|: most steps are that short and need no root.
    if (std::fabs(dx) + std::fabs(dy) <= dLimit) return 0;
    double d = std::hypot(dx, dy);
    return d <= dLimit ? 0 : 1;  // a distance that is no number breaks too
}

int MapFootprintBreaks(const double *pdOld, const double *pdNew)
{
    if (MapMoveBreaks(pdNew[2] - pdNew[0], pdNew[3] - pdNew[1])) return 1;  // wider than any footprint
    if (!pdOld) return 0;
    return MapMoveBreaks(pdNew[0] - pdOld[0], pdNew[1] - pdOld[1]) || MapMoveBreaks(pdNew[2] - pdOld[2], pdNew[3] - pdOld[3]);
}

namespace {

// Previous drawn position (map units), its footprint (map pixels and, as the records hold it, map units: left x,
// y, right x, y) and the tilt snapshot.
double dPrevPosX = 0.0, dPrevPosY = 0.0;
int anPrevFoot[4] = {0, 0, 0, 0};
double adPrevFoot[4] = {0, 0, 0, 0};
double dPrevRoll = 0.0, dPrevPitch = 0.0;

// Path history of the path-following set-back.
enum { TRACK_HISTORY = 200, TRACK_TRIM_AFTER = 40, TRACK_KEEP_FROM = 11 };
double adTrackX[TRACK_HISTORY], adTrackY[TRACK_HISTORY], adTrackDist[TRACK_HISTORY];
double adTrackRoll[TRACK_HISTORY], adTrackPitch[TRACK_HISTORY];
double dTrackTotal = 0.0;

// The entries from nFirst on move to the front, path distances rebased on the new first entry.
void MoveTrackToFront(int nFirst)
{
    if (nFirst <= 0 || nFirst >= nTrackPointCount) return;
    double dBase = adTrackDist[nFirst];
    int n = nTrackPointCount - nFirst;
    for (int i = 0; i < n; ++i) {
        adTrackX[i] = adTrackX[i + nFirst];
        adTrackY[i] = adTrackY[i + nFirst];
        adTrackDist[i] = adTrackDist[i + nFirst] - dBase;
        adTrackRoll[i] = adTrackRoll[i + nFirst];
        adTrackPitch[i] = adTrackPitch[i + nFirst];
    }
    nTrackPointCount = n;
    dTrackTotal = adTrackDist[n - 1];
}

// The tilt meter's roll and pitch corrections (metres, like the antenna height) in map units.
void CurrentTiltCorrections(double *pdRoll, double *pdPitch)
{
    *pdRoll = MapLengthFromMetres(dTiltCorrectionRoll);
    *pdPitch = MapLengthFromMetres(dTiltCorrectionPitch);
}

// Track history entry i shifted by its own tilt corrections: along the direction of travel (ux, uy) by the pitch
// correction and across it, to the right, by the roll correction.
void TiltShiftedEntry(int i, double ux, double uy, double *px, double *py)
{
    *px = adTrackX[i] + adTrackPitch[i] * ux + adTrackRoll[i] * uy;
    *py = adTrackY[i] + adTrackPitch[i] * uy - adTrackRoll[i] * ux;
}

// Footprint ends of a sample point S across the direction (dx, dy) (unit length): left, then right.
void FootprintEnds(double sx, double sy, double dx, double dy, double dLeft, double dRight, double *pdEnds)
{
    pdEnds[0] = sx + dLeft * -dy;
    pdEnds[1] = sy + dLeft * dx;
    pdEnds[2] = sx + dRight * dy;
    pdEnds[3] = sy + dRight * -dx;
}

// Draws the survey from the previous footprint to the new one (pixels), or the footprint marks.
void DrawFootprints(HDC hdcMem, const int *anNew, int bFirstPair)
{
    if (nColorMapView != 0) {
        if (nSensorsMinus1 == 1)
            PlotColourSwathTable(hdcMem, anNew[0], anNew[1], anNew[2], anNew[3], anPrevFoot[0], anPrevFoot[1],
                                 anPrevFoot[2], anPrevFoot[3]);
        else
            PlotColourSwath(hdcMem, anNew[0], anNew[1], anNew[2], anNew[3], anPrevFoot[0], anPrevFoot[1],
                            anPrevFoot[2], anPrevFoot[3]);
        return;
    }
    if (bFirstPair) {
        if (nCursorSize < 4)
            PlotTrackPoint(hdcMem, anPrevFoot[0], anPrevFoot[1], anPrevFoot[2], anPrevFoot[3]);
        else
            PlotTrackSegment(hdcMem, anPrevFoot[0], anPrevFoot[1], anPrevFoot[2], anPrevFoot[3]);
    }
    if (nCursorSize < 4)
        PlotTrackPoint(hdcMem, anNew[0], anNew[1], anNew[2], anNew[3]);
    else
        PlotTrackSegment(hdcMem, anNew[0], anNew[1], anNew[2], anNew[3]);
}

// A footprint as the map-point records hold it (three decimals), so that a rebuild from the file takes the same
// decisions and puts every end on the same pixel.
void StoredFootprint(double *pdEnds)
{
    for (int i = 0; i < 4; ++i) {
        char szText[40];
        int n = snprintf(szText, sizeof szText, "%.3f", pdEnds[i]);
        pdEnds[i] = n > 0 && n < (int)sizeof szText ? TextToDouble(szText) : 0.0;
    }
}

void FootprintToPixels(const double *pdStored, int *anPix)
{
    WorldToMapPixels(&anPix[0], &anPix[1], &anPix[2], &anPix[3], pdStored[0], pdStored[1], pdStored[2], pdStored[3]);
}

// A new segment starts at the position (the first one after logging started, or one after a break): the segment
// start record, nothing drawn.
void StartSegmentStraight(double x, double y, double r, double p)
{
    dPrevPosX = x;
    dPrevPosY = y;
    dPrevRoll = r;
    dPrevPitch = p;
    WriteMarkerRecords('{', 0, 0.0, 0.0, 0.0, 0.0);
    nMapTrackState = 1;
}

// Straight set-back: the footprints of the previous and the new position, across the direction of travel.
void FootprintStepStraight(HDC hdcMem, double x, double y)
{
    double r, p;
    CurrentTiltCorrections(&r, &p);
    if (nMapTrackState == 0) {
        StartSegmentStraight(x, y, r, p);
        return;
    }
    double L = std::hypot(x - dPrevPosX, y - dPrevPosY);
    if (!(L > 0.0)) return;  // no direction of travel: nothing to draw
    double ux = (x - dPrevPosX) / L, uy = (y - dPrevPosY) / L;
    double dBack = MapLengthFromMetres(dGpsOffsetY) + p;
    double adNew[4], adOld[4];
    FootprintEnds(x - dBack * ux, y - dBack * uy, ux, uy, dSwathLeft + r, dSwathRight - r, adNew);
    FootprintEnds(dPrevPosX - dBack * ux, dPrevPosY - dBack * uy, ux, uy, dSwathLeft + r, dSwathRight - r, adOld);
    StoredFootprint(adNew);
    StoredFootprint(adOld);
    int bFirstPair = nMapTrackState == 1;
    if (MapFootprintBreaks(bFirstPair ? adOld : adPrevFoot, adNew)) {
        // Farther than any walk between two fixes: nothing is drawn across the gap.
        StartSegmentStraight(x, y, r, p);
        return;
    }
    if (bFirstPair) WriteMarkerRecords('{', 1, adOld[0], adOld[1], adOld[2], adOld[3]);
    WriteMarkerRecords('{', 2, adNew[0], adNew[1], adNew[2], adNew[3]);
    nMapTrackState = bFirstPair ? 2 : 3;
    int anNew[4];
    FootprintToPixels(adNew, anNew);
    if (bFirstPair) FootprintToPixels(adOld, anPrevFoot);
    DrawFootprints(hdcMem, anNew, bFirstPair);
    dPrevPosX = x;
    dPrevPosY = y;
    for (int i = 0; i < 4; ++i) {
        anPrevFoot[i] = anNew[i];
        adPrevFoot[i] = adNew[i];
    }
    dPrevRoll = r;
    dPrevPitch = p;
}

// The path history starts at the position: entry 0, the segment start record, nothing drawn.
// Adds a position to the track history (at least two entries held); false when it repeats the newest one, which
// gives no direction and is not stored.
bool AppendTrackPoint(double x, double y, double r, double p, double *pdStep)
{
    const int k = nTrackPointCount - 1;
    if (k < 0 || k + 1 >= TRACK_HISTORY) return false;
    const double dStep = std::hypot(x - adTrackX[k], y - adTrackY[k]);
    if (!(dStep > 0.0)) return false;
    adTrackX[k + 1] = x;
    adTrackY[k + 1] = y;
    adTrackDist[k + 1] = adTrackDist[k] + dStep;
    adTrackRoll[k + 1] = r;
    adTrackPitch[k + 1] = p;
    nTrackPointCount = k + 2;
    dTrackTotal = adTrackDist[k + 1];
    *pdStep = dStep;
    return true;
}

// The point dOffset (map units) behind the newest history entry along the path, and the direction of travel
// there: on the history segment that holds it (*pnSegment: the index of its later entry), or behind the first entry
// when the path is shorter (*pnSegment -1), on the line through entries 0 and 1, each shifted by its tilt
// corrections. False when the segment has no length.
bool PathSamplePoint(double dOffset, double *psx, double *psy, double *pdx, double *pdy, int *pnSegment)
{
    *pnSegment = -1;
    if (nTrackPointCount < 2) return false;
    if (dOffset > dTrackTotal) {
        // Behind the first entry: extend the first step backwards.
        const double dStep = std::hypot(adTrackX[1] - adTrackX[0], adTrackY[1] - adTrackY[0]);
        if (!(dStep > 0.0)) return false;
        const double ux = (adTrackX[1] - adTrackX[0]) / dStep, uy = (adTrackY[1] - adTrackY[0]) / dStep;
        double ax, ay, bx, by;
        TiltShiftedEntry(0, ux, uy, &ax, &ay);
        TiltShiftedEntry(1, ux, uy, &bx, &by);
        const double l = std::hypot(bx - ax, by - ay);
        if (!(l > 0.0)) return false;
        *pdx = (bx - ax) / l;
        *pdy = (by - ay) / l;
        *psx = ax - (dOffset - dTrackTotal) * *pdx;
        *psy = ay - (dOffset - dTrackTotal) * *pdy;
        return true;
    }
    // First entry (never the very first, so entry m - 1 exists) within the set-back of the newest one.
    int m = 1;
    while (m < nTrackPointCount - 1 && dTrackTotal - adTrackDist[m] > dOffset) ++m;
    const double e = dOffset - (dTrackTotal - adTrackDist[m]);
    const double ex = adTrackX[m] - adTrackX[m - 1], ey = adTrackY[m] - adTrackY[m - 1];
    const double l = std::hypot(ex, ey);
    if (!(l > 0.0)) return false;
    *pdx = ex / l;
    *pdy = ey / l;
    *psx = adTrackX[m] - (e / l) * ex;
    *psy = adTrackY[m] - (e / l) * ey;
    *pnSegment = m;
    return true;
}

void StartSegmentPath(double x, double y, double r, double p)
{
    adTrackX[0] = x;
    adTrackY[0] = y;
    adTrackDist[0] = 0.0;
    adTrackRoll[0] = r;
    adTrackPitch[0] = p;
    nTrackPointCount = 1;
    dTrackTotal = 0.0;
    dPrevRoll = r;
    dPrevPitch = p;
    WriteMarkerRecords('{', 0, 0.0, 0.0, 0.0, 0.0);
    nMapTrackState = 1;
}

// Path-following set-back: the sensors follow the antenna's path dGpsOffsetY behind it.
void FootprintStepPath(HDC hdcMem, double x, double y)
{
    double r, p;
    CurrentTiltCorrections(&r, &p);
    const double dSetBack = MapLengthFromMetres(dGpsOffsetY);
    if (nTrackPointCount == 0) {
        StartSegmentPath(x, y, r, p);
        return;
    }
    double dStep = 0.0;
    if (!AppendTrackPoint(x, y, r, p, &dStep)) return;  // the same position again: nothing stored or drawn

    if (nTrackPointCount == 2) {
        double ux = (x - adTrackX[0]) / dStep, uy = (y - adTrackY[0]) / dStep;
        // Each position shifted along the travel by its pitch correction and across it by its roll correction.
        double qx, qy, px, py;
        TiltShiftedEntry(0, ux, uy, &qx, &qy);
        TiltShiftedEntry(1, ux, uy, &px, &py);
        double adNew[4], adOld[4];
        FootprintEnds(px - dSetBack * ux, py - dSetBack * uy, ux, uy, dSwathLeft, dSwathRight, adNew);
        FootprintEnds(qx - dSetBack * ux, qy - dSetBack * uy, ux, uy, dSwathLeft, dSwathRight, adOld);
        StoredFootprint(adNew);
        StoredFootprint(adOld);
        if (MapFootprintBreaks(adOld, adNew)) {
            StartSegmentPath(x, y, r, p);
            return;
        }
        WriteMarkerRecords('{', 1, adOld[0], adOld[1], adOld[2], adOld[3]);
        WriteMarkerRecords('{', 2, adNew[0], adNew[1], adNew[2], adNew[3]);
        nMapTrackState = 2;
        int anNew[4];
        FootprintToPixels(adNew, anNew);
        FootprintToPixels(adOld, anPrevFoot);
        DrawFootprints(hdcMem, anNew, 1);
        for (int i = 0; i < 4; ++i) {
            anPrevFoot[i] = anNew[i];
            adPrevFoot[i] = adNew[i];
        }
    } else {
        if (nTrackPointCount > TRACK_TRIM_AFTER) MoveTrackToFront(TRACK_KEEP_FROM);
        double sx, sy, dx, dy;
        int m = -1;
        if (!PathSamplePoint(dSetBack, &sx, &sy, &dx, &dy, &m)) return;
        double adNew[4];
        FootprintEnds(sx, sy, dx, dy, dSwathLeft, dSwathRight, adNew);
        StoredFootprint(adNew);
        if (MapFootprintBreaks(adPrevFoot, adNew)) {
            StartSegmentPath(x, y, r, p);
            return;
        }
        WriteMarkerRecords('{', 2, adNew[0], adNew[1], adNew[2], adNew[3]);
        int anNew[4];
        FootprintToPixels(adNew, anNew);
        DrawFootprints(hdcMem, anNew, 0);
        for (int i = 0; i < 4; ++i) {
            anPrevFoot[i] = anNew[i];
            adPrevFoot[i] = adNew[i];
        }
        nMapTrackState = 3;
        if (m > TRACK_KEEP_FROM) MoveTrackToFront(m - 1);
    }
    dPrevPosX = x;
    dPrevPosY = y;
    dPrevRoll = r;
    dPrevPitch = p;
}

// Widens the used range to the 2 x 2 view block (its tiles are made when something is drawn into them).
void TakeViewBlock()
{
    const int aCol[2] = {nViewTileCol, nViewTileCol + 1};
    const int aRow[2] = {nViewTileRow, nViewTileRow - 1};
    for (int c : aCol) {
        for (int r : aRow) {
            // A block beyond the table's edge takes the range to that edge (and so raises the near-edge state).
            c = c < 0 ? 0 : (c > 1999 ? 1999 : c);
            r = r < 0 ? 0 : (r > 1999 ? 1999 : r);
            if (c < nTileColMin) nTileColMin = c;
            if (c > nTileColMax) nTileColMax = c;
            if (r < nTileRowMin) nTileRowMin = r;
            if (r > nTileRowMax) nTileRowMax = r;
        }
    }
}

void ShowViewWithCursor(HWND hwndMapWindow)
{
    BlitMapView(nViewTileCol, nViewTileRow, nViewTileOffsetX, nViewTileOffsetY);
    HWND hwnd = hwndMapWindow ? hwndMapWindow : hwndMap;
    if (!hwnd) return;
    HDC hdc = GetDC(hwnd);
    if (!hdc) return;
    DrawCrossHair(hdc, nCursorWndX, nCursorWndY);
    ReleaseDC(hwnd, hdc);
}

}  // namespace

namespace {

// The view part of taking a position (extent, first placement, re-centring, automatic scrolling, cursor): false
// when the position only placed the view. bMove: a confirmed move farther than any walk between two fixes.
bool PlaceViewAtPosition(HWND hwndMapWindow, double dNorthing, double dEasting, bool bMove, int *pnPx, int *pnPy)
{
    int px, py, pxSame, pySame;
    WorldToMapPixels(&px, &py, &pxSame, &pySame, dEasting, dNorthing, dEasting, dNorthing);
    if (dEasting < dExtentMinX) dExtentMinX = dEasting;
    if (dEasting > dExtentMaxX) dExtentMaxX = dEasting;
    if (dNorthing < dExtentMinY) dExtentMinY = dNorthing;
    if (dNorthing > dExtentMaxY) dExtentMaxY = dNorthing;

    if (!bMapViewPlaced) {
        nViewLeft = -nTileWidth / 2 + 1;
        nViewRight = nTileWidth / 2;
        nViewTop = -nTileHeight / 2 + 1;
        nViewBottom = nTileHeight / 2;
        nViewTileOffsetX = nTileWidth / 2;
        nViewTileOffsetY = nTileHeight / 2;
        nViewTileCol = 1000;
        nViewTileRow = 1000;
        ClearMapWindow(hwndMapWindow ? hwndMapWindow : hwndMap);
        nCursorWndX = px - nViewLeft;
        nCursorWndY = nViewBottom - py - 1;
        nLastPosPixelX = px;
        nLastPosPixelY = py;
        nTileColMin = 1000;
        nTileColMax = 1001;
        nTileRowMin = 999;
        nTileRowMax = 1000;
        ShowViewWithCursor(hwndMapWindow);
        bMapViewPlaced = 1;
        return false;
    }

    int col, row, ox, oy;
    MapPixelToTile(px, py, &col, &row, &ox, &oy);
    int nOldCol = nViewTileCol, nOldRow = nViewTileRow;
    // A confirmed move farther than any walk between two fixes places the view around the new position as a
    // re-centring does, instead of scrolling by the whole jump.
    if (bMove) bRecentreMap = 1;
    if (bRecentreMap) {
        nViewLeft = px - nCursorWndX;
        nViewRight = nViewLeft + nTileWidth;
        // The top row shows map pixel nViewBottom - 1, so the cursor row keeps its place.
        nViewBottom = py + nCursorWndY + 1;
        nViewTop = nViewBottom - nTileHeight;
        int a = nCursorWndX - ox;
        if (a < 0) {
            nViewTileCol = col;
            nViewTileOffsetX = -a;
        } else {
            nViewTileCol = col - 1;
            nViewTileOffsetX = nTileWidth - a;
        }
        int b = nCursorWndY - oy;
        if (b < 0) {
            nViewTileRow = row;
            nViewTileOffsetY = -b;
        } else {
            nViewTileRow = row + 1;
            nViewTileOffsetY = nTileHeight - b;
        }
        bRecentreMap = 0;
    } else {
        int margin = nCursorBandPixels;
        bool bHorizontal = px > nLastPosPixelX ? px > nViewRight - margin : px < nViewLeft + margin;
        bool bVertical = py > nLastPosPixelY ? py > nViewBottom - margin : py < nViewTop + margin;
        if (bHorizontal || bVertical) {
            int dx = px - nLastPosPixelX, dy = py - nLastPosPixelY;
            nViewLeft += dx;
            nViewRight += dx;
            nViewTop += dy;
            nViewBottom += dy;
            nViewTileOffsetX += dx;
            nViewTileOffsetY -= dy;
            // Each axis on its own: a fix that takes the position out of the view block on one axis may take the
            // view across a tile edge on the other, whose offset is then brought back into the tile (else the view
            // copies tiles that leave a strip of the window uncovered, and a pan from it meets the used range's
            // edge).
            bool bRowMoved = false, bColMoved = false;
            if (nViewTileRow < row) {
                nViewTileRow = row;
                nViewTileOffsetY += nTileHeight;
                bRowMoved = true;
            }
            if (row < nViewTileRow - 1) {
                nViewTileRow = row + 1;
                nViewTileOffsetY -= nTileHeight;
                bRowMoved = true;
            }
            if (col < nViewTileCol) {
                nViewTileCol = col;
                nViewTileOffsetX += nTileWidth;
                bColMoved = true;
            }
            if (nViewTileCol + 1 < col) {
                nViewTileCol = col - 1;
                nViewTileOffsetX -= nTileWidth;
                bColMoved = true;
            }
            if (!bRowMoved) {
                if (nViewTileOffsetY < 0) {
                    nViewTileRow += 1;
                    nViewTileOffsetY += nTileHeight;
                } else if (nViewTileOffsetY > nTileHeight) {
                    nViewTileRow -= 1;
                    nViewTileOffsetY -= nTileHeight;
                }
            }
            if (!bColMoved) {
                if (nViewTileOffsetX < 0) {
                    nViewTileCol -= 1;
                    nViewTileOffsetX += nTileWidth;
                } else if (nViewTileOffsetX > nTileWidth) {
                    nViewTileCol += 1;
                    nViewTileOffsetX -= nTileWidth;
                }
            }
        }
    }
    if (nViewTileCol != nOldCol || nViewTileRow != nOldRow) TakeViewBlock();
    nCursorWndX = px - nViewLeft;
    nCursorWndY = nViewBottom - py - 1;
    *pnPx = px;
    *pnPy = py;
    return true;
}

// The end of a position update: view and cursor shown, the near-edge check, the last position's pixel.
void FinishPositionUpdate(HWND hwndMapWindow, int px, int py)
{
    if (bGpsActive == 1) ShowViewWithCursor(hwndMapWindow);
    PrepareMapTilesAround(nViewTileCol, nViewTileRow);

    if ((nTileColMin < nTileIndexMin || nTileRowMin < nTileIndexMin || nTileColMax > nTileIndexMax ||
         nTileRowMax > nTileIndexMax) &&
        nMapEdgeState == 0) {
        nMapEdgeState = 1;
        if (hwndLog) SendMessage(hwndLog, WM_MAP_NEAR_EDGE, 0, 0);
    }
    nLastPosPixelX = px;
    nLastPosPixelY = py;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Station mode (EM34-3, manual stations): one footprint per coil separation, each set back by its own offset
// ---------------------------------------------------------------------------------------------------------------
// The positions move the view and give the fix the next station is held at; an accepted station is drawn at once
// at that fix (DrawRecordedStation), so that nothing after it (a pause, a new line, the session's end) loses it or
// draws it again. The stations of a recording run make one chain:
//   state                  | event                                 | what happens
//   no station (track 0)   | a station                             | segment start record; it waits for a direction (1)
//   waiting (1)            | a station at another fix              | both stations' footprints across the step (2)
//   waiting (1)            | a station at the same fix             | its separations join the waiting station's
//   drawn (2, 3)           | a station at another fix              | its footprints across the step from the last (3)
//   drawn (2, 3)           | a station at the same fix             | the last station's footprints, for its separations
//   waiting (1)            | the run's track ends (EndMapTrack)    | its footprints across its line's direction (0)
//                          |                                       | (after the stations waiting on a held fix)
//   any                    | the run's track ends                  | the next station starts a new segment (0) at
//                          |                                       | a position of the next run
namespace {

double dStationPrevX = 0.0, dStationPrevY = 0.0;  // fix of the chain's last station
int anStationPrevFoot[3][4];                       // its footprints in map pixels
double adStationPrevFoot[3][4];                    // and as its records hold them
int abStationPrevShown[3];                         // the separations read at it
bool bStationWaiting = false;                      // it still waits for a direction (track state 1)
double dStationLineX = 0.0, dStationLineY = 1.0;   // the line's direction when it was recorded
bool bStationFixKnown = false;
double dStationFixX = 0.0, dStationFixY = 0.0;     // the latest position the view took, map units

}  // namespace

void PlotSeparationMark(HDC hdc, int k, const int an[4])
{
    if (k < 0 || k > 2) return;
    HPEN ahPen[3] = {hpenBlue, hpenRed, hpenDarkGreen};
    HPEN ahPen2[3] = {hpenBlue2, hpenRed2, hpenDarkGreen2};
    HBRUSH ahBrush[3] = {hbrBlue, hbrRed, hbrDarkGreen};
    if (nCursorSize == 4) PlotTrackSegmentStyled(hdc, an[0], an[1], an[2], an[3], ahPen[k]);
    else if (nCursorSize == 5) PlotTrackSegmentStyled(hdc, an[0], an[1], an[2], an[3], ahPen2[k]);
    else PlotMidpointDot(hdc, an[0], an[1], an[2], an[3], ahPen[k], ahBrush[k]);
}

namespace {

// The survey line's direction of travel (West, South, North, East) as a map direction.
void LineDirection(double *pdx, double *pdy)
{
    static const double adX[4] = {-1.0, 0.0, 0.0, 1.0}, adY[4] = {0.0, -1.0, 1.0, 0.0};
    const int n = nLineDirection >= 0 && nLineDirection <= 3 ? nLineDirection : 2;
    *pdx = adX[n];
    *pdy = adY[n];
}

// Footprint k of a station (its separation's set-back o straight behind the fix along u), as the records hold it
// and in map pixels.
void StraightStationFootprint(double x, double y, double ux, double uy, int k, double *pdFoot, int *pnFoot)
{
    const double adOffset[3] = {dEm34Offset10, dEm34Offset20, dEm34Offset40};
    FootprintEnds(x - adOffset[k] * ux, y - adOffset[k] * uy, ux, uy, dSwathLeft, dSwathRight, pdFoot);
    StoredFootprint(pdFoot);
    FootprintToPixels(pdFoot, pnFoot);
}

// The map-point records of separation k's footprint and, without the colour map, its mark (in the order a rebuild
// from the file draws them).
void PutStationMark(HDC hdcMem, int k, const double *pdFoot, const int *pnFoot)
{
    WriteMarkerRecords('{', k + 1, pdFoot[0], pdFoot[1], pdFoot[2], pdFoot[3]);
    if (nColorMapView == 0) PlotSeparationMark(hdcMem, k, pnFoot);
}

// The chain's step at a station recorded at (x, y) with these separations read.
void StationStep(HDC hdcMem, double x, double y, const int abShown[3])
{
    // Path-following set-back: the stations' fixes make the track history (no tilt corrections).
    const bool bPath = nGpsOffsetSign == 1;
    if (nMapTrackState == 0) {
        dStationPrevX = x;
        dStationPrevY = y;
        for (int k = 0; k < 3; ++k) abStationPrevShown[k] = abShown[k];
        LineDirection(&dStationLineX, &dStationLineY);
        if (bPath) StartSegmentPath(x, y, 0.0, 0.0);  // writes the '{' record and advances the track state
        else WriteMarkerRecords('{', 0, 0.0, 0.0, 0.0, 0.0);
        nMapTrackState = 1;
        bStationWaiting = true;
        return;
    }
    const double L = std::hypot(x - dStationPrevX, y - dStationPrevY);
    if (!(L > 0.0)) {
        // No step from the last station: the same footprints as its own.
        if (bStationWaiting) {
            for (int k = 0; k < 3; ++k) abStationPrevShown[k] |= abShown[k];
            return;
        }
        for (int k = 0; k < 3; ++k)
            if (abShown[k]) PutStationMark(hdcMem, k, adStationPrevFoot[k], anStationPrevFoot[k]);
        return;
    }
    const double ux = (x - dStationPrevX) / L, uy = (y - dStationPrevY) / L;
    if (bPath) {
        double dStep = 0.0;
        AppendTrackPoint(x, y, 0.0, 0.0, &dStep);
        if (nTrackPointCount > TRACK_TRIM_AFTER) MoveTrackToFront(TRACK_KEEP_FROM);
    }
    const double adOffset[3] = {dEm34Offset10, dEm34Offset20, dEm34Offset40};
    const bool bFirstPair = bStationWaiting;
    double adNew[3][4];
    int anNew[3][4];
    for (int k = 0; k < 3; ++k) {
        double sx = 0.0, sy = 0.0, dx = ux, dy = uy;
        int nSegment = -1;
        if (bPath && PathSamplePoint(adOffset[k], &sx, &sy, &dx, &dy, &nSegment)) {
            FootprintEnds(sx, sy, dx, dy, dSwathLeft, dSwathRight, adNew[k]);
            StoredFootprint(adNew[k]);
            FootprintToPixels(adNew[k], anNew[k]);
        } else {
            StraightStationFootprint(x, y, ux, uy, k, adNew[k], anNew[k]);
        }
        // The waiting station's footprints lie on the first step, straight behind it.
        if (bFirstPair) {
            StraightStationFootprint(dStationPrevX, dStationPrevY, ux, uy, k, adStationPrevFoot[k],
                                     anStationPrevFoot[k]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (bFirstPair && abStationPrevShown[k]) PutStationMark(hdcMem, k, adStationPrevFoot[k], anStationPrevFoot[k]);
        if (abShown[k]) PutStationMark(hdcMem, k, adNew[k], anNew[k]);
    }
    if (nColorMapView != 0) {
        // The station's colour cells fill its segment.
        nSwathPlotRow = nSwathRow;
        nSwathPlotLastCell = nSwathCellCount - 1;
        bSwathHasCells = bInstrumentEnabled == 1 && nSwathCellCount > 0 ? 1 : 0;
        const int *o = anStationPrevFoot[0];
        PlotColourSwath(hdcMem, anNew[0][0], anNew[0][1], anNew[0][2], anNew[0][3], o[0], o[1], o[2], o[3]);
    }
    nMapTrackState = bFirstPair ? 2 : 3;
    bStationWaiting = false;
    dStationPrevX = x;
    dStationPrevY = y;
    for (int k = 0; k < 3; ++k) {
        abStationPrevShown[k] = abShown[k];
        for (int i = 0; i < 4; ++i) {
            anStationPrevFoot[k][i] = anNew[k][i];
            adStationPrevFoot[k][i] = adNew[k][i];
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The position hold (table at the top of this file)
// ---------------------------------------------------------------------------------------------------------------
namespace {

// A station accepted while a fix is held, waiting with it: the separations read at it and its colour cells; or
// (bChainEnd) the end of the station chain at a new line, in its place among the stations.
struct WaitingStation {
    bool bChainEnd = false;
    int abShown[3] = {0, 0, 0};
    std::vector<int> cells;
};

// A far fix held until the next fix decides about it, with everything that waits on it.
struct HeldFix {
    bool bHeld = false;
    double dEasting = 0.0, dNorthing = 0.0;  // map units
    int nRecState = 0;                       // the recording state it came in
    double dDistance = 0.0;                  // its distance from the fix before it
    bool bBeforeRun = false;                 // held before the running run's track started (at its Go)
    std::vector<WaitingStation> waiting;
};

HeldFix gHeld;
bool bFixTaken = false;               // a fix was taken since the view was placed
double dTakenX = 0.0, dTakenY = 0.0;  // the last fix taken, map units

enum class FixStep {
    TAKE,           // near the last fix taken, or the session's first
    HOLD,           // far from the last fix taken: held until the next fix
    CONFIRM,        // near the held fix: the held fix is taken, then this one
    DROP_AND_TAKE,  // the held fix was a jump: dropped, this one taken
    DROP_AND_HOLD,  // far from both the held fix and the last one taken: this one is held in its place
};

// Farther than any walk between two fixes (map units, whatever the map's scale).
bool FarApart(double dx, double dy)
{
    return MapMoveBreaks(dx, dy) != 0;
}

// What a fix at (x, y) is to the map; decides nothing.
FixStep ClassifyFix(double x, double y)
{
    if (!bMapViewPlaced || !bFixTaken) return FixStep::TAKE;
    const bool bFarFromTaken = FarApart(x - dTakenX, y - dTakenY);
    if (!gHeld.bHeld) return bFarFromTaken ? FixStep::HOLD : FixStep::TAKE;
    if (!FarApart(x - gHeld.dEasting, y - gHeld.dNorthing)) return FixStep::CONFIRM;
    return bFarFromTaken ? FixStep::DROP_AND_HOLD : FixStep::DROP_AND_TAKE;
}

bool StationSurvey()
{
    return nInstrumentType == INSTRUMENT_EM34 && nSurveyModePrev == 2;
}

// The station chain ends here: a station still waiting for a direction is drawn across its line's direction, and
// the next station starts a new segment.
void EndStationChainNow()
{
    if (bStationWaiting && nMapTrackState == 1) {
        HDC hdcMem = CreateCompatibleDC(nullptr);
        if (hdcMem) {
            for (int k = 0; k < 3; ++k) {
                if (!abStationPrevShown[k]) continue;
                StraightStationFootprint(dStationPrevX, dStationPrevY, dStationLineX, dStationLineY, k,
                                         adStationPrevFoot[k], anStationPrevFoot[k]);
                PutStationMark(hdcMem, k, adStationPrevFoot[k], anStationPrevFoot[k]);
            }
            DeleteDC(hdcMem);
        }
    }
    bStationWaiting = false;
    nMapTrackState = 0;
    nTrackPointCount = 0;
}

// A station at the fix (x, y) with its separations and colour cells: its step of the chain, its cells filling its
// segment; the row starts again.
void DrawStationAt(double x, double y, const int abShown[3], const int *pnCells, int nCells)
{
    if (pnCells && nSwathRow >= 0 && nSwathRow <= 1) {
        if (nCells > SWATH_CELLS_PER_ROW) nCells = SWATH_CELLS_PER_ROW;
        for (int i = 0; i < nCells; ++i) rgColorGrid[nSwathRow][i] = pnCells[i];
        nSwathCellCount = nCells;
    }
    HDC hdcMem = CreateCompatibleDC(nullptr);
    if (hdcMem) {
        StationStep(hdcMem, x, y, abShown);
        DeleteDC(hdcMem);
    }
    nSwathCellCount = 0;
    bSwathHasCells = 0;
}

// The held fix is let go with what waits on it: its stations are not drawn (their records hold the receiver's
// position); a chain end among them still ends the chain.
void DropHeldFix()
{
    bool bChainEnd = false;
    for (const WaitingStation &w : gHeld.waiting) bChainEnd = bChainEnd || w.bChainEnd;
    gHeld = HeldFix();
    if (bChainEnd) EndStationChainNow();
}

void HoldFix(double x, double y, int nRecState, double dDistance)
{
    gHeld = HeldFix();
    gHeld.bHeld = true;
    gHeld.dEasting = x;
    gHeld.dNorthing = y;
    gHeld.nRecState = nRecState;
    gHeld.dDistance = dDistance;
}

// The map takes the position: the view, the footprint of the track (not in station mode) and the window.
void TakeFix(HWND hwndMapWindow, int nRecState, double dNorthing, double dEasting, double dDistance, bool bStations)
{
    const bool bMove = bMapViewPlaced && bFixTaken && FarApart(dEasting - dTakenX, dNorthing - dTakenY);
    if (!bMapViewPlaced) gHeld = HeldFix();  // a new session's view: nothing of an earlier one waits
    int px = 0, py = 0;
    const bool bPlaced = PlaceViewAtPosition(hwndMapWindow, dNorthing, dEasting, bMove, &px, &py);
    bFixTaken = true;
    dTakenX = dEasting;
    dTakenY = dNorthing;
    if (bStations) {
        bStationFixKnown = true;
        dStationFixX = dEasting;
        dStationFixY = dNorthing;
    }
    if (!bPlaced) return;
    if (!bStations && nRecState == 1 && dDistance > 0.0) {
        HDC hdcMem = CreateCompatibleDC(nullptr);
        if (hdcMem) {
            if (nGpsOffsetSign == 1)
                FootprintStepPath(hdcMem, dEasting, dNorthing);
            else
                FootprintStepStraight(hdcMem, dEasting, dNorthing);
            DeleteDC(hdcMem);
        }
    }
    FinishPositionUpdate(hwndMapWindow, px, py);
}

// One position in either mode: the hold decides, then the fixes taken are taken in their order.
void PositionUpdate(HWND hwndMapWindow, int nRecState, double dNorthing, double dEasting, double dDistance,
                    bool bStations)
{
    switch (ClassifyFix(dEasting, dNorthing)) {
    case FixStep::HOLD:
        HoldFix(dEasting, dNorthing, nRecState, dDistance);
        return;
    case FixStep::DROP_AND_HOLD:
        DropHeldFix();
        HoldFix(dEasting, dNorthing, nRecState, dDistance);
        return;
    case FixStep::DROP_AND_TAKE:
        DropHeldFix();
        break;
    case FixStep::CONFIRM: {
        HeldFix held = std::move(gHeld);
        gHeld = HeldFix();
        // The held fix first, in the recording state it came in while this one is recorded too: a new segment
        // starts at it. The row handed over at this fix holds readings from before that start, which the file
        // holds before it too: neither the live map nor a rebuild fills the first step with them. A fix held
        // before the run's Go is a position of before the run, as a stand-by fix: the run's track starts after it.
        const int nHeldState = held.bBeforeRun ? 0 : (nRecState == 1 ? held.nRecState : nRecState);
        TakeFix(hwndMapWindow, nHeldState, held.dNorthing, held.dEasting, held.dDistance, bStations);
        bSwathHasCells = 0;
        // The station chain does not step over the move either: the stations at the held fix start a new one.
        if (bStations) EndStationChainNow();
        for (const WaitingStation &w : held.waiting) {
            if (w.bChainEnd) EndStationChainNow();
            else DrawStationAt(held.dEasting, held.dNorthing, w.abShown, w.cells.data(), (int)w.cells.size());
        }
        if (!held.waiting.empty() && bGpsActive == 1) ShowViewWithCursor(hwndMapWindow ? hwndMapWindow : hwndMap);
        break;
    }
    case FixStep::TAKE:
        break;
    }
    TakeFix(hwndMapWindow, nRecState, dNorthing, dEasting, dDistance, bStations);
}

}  // namespace

bool MapTakesFix(double dNorthing, double dEasting)
{
    const FixStep step = ClassifyFix(dEasting, dNorthing);
    return step != FixStep::HOLD && step != FixStep::DROP_AND_HOLD;
}

void UpdateMapDisplay(HWND hwndMapWindow, int nRecState, double dNorthing, double dEasting, double dDistance)
{
    PositionUpdate(hwndMapWindow, nRecState, dNorthing, dEasting, dDistance, false);
}

void UpdateMapDisplayMode2(HWND hwndMapWindow, int nRecState, double dNorthing, double dEasting, double dDistance)
{
    PositionUpdate(hwndMapWindow, nRecState, dNorthing, dEasting, dDistance, true);
}

void DrawRecordedStation()
{
    const int abShown[3] = {bEm34Sep10Shown, bEm34Sep20Shown, bEm34Sep40Shown};
    // Without a fix (none yet, or the receiver's link broken) the station has no place on the map.
    if (nRecordingState == 1 && !bGpsConnBroken && gHeld.bHeld && !gHeld.bBeforeRun) {
        // The station belongs to the held fix: it waits for it, with its colour cells.
        WaitingStation w;
        for (int k = 0; k < 3; ++k) w.abShown[k] = abShown[k];
        if (nSwathRow >= 0 && nSwathRow <= 1 && nSwathCellCount > 0) {
            const int n = nSwathCellCount < SWATH_CELLS_PER_ROW ? nSwathCellCount : SWATH_CELLS_PER_ROW;
            w.cells.assign(rgColorGrid[nSwathRow], rgColorGrid[nSwathRow] + n);
        }
        gHeld.waiting.push_back(std::move(w));
    } else if (nRecordingState == 1 && bStationFixKnown && !bGpsConnBroken) {
        DrawStationAt(dStationFixX, dStationFixY, abShown, nullptr, 0);
        if (bGpsActive == 1) ShowViewWithCursor(hwndMap);
    }
    // The station's colour cells have been painted, wait with it or had no segment to fill: the row starts again.
    nSwathCellCount = 0;
    bSwathHasCells = 0;
}

namespace {

// The station chain ends after the stations waiting on a held fix, in their place among them; at once when none
// waits.
void EndStationChainAfterWaiting()
{
    if (gHeld.bHeld && !gHeld.waiting.empty()) {
        if (!gHeld.waiting.back().bChainEnd) {
            WaitingStation w;
            w.bChainEnd = true;
            gHeld.waiting.push_back(std::move(w));
        }
        return;
    }
    EndStationChainNow();
}

}  // namespace

void EndStationChain()
{
    if (!StationSurvey()) return;
    // Stations waiting on a held fix belong to the line that ends: the chain ends after them.
    EndStationChainAfterWaiting();
}

void EndMapTrack()
{
    // A fix held now stays held through the Go with the stations waiting on it, which belong to the run that ends:
    // the next fix confirms or drops them, and their chain ends after them. The run's own stations wait on no fix
    // of before it. The track ends (at once when no station waits); the run's first fix is compared with the last
    // fix taken, the stand-by position.
    if (gHeld.bHeld) gHeld.bBeforeRun = true;
    EndStationChainAfterWaiting();
    // A station of the next run is held at a position of that run, as its position records are.
    bStationFixKnown = false;
}

void EndMapSession()
{
    // No fix comes to confirm a held fix now: it is dropped with its stations, then the track ends while the file
    // is open.
    DropHeldFix();
    EndMapTrack();
}
