// The running procedure of the logging session: start, end, and the cancellation that puts back what it saved.
//
// A procedure belongs to the session that runs it. Which one runs is the handlers' own state (nEm61ProcedureState
// for the EM61 instruments, nCalProcedureState for the EM38-MK2 and EM38-4); this file keeps only what a procedure
// saved at its start (the offsets and filter ratios in force, whether it holds the GPS reader) and is the one place
// that starts, ends and cancels one. The handlers run the steps and report their end here.
//
//   state                     event                                     action
//   -----------------------   ---------------------------------------   ---------------------------------------------
//   none                      nulling / filter calibration starts       offsets and ratios kept; EM61 state -1 / -2,
//                             (BeginEm61Procedure)                      count 0; "&Go" and "&QLine" greyed
//   none                      EM38-MK2 / EM38-4 calibration starts      the handler keeps and clears its coefficients
//                             (HoldGpsForProcedure)                     and sets state -1; the GPS reader is held
//   none                      EM38-4 drift collection starts            the handler sets state -3 (nothing to keep)
//   running                   the handler's last step, or a box of      ProcedureEnded: a GPS reader it held runs
//                             the procedure answered Cancel             again; the handler put back or kept values
//   running                   E&xit (StopLogging, either branch), the   CancelRunningProcedure: offsets, ratios or
//                             Logging command, "&Go"                    coefficients put back, states, counts and
//                                                                       sums zeroed, a held GPS reader runs again,
//                                                                       "&Go" and "&QLine" back
//   none                      CancelRunningProcedure                    the states are made sure to be zero
//
// "&Go" and "&QLine" are greyed while a nulling or filter calibration runs: a run started under it would take
// readings decoded with offsets being measured and record none of them. They come back at its end
// (EnableProcedureButtons), unless the session gave up its instrument link.
#include "logscreen/procedure_run.h"

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/settings.h"
#include "logscreen/logscreen.h"
#include "processing/conductivity_handlers.h"
#include "processing/em384_handler.h"
#include "processing/em61lx2_handler.h"
#include "processing/em61mk2_decode.h"
#include "processing/em61mk2_handler.h"

namespace {

// What the running EM61 procedure saved at its start.
double adKeptOffset[4];
double dKeptRatioLeft = 0.0, dKeptRatioRight = 0.0;
int bKeptEm61 = 0;
// The GPS reader held by a calibration.
int bGpsHeldByProcedure = 0;

int IsOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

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

void BeginEm61Procedure(SessionProcedure kind)
{
    for (int k = 0; k < 4; k++) adKeptOffset[k] = adOffset[k];
    dKeptRatioLeft = dFilterRatioLeft;
    dKeptRatioRight = dFilterRatioRight;
    bKeptEm61 = 1;
    nProcedureCount = 0;
    nEm61ProcedureState = kind == PROCEDURE_FILTER_CALIBRATION ? -2 : -1;
    // In monitoring the command greys the first row; with a file open the second row is the one shown.
    if (nRecordingState != 0)
        for (int i = 0; i < 2; i++)
            if (hwndLogButtonsAlt[i]) EnableWindow(hwndLogButtonsAlt[i], FALSE);
}

void HoldGpsForProcedure()
{
    HANDLE hPort = hGpsPort, hThread = hGpsThread;
    if (bGpsHeldByProcedure || !IsOpen(hPort) || !IsOpen(hThread)) return;
    SuspendThread(hThread);
    bGpsHeldByProcedure = 1;
}

void ProcedureEnded()
{
    bKeptEm61 = 0;
    ReleaseGpsReader();
}

void CancelRunningProcedure()
{
    const SessionProcedure running = RunningProcedure();
    switch (running) {
    case PROCEDURE_NULLING:
    case PROCEDURE_FILTER_CALIBRATION:
        if (bKeptEm61) {
            for (int k = 0; k < 4; k++) adOffset[k] = adKeptOffset[k];
            dFilterRatioLeft = dKeptRatioLeft;
            dFilterRatioRight = dKeptRatioRight;
        }
        break;
    case PROCEDURE_CALIBRATION:
        if (nInstrumentType == INSTRUMENT_EM384) RestoreEm384CoefficientBackup();
        else RestoreEm38Mk2CalibrationBackup();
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
