// Status panel painting: the logging screen's own surface, the status line and the pause hint.
#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "displays/displays.h"
#include "displays/grid.h"
#include "displays/legend.h"
#include "displays/numbers.h"
#include "logscreen/logscreen.h"
#include "logscreen/status_panel.h"
#include "map/map.h"
#include "map/map_view.h"
#include "map/pens.h"
#include "processing/em384_handler.h"
#include "processing/em61mk2_handler.h"
#include "processing/gps_position.h"

namespace {

// Formats one value; a text that does not fit its buffer reads "N/A".
template <typename... Args>
void Format(wchar_t *szOut, size_t nSize, const wchar_t *szFormat, Args... args)
{
    // swprintf returns a negative count when the text plus its terminator would not fit in nSize
    // characters; the second call then writes the three letters, which fit any buffer the callers
    // pass (64 or 300).
    if (swprintf(szOut, nSize, szFormat, args...) < 0) swprintf(szOut, nSize, L"N/A");
}

int TextWidth(HDC hdc, const wchar_t *sz)
{
    // Zeroed first so that a failed measure gives width 0 and callers centre as if the text were
    // empty.
    SIZE s = {0, 0};
    GetTextExtentPoint32(hdc, sz, (int)wcslen(sz), &s);
    return s.cx;
}

// Draws at the current font, colour and background mode of hdc, unclipped; each paint helper
// relies on the caller having set these.
void Text(HDC hdc, int x, int y, const wchar_t *sz) { TextOut(hdc, x, y, sz, (int)wcslen(sz)); }

void TextAt(HDC hdc, const RECT &rc, const wchar_t *sz)
{
    // A box with either a width or a height draws its text at its top-left corner, unclipped; a
    // box never laid out (all zero) draws nothing. For example, {5, 5, 5, 20} still draws, because
    // its height is non-zero.
    if (rc.right > rc.left || rc.bottom > rc.top) Text(hdc, rc.left, rc.top, sz);
}

// A text that keeps within its box: one wider than the box takes the narrow face.
void TextWithin(HDC hdc, const RECT &rc, const wchar_t *sz)
{
    // A box without width draws nothing; only the box's left and right edges bound the text, and
    // its top is where the text starts.
    if (rc.right > rc.left) TextOutWithin(hdc, rc.left, rc.top, sz, (int)wcslen(sz), rc.left, rc.right);
}

// A box holding a changing text: filled with the button face, the text clipped to it.
void FillAndWrite(HDC hdc, const RECT &rc, const wchar_t *sz)
{
    // An empty box is skipped. The fill erases the previous, possibly longer, value before the new
    // one is drawn over it.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    FillRect(hdc, &rc, hbrButtonFace);
    // DrawText takes a non-const RECT, so a copy of the box is passed; a length of -1 makes it
    // measure up to the terminator.
    RECT r = rc;
    DrawText(hdc, sz, -1, &r, DT_LEFT | DT_SINGLELINE);
}

// A label that ends where its value box begins.
void LabelBefore(HDC hdc, const RECT &rcValue, const wchar_t *sz)
{
    if (rcValue.right < rcValue.left) return;
    // The label is right-aligned against the value box. For example, a box left of 200 and a label
    // 60 wide start the label at x = 140. A zero-width box still gets its label.
    Text(hdc, rcValue.left - TextWidth(hdc, sz), rcValue.top, sz);
}

bool IsTwoScaleInstrument()
{
    // These instruments show two scales side by side (the default case of the scale labels), and
    // their bottom labels stand 2 px lower.
    switch (nInstrumentType) {
    case INSTRUMENT_EM31MK2:
    case INSTRUMENT_EM38:
    case INSTRUMENT_EM38MK2:
    case INSTRUMENT_EM384:
    case INSTRUMENT_CS21: return true;
    default: return false;
    }
}

// Step 8: the colour-scale strip between the profiles and the bar column, colour 0 at the bottom.
void PaintColourStrip(HDC hdc)
{
    // The strip is drawn only with a non-zero colour-map view, GPS enabled and GPS active; view 0
    // has no strip.
    if (!(nColorMapView > 0 && bGpsEnabled > 0 && bGpsActive == 1)) return;
    const int bottom = nBarColumnY + nCurveAreaHeightB;
    SelectObject(hdc, hpenDarkGrey);
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    Rectangle(hdc, nScaleStripX, nBarColumnY, nScaleStripX + nScaleStripWidth, bottom);
    // The nColorScaleSteps + 1 bands share the column height less 2 px. For example, height 202
    // with 9 steps gives s = 20: band 9 spans bottom-200 to bottom-180 and band 0 spans bottom-20
    // to bottom. Each edge is truncated on its own, so neighbouring bands meet without gaps.
    const double s = (double)(nCurveAreaHeightB - 2) / (nColorScaleSteps + 1);
    for (int i = nColorScaleSteps; i >= 0; i--) {
        SelectObject(hdc, ahColorScalePen[i]);
        SelectObject(hdc, ahColorScaleBrush[i]);
        Rectangle(hdc, nScaleStripX + 2, bottom - (int)((i + 1) * s), nScaleStripX + nScaleStripWidth - 1,
                  bottom - (int)(i * s));
    }
}

// Step 10: the reading-scale labels over and under the bar column.
void PaintScaleLabels(HDC hdc)
{
    if (bInstrumentEnabled <= 0) return;
    const int bTwo = IsTwoScaleInstrument();
    // The top label's cell ends on the column's top edge at most.
    SIZE sCell = {0, 0};
    GetTextExtentPoint32(hdc, L"8", 1, &sCell);
    // With a text height of 16 and a digit cell 18 high, the top labels stand 18 px above the
    // column.
    const int yTop = nBarColumnY - std::max((int)nTextHeight - 1, (int)sCell.cy);
    const int yBottom = nBarColumnY + nCurveAreaHeightB + (bTwo ? 2 : 0);
    // In portrait the labels sit over the bar column itself; in landscape they sit over the status
    // panel, in a fixed 110 px cell. h is half a cell, one half for each of two scales.
    const int cLeft = bPortrait ? nBarColumnX : nStatusPanelX;
    const int cWidth = bPortrait ? nBarColumnWidth : 110;
    const int h = cWidth / 2;
    wchar_t sz[64];
    // Index 0 holds the maxima, written above the column; index 1 holds the minima, written below
    // it.
    const double adValue1[2] = {dScale1Max, dScale1Min}, adValue2[2] = {dScale2Max, dScale2Min};
    const int anY[2] = {yTop, yBottom};
    for (int k = 0; k < 2; k++) {
        switch (nInstrumentType) {
        case INSTRUMENT_GRAD601:
        case INSTRUMENT_EM61LX2:
        case INSTRUMENT_EM61MK2: {
            Format(sz, 64, nInstrumentType == INSTRUMENT_GRAD601 ? L"%0.1f nT/m" : L"%0.1f mV", adValue1[k]);
            const int w = TextWidth(hdc, sz);
            Text(hdc, cLeft + (cWidth - w) / 2, anY[k], sz);
            // No copy over the profile window where the tilt line of the pseudo GGA stands there.
            const int bTiltLine = nGpsFormat == 7 && bPseudoGga == 1 && bGpsEnabled > 0 &&
                                  (nInstrumentType == INSTRUMENT_EM61MK2 || nInstrumentType == INSTRUMENT_GRAD601);
            // A second copy, centred over the profile window, is drawn only when GPS is active,
            // the profile copy is switched on, and no tilt line occupies that place.
            const int bCopy = bGpsActive == 1 && !(nInstrumentType == INSTRUMENT_EM61MK2 && nGpsFormat == 7 &&
                                                   bPseudoGga == 1) && !bTiltLine && bProfileScaleCopy;
            if (bCopy) Text(hdc, nCurveWndX + (nCurveWndWidth - w) / 2, anY[k], sz);
            break;
        }
        case INSTRUMENT_EM34: {
            Format(sz, 64, L"%0.0fmS/m", adValue1[k]);
            const int w = TextWidth(hdc, sz);
            // An EM34 label is moved 10 px left when the top one is wider than the cell or the
            // bottom one is wider than half of it. It is centred in 110 px whatever cWidth is.
            const int p = (k == 0 ? w > cWidth : w > h) ? 10 : 0;
            Text(hdc, cLeft - p + (110 - w) / 2, anY[k], sz);
            break;
        }
        default: {
            Format(sz, 64, L"%0.0fmS/m", adValue1[k]);
            int w = TextWidth(hdc, sz);
            // The first scale is centred in the left half, 10 px further left when it is wider
            // than that half. The second scale is centred in the right half, 2 px in.
            Text(hdc, cLeft - (w > h ? 10 : 0) + (h - w) / 2, anY[k], sz);
            // The second scale reads in ppt unless an EM38-4 or a CS-21 has its in-phase units set
            // to a non-zero value.
            const int bPpt = !((nInstrumentType == INSTRUMENT_EM384 || nInstrumentType == INSTRUMENT_CS21) &&
                               nInphaseUnits != 0);
            Format(sz, 64, bPpt ? L"%0.0fppt" : L"%0.0fmS/m", adValue2[k]);
            w = TextWidth(hdc, sz);
            Text(hdc, cLeft + h + (h - w) / 2 + 2, anY[k], sz);
            break;
        }
        }
    }
    if (nInstrumentType == INSTRUMENT_EM61MK2) {
        if (bTiltMeterOn == 1) {
            TextAt(hdc, rcTiltMeterLabel, L"Tilt Meter:");
            TextAt(hdc, rcTiltRollLabel, L"Roll:");
            TextAt(hdc, rcTiltPitchLabel, L"Pitch:");
        } else {
            TextAt(hdc, rcTiltMeterLabel, L"Tilt Meter: Disabled");
        }
    }
}

// Step 11: the rounded frames around the station and GPS groups.
void PaintGroupFrames(HDC hdc)
{
    RECT a, b;
    // The same rectangles the rest of the panel layout computes, so the frames enclose the groups'
    // rows.
    StatusGroupFrames(&a, &b);
    SelectObject(hdc, hpenDarkGrey);
    SelectObject(hdc, hbrButtonFace);
    RoundRect(hdc, a.left, a.top, a.right, a.bottom, 10, 10);
    RoundRect(hdc, b.left, b.top, b.right, b.bottom, 10, 10);
}

// Step 12: the labels of the mode, voltage and current rows.
void PaintModeRowLabels(HDC hdc)
{
    // Without an instrument the mode rows carry a fixed notice: "Instrument" in bold at the mode
    // row's height, then "Disabled" and "GXY Mode".
    if (bInstrumentEnabled <= 0) {
        SelectObject(hdc, hFontBold);
        Text(hdc, rcBatteryLabel.left, rcStatusMode.top, L"Instrument");
        TextAt(hdc, rcBatteryLabel, L"Disabled");
        SelectObject(hdc, hFontNormal);
        TextAt(hdc, rcCurrentLabel, L"GXY Mode");
        return;
    }
    wchar_t sz[64];
    const wchar_t *szDipole = nDipoleMode == 0 ? L"Dipole: Vertical" : L"Dipole: Horiz.";
    switch (nInstrumentType) {
    case INSTRUMENT_EM61LX2: {
        // Profile windows 300 px wide or less leave room only for the one-letter labels.
        const bool bShort = nCurveWndWidth <= 300;
        TextAt(hdc, rcBatteryLabel, bShort ? L"B:" : L"Battery: ");
        TextAt(hdc, rcCurrentLabel, bShort ? L"T:" : L"Current: ");
        break;
    }
    case INSTRUMENT_EM61MK2:
        LabelBefore(hdc, rcStatusMode, L"Mode: ");
        LabelBefore(hdc, rcStatusVoltage, L"Battery: ");
        LabelBefore(hdc, rcStatusCurrent, L"Current: ");
        break;
    case INSTRUMENT_EM31MK2: {
        static const wchar_t *const aszComponent[3] = {L"Component: Both", L"Component: Inph.",
                                                       L"Component: Conductivity"};
        LabelBefore(hdc, rcStatusMode, L"Selected for file :");
        TextWithin(hdc, rcBatteryLabel, szDipole);
        // A component outside 0..2 draws no component label.
        if (nComponent >= 0 && nComponent <= 2) TextWithin(hdc, rcCurrentLabel, aszComponent[nComponent]);
        break;
    }
    case INSTRUMENT_EM38:
        LabelBefore(hdc, rcStatusMode, L"Selected for file :");
        TextWithin(hdc, rcBatteryLabel, szDipole);
        TextWithin(hdc, rcCurrentLabel, nComponent == 0 ? L"Comp.: Cond." : L"Comp.: Inph.");
        break;
    case INSTRUMENT_EM34:
        // After a manual survey the EM34 rows show the reading count per station instead of dipole
        // and separation.
        if (nSurveyModePrev == 2) {
            LabelBefore(hdc, rcStatusMode, L"Survey: Manual");
            Format(sz, 64, L"%4d  Readings", nEm34Configuration);
            TextWithin(hdc, rcBatteryLabel, sz);
        } else {
            LabelBefore(hdc, rcStatusMode, L"Selected for file :");
            // The EM34-3's dipole mode numbers a coil configuration (dipole and separation): the letter tells.
            TextWithin(hdc, rcBatteryLabel, nEm34DipoleLetter == 'V' ? L"Dipole: Vertical" : L"Dipole: Horiz.");
            Format(sz, 64, L"Sep: %5d m", nEm34Separation);
            TextWithin(hdc, rcCurrentLabel, sz);
        }
        break;
    case INSTRUMENT_EM38MK2:
        LabelBefore(hdc, rcStatusMode, L"Selected for file :");
        TextWithin(hdc, rcBatteryLabel, szDipole);
        break;
    default: break;  // Grad601, EM38-4, CS-21: no mode rows
    }
}

// Steps 13 to 16: station group, GPS group, file name and totals.
void PaintGroups(HDC hdc)
{
    wchar_t sz[300];
    SelectObject(hdc, hFontNormal);
    TextAt(hdc, rcLineNameLabel, L"Curr. Line:");
    FillAndWrite(hdc, rcLineNameValue, szSurveyLine);
    TextAt(hdc, rcStationLabel, L"Station:      ");
    SelectObject(hdc, hFontBold);
    // The value is left-aligned and padded to 11 characters, e.g. 12.5 becomes "12.50" followed by
    // six spaces.
    Format(sz, 300, L"%-11.2f", dStation);
    FillAndWrite(hdc, rcStatusStation, sz);

    SelectObject(hdc, hFontNormal);
    if (bGpsEnabled > 0) {
        TextAt(hdc, rcPositionsLabel, L"Positions: ");
        Format(sz, 300, L"%-6d", (int)nGpsPositionCount);
        FillAndWrite(hdc, arcGpsBox[GPS_BOX_POSITIONS], sz);
        SelectObject(hdc, hFontBold);
        FillAndWrite(hdc, arcGpsBox[GPS_BOX_QUALITY], L"RTS");
        SelectObject(hdc, hFontNormal);
        TextAt(hdc, rcDopLabel, DopLabelText());
        if (nGpsFormat != 7 && nGpsFormat != 8) TextAt(hdc, rcSatLabel, L"Sat:");
        // Latitude and longitude labels appear only for coordinate units 0 with a format below 7;
        // every other case uses northing and easting.
        const int bGeodetic = nCoordUnits == 0 && nGpsFormat < 7;
        TextAt(hdc, rcLatLabel, bGeodetic ? L"Lat:" : L"N:");
        TextAt(hdc, rcLonLabel, bGeodetic ? L"Lon:" : L"E:");
        if (nCoordUnits != 0) TextAt(hdc, rcZoneLabel, L"Z:");
        // The DOP box starts as "N/A", except for format 7 in pseudo-GGA mode.
        if (!(nGpsFormat == 7 && bPseudoGga == 1)) {
            SelectObject(hdc, hFontBold);
            FillAndWrite(hdc, arcGpsBox[GPS_BOX_DOP], L"N/A");
        }
    } else {
        // Without GPS the DOP box is cleared and used for the "GPS Disabled" notice.
        const RECT &rc = arcGpsBox[GPS_BOX_DOP];
        if (rc.right > rc.left) FillRect(hdc, &rc, hbrButtonFace);
        SelectObject(hdc, hFontBold);
        TextAt(hdc, rc, L"GPS Disabled");
    }

    SelectObject(hdc, hFontNormal);
    // State 0 shows a padded empty label. Every other state shows the data file name, widened from
    // its narrow form into at most 264 characters.
    if (nRecordingState == 0) {
        FillAndWrite(hdc, rcFileNameText, L"File:        ");
    } else {
        wchar_t szName[264];
        NarrowToWideUnsigned(szDataFileName, szName, 264);
        Format(sz, 300, L"File: %ls", szName);
        FillAndWrite(hdc, rcFileNameText, sz);
    }
    TextAt(hdc, rcTotalStationsLabel, L"Tot. Stns:");
    Format(sz, 300, L"%-7d", nTotalReadingCount);
    FillAndWrite(hdc, rcStatusCount, sz);
    TextAt(hdc, rcTotalTimeLabel, L"Tot. Time:");
    // The hours, minutes and seconds get two digits at least; 100 hours or more simply widen the
    // text.
    Format(sz, 300, L"%02d:%02d:%02d", anTotalElapsedHms[0], anTotalElapsedHms[1], anTotalElapsedHms[2]);
    FillAndWrite(hdc, rcStatusTime, sz);
}

// Step 17: the speed scale under the speed bar.
void PaintSpeedScale(HDC hdc)
{
    // The scale is drawn only when GPS is enabled with the value 1 exactly.
    if (bGpsEnabled != 1) return;
    wchar_t sz[64];
    TextAt(hdc, rcSpeedLabel, L"Speed:");
    const int y = rcSpeedValue.top;
    Format(sz, 64, L"%0.1f", dSpeedScaleMin);
    Text(hdc, nLayoutMarginX, y, sz);
    Format(sz, 64, L"%0.1f", dSpeedScaleMax);
    int right = 0;
    // The maximum is right-aligned to the map's right edge when GPS is active. Otherwise it aligns
    // to the end of the graph band in landscape, or of the speed bar in portrait.
    if (bGpsActive == 1) right = nMapWndX + nMapViewPixels;
    else if (!bPortrait) right = nLayoutMarginX + nGraphBandWidth;
    else right = nSpeedBarX + nSpeedBarWidth;
    Text(hdc, right - TextWidth(hdc, sz), y, sz);
}

}  // namespace

const wchar_t *LoggingStateText(int nState, int nMode)
{
    static const wchar_t *const aszText[3][3] = {
        {L"Stand By (Auto)", L"Stand By (Wheel)", L"Stand By (Manual)"},
        {L"Monitoring (Auto)", L"Monitoring (Wheel)", L"Monitoring (Manual)"},
        {L"Logging (Auto)", L"Logging (Wheel)", L"Logging (Manual)"},
    };
    // Rows are indexed by nState + 1: -1 is stand-by, 0 monitoring, 1 logging. For example, state
    // 1 with mode 2 gives "Logging (Manual)". Any value outside the table gives an empty text.
    if (nState < -1 || nState > 1 || nMode < 0 || nMode > 2) return L"";
    return aszText[nState + 1][nMode];
}

const wchar_t *DopLabelText()
{
    // One label per GPS format, 0 to 8.
    static const wchar_t *const aszLabel[9] = {L"PDOP:", L"HDOP:", L"PDOP:", L"GDOP:", L"GDOP:",
                                               L"PDOP:", L"PDOP:", L"PDOP:", L"PDOP:"};
    // The pseudo-GGA mode of format 7 overrides the table; formats outside 0..8 read "PDOP:".
    if (nGpsFormat == 7 && bPseudoGga == 1) return L"SLAM Conf.:";
    if (nGpsFormat < 0 || nGpsFormat > 8) return L"PDOP:";
    return aszLabel[nGpsFormat];
}

int DrawStatusLine(unsigned kind)
{
    // Without the window nothing is drawn and the result is 0; otherwise the result is the
    // ReleaseDC result.
    if (!hwndLog) return 0;
    HDC hdc = GetDC(hwndLog);
    HGDIOBJ hOldFont = SelectObject(hdc, hFontNormal);
    SetBkMode(hdc, TRANSPARENT);
    // Kind 0 rewrites only the file name. Kinds 1 to 3 rewrite the state text, and any other kind
    // draws nothing.
    if (kind == 0) {
        wchar_t szName[264], sz[300];
        NarrowToWideUnsigned(szDataFileName, szName, 264);
        Format(sz, 300, L"File: %ls", szName);
        FillAndWrite(hdc, rcFileNameText, sz);
    } else if (kind >= 1 && kind <= 3) {
        // Kind 1 maps to monitoring, 2 to stand-by and 3 to logging; the session code draws 2
        // after a pause and 3 at a start. Entry 0 is never read.
        static const int anState[4] = {0, 0, -1, 1};
        if (rcStatusLineText.right > rcStatusLineText.left) FillRect(hdc, &rcStatusLineText, hbrButtonFace);
        Text(hdc, rcStatusLineText.left, rcStatusLineText.top, LoggingStateText(anState[kind], nSurveyModePrev));
    }
    SelectObject(hdc, hOldFont);
    return ReleaseDC(hwndLog, hdc);
}

void StatusGroupFrames(RECT *prcFirst, RECT *prcSecond)
{
    const int G1 = anGpsGroupLeft[0], G2 = anGpsGroupLeft[1], G3 = anGpsGroupLeft[2];
    const int T = anGpsRowY[0], R = nButtonRowHeight, B = nClientHeight - nBottomMargin;
    const int Hb = nBarColumnY + nCurveAreaHeightB;
    RECT a, b;
    // Landscape without active GPS places the groups side by side: the station frame ends 4 px
    // below the fifth GPS row, and the GPS frame runs down to the bottom margin.
    if (!bPortrait && bGpsActive != 1) {
        a = RECT{G1, T - 4, G2 - 5, anGpsRowY[4] + nLineHeight + 4};
        b = RECT{G2 + 5, T - 4, G3 - 5, B};
    } else if (!bPortrait && nCurveWndWidth > 300) {
        a = RECT{G1, T - 4, G2 - 10, nGraphBandHeight};
        b = RECT{G2, T - 4, G3, nGraphBandHeight};
    } else if (!bPortrait) {
        a = RECT{G1, T - 4, G1 + nCurveWndWidth, nGraphBandHeight};
        b = RECT{G2, T - 4 - R, G2 + nCurveWndWidth, nGraphBandHeight - R};
    } else if (bGpsActive == 1) {
        a = RECT{G1, T - 4, G1 + nStatusColumnWidth, B};
        b = RECT{G2, T - 4 - R, G2 + nStatusColumnWidth, B - R};
    } else {
        // Beside the bar column: the station group up to the second column, the GPS group from there to the
        // third, which the rows layout moves to give the GPS group the width it needs.
        a = RECT{G1, T - 4, G2 - 5, Hb};
        b = RECT{G2, T - 4, G3, Hb};
    }
    *prcFirst = a;
    *prcSecond = b;
}

void DrawPauseHint(int state)
{
    if (!hwndLog) return;
    HDC hdc = GetDC(hwndLog);
    SelectObject(hdc, hbrButtonFace);
    const int width = rcPauseHintArea.right - rcPauseHintArea.left;
    SetBkMode(hdc, TRANSPARENT);
    // Clients narrower than 1000 px use the normal font; wider ones use the light font.
    HGDIOBJ hOldFont = SelectObject(hdc, nClientWidth < 1000 ? hFontNormal : hFontLight);
    const int bEm34Manual = nInstrumentType == INSTRUMENT_EM34 && nSurveyMode == 2;
    // State 1 draws the hint and state -1 erases it; any other state changes nothing.
    if (state == 1) {
        const wchar_t *szFirst = L"Tap/Click PAUSE button or";
        // Lines a text height apart; the light font of wide screens is taller than the panel's text.
        SIZE sFirst = {0, 0};
        GetTextExtentPoint32(hdc, szFirst, (int)wcslen(szFirst), &sFirst);
        // For example, a light font 20 high against a text height of 16 puts the lines at top + 20
        // and top + 40.
        const int nStep = sFirst.cy > nTextHeight ? sFirst.cy : nTextHeight;
        Text(hdc, rcPauseHintArea.left + (width - sFirst.cx) / 2, rcPauseHintArea.top + nStep, szFirst);
        static const wchar_t *const aszSecond[4] = {L"press any key to pause", L"press <ENTER> to pause",
                                                    L"<Space Bar> to pause", L"press key <P> pause"};
        // A pause key outside 0..3 leaves the second line out.
        if (nPauseKey >= 0 && nPauseKey <= 3) {
            const wchar_t *sz = aszSecond[nPauseKey];
            Text(hdc, rcPauseHintArea.left + (width - TextWidth(hdc, sz)) / 2,
                 rcPauseHintArea.top + 2 * nStep, sz);
        }
        if (bEm34Manual) {
            SelectObject(hdc, hFontBold);
            FillAndWrite(hdc, rcHintLine, L"Push switch RECORD");
            SelectObject(hdc, hFontNormal);
        }
    } else if (state == -1) {
        // The erase covers the whole hint area, plus the EM34 prompt line when one was drawn.
        if (width > 0) FillRect(hdc, &rcPauseHintArea, hbrButtonFace);
        if (bEm34Manual && rcHintLine.right > rcHintLine.left) FillRect(hdc, &rcHintLine, hbrButtonFace);
    }
    SelectObject(hdc, hOldFont);
    ReleaseDC(hwndLog, hdc);
}

LRESULT OnScreenLogPaint(HWND hwnd, UINT, WPARAM, LPARAM)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rcClient;
    GetClientRect(hwnd, &rcClient);
    // The client size places the frame lines; H less the bottom margin is their lower end.
    const int W = rcClient.right, H = rcClient.bottom;
    SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ hOldFont = SelectObject(hdc, hFontNormal);
    HGDIOBJ hOldPen = SelectObject(hdc, hpenDarkGrey);
    HGDIOBJ hOldBrush = SelectObject(hdc, hbrButtonFace);

    // 1. Map size, right-aligned to the map's right edge.
    // The box keeps the width of its widest text; the text stands right-aligned in it.
    if (bGpsActive == 1) DrawMapSizeText(hdc);
    // 2. EM38-4: calibration state and dipole mode.
    if (nInstrumentType == INSTRUMENT_EM384) {
        static const wchar_t *const aszCalib[3] = {L"Calib: OFF", L"Calib: ON", L"Calib/Offset: ON"};
        SetTextColor(hdc, RGB(0, 0, 255));
        // A calibration state outside 0..2 shows "Calib: OFF".
        const int n = (nEm384CalibrationState >= 0 && nEm384CalibrationState <= 2) ? nEm384CalibrationState : 0;
        FillAndWrite(hdc, rcCalibText, aszCalib[n]);
        SetTextColor(hdc, RGB(0, 0, 0));
        FillAndWrite(hdc, rcDipoleModeText, L"Dipole Mode: Horizontal");
        // Display mode 1: the inversion panel in the second profile window's place.
        if (nEm384DisplayMode == 1) DrawInversionPanelOn(hdc);
        // The normal font is put back for the following steps, whatever the EM38-4 block left
        // selected.
        SelectObject(hdc, hFontNormal);
    }
    // 3. The map channel title in the light font.
    SelectObject(hdc, hFontLight);
    DrawMapChannelTitle(hdc);
    SelectObject(hdc, hFontNormal);
    SelectObject(hdc, hbrButtonFace);
    // 4. Tilt line labels in the pseudo-GGA mode.
    const int bTiltLine = nInstrumentType == INSTRUMENT_EM61MK2 || nInstrumentType == INSTRUMENT_EM38MK2 ||
                          nInstrumentType == INSTRUMENT_EM31MK2 || nInstrumentType == INSTRUMENT_GRAD601;
    // Tilt labels appear only for format 7 in pseudo-GGA mode with GPS enabled, on one of the four
    // instruments listed.
    if (nGpsFormat == 7 && bPseudoGga == 1 && bGpsEnabled > 0 && bTiltLine) {
        TextAt(hdc, rcSlamLabel, L"SLAM:");
        TextAt(hdc, rcTiltRLabel, L"R:");
        TextAt(hdc, rcTiltPLabel, L"P:");
        TextAt(hdc, rcTiltYLabel, L"Y:");
    }
    // 5. Grad601: the gradient label.
    if (nInstrumentType == INSTRUMENT_GRAD601)
        Text(hdc, rcGradientLabel.left, rcGradientLabel.top, L"Gradient [nT/m]");
    // 6. EM61-LX2 with an alarm: the target lamps and the alarm letters.
    if (nInstrumentType == INSTRUMENT_EM61LX2 && nAlarmType > 0) DrawModeIndicator(hdc);
    // 7. Frame lines and their corner circles.
    const int B = H - nBottomMargin;
    SelectObject(hdc, hpenDarkGrey);
    MoveToEx(hdc, 10, 10, nullptr);
    LineTo(hdc, 10, B);
    MoveToEx(hdc, W - 14, B, nullptr);
    LineTo(hdc, W - 14, 10);
    // Each circle is 6 px across and centred on a line end, e.g. 7..13 around the point (10, 10).
    Ellipse(hdc, 7, 7, 13, 13);
    Ellipse(hdc, W - 17, 7, W - 11, 13);
    Ellipse(hdc, 7, B - 3, 13, B + 3);
    Ellipse(hdc, W - 17, B - 3, W - 11, B + 3);
    // 8. The colour-scale strip.
    PaintColourStrip(hdc);
    // The strip leaves scale pens and brushes selected; the dark pen and the face brush are needed
    // again for the group frames.
    SelectObject(hdc, hpenDarkGrey);
    SelectObject(hdc, hbrButtonFace);
    // 9. The logging state.
    SelectObject(hdc, hFontNormal);
    if (rcStatusLineText.right > rcStatusLineText.left) FillRect(hdc, &rcStatusLineText, hbrButtonFace);
    // The paint reads the recording state directly, where DrawStatusLine maps its kind to a state.
    Text(hdc, rcStatusLineText.left, rcStatusLineText.top, LoggingStateText(nRecordingState, nSurveyModePrev));
    // 10. Reading-scale labels.
    PaintScaleLabels(hdc);
    // 11. Frames of the station and GPS groups.
    PaintGroupFrames(hdc);
    // 12. Mode-row labels.
    SelectObject(hdc, hFontNormal);
    PaintModeRowLabels(hdc);
    // 13 to 16. Station group, GPS group, file name and totals.
    PaintGroups(hdc);
    // 17. Speed scale.
    SelectObject(hdc, hFontNormal);
    PaintSpeedScale(hdc);
    // 18. The instruction of a running procedure's step.
    DrawProcedurePrompt(hdc);

    // The objects the paint found selected are put back before the DC is released.
    SelectObject(hdc, hOldFont);
    SelectObject(hdc, hOldPen);
    SelectObject(hdc, hOldBrush);
    EndPaint(hwnd, &ps);
    if (hwndLog) UpdateWindow(hwndLog);
    // The keyboard goes back to the logging screen, unless a dialog of its own holds it.
    HWND hFocus = GetFocus();
    // Focus returns here when nothing holds it, the main window holds it, or a direct child such
    // as a button does, so the pause key reaches this window.
    if (!hFocus || hFocus == hwndMain || GetParent(hFocus) == hwnd) SetFocus(hwnd);
    return 0;
}
