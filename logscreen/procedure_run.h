// The running procedure of the logging session (nulling, filter calibration, EM38-MK2 / EM38-4 calibration, drift
// collection): its start, its end and its cancellation with what it saved put back.
#pragma once

#include "platform/platform.h"

// The procedure kinds; which one runs is read from the handlers' own state (nEm61ProcedureState,
// nCalProcedureState), never kept twice.
enum SessionProcedure {
    PROCEDURE_NONE = 0,
    PROCEDURE_NULLING,             // EM61-MK2 / EM61-LX2 nulling (EM61 state -1)
    PROCEDURE_FILTER_CALIBRATION,  // EM61-LX2 filter calibration (EM61 states -2 and -3)
    PROCEDURE_CALIBRATION,         // EM38-MK2 or EM38-4 calibration (calibration state -1)
    PROCEDURE_DRIFT,               // EM38-4 drift collection (calibration state -3)
};

// The procedure that runs now (PROCEDURE_NONE outside one).
SessionProcedure RunningProcedure();

// An EM61 procedure starts (nulling or filter calibration): the offsets and filter ratios in force are kept to be
// put back if the session ends under it, its state and count are set, and "&Go" and "&QLine" of the row shown
// are greyed until it ends (the first row's "&Menu" and the channel boxes too outside stand-by).
void BeginEm61Procedure(SessionProcedure kind);
// A calibration of the conductivity meters after the operator's Yes: the GPS reader is held (when it runs) for
// the procedure's length; the caller has saved and cleared the coefficients and sets its own state.
void HoldGpsForProcedure();
// The handler ended its procedure (completed, refused or cancelled in its own boxes): the GPS reader it held runs
// again and "&Go" and "&QLine" come back unless the session gave up its instrument link.
void ProcedureEnded();
// The session ends or its run changes under a procedure (E&xit, the Logging command, "&Go"): the procedure ends
// as cancelled, what it saved is put back (offsets, start ratios, coefficients), its state and sums are zeroed
// and a GPS reader it held runs again. Nothing running: only the states are made sure to be zero.
void CancelRunningProcedure();

// "&Go" and "&QLine" may be enabled: the instrument link was not given up and no procedure runs.
int GoAndQuickLineAllowed();
