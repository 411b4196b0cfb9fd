// The running procedure of the logging session (nulling, filter calibration, EM38-MK2 / EM38-4 calibration, drift
// collection): its start, its commit, its end and its cancellation with what it changed put back.
#pragma once

#include "platform/platform.h"

// The procedure kinds; which one runs is read from the handlers' own state (nEm61ProcedureState,
// nCalProcedureState), never kept twice. Only this owner writes those states (or its handlers at its request).
enum SessionProcedure {
    PROCEDURE_NONE = 0,
    PROCEDURE_NULLING,             // EM61-MK2 / EM61-LX2 nulling (EM61 state -1)
    PROCEDURE_FILTER_CALIBRATION,  // EM61-LX2 filter calibration (EM61 states -2 and -3)
    PROCEDURE_CALIBRATION,         // EM38-MK2 or EM38-4 calibration (calibration state -1)
    PROCEDURE_DRIFT,               // EM38-4 drift collection (calibration state -3)
};

// The procedure that runs now (PROCEDURE_NONE outside one).
SessionProcedure RunningProcedure();

// The gate of every procedure start (and of the calibration's removal), and of every line command (New Line, Quick
// Line, New Station), asked before its first box: 1 when no procedure runs; otherwise the box "INFORMATION" says
// which one runs, 0 is returned and nothing has changed.
int ProcedureMayStart();
// A procedure starts after the gate and the operator's answer. Nulling and filter calibration: the offsets, the
// previous offsets, the filter ratios and factors in force are kept to be put back by a cancel, the EM61 state
// becomes -1 / -2 with count 0, and "&Go" and "&QLine" of the row shown are greyed until it ends. Calibration: the
// GPS reader is held (when it runs) and the state becomes -1; the handler has kept and cleared its coefficients.
// Drift collection: the state becomes -3.
void BeginProcedure(SessionProcedure kind);
// The handler's result is in force and about to be saved (a completed nulling, an EM38-MK2 calibration saved and
// written, a filter calibration accepted, an EM38-4 calibration with its carrier step): called before the handler's
// save, so that the save writes it; a cancel from now on keeps it and puts nothing back.
void CommitProcedure();
// The EM38-4 instrument calibration is accepted, its carrier step to come: a cancel (or a save) from now on keeps
// it without carrier terms, and a cancel has it saved and written (KeepAcceptedEm384Calibration).
void AcceptProcedureResult();
// Whether the running procedure has passed its commit point (committed or accepted).
int ProcedureCommitted();
// The one settings write (called by SaveSettingsKeepingConfiguration): with no procedure running the values in
// force; while one runs, what its cancel would leave in force (the values kept at its start, or its committed or
// accepted result), the values in force staying as they are.
void SaveSettingsAsProcedureKeeps();
// A question of the session over a running procedure (E&xit's "Confirm Exit"): the box is shown with the
// procedure's own next box held back until it is answered; returns the box's answer.
int AskHoldingProcedure(HWND hwndOwner, const wchar_t *szTemplate, const wchar_t *szTitle, const wchar_t *szText);
// A handler about to open the box of its next step asks this first: nonzero while a question of the session is up,
// and the step then waits for a later reading.
int ProcedureQuestionsHeld();
// The logging screen as a calibration's end leaves it: the speed window back with GPS, the screen repainted (the
// prompt gone), the profile and the reading windows redrawn, the map's updates on, the keys to the logging screen.
void ShowScreenAfterProcedure();
// The handler ended its procedure (completed, refused or cancelled in its own boxes): its state is normal again
// (EM61 state 1; calibration state, phase and steps 0) and a GPS reader it held runs again. "&Go" and "&QLine" are
// the handler's to give back (EnableProcedureButtons). Harmless when nothing runs.
void ProcedureEnded();
// The session ends or its run changes under a procedure (E&xit, the Logging command, "&Go"): the procedure ends
// as cancelled. Before its commit everything it changed is put back (offsets and previous offsets, ratios and
// factors, coefficients); after it, only what came after the commit (the EM38-4 carrier step: the accepted
// calibration is kept, saved and written as without the carrier step). Its state and sums are zeroed and a GPS
// reader it held runs again (its port emptied), and the screen is left as the procedure's end leaves it. Nothing
// running: only the states are made sure to be zero.
void CancelRunningProcedure();
// The GPS reader is held for a calibration (when its port and thread are open); BeginProcedure asks it. Every end
// and cancel lets it go through ReleaseGpsReader, which empties its port first.
void HoldGpsForProcedure();

// "&Go" and "&QLine" may be enabled: the instrument link was not given up and no procedure runs.
int GoAndQuickLineAllowed();
