// The running procedure of the logging session: the gate of every start, the start, the commit, the end and the
// cancellation that puts back what the procedure changed.
//
// A procedure belongs to the session that runs it. Which one runs is the handlers' own state (nEm61ProcedureState
// for the EM61 instruments, nCalProcedureState for the EM38-MK2 and EM38-4), written here (the steps inside a
// procedure are the handler's). This file keeps what a procedure may change (the EM61 offsets, previous offsets,
// ratios and factors; the calibrations keep their coefficients in their own backups and put them back when asked),
// whether it passed its commit point, and whether it holds the GPS reader. The handlers run the steps and report
// their commit and their end here.
//
//   state                  event                                   action
//   --------------------   -------------------------------------   ------------------------------------------------
//   none                   a start is asked (ProcedureMayStart)    allowed; the command asks its question
//   running, committed     another start is asked: any procedure   refused: the box "INFORMATION" names the one
//                          or "Delete Calibration"                 that runs; nothing changes
//   none                   nulling / filter calibration starts     offsets, previous and saved offsets, ratios and
//                          (BeginProcedure)                        factors kept; EM61 state -1 / -2, count 0;
//                                                                  "&Go" and "&QLine" greyed
//   none                   EM38-MK2 / EM38-4 calibration starts    the handler kept and cleared its coefficients;
//                          (BeginProcedure)                        the GPS reader held; state -1
//   none                   EM38-4 drift collection starts          state -3 (nothing to keep)
//   running                the result is saved or accepted         committed: a cancel keeps the result
//                          (CommitProcedure): nulling saved,
//                          filter calibration accepted, EM38-MK2
//                          calibration saved and written, EM38-4
//                          instrument calibration accepted
//   running, committed     the handler's last step, or a box of    ProcedureEnded: state normal, a GPS reader it
//                          the procedure answered Cancel           held runs again; the handler put back or kept
//                                                                  its values
//   running                E&xit (StopLogging, either branch),     CancelRunningProcedure: offsets, previous
//                          the Logging command, "&Go"              offsets, ratios, factors or coefficients put
//                                                                  back; states, counts and sums zeroed, a held
//                                                                  GPS reader runs again, "&Go" and "&QLine" back
//   committed              E&xit, the Logging command, "&Go"       CancelRunningProcedure: the committed result
//                                                                  stays in force and in the files; EM38-MK2:
//                                                                  nothing to put back; EM38-4 carrier step: the
//                                                                  carrier values put back, the accepted
//                                                                  calibration saved and written without carrier
//                                                                  terms (as its carrier question's No)
//   none                   CancelRunningProcedure, ProcedureEnded  the states are made sure to be zero / normal
//
// "&Go" and "&QLine" are greyed while a nulling or filter calibration runs: a run started under it would take
// readings decoded with offsets being measured and record none of them. They come back at its end
// (EnableProcedureButtons), unless the session gave up its instrument link.
#include "logscreen/procedure_run.h"

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "datafile/datafile_state.h"
#include "logscreen/logscreen.h"
#include "processing/conductivity_handlers.h"
#include "processing/em384_handler.h"
#include "processing/em61lx2_handler.h"
#include "processing/em61mk2_decode.h"
#include "processing/em61mk2_handler.h"

namespace {

// What a nulling or filter calibration may change, kept at its start.
struct Em61Values {
    double adOffset[4], adPrevOffset[4], adSavedOffset[4];
    double dRatioLeft, dRatioRight, dRatioLeftPrev, dRatioRightPrev;
    double dFactorLeft, dFactorRight, dFactorLeftPrev, dFactorRightPrev;
};
Em61Values keptEm61;
int bKeptEm61 = 0;
// The running procedure passed its commit point.
int bCommitted = 0;
// The GPS reader held by a calibration.
int bGpsHeldByProcedure = 0;

int IsOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

void KeepEm61Values()
{
    Em61Values &k = keptEm61;
    for (int i = 0; i < 4; i++) {
        k.adOffset[i] = adOffset[i];
        k.adPrevOffset[i] = adPrevOffset[i];
        k.adSavedOffset[i] = adSavedOffset[i];
    }
    k.dRatioLeft = dFilterRatioLeft;
    k.dRatioRight = dFilterRatioRight;
    k.dRatioLeftPrev = dFilterRatioLeftPrev;
    k.dRatioRightPrev = dFilterRatioRightPrev;
    k.dFactorLeft = dFilterFactorLeft;
    k.dFactorRight = dFilterFactorRight;
    k.dFactorLeftPrev = dFilterFactorLeftPrev;
    k.dFactorRightPrev = dFilterFactorRightPrev;
    bKeptEm61 = 1;
}

void PutBackEm61Values()
{
    const Em61Values &k = keptEm61;
    for (int i = 0; i < 4; i++) {
        adOffset[i] = k.adOffset[i];
        adPrevOffset[i] = k.adPrevOffset[i];
        adSavedOffset[i] = k.adSavedOffset[i];
    }
    dFilterRatioLeft = k.dRatioLeft;
    dFilterRatioRight = k.dRatioRight;
    dFilterRatioLeftPrev = k.dRatioLeftPrev;
    dFilterRatioRightPrev = k.dRatioRightPrev;
    dFilterFactorLeft = k.dFactorLeft;
    dFilterFactorRight = k.dFactorRight;
    dFilterFactorLeftPrev = k.dFactorLeftPrev;
    dFilterFactorRightPrev = k.dFactorRightPrev;
}

void ReleaseGpsReader()
{
    if (!bGpsHeldByProcedure) return;
    bGpsHeldByProcedure = 0;
    dwGpsDataTick = GetTickCount();  // the time it was held is no silence of the receiver
    HANDLE hThread = hGpsThread;
    if (IsOpen(hThread)) ResumeThread(hThread);
}

void ZeroProcedureStates()
{
    if (nEm61ProcedureState < 0) nEm61ProcedureState = 1;
    nProcedureCount = 0;
    for (int k = 0; k < 4; k++) adNullSum[k] = adNullSumB[k] = 0.0;
    dFilterSum1 = dFilterSum2 = dFilterSum3 = dFilterSum4 = 0.0;
    nCalProcedureState = 0;
    nCalPhase = 0;
    nEm38Mk2CalStep = 0;
    nCalStep = 0;
    nCalSampleCount = 0;
    for (double &d : adCalSum) d = 0.0;
    nDriftCount = 0;
    bKeptEm61 = 0;
    bCommitted = 0;
}

const wchar_t *ProcedureName(SessionProcedure p)
{
    switch (p) {
    case PROCEDURE_NULLING: return L"Nulling";
    case PROCEDURE_FILTER_CALIBRATION: return L"Filter Calibration";
    case PROCEDURE_CALIBRATION: return L"Calibration";
    case PROCEDURE_DRIFT: return L"Drift Control";
    default: return L"A procedure";
    }
}

}  // namespace

SessionProcedure RunningProcedure()
{
    if (nEm61ProcedureState == -1) return PROCEDURE_NULLING;
    if (nEm61ProcedureState == -2 || nEm61ProcedureState == -3) return PROCEDURE_FILTER_CALIBRATION;
    if (nCalProcedureState == -1) return PROCEDURE_CALIBRATION;
    if (nCalProcedureState == -3) return PROCEDURE_DRIFT;
    return PROCEDURE_NONE;
}

int GoAndQuickLineAllowed()
{
    const SessionProcedure p = RunningProcedure();
    return !bInstrumentLinkGivenUp && p != PROCEDURE_NULLING && p != PROCEDURE_FILTER_CALIBRATION;
}

int ProcedureMayStart()
{
    const SessionProcedure running = RunningProcedure();
    if (running == PROCEDURE_NONE) return 1;
    wchar_t szText[160];
    if (swprintf(szText, 160, L"%ls in progress.\r\nPlease wait until it is completed.", ProcedureName(running)) < 0)
        szText[0] = 0;
    ShowMessageDialog(hwndLog, L"MESSAGEOK", L"INFORMATION", szText);
    if (hwndLog) {
        InvalidateRect(hwndLog, nullptr, TRUE);
        UpdateWindow(hwndLog);
        SetFocus(hwndLog);
    }
    return 0;
}

void BeginProcedure(SessionProcedure kind)
{
    bCommitted = 0;
    switch (kind) {
    case PROCEDURE_NULLING:
    case PROCEDURE_FILTER_CALIBRATION:
        KeepEm61Values();
        nProcedureCount = 0;
        nEm61ProcedureState = kind == PROCEDURE_FILTER_CALIBRATION ? -2 : -1;
        // In monitoring the command greys the first row; with a file open the second row is the one shown.
        if (nRecordingState != 0)
            for (int i = 0; i < 2; i++)
                if (hwndLogButtonsAlt[i]) EnableWindow(hwndLogButtonsAlt[i], FALSE);
        break;
    case PROCEDURE_CALIBRATION:
        HoldGpsForProcedure();
        nCalProcedureState = -1;
        break;
    case PROCEDURE_DRIFT:
        nCalProcedureState = -3;
        break;
    default:
        break;
    }
}

void CommitProcedure()
{
    if (RunningProcedure() != PROCEDURE_NONE) bCommitted = 1;
}

int ProcedureCommitted() { return bCommitted; }

void HoldGpsForProcedure()
{
    HANDLE hPort = hGpsPort, hThread = hGpsThread;
    if (bGpsHeldByProcedure || !IsOpen(hPort) || !IsOpen(hThread)) return;
    SuspendThread(hThread);
    bGpsHeldByProcedure = 1;
}

void ProcedureEnded()
{
    switch (RunningProcedure()) {
    case PROCEDURE_NULLING:
    case PROCEDURE_FILTER_CALIBRATION:
        nEm61ProcedureState = 1;
        break;
    case PROCEDURE_CALIBRATION:
    case PROCEDURE_DRIFT:
        nCalProcedureState = 0;
        nCalPhase = 0;
        nEm38Mk2CalStep = 0;
        nCalStep = 0;
        break;
    default:
        break;
    }
    bKeptEm61 = 0;
    bCommitted = 0;
    ReleaseGpsReader();
}

void CancelRunningProcedure()
{
    const SessionProcedure running = RunningProcedure();
    switch (running) {
    case PROCEDURE_NULLING:
    case PROCEDURE_FILTER_CALIBRATION:
        if (bKeptEm61 && !bCommitted) PutBackEm61Values();
        break;
    case PROCEDURE_CALIBRATION:
        if (nInstrumentType == INSTRUMENT_EM384) {
            if (bCommitted) KeepAcceptedEm384Calibration();
            else RestoreEm384CoefficientBackup();
        } else if (!bCommitted) {
            RestoreEm38Mk2CalibrationBackup();  // (once committed, saved and written: nothing comes after it)
        }
        if (bGpsEnabled == 1 && hwndSpeed) ShowWindow(hwndSpeed, SW_SHOW);  // hidden by the calibration's start
        break;
    default:
        break;
    }
    ZeroProcedureStates();
    ReleaseGpsReader();
    // The buttons it greyed come back (they are the next session's too).
    if ((running == PROCEDURE_NULLING || running == PROCEDURE_FILTER_CALIBRATION) && GoAndQuickLineAllowed())
        for (int i = 0; i < 2; i++)
            if (hwndLogButtonsAlt[i]) EnableWindow(hwndLogButtonsAlt[i], TRUE);
}
