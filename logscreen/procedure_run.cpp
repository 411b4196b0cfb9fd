// The running procedure of the logging session: the gate of every start, the start, the commit, the end and the
// cancellation that puts back what the procedure changed.
//
// A procedure belongs to the session that runs it. Which one runs is the handlers' own state (nEm61ProcedureState
// for the EM61 instruments, nCalProcedureState for the EM38-MK2 and EM38-4), written here (the steps inside a
// procedure are the handler's). This file keeps what a procedure may change (the EM61 offsets, previous offsets,
// ratios and factors; the calibrations keep their coefficients in their own backups and put them back when asked),
// whether it passed its commit point, and whether it holds the GPS reader. The handlers run the steps and report
// their commit and their end here. A settings save while one runs writes what its cancel would leave in force, so
// that the file never holds values cleared or half measured; the line commands wait for its end, so that every
// reading of the data file follows a line block with the values it was decoded with.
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
//   running                the result is saved (CommitProcedure,   committed: a cancel keeps the result
//                          before its save): nulling saved,
//                          filter calibration accepted, EM38-MK2
//                          calibration saved and written
//   running                the EM38-4 instrument calibration is    accepted: a cancel keeps it and has it saved and
//                          accepted (AcceptProcedureResult)        written without carrier terms
//   running, committed     the handler's last step, or a box of    ProcedureEnded: state normal, a GPS reader it
//                          the procedure answered Cancel           held runs again; the handler put back or kept
//                                                                  its values
//   running                E&xit (StopLogging, either branch),     CancelRunningProcedure: offsets, previous
//                          the Logging command, "&Go"              offsets, ratios, factors or coefficients put
//                                                                  back; states, counts and sums zeroed, a held
//                                                                  GPS reader runs again, "&Go" and "&QLine" back
//   committed              E&xit, the Logging command, "&Go"       CancelRunningProcedure: the committed result
//                                                                  stays in force and in the files
//   accepted               E&xit, the Logging command, "&Go"       CancelRunningProcedure: the carrier values put
//                                                                  back, the accepted calibration saved and written
//                                                                  without carrier terms (as its carrier
//                                                                  question's No)
//   running, accepted      the EM38-4 carrier step: its last       committed: the whole result stays, a cancel
//                          collection saved (CommitProcedure)      puts nothing back
//   running                a settings save (a setup dialog's OK,   the file gets what a cancel would leave in force
//   (committed, accepted)  a handler's own save)                   (SaveSettingsAsProcedureKeeps): before the commit
//                                                                  the values kept at the start, after it the
//                                                                  result; the values in force stay as they are
//   running, committed,    New Line, Quick Line, New Station       refused as a start (ProcedureMayStart): the box
//   accepted                                                       names the procedure; no line block is written,
//                                                                  nothing changes
//   running, committed,    E&xit's question "Confirm Exit" up      the procedure goes on reading but holds its next
//   accepted               (AskHoldingProcedure)                   box (ProcedureQuestionsHeld) until it is
//                                                                  answered; Yes cancels it (row above)
//   running, committed,    any cancel or end                       a held GPS reader is let go with its port
//   accepted                                                       emptied; a cancel leaves the screen as the end
//                                                                  does (prompt and progress painted away)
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
#include "displays/reading_windows.h"
#include "logscreen/logscreen.h"
#include "processing/conductivity_handlers.h"
#include "processing/dispatch.h"
#include "processing/em384_handler.h"
#include "processing/em61lx2_handler.h"
#include "processing/em61mk2_decode.h"
#include "processing/em61mk2_handler.h"

#include <cstring>

namespace {

// What a nulling or filter calibration may change, kept at its start.
struct Em61Values {
    double adOffset[4], adPrevOffset[4], adSavedOffset[4];
    double dRatioLeft, dRatioRight, dRatioLeftPrev, dRatioRightPrev;
    double dFactorLeft, dFactorRight, dFactorLeftPrev, dFactorRightPrev;
};
Em61Values keptEm61;
int bKeptEm61 = 0;
// How far the running procedure got: its result saved (committed), or accepted but still to be saved by a cancel.
enum { RESULT_NONE = 0, RESULT_ACCEPTED = 1, RESULT_COMMITTED = 2 };
int nResult = RESULT_NONE;
// The GPS reader held by a calibration.
int bGpsHeldByProcedure = 0;
// A question of the session is up: the procedure holds its own next box.
int bQuestionsHeld = 0;

// The calibration values a procedure may change, taken and put back around a save.
struct CalibrationValues {
    double adCal[12], adCalB[8], adCalPrev[12], adCalBPrev[8], adFreeMean[8], adCarrier[8];
};
struct ProcedureValues {
    Em61Values em61;
    CalibrationValues cal;
};

void TakeEm61Values(Em61Values &k)
{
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
}

void PutEm61Values(const Em61Values &k)
{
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

ProcedureValues TakeProcedureValues()
{
    ProcedureValues v;
    TakeEm61Values(v.em61);
    CalibrationValues &c = v.cal;
    memcpy(c.adCal, adCalibration, sizeof c.adCal);
    memcpy(c.adCalB, adCalibrationB, sizeof c.adCalB);
    memcpy(c.adCalPrev, adCalibrationPrev, sizeof c.adCalPrev);
    memcpy(c.adCalBPrev, adCalibrationBPrev, sizeof c.adCalBPrev);
    memcpy(c.adFreeMean, adCarrierFreeMean, sizeof c.adFreeMean);
    memcpy(c.adCarrier, adCarrierMean, sizeof c.adCarrier);
    return v;
}

void PutProcedureValues(const ProcedureValues &v)
{
    PutEm61Values(v.em61);
    const CalibrationValues &c = v.cal;
    memcpy(adCalibration, c.adCal, sizeof c.adCal);
    memcpy(adCalibrationB, c.adCalB, sizeof c.adCalB);
    memcpy(adCalibrationPrev, c.adCalPrev, sizeof c.adCalPrev);
    memcpy(adCalibrationBPrev, c.adCalBPrev, sizeof c.adCalBPrev);
    memcpy(adCarrierFreeMean, c.adFreeMean, sizeof c.adFreeMean);
    memcpy(adCarrierMean, c.adCarrier, sizeof c.adCarrier);
}

// What a cancel of the running procedure leaves in force, put in force (values only: nothing saved or written).
void PutBackForCancel(SessionProcedure running)
{
    switch (running) {
    case PROCEDURE_NULLING:
    case PROCEDURE_FILTER_CALIBRATION:
        if (bKeptEm61 && nResult == RESULT_NONE) PutEm61Values(keptEm61);
        break;
    case PROCEDURE_CALIBRATION:
        if (nInstrumentType == INSTRUMENT_EM384) {
            if (nResult == RESULT_ACCEPTED) PutAcceptedEm384Values();
            else if (nResult == RESULT_NONE) RestoreEm384CoefficientBackup();
        } else if (nResult == RESULT_NONE) {
            RestoreEm38Mk2CalibrationBackup();
        }
        break;
    default:
        break;
    }
}

void LetGoOfGpsReader()
{
    if (!bGpsHeldByProcedure) return;
    bGpsHeldByProcedure = 0;
    ReleaseGpsReader();  // its port emptied first: the run after it starts from fresh sentences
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
    nResult = RESULT_NONE;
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
    nResult = RESULT_NONE;
    switch (kind) {
    case PROCEDURE_NULLING:
    case PROCEDURE_FILTER_CALIBRATION:
        TakeEm61Values(keptEm61);
        bKeptEm61 = 1;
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
    if (RunningProcedure() != PROCEDURE_NONE) nResult = RESULT_COMMITTED;
}

void AcceptProcedureResult()
{
    if (RunningProcedure() != PROCEDURE_NONE && nResult == RESULT_NONE) nResult = RESULT_ACCEPTED;
}

int ProcedureCommitted() { return nResult != RESULT_NONE; }

void SaveSettingsAsProcedureKeeps()
{
    const SessionProcedure running = RunningProcedure();
    if (running == PROCEDURE_NONE) {
        LoadSaveSettingsFile(1);
        return;
    }
    const ProcedureValues inForce = TakeProcedureValues();
    PutBackForCancel(running);
    LoadSaveSettingsFile(1);
    PutProcedureValues(inForce);
}

int AskHoldingProcedure(HWND hwndOwner, const wchar_t *szTemplate, const wchar_t *szTitle, const wchar_t *szText)
{
    const int bWasHeld = bQuestionsHeld;
    bQuestionsHeld = 1;
    const int nAnswer = ShowMessageDialog(hwndOwner, szTemplate, szTitle, szText);
    bQuestionsHeld = bWasHeld;
    return nAnswer;
}

int ProcedureQuestionsHeld() { return bQuestionsHeld && RunningProcedure() != PROCEDURE_NONE; }

void ShowScreenAfterProcedure()
{
    if (bGpsEnabled == 1 && hwndSpeed) ShowWindow(hwndSpeed, SW_SHOW);  // hidden by a calibration's start
    if (hwndLog) {
        InvalidateRect(hwndLog, nullptr, TRUE);
        UpdateWindow(hwndLog);
    }
    RedrawProfileForInstrument();
    RefreshReadingWindows();
    bMapUpdatesOn = 1;
    if (hwndLog) SetFocus(hwndLog);
}

void HoldGpsForProcedure()
{
    if (bGpsHeldByProcedure) return;
    bGpsHeldByProcedure = HoldGpsReader();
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
    nResult = RESULT_NONE;
    LetGoOfGpsReader();
}

void CancelRunningProcedure()
{
    const SessionProcedure running = RunningProcedure();
    // An accepted EM38-4 calibration is saved and written as its carrier question's No keeps it.
    if (running == PROCEDURE_CALIBRATION && nInstrumentType == INSTRUMENT_EM384 && nResult == RESULT_ACCEPTED)
        KeepAcceptedEm384Calibration();
    else
        PutBackForCancel(running);
    ZeroProcedureStates();
    LetGoOfGpsReader();
    // The screen as the procedure's own end leaves it: its prompt and progress painted away.
    // (The map's updates stay as the command that cancels has them.)
    if (running != PROCEDURE_NONE) {
        const int bUpdates = bMapUpdatesOn;
        ShowScreenAfterProcedure();
        bMapUpdatesOn = bUpdates;
    }
    // The buttons it greyed come back (they are the next session's too).
    if ((running == PROCEDURE_NULLING || running == PROCEDURE_FILTER_CALIBRATION) && GoAndQuickLineAllowed())
        for (int i = 0; i < 2; i++)
            if (hwndLogButtonsAlt[i]) EnableWindow(hwndLogButtonsAlt[i], TRUE);
}
