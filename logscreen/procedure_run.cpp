// The running procedure of the logging session: the table that decides every command of the session while it
// runs, its start, commit, end and the cancellation that puts back what the procedure changed.
//
// The command table: every command of the logging screen asks it through SessionCommandMayRun before it acts (the
// screen buttons and keys through RunScreenButton, the popup menu's entries, the keys' codes and the map and
// channel buttons through RunScreenLogCommandCode). A greyed button is greyed by BeginProcedure (only those that
// were enabled) and given back by the end or cancel.
//
//   command                     none     nulling   filter cal.  calibration  drift
//   -------------------------   -------  --------  -----------  -----------  --------
//   "&File" (first row 0)       allowed  greyed    greyed       greyed       greyed
//   first row 1 (nulling or     allowed  greyed    greyed       allowed      allowed
//     "Map Size")
//   "&Menu" (first row 3)       allowed  greyed    greyed       allowed      allowed
//   "&Go" (second row 0)        allowed  greyed    greyed       ends it      ends it
//   "&QLine" (second row 1)     allowed  greyed    greyed       greyed       greyed
//   "&Menu" (second row 3)      allowed  allowed   allowed      allowed      allowed
//   "P A U S E", the pause key  allowed  allowed   allowed      allowed      allowed
//   "E&xit" (either row)        allowed  ends it   ends it      ends it      ends it   (when confirmed)
//   New Line, New Station       allowed  refused   refused      refused      refused
//   Comment                     allowed  allowed   allowed      allowed      allowed
//   Nulling, Calibration,       allowed  refused   refused      refused      refused
//     Remove Calibration,
//     Drift Control
//   setup and option dialogs    allowed  allowed   allowed      allowed      allowed
//   hide menu, toggle view,     allowed  allowed   allowed      allowed      allowed
//     map view and review,
//     background files, channel
//     boxes
//   a code without an action    allowed  allowed   allowed      allowed      allowed
//
// refused: the box "INFORMATION" says "<procedure> in progress." / "Please wait until it is completed." and nothing
// changes. greyed: the button is greyed while the procedure runs and its key does nothing. ends it: the command
// cancels the procedure (CancelRunningProcedure) before its run or the session's end. "&File" and "&QLine" wait
// for the end of every procedure: the data file's header or line block would hold the values it cleared or is
// measuring, and the run's readings would be decoded with them. "&Go" under a nulling or filter calibration would
// take readings decoded with offsets being measured. Whatever runs, every box and dialog a command opens holds
// the procedure's next box (SessionBoxesHoldProcedure) until it is closed.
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
//   none                   a command (SessionCommandMayRun)        allowed; the command asks its question
//   running, committed,    a command                               the command table's answer; its boxes and
//   accepted                                                       dialogs hold the procedure's next box
//   none                   nulling / filter calibration starts     offsets, previous and saved offsets, ratios and
//                          (BeginProcedure)                        factors kept; EM61 state -1 / -2, count 0;
//                                                                  the table's buttons greyed
//   none                   EM38-MK2 / EM38-4 calibration starts    the handler kept and cleared its coefficients;
//                          (BeginProcedure)                        the GPS reader held; state -1; the table's
//                                                                  buttons greyed
//   none                   EM38-4 drift collection starts          state -3 (nothing to keep); the table's buttons
//                                                                  greyed
//   running                a step's instruction is shown           kept and drawn; every paint of the logging
//                          (ShowProcedurePrompt)                   screen draws it again
//   running                the result is saved (CommitProcedure,   committed: a cancel keeps the result
//                          before its save): nulling saved,
//                          filter calibration accepted, EM38-MK2
//                          calibration saved and written
//   running                the EM38-4 instrument calibration is    accepted: a cancel keeps it and has it saved and
//                          accepted (AcceptProcedureResult)        written without carrier terms
//   running, committed     the handler's last step, or a box of    ProcedureEnded: state normal, a GPS reader it
//                          the procedure answered Cancel           held runs again, the greyed buttons back, the
//                                                                  instruction cleared; the handler put back or
//                                                                  kept its values
//   running                E&xit (StopLogging, either branch),     CancelRunningProcedure: offsets, previous
//                          the Logging command, "&Go"              offsets, ratios, factors or coefficients put
//                                                                  back; states, counts and sums zeroed, a held
//                                                                  GPS reader runs again, the greyed buttons back,
//                                                                  the instruction cleared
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
//   running, committed,    a box or dialog of a command is up      the procedure goes on reading but holds its next
//   accepted               (SessionBoxesHoldProcedure), or any     box (ProcedureQuestionsHeld) until it is closed
//                          message box (MessageBoxesUp)
//   running, committed,    any cancel or end                       a held GPS reader is let go with its port
//   accepted                                                       emptied; a cancel leaves the screen as the end
//                                                                  does (prompt and progress painted away)
//   none                   CancelRunningProcedure, ProcedureEnded  the states are made sure to be zero / normal
//
#include "logscreen/procedure_run.h"

#include "acquisition/acquisition.h"
#include "core/core.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "datafile/datafile_state.h"
#include "displays/reading_windows.h"
#include "logscreen/logscreen.h"
#include "map/pens.h"
#include "processing/conductivity_handlers.h"
#include "processing/dispatch.h"
#include "processing/em384_handler.h"
#include "processing/em61lx2_handler.h"
#include "processing/em61mk2_decode.h"
#include "processing/em61mk2_handler.h"

#include <cstring>
#include <cwchar>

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
// A box or dialog of the session is up: the procedure holds its own next box.
int bQuestionsHeld = 0;
// The table's buttons the running procedure greyed (bit k: kTableButtons[k]), given back at its end.
unsigned uButtonsGreyed = 0;
// The instruction of the running procedure's step, drawn by every paint of the logging screen.
wchar_t szPrompt[96] = L"";

constexpr CommandAnswer A = COMMAND_ALLOWED, E = COMMAND_ENDS, R = COMMAND_REFUSED, G = COMMAND_GREYED;
// The command table (the file's head tells why): by command, then by procedure (none, nulling, filter calibration,
// calibration, drift collection).
const CommandAnswer kCommandTable[COMMAND_COUNT][5] = {
    /* INERT              */ {A, A, A, A, A},
    /* FILE               */ {A, G, G, G, G},
    /* FIRST_ROW_1        */ {A, G, G, A, A},
    /* FIRST_ROW_MENU     */ {A, G, G, A, A},
    /* GO                 */ {A, G, G, E, E},
    /* QUICK_LINE         */ {A, G, G, G, G},
    /* MENU               */ {A, A, A, A, A},
    /* PAUSE              */ {A, A, A, A, A},
    /* EXIT               */ {A, E, E, E, E},
    /* NEW_LINE           */ {A, R, R, R, R},
    /* NEW_STATION        */ {A, R, R, R, R},
    /* COMMENT            */ {A, A, A, A, A},
    /* NULLING            */ {A, R, R, R, R},
    /* CALIBRATION        */ {A, R, R, R, R},
    /* REMOVE_CALIBRATION */ {A, R, R, R, R},
    /* DRIFT_CONTROL      */ {A, R, R, R, R},
    /* SETUP_DIALOG       */ {A, A, A, A, A},
    /* VIEW               */ {A, A, A, A, A},
};

// The buttons of the table: their command, their row (0 first, 1 second) and their index in it.
struct TableButton {
    SessionCommand command;
    int nRow, nIndex;
};
const TableButton kTableButtons[] = {
    {COMMAND_FILE, 0, 0}, {COMMAND_FIRST_ROW_1, 0, 1}, {COMMAND_FIRST_ROW_MENU, 0, 3},
    {COMMAND_GO, 1, 0},   {COMMAND_QUICK_LINE, 1, 1},  {COMMAND_MENU, 1, 3},
};
const unsigned kTableButtonCount = sizeof kTableButtons / sizeof kTableButtons[0];

HWND TableButtonWindow(const TableButton &b) { return (b.nRow == 0 ? hwndLogButtons : hwndLogButtonsAlt)[b.nIndex]; }

CommandAnswer Answer(SessionCommand command, SessionProcedure running)
{
    if (command < 0 || command >= COMMAND_COUNT || running < 0 || running > PROCEDURE_DRIFT) return COMMAND_ALLOWED;
    return kCommandTable[command][running];
}

// The buttons the table greys under the procedure that starts, those that were enabled, in the rows the session
// may show while it runs: the first row outside stand-by (a nulling asked in stand-by leaves it alone), the second
// with a data file open. (A button the table greys stays inert in any row: the gate answers it.)
void GreyTableButtons(SessionProcedure running)
{
    for (unsigned k = 0; k < kTableButtonCount; k++) {
        const TableButton &b = kTableButtons[k];
        if ((b.nRow == 0 && nRecordingState == -1) || (b.nRow == 1 && nRecordingState == 0)) continue;
        HWND h = TableButtonWindow(b);
        if (!h || Answer(b.command, running) != COMMAND_GREYED || !IsWindowEnabled(h)) continue;
        EnableWindow(h, FALSE);
        uButtonsGreyed |= 1u << k;
    }
}

// The buttons the procedure greyed, given back ("&Go" and "&QLine" stay greyed after the link was given up).
void GiveBackTableButtons()
{
    for (unsigned k = 0; k < kTableButtonCount; k++) {
        if (!(uButtonsGreyed & (1u << k))) continue;
        const SessionCommand c = kTableButtons[k].command;
        HWND h = TableButtonWindow(kTableButtons[k]);
        if (h && !(bInstrumentLinkGivenUp && (c == COMMAND_GO || c == COMMAND_QUICK_LINE))) EnableWindow(h, TRUE);
    }
    uButtonsGreyed = 0;
}

// The screen's prompt box cleared and the text drawn into it, bold and blue, centred.
void PaintPrompt(HDC hdc, const wchar_t *szText)
{
    if (!hdc || rcProcedureMessage.right <= rcProcedureMessage.left) return;
    FillRect(hdc, &rcProcedureMessage, hbrButtonFace);
    const HGDIOBJ hOldFont = hFontBold ? SelectObject(hdc, hFontBold) : nullptr;
    const COLORREF crOld = SetTextColor(hdc, RGB(0, 0, 255));
    const int nOldMode = SetBkMode(hdc, TRANSPARENT);
    SIZE size = {0, 0};
    const int n = (int)wcslen(szText);
    GetTextExtentPoint32(hdc, szText, n, &size);
    TextOut(hdc, (rcProcedureMessage.right - size.cx) / 2, rcProcedureMessage.top, szText, n);
    SetBkMode(hdc, nOldMode);
    SetTextColor(hdc, crOld);
    if (hOldFont) SelectObject(hdc, hOldFont);
}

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
    szPrompt[0] = 0;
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

CommandAnswer AnswerForCommand(SessionCommand command) { return Answer(command, RunningProcedure()); }

int CommandGreyed(SessionCommand command)
{
    if (bInstrumentLinkGivenUp && (command == COMMAND_GO || command == COMMAND_QUICK_LINE)) return 1;
    return AnswerForCommand(command) == COMMAND_GREYED;
}

int SessionCommandMayRun(SessionCommand command)
{
    const SessionProcedure running = RunningProcedure();
    switch (Answer(command, running)) {
    case COMMAND_ALLOWED:
    case COMMAND_ENDS: return 1;
    case COMMAND_GREYED: return 0;
    case COMMAND_REFUSED: break;
    }
    wchar_t szText[160];
    if (swprintf(szText, 160, L"%ls in progress.\r\nPlease wait until it is completed.", ProcedureName(running)) < 0)
        szText[0] = 0;
    SessionBoxesHoldProcedure hold;
    ShowMessageDialog(hwndLog, L"MESSAGEOK", L"INFORMATION", szText);
    if (hwndLog) {
        InvalidateRect(hwndLog, nullptr, TRUE);
        UpdateWindow(hwndLog);
        SetFocus(hwndLog);
    }
    return 0;
}

SessionBoxesHoldProcedure::SessionBoxesHoldProcedure() : bWasHeld(bQuestionsHeld) { bQuestionsHeld = 1; }
SessionBoxesHoldProcedure::~SessionBoxesHoldProcedure() { bQuestionsHeld = bWasHeld; }

void ShowProcedurePrompt(const wchar_t *szText)
{
    if (RunningProcedure() == PROCEDURE_NONE) return;  // a prompt belongs to a running procedure
    wcsncpy(szPrompt, szText ? szText : L"", sizeof szPrompt / sizeof szPrompt[0] - 1);
    szPrompt[sizeof szPrompt / sizeof szPrompt[0] - 1] = 0;
    if (!hwndLog) return;
    HDC hdc = GetDC(hwndLog);
    if (!hdc) return;
    PaintPrompt(hdc, szPrompt);
    ReleaseDC(hwndLog, hdc);
}

void DrawProcedurePrompt(HDC hdc)
{
    if (szPrompt[0]) PaintPrompt(hdc, szPrompt);
}

const wchar_t *ProcedurePrompt() { return szPrompt; }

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
    szPrompt[0] = 0;
    GreyTableButtons(RunningProcedure());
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

int ProcedureQuestionsHeld()
{
    return (bQuestionsHeld || MessageBoxesUp() > 0) && RunningProcedure() != PROCEDURE_NONE;
}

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
    szPrompt[0] = 0;
    GiveBackTableButtons();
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
    GiveBackTableButtons();  // they are the next session's too
    LetGoOfGpsReader();
    // The screen as the procedure's own end leaves it: its prompt and progress painted away.
    // (The map's updates stay as the command that cancels has them.)
    if (running != PROCEDURE_NONE) {
        const int bUpdates = bMapUpdatesOn;
        ShowScreenAfterProcedure();
        bMapUpdatesOn = bUpdates;
    }
}
