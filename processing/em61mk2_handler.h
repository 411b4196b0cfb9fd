// EM61-MK2 reading handler: normalisation phase, nulling, reading records, colour cells and the live displays.
#pragma once

#include "platform/platform.h"

// ---------------------------------------------------------------------------------------------------------------
// Nulling data
// ---------------------------------------------------------------------------------------------------------------
// adOffset (core/settings.h) holds the offsets in force, adPrevOffset (datafile/datafile_state.h) those before the
// nulling in progress.
extern double adSavedOffset[4];   // offsets before the first step of the EM61-LX2 filter calibration
extern double adNullSum[4];       // sums of AccumulateNullReadings
extern double adNullSumB[4];      // sums of AccumulateReferenceReadings
extern int nProcedureCount;       // readings counted in the procedure step; 0 = not started
extern int nNullingReadingsMk2;   // 50: readings averaged by an EM61-MK2 nulling
extern int nNullingReadings;      // 100: readings averaged by AccumulateReferenceReadings

// Elapsed recording time of the session as the handlers show it.
extern DWORD dwElapsedTotalMs;
extern int anTotalElapsedHms[3];  // hours, minutes, seconds

// Set by the logging session (logscreen/session.cpp, which holds the other session counters and the status boxes
// of logscreen/logscreen.h): 1 once a reading of the line advanced the station.
extern int bStationStarted;

// ---------------------------------------------------------------------------------------------------------------
// Handler and nulling accumulators
// ---------------------------------------------------------------------------------------------------------------
// WM_EM61MK2_READING: one step of the active procedure on the frame in szInstrumentRecord; returns 0.
LRESULT OnInstrumentReadingMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// EM61-MK2 nulling: the first call starts it (offsets to 0), the next nNullingReadingsMk2 are averaged into
// adOffset; then the state returns to 1, offset records are written in stand-by and the buttons are enabled.
void AccumulateNullReadings(double dCh1, double dCh2, double dCh3, double dCh4);
// Its EM61-LX2 twin over nNullingReadings (nulling, and the first step of the filter calibration in state -2).
int AccumulateReferenceReadings(double dCh1, double dCh2, double dCh3, double dCh4);

// ---------------------------------------------------------------------------------------------------------------
// Steps the EM61 handlers share
// ---------------------------------------------------------------------------------------------------------------
// A device context of a display window for one drawing step; nothing when the window does not exist.
struct WindowDc {
    HWND hwnd;
    HDC hdc;
};
WindowDc TakeDc(HWND hwnd);
void GiveDc(const WindowDc &w);
// Clears a status box (with the button face unless another brush is given) and writes the text clipped to it; an
// empty box draws nothing.
void WriteStatusBox(HDC hdc, const RECT &rc, HFONT hFont, const wchar_t *szText, HBRUSH hbrFill = nullptr);
// The first row's buttons 0, 1, 3 (or the second row's while a file is open) and the channel boxes enabled again.
void EnableProcedureButtons();
// The side panel of the numbers window filled white.
void ClearSidePanel(HDC hdc);
// Normalisation phase: the frame's current into the ring, "Normalization:" with its percentage; state 1 once full.
void RunNormalisationStep();
// A colour cell at the next place of the current swath row while swath sampling is on; a full row takes no more.
void StoreSwathCell(int nCell);
// Writes the reading record: the rewritten frame (bytes 0..15), the frame's tick "%10lu" and the line feed.
// Returns 1 when the record is in the file, 0 when it is not (no file open, or the write failed).
int WriteReadingRecord(char *pRecord, DWORD dwTick);
// The rule of every reading handler: a frame belongs to this recording run when its tick is not earlier than the
// start of recording. A frame read before (one handed over while Go ran) is neither recorded nor counted nor
// drawn, and a reading whose record could not be written is not counted or drawn either: the station, the count
// and the profiles show what the file holds.
bool FrameOfThisRun(DWORD dwTick);
// A frame whose reading goes into the recording run: the run is on and the frame is of it, or the run was paused
// after the frame arrived (a reader held up handed it over late: it belongs to the run it arrived in, judged by its
// own tick as at the run's start).
bool FrameOfRecordingRun(DWORD dwTick);
// Station, reading count and elapsed time into the status panel.
void ShowRecordingStatus(HDC hdc);
// The elapsed recording time brought up to now and drawn into its box of the status panel.
void ShowElapsedTime(HDC hdc);

// Elapsed recording time at tick dwNow into dwElapsedTotalMs and anTotalElapsedHms.
void UpdateElapsedTime(DWORD dwNow);
