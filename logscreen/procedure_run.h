// The running procedure of the logging session (nulling, filter calibration, EM38-MK2 / EM38-4 calibration, drift
// collection): the command table that answers every command of the session while it runs, the hold of its next
// box, its instruction, its start, commit, end and cancellation with what it changed put back.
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

// The commands of the logging screen as the command table knows them. A screen button is its own row (the first
// row is the monitoring one, the second the one with a data file open); a command code of the popup menu or the
// keys is a row; a code that does nothing for this instrument is COMMAND_INERT.
enum SessionCommand {
    COMMAND_INERT = 0,          // a code without an action here (always allowed: it does nothing)
    COMMAND_FILE,               // "&File", first row 0
    COMMAND_FIRST_ROW_1,        // first row 1: nulling (EM61) or "Map Size"
    COMMAND_FIRST_ROW_MENU,     // first row 3: "&Menu"
    COMMAND_GO,                 // "&Go", second row 0
    COMMAND_QUICK_LINE,         // "&QLine", second row 1
    COMMAND_MENU,               // second row 3: "&Menu"
    COMMAND_PAUSE,              // "P A U S E" and the pause key
    COMMAND_EXIT,               // "E&xit" (either row)
    COMMAND_NEW_LINE,           // 101
    COMMAND_NEW_STATION,        // 102
    COMMAND_COMMENT,            // 103
    COMMAND_NULLING,            // 104 (EM61-MK2, EM61-LX2)
    COMMAND_CALIBRATION,        // 128 (EM61-LX2 filter, EM38-MK2, EM38-4)
    COMMAND_REMOVE_CALIBRATION, // 129 (EM38-MK2, EM38-4)
    COMMAND_DRIFT_CONTROL,      // 141 (EM38-4)
    COMMAND_SETUP_DIALOG,       // 105, 106, 107, 110, 111, 112, 126, 127, 132, 140
    COMMAND_VIEW,               // 108, 109, 113 to 121, 130, 131, 142 to 149
    COMMAND_COUNT
};
// What the command table answers for a command under the running procedure.
enum CommandAnswer {
    COMMAND_ALLOWED = 0,  // it runs (its boxes and dialogs hold the procedure's next box)
    COMMAND_ENDS,         // it runs and ends the procedure as cancelled (CancelRunningProcedure) where it says
    COMMAND_REFUSED,      // the box "INFORMATION" names the procedure; nothing changes
    COMMAND_GREYED,       // its button is greyed while the procedure runs; pressed by its key it does nothing
};
// The table's answer for a command under the procedure that runs now (COMMAND_ALLOWED when none runs).
CommandAnswer AnswerForCommand(SessionCommand command);
// The one call every command of the logging screen makes before it acts: 1 when it may run (allowed, or it ends
// the procedure); 0 when refused (after the box) or greyed, and nothing has changed.
int SessionCommandMayRun(SessionCommand command);
// Whether the command's button is greyed now: the table greys it under the running procedure, or (for "&Go" and
// "&QLine") the session gave up its instrument link.
int CommandGreyed(SessionCommand command);
// Every box and dialog opened while an object of this kind lives (a command of the session, from its gate to its
// end) holds the running procedure's next box: the procedure goes on reading, and the box of its next step opens
// only after the session's box is closed.
class SessionBoxesHoldProcedure {
public:
    SessionBoxesHoldProcedure();
    ~SessionBoxesHoldProcedure();
    SessionBoxesHoldProcedure(const SessionBoxesHoldProcedure &) = delete;
    SessionBoxesHoldProcedure &operator=(const SessionBoxesHoldProcedure &) = delete;

private:
    int bWasHeld;
};
// The instruction of the running procedure's step (an EM38-MK2 calibration's prompt): kept here and drawn at once;
// the logging screen's paint draws it again (DrawProcedurePrompt), and the procedure's end or cancel clears it.
void ShowProcedurePrompt(const wchar_t *szText);
// Draws the kept instruction into the prompt box of the logging screen (nothing when none is kept).
void DrawProcedurePrompt(HDC hdc);
// The instruction kept now (empty when none).
const wchar_t *ProcedurePrompt();
// A procedure starts after the gate and the operator's answer. Nulling and filter calibration: the offsets, the
// previous offsets, the filter ratios and factors in force are kept to be put back by a cancel, the EM61 state
// becomes -1 / -2 with count 0. Every procedure greys the buttons the command table greys under it (those that
// were enabled) until it ends. Calibration: the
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
// A handler about to open the box of its next step asks this first: nonzero while a command's box or dialog is up
// (SessionBoxesHoldProcedure) or any message box (one of a reader, the data file, the GPS), and the step then
// waits for a later reading.
int ProcedureQuestionsHeld();
// The logging screen as a calibration's end leaves it: the speed window back with GPS, the screen repainted (the
// prompt gone), the profile and the reading windows redrawn, the map's updates on, the keys to the logging screen.
void ShowScreenAfterProcedure();
// The handler ended its procedure (completed, refused or cancelled in its own boxes): its state is normal again
// (EM61 state 1; calibration state, phase and steps 0), a GPS reader it held runs again, the buttons it greyed are
// given back and its instruction is cleared. Harmless when nothing runs.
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

