// EM61-MK2 reading handler: normalisation phase, nulling, reading records, colour cells and the live displays.
#include "processing/em61mk2_handler.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/text.h"
#include "core/settings.h"
#include "datafile/datafile.h"
#include "displays/numbers.h"
#include "displays/profiles.h"
#include "logscreen/logscreen.h"
#include "logscreen/procedure_run.h"
#include "logscreen/run_settings.h"
#include "map/map_state.h"
#include "map/pens.h"
#include "processing/em61lx2_offsets.h"
#include "processing/em61mk2_decode.h"

// Filled only when AccumulateReferenceReadings starts in state -2; the EM61-LX2 calibration copies
// it back into adOffset when the operator cancels or a coil's factor is refused.
double adSavedOffset[4];
double adNullSum[4];
double adNullSumB[4];
// At 0 the next accumulator call starts a new step instead of summing; on completion
// AccumulateNullReadings leaves it at N and AccumulateReferenceReadings at N + 1.
int nProcedureCount = 0;
int nNullingReadingsMk2 = 50;
int nNullingReadings = 100;

DWORD dwElapsedTotalMs = 0;
int anTotalElapsedHms[3];

namespace {

// Every mode code other than 'T', 'D', 'E' and 'F' counts as a marker, so any unknown mode value
// is treated as one too.
bool IsMarkerLetter(int c)
{
    return c != 'T' && c != 'D' && c != 'E' && c != 'F';
}

}  // namespace

// With no window the pair is all null, so callers test hdc before drawing and can still hand the
// pair to GiveDc, which then releases nothing.
WindowDc TakeDc(HWND hwnd)
{
    if (!hwnd) return {nullptr, nullptr};
    return {hwnd, GetDC(hwnd)};
}
void GiveDc(const WindowDc &w)
{
    if (w.hdc) ReleaseDC(w.hwnd, w.hdc);
}

// Clears a status box with the button face and writes the text clipped to it; an empty box draws nothing.
void WriteStatusBox(HDC hdc, const RECT &rc, HFONT hFont, const wchar_t *szText, HBRUSH hbrFill)
{
    // An empty or inverted rectangle, such as a box with no size yet, is neither filled nor
    // written.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    // The fill comes before the text test, so a call with null or empty text just clears the box;
    // the handlers use that to clear the marker box on every frame before they may write "MARKER".
    FillRect(hdc, &rc, hbrFill ? hbrFill : hbrButtonFace);
    if (!szText || !szText[0]) return;
    if (hFont) SelectObject(hdc, hFont);
    RECT r = rc;
    DrawText(hdc, szText, -1, &r, DT_LEFT | DT_SINGLELINE);
}

void EnableProcedureButtons()
{
    // Recording state 0 uses the monitor row; any other state uses the record row.
    HWND *ahRow = nRecordingState == 0 ? ahMonitorButton : ahRecordButton;
    static const int anButton[3] = {0, 1, 3};
    // "&Go" and "&QLine" stay greyed in a session that gave up its instrument link.
    const int bGoAndQuickLine = nRecordingState == 0 || !CommandGreyed(COMMAND_QUICK_LINE);
    // Button 3 is always enabled; buttons 0 and 1 only when bGoAndQuickLine allows them. Button 2
    // is never touched here.
    for (int i : anButton)
        if (ahRow[i] && (i == 3 || bGoAndQuickLine)) EnableWindow(ahRow[i], TRUE);
    for (int i = 0; i < 4; i++)
        if (ahSideButton[i]) EnableWindow(ahSideButton[i], TRUE);
}

void ClearSidePanel(HDC hdc)
{
    if (hbrWhite) FillRect(hdc, &rcSidePanel, hbrWhite);
}

namespace {

void ShowNullingProgress()
{
    WindowDc w = TakeDc(hwndNumbers);
    if (!w.hdc) return;
    SetBkMode(w.hdc, TRANSPARENT);
    if (hFontBold) SelectObject(w.hdc, hFontBold);
    ClearSidePanel(w.hdc);
    TextOut(w.hdc, nTextMarginX + 25, rcSidePanelValues.top + nLineHeight, L"Nulling:", 8);
    wchar_t sz[32];
    int n = swprintf(sz, 32, L"%2d of %2d", nProcedureCount, nNullingReadingsMk2);
    // A failed format gives a negative n, which is drawn as zero characters.
    TextOut(w.hdc, rcSidePanelValues.left, rcSidePanelValues.top + 2 * nLineHeight, sz, n > 0 ? n : 0);
    if (hFontNormal) SelectObject(w.hdc, hFontNormal);
    // If the accumulator has already moved the state to 1, the panel is cleared again and the
    // channel labels come back, so the final count does not stay on screen.
    if (nEm61ProcedureState == 1) {
        ClearSidePanel(w.hdc);
        DrawChannelLabels(w.hdc);
    }
    GiveDc(w);
}

}  // namespace

void RunNormalisationStep()
{
    // Cleared on every call and set again only on the call that finds the reference ready, so it
    // marks just the step that ends the phase.
    bReferencePhaseDone = 0;
    int nProgress = bReferenceReady == 1 ? 100 : AccumulateReferenceAverage();
    WindowDc w = TakeDc(hwndNumbers);
    if (w.hdc) {
        SetBkMode(w.hdc, TRANSPARENT);
        if (hFontNormal) SelectObject(w.hdc, hFontNormal);
        ClearSidePanel(w.hdc);
        TextOut(w.hdc, nTextMarginX, rcSidePanelValues.top + nLineHeight, L"Normalization:", 14);
        if (hFontBold) SelectObject(w.hdc, hFontBold);
        wchar_t sz[16];
        int n = swprintf(sz, 16, L"%3d %c", nProgress, L'%');
        TextOut(w.hdc, rcSidePanelValues.left + 10, rcSidePanelValues.top + 2 * nLineHeight, sz, n > 0 ? n : 0);
        if (hFontNormal) SelectObject(w.hdc, hFontNormal);
    }
    if (bReferenceReady == 1) {
        // While GPS is enabled but has no valid position, the buttons stay disabled; the state
        // still moves to 1 below.
        if (!(bGpsEnabled > 0 && bGpsPositionValid == 0)) {
            static const int anButton[3] = {0, 1, 3};
            for (int i : anButton)
                if (ahMonitorButton[i]) EnableWindow(ahMonitorButton[i], TRUE);
            for (int i = 0; i < 4; i++)
                if (ahSideButton[i]) EnableWindow(ahSideButton[i], TRUE);
        }
        nEm61ProcedureState = 1;
        if (w.hdc) {
            ClearSidePanel(w.hdc);
            DrawChannelLabels(w.hdc);
        }
        bReferencePhaseDone = 1;
    }
    GiveDc(w);
}

void StoreSwathCell(int nCell)
{
    if (bSwathSampling != 1) return;
    if (nSwathRow < 0 || nSwathRow > 1) return;
    // Only rows 0 and 1 exist; once the row holds SWATH_CELLS_PER_ROW cells, further cells are
    // dropped until the count is reset elsewhere.
    if (nSwathCellCount < 0 || nSwathCellCount >= SWATH_CELLS_PER_ROW) return;
    rgColorGrid[nSwathRow][nSwathCellCount] = nCell;
    nSwathCellCount++;
}

namespace {

// Colour cell of a recorded reading; a full row takes no more cells until the next position starts a new one.
void StoreColourCell(const double adShown[4])
{
    // Views 1 to 4 select channel view - 1; view 0 or any value outside that range stores nothing.
    if (nColorMapView <= 0 || nColorMapView > 4) return;
    StoreSwathCell(ColorScaleIndex(adShown[nColorMapView - 1], dScale1Min));
}

}  // namespace

// The 27-byte reading record: the rewritten frame, the frame's tick and the line feed.
bool FrameOfThisRun(DWORD dwTick)
{
    const DWORD dwStart = dwRecordingStartTick;
    // A start tick of 0 means no start has been set, and then every frame counts as part of the
    // run.
    return dwStart == 0 || TickNotBefore(dwTick, dwStart);
}

bool FrameOfRecordingRun(DWORD dwTick)
{
    if (nRecordingState == 1) return FrameOfThisRun(dwTick);
    const DWORD dwPause = dwRecordingPauseTick;
    // When paused, a frame is taken only if a pause tick exists and the frame is not later than
    // it. For example, with start 1000 and pause 5000, a frame at 4990 is recorded and one at 5010
    // is not.
    return nRecordingState == -1 && dwPause != 0 && FrameOfThisRun(dwTick) && TickNotBefore(dwPause, dwTick);
}

int WriteReadingRecord(char *pRecord, DWORD dwTick)
{
    const int L = DataRecordBytes();
    int nl = nDataRecordNewline;
    // An out-of-range newline index falls back to the last byte of the record.
    if (nl < 0 || nl >= L) nl = L - 1;
    char szTick[16];
    // "%10lu" right-aligns the tick in 10 characters, and even the largest 32-bit tick has 10
    // digits, so szTick always holds 10 characters and its terminator.
    snprintf(szTick, sizeof szTick, "%10lu", (unsigned long)dwTick);
    for (int i = 0; i < 10 && 16 + i < nl; i++) pRecord[16 + i] = szTick[i];
    // Bytes 26 up to the newline are padded with spaces. For L = 27 and nl = 26 the tick fills
    // bytes 16 to 25, nothing is padded, '\n' goes at 26 and the terminator at 27, so pRecord must
    // hold L + 1 bytes.
    for (int i = 26; i < nl; i++) pRecord[i] = ' ';
    pRecord[nl] = '\n';
    pRecord[L] = 0;
    return WriteDataRecord(pRecord);
}

void ShowRecordingStatus(HDC hdc)
{
    wchar_t sz[32];
    FormatBoxText(sz, 32, L"%-11.2f", dStation);
    WriteStatusBox(hdc, rcStatusStation, hFontBold, sz);
    swprintf(sz, 32, L"%-7d", nTotalReadingCount);
    WriteStatusBox(hdc, rcStatusCount, hFontNormal, sz);
    ShowElapsedTime(hdc);
}

void ShowElapsedTime(HDC hdc)
{
    // The time is recomputed on every draw, so the box shows the time at this frame, not at the
    // last recorded reading.
    UpdateElapsedTime(GetTickCount());
    wchar_t sz[32];
    if (swprintf(sz, 32, L"%02d:%02d:%02d", anTotalElapsedHms[0], anTotalElapsedHms[1], anTotalElapsedHms[2]) > 0)
        WriteStatusBox(hdc, rcStatusTime, hFontNormal, sz);
}

namespace {

// A recorded reading: its colour cell, the station advance, the counts, the profile step and the status panel.
void CountRecordedEm61Reading(const double a[4], const int anProfileY[4], HDC hdcLog)
{
    StoreColourCell(a);
    // The first recorded reading of a line keeps the current station and sets the flag; each later
    // one advances it. With station 0 and increment 0.5, the readings fall at 0, 0.5, 1.0.
    if (bStationStarted == 1) dStation += dStationIncrement;
    nLineReadingCount++;
    nTotalReadingCount++;
    bStationStarted = 1;
    WindowDc curve = TakeDc(hwndCurve1);
    if (curve.hdc) ScrollCurveWindow(curve.hdc, anProfileY);
    GiveDc(curve);
    // Without a log window nothing is drawn, but the elapsed time still advances.
    if (hdcLog) ShowRecordingStatus(hdcLog);
    else UpdateElapsedTime(GetTickCount());
}

void RunNormalStep(char *pRecord, DWORD dwTick)
{
    double ch[4], dCurrent = 0.0;
    int nBattery = 0, nMode = 0, nClass = 0;
    short nGain = 0;
    DecodeInstrumentFrame(pRecord, ch, &dCurrent, &nBattery, &nGain, &nMode, &nClass);
    double a[4];
    // The scaled values drive the profile, the decay bars and the colour cell; the numbers window
    // shows the raw channels.
    ApplySignedSqrtScale(ch, a);
    int anProfileY[4], anDecayY[4];
    ChannelValuesToScreen(a, anProfileY, anDecayY);

    const bool bMarker = IsMarkerLetter(nMode);
    // Outside survey mode 2, every frame triggers a record. In mode 2, ordinary frames set 0 and a
    // marker frame records only when the previous frame was not a marker. For example, the modes
    // T, M, M, T, M give the triggers 0, 1, -1, 0, 1.
    if (!bMarker) {
        nRecordTrigger = nSurveyMode == 2 ? 0 : 1;
    } else if (nSurveyMode == 2) {
        nRecordTrigger = nRecordTrigger == 0 ? 1 : -1;
    } else {
        nRecordTrigger = 1;
    }

    WindowDc log = TakeDc(hwndLog);
    if (log.hdc) SetBkMode(log.hdc, TRANSPARENT);
    if (nRecordTrigger == 1 && FrameOfRecordingRun(dwTick)) {
        WriteHeldGpsWithReading();  // the manual mode's position goes with the reading
        if (WriteReadingRecord(pRecord, dwTick)) CountRecordedEm61Reading(a, anProfileY, log.hdc);
    }

    if (log.hdc) {
        // In mode 2 a marker is signalled by a sound, when audio ticks are on, instead of the
        // "MARKER" box.
        WriteStatusBox(log.hdc, rcStatusMarker, hFontBold, nullptr);
        if (bMarker && nSurveyMode != 2) WriteStatusBox(log.hdc, rcStatusMarker, hFontBold, L"MARKER");
    }
    if (bMarker && nSurveyMode == 2 && bAudioTicks == 1)
        PlaySound(L"SOUND_RESULT", hInst, SND_RESOURCE | SND_ASYNC | SND_NOSTOP);

    if (log.hdc) {
        wchar_t sz[32];
        FormatBatteryText(nBattery, sz, 32);
        WriteStatusBox(log.hdc, rcStatusVoltage, hFontNormal, sz);
        FormatCurrentText(dCurrent, nClass, sz, 32);
        WriteStatusBox(log.hdc, rcStatusCurrent, hFontNormal, sz);
        // The mode box shows a single character.
        sz[0] = Em61Mk2ModeCharacter(nMode);
        sz[1] = 0;
        WriteStatusBox(log.hdc, rcStatusMode, hFontNormal, sz);
    }
    GiveDc(log);

    WindowDc numbers = TakeDc(hwndNumbers);
    if (numbers.hdc) DrawChannelValues(numbers.hdc, ch[0], ch[1], ch[2], ch[3]);
    GiveDc(numbers);
    WindowDc decay = TakeDc(hwndDecay);
    if (decay.hdc) DrawChannelBars(decay.hdc, anDecayY, 4);
    GiveDc(decay);
}

}  // namespace

void UpdateElapsedTime(DWORD dwNow)
{
    // DWORD subtraction wraps modulo 2^32, so the difference stays right across a tick-counter
    // rollover. nTotalElapsedMs adds time counted before the current start tick. For example,
    // 3725000 ms gives s = 3725, h = 1, m = 2 and 5 seconds, shown as 01:02:05.
    dwElapsedTotalMs = (dwNow - dwRecordStartTick) + (DWORD)nTotalElapsedMs;
    DWORD s = dwElapsedTotalMs / 1000;
    DWORD h = s / 3600;
    DWORD m = (s - 3600 * h) / 60;
    anTotalElapsedHms[0] = (int)h;
    anTotalElapsedHms[1] = (int)m;
    anTotalElapsedHms[2] = (int)(s - 3600 * h - 60 * m);
}

// The end of a nulling is its commit point: the new offsets are saved with the settings, so that leaving the
// program before the next save keeps them, as the data file's offset records do.
static void SaveCompletedNulling()
{
    CommitProcedure();  // first: the save writes the result
    SaveSettingsKeepingConfiguration();
}

void AccumulateNullReadings(double dCh1, double dCh2, double dCh3, double dCh4)
{
    // The first call only saves the offsets as previous and zeroes the offsets and sums; its
    // reading is not summed. Calls at counts 1 to N each add one reading, so the division at count
    // N averages exactly N readings.
    if (nProcedureCount == 0) {
        for (int k = 0; k < 4; k++) {
            adPrevOffset[k] = adOffset[k];
            adOffset[k] = 0.0;
            adNullSum[k] = 0.0;
        }
        nProcedureCount = 1;
        return;
    }
    adNullSum[0] += dCh1;
    adNullSum[1] += dCh2;
    adNullSum[2] += dCh3;
    adNullSum[3] += dCh4;
    const int N = nNullingReadingsMk2 > 0 ? nNullingReadingsMk2 : 1;
    if (nProcedureCount >= N) {
        for (int k = 0; k < 4; k++) adOffset[k] = adNullSum[k] / N;
        // With a data file open the change is recorded, so that the file's readings are redrawn with their offsets.
        if (nRecordingState == -1 || nRecordingState == 1)
            WriteOffsetRecords(adOffset[0], adOffset[1], adOffset[2], adOffset[3], adPrevOffset[0], adPrevOffset[1],
                               adPrevOffset[2], adPrevOffset[3]);
        SaveCompletedNulling();
        ProcedureEnded();
        EnableProcedureButtons();
        nProcedureCount = N;
        return;
    }
    nProcedureCount++;
}

int AccumulateReferenceReadings(double dCh1, double dCh2, double dCh3, double dCh4)
{
    if (nProcedureCount == 0) {
        for (int k = 0; k < 4; k++) {
            // In calibration state -2 the offsets are kept in adSavedOffset rather than
            // adPrevOffset, so that the calibration's Cancel can restore them.
            if (nEm61ProcedureState == -2) adSavedOffset[k] = adOffset[k];
            else adPrevOffset[k] = adOffset[k];
            adOffset[k] = 0.0;
            adNullSumB[k] = 0.0;
        }
        nProcedureCount = 1;
        return 0;
    }
    adNullSumB[0] += dCh1;
    adNullSumB[1] += dCh2;
    adNullSumB[2] += dCh3;
    adNullSumB[3] += dCh4;
    const int N = nNullingReadings > 0 ? nNullingReadings : 1;
    // Returns 1 only on the completing call. The count is then set to N + 1, which lets the
    // calibration's first part, testing count <= nNullingReadings, open its box on this very
    // reading.
    if (nProcedureCount >= N) {
        for (int k = 0; k < 4; k++) adOffset[k] = adNullSumB[k] / N;
        // In state -2 nothing is written or saved and the procedure is not ended here; the
        // calibration continues to its second part, which writes and saves only if accepted.
        if (nEm61ProcedureState != -2) {
            // Written while logging too, so that the readings before the change are redrawn and mapped again with
            // the offsets of their time.
            if (nRecordingState == -1 || nRecordingState == 1)
                WriteOffsetLines(0, 1, adOffset[0], adOffset[1], adOffset[2], adOffset[3], adPrevOffset[0],
                                 adPrevOffset[1], adPrevOffset[2], adPrevOffset[3]);
            SaveCompletedNulling();
            ProcedureEnded();
        }
        nProcedureCount = N + 1;
        return 1;
    }
    nProcedureCount++;
    return 0;
}

LRESULT OnInstrumentReadingMsg(HWND, UINT, WPARAM, LPARAM)
{
    // Room for the longest record of any build, so that the record length can never reach past the buffer.
    char achRecord[DATA_RECORD_MAX + 1 > 64 ? DATA_RECORD_MAX + 1 : 64];
    memset(achRecord, 0, sizeof achRecord);
    // Only the 16 frame bytes are copied; the rest stays zero until WriteReadingRecord puts the
    // tick at byte 16 onward.
    memcpy(achRecord, szInstrumentRecord, 16);
    achRecord[16] = 0;
    // The tick of the frame, read from the atomic that the reader thread sets.
    const DWORD dwTick = adwFrameTick[0].load();

    switch (nEm61ProcedureState) {
    case -1: {
        double ch[4], dCurrent;
        int nBattery, nMode, nClass;
        short nGain;
        DecodeInstrumentFrame(achRecord, ch, &dCurrent, &nBattery, &nGain, &nMode, &nClass);
        AccumulateNullReadings(ch[0], ch[1], ch[2], ch[3]);
        ShowNullingProgress();
        break;
    }
    case 0:
        RunNormalisationStep();
        break;
    case 1:
        RunNormalStep(achRecord, dwTick);
        break;
    // States outside -1, 0 and 1 return here and leave szInstrumentRecord as it is.
    default:
        return 0;
    }
    // The handled frame is marked as taken by zeroing its first byte.
    szInstrumentRecord[0] = 0;
    return 0;
}
